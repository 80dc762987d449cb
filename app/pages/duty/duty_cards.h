// The duty roster on the home screens: today's card (who is on duty, the user's status, the
// check-in), the month's ledger, and the fold bar that shows both in the least room. All of them
// read the roster and "now" from their holders and write only through the roster store.
#pragma once

#include "core/logic/duty/duty_rotation.h"

#include "platform/state/consumer.h"

#include <QDate>
#include <QRgb>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class GlassContainer;
class QVBoxLayout;

// The user's own duty, wherever duty is shown.
inline constexpr QRgb kDutyGold = 0xFFC9A227;

// "未绑定身份", "今天轮到你值班", "近期未排到你", "还有 N 天轮到你（MM-DD）" or "明天轮到你值班".
QString dutyStatusLine(const DutyRosterData &roster, const QDate &today);

// The confirmation of a check-in or its undo; the roster is read once when it opens.
QCoro::Task<> showDutyCheckinDialog(QWidget *context, QDate day, QString memberId);

class DutyTodayCard : public QWidget
{
    Q_OBJECT
public:
    explicit DutyTodayCard(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild();

    state::Consumer _consumer {this};
    bool _bound = false;
    GlassContainer *_card;
    QWidget *_content = nullptr;
};

class DutyLedgerCard : public QWidget
{
    Q_OBJECT
public:
    explicit DutyLedgerCard(bool embedded, QWidget *parent = nullptr);
    bool expanded() const { return _expanded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild();

    state::Consumer _consumer {this};
    bool _bound = false;
    bool _embedded;
    bool _expanded = false;
    GlassContainer *_card;
    QWidget *_content = nullptr;
};

class DutyFoldBar : public QWidget
{
    Q_OBJECT
public:
    explicit DutyFoldBar(QWidget *parent = nullptr);
    bool expanded() const { return _expanded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild();
    bool dutySwitchedOn();

    state::Consumer _consumer {this};
    bool _bound = false;
    bool _expanded = false;
    bool _dutyOn = false;
    QVBoxLayout *_column;
    QWidget *_content = nullptr;
};
