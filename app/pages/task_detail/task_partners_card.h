// The "通知清单" section of a task's detail: the partner units told about the task, each with its
// feedback state, notice day, headcount and answer. In a task with stages each stage page has its
// own card over that stage's notices. The card keeps no copy of the list: it follows the watched
// task row and stage record, and every action is one read-change-write of the stored list, run one
// after another per task, that finds its unit by name (a sync pull between a row's build and a tap
// must not make the tap change another unit).
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/notify_templates.h"
#include "core/logic/tasks/task_stages.h"
#include "core/models/partner_unit.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppDatabase;
class CardTitleDragRow;
class QVBoxLayout;
class SectionCollapseBox;

// Where a unit is in the list now: at pos when the name still matches there, else the first unit
// of that name, else -1.
int locatePartner(const QList<PartnerUnit> &units, int pos, const QString &name);
// "选通知时间" or "通知 MM-dd".
QString partnerNoticeText(const PartnerUnit &unit);
// The feedback line's text, empty when the line is not shown.
QString partnerFeedbackText(const PartnerUnit &unit);
// A picked day at the old notice's hour and minute, else 09:00 (seconds 0).
QDateTime partnerNoticeAt(QDate day, const std::optional<QDateTime> &old);
// The toast after applying a template with these counts (added ≥ 1).
QString partnerImportToast(int added, int skipped);

class TaskPartnersCard : public QWidget
{
    Q_OBJECT
public:
    TaskPartnersCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent = nullptr);

    void setTask(const Task &task);
    const Task &task() const { return _task; }
    const std::optional<QString> &stageId() const { return _stageId; }
    // The units as last built.
    const QList<PartnerUnit> &shownUnits() const { return _units; }

    // The actions; each ends with one serialised read-change-write of the stored list.
    // shown: the unit as its row was built (its name finds it again).
    QCoro::Task<> stepHeadcount(PartnerUnit shown, int pos, int step);
    QCoro::Task<> toggleReceived(PartnerUnit shown, int pos);
    QCoro::Task<> removeUnit(PartnerUnit shown, int pos);
    QCoro::Task<> pickNotifiedDate(PartnerUnit shown, int pos);
    QCoro::Task<> editFeedback(PartnerUnit shown);
    QCoro::Task<> addUnit();
    QCoro::Task<> markAllReceived();
    QCoro::Task<> openTemplates();
    QCoro::Task<> applyTemplate(NotifyTemplate notifyTemplate);

    // The names of the two dialogs (tests answer them).
    static inline const QString addDialogName = QStringLiteral("partners-add-dialog");
    static inline const QString feedbackDialogName = QStringLiteral("partners-feedback-dialog");

protected:
    void showEvent(QShowEvent *event) override;

private:
    using Change = std::function<std::optional<QList<PartnerUnit>>(QList<PartnerUnit>)>;
    void bind();
    void refresh();
    QWidget *partnerRow(const PartnerUnit &unit, int pos);
    // Reads the stored list, applies fn and writes the result (none: nothing written). True when
    // written. Failures toast "保存失败：…".
    QCoro::Task<bool> change(Change fn);

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;
    QList<PartnerUnit> _units;
    QString _builtKey;

    CardTitleDragRow *_title;
    QWidget *_markAll;
    SectionCollapseBox *_collapse;
    QVBoxLayout *_rows;
    QWidget *_rowsHost;
};
