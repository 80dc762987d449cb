// The screen on which the user sets up the duty roster: who rotates and in which order, who the
// user is, the anchor day, absences, swaps and covers, and the next 14 days. It keeps no state of
// its own; every change goes through the roster store and comes back as the new roster.
#pragma once

#include "core/logic/duty/duty_roster_data.h"

#include "platform/state/consumer.h"

#include <QDate>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class DutyRosterStore;

// The first day a roster date may take, and the last.
inline const QDate kDutyFirstDay {2020, 1, 1};
inline const QDate kDutyLastDay {2035, 1, 1};

class DutyRosterPage : public QWidget
{
    Q_OBJECT
public:
    explicit DutyRosterPage(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild(const DutyRosterData &roster);
    QWidget *membersSection(const DutyRosterData &roster);
    QWidget *anchorSection(const DutyRosterData &roster);
    QWidget *absenceSection(const DutyRosterData &roster);
    QWidget *swapSection(const DutyRosterData &roster);
    QWidget *previewSection(const DutyRosterData &roster);
    DutyRosterStore &store();

    QCoro::Task<> openAddMemberSheet();
    QCoro::Task<> rename(DutyMember member);
    QCoro::Task<> remove(DutyMember member);
    QCoro::Task<> pickAnchor(QDate current);
    QCoro::Task<> openAbsenceSheet();
    QCoro::Task<> openSwapSheet();

    state::Consumer _consumer {this};
    bool _bound = false;
    QVBoxLayout *_sections = nullptr;
    QWidget *_content = nullptr;
};
