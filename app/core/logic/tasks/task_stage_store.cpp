/*
 * Changes the stage records of tasks, which all share one settings row, and moves content between
 * a record and its task row. Most changes go through mutateTaskRecord, which runs a stagechange
 * function on the decoded record inside updateSetting and brings the new record back. deleteStage
 * and removeAttachmentBinding call updateSetting themselves, because they must be able to leave
 * the row unwritten. Checklist rows live in the task row, so deleteStage and disableMultiStages
 * update them in separate steps after the record is written.
 */
#include "core/logic/tasks/task_stage_store.h"

#include "core/db/task_dao.h"
#include "core/utils/text_util.h"

#include <functional>
#include <memory>

namespace {

using RecordChange = std::function<std::optional<TaskStageRecord>(const std::optional<TaskStageRecord> &)>;

QString rowKey()
{
    return QString::fromLatin1(taskStagesRowKey);
}

// The task id a key stands for; a key that is no number finds no task.
qint64 taskIdOf(const QString &taskKey)
{
    bool ok = false;
    const qint64 id = taskKey.toLongLong(&ok);
    return ok ? id : -1;
}

// Gives a copy, so the record stays valid while the map it came from is changed.
std::optional<TaskStageRecord> recordOf(const TaskStagesMap &map, const QString &taskKey)
{
    if (const TaskStageRecord *r = map.find(taskKey))
        return *r;
    return std::nullopt;
}

// Reads every record, changes the task's (none removes it) and writes every record back, in one
// transaction. The change runs on the database's worker; what it gave comes back here.
QCoro::Task<std::optional<TaskStageRecord>> mutateTaskRecord(AppDatabase &db, QString taskKey, RecordChange change)
{
    // Held by a shared pointer because std::function copies its captures: the worker's copy and
    // this coroutine must reach the same object. It is read only after the write has been awaited.
    auto result = std::make_shared<std::optional<TaskStageRecord>>();
    auto write = db.taskDao().updateSetting(
        rowKey(), [taskKey, change, result](const std::optional<QString> &stored) -> std::optional<QString> {
            TaskStagesMap map = stored ? decodeTaskStagesKv(*stored) : TaskStagesMap {};
            *result = change(recordOf(map, taskKey));
            // An empty answer from the change deletes the task's record, so a change that wants to
            // keep it must return it. The row is written back either way, even if nothing differs.
            if (*result)
                map.insert(taskKey, **result);
            else
                map.remove(taskKey);
            return encodeTaskStagesKv(map);
        });
    co_await write;
    std::optional<TaskStageRecord> record = *result;
    co_return record;
}

// The task's checklist with the rows of one stage bound elsewhere, saved only when a row moved.
QCoro::Task<> rebindChecklist(AppDatabase &db, qint64 taskId, QString fromStageId, std::optional<QString> toStageId)
{
    auto read = db.taskDao().getById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    // An empty toStageId leaves the moved rows bound to no stage.
    const auto rows = stagechange::rebound(ChecklistItem::listFromJson(task->checklist), fromStageId, toStageId);
    if (!rows)
        co_return;
    auto save = db.taskDao().saveChecklist(taskId, *rows);
    co_await save;
}

} // namespace

QCoro::Task<TaskStagesMap> getTaskStagesOnce(AppDatabase &db)
{
    // A plain read, outside any change. Do not build a new row from this map and write it back,
    // since a change made in between would be lost; use the routines below.
    auto read = db.taskDao().getSetting(rowKey());
    const std::optional<QString> text = co_await read;
    co_return text ? decodeTaskStagesKv(*text) : TaskStagesMap {};
}

QCoro::Task<TaskStageRecord> enableMultiStages(AppDatabase &db, QString taskKey)
{
    // The id is made before the transaction and goes unused when the task already has a record.
    const QString firstId = newStageId();
    auto mutate = mutateTaskRecord(db, taskKey, [firstId](const std::optional<TaskStageRecord> &r) {
        return std::optional<TaskStageRecord>(stagechange::enabled(r, firstId));
    });
    const std::optional<TaskStageRecord> record = co_await mutate;
    // The change above wraps a record in every case, so there is one to dereference.
    co_return *record;
}

QCoro::Task<std::pair<TaskStageRecord, QString>> addStage(AppDatabase &db, QString taskKey, QString name)
{
    // Made here rather than inside the change, so that the same id can be returned beside the
    // record.
    const QString id = newStageId();
    const TaskStage stage {id, name};
    auto mutate = mutateTaskRecord(db, taskKey, [stage](const std::optional<TaskStageRecord> &r) {
        return std::optional<TaskStageRecord>(stagechange::added(r, stage));
    });
    const std::optional<TaskStageRecord> record = co_await mutate;
    co_return std::make_pair(*record, id);
}

QCoro::Task<std::optional<TaskStageRecord>> renameStage(
    AppDatabase &db, QString taskKey, QString stageId, QString newName)
{
    // The captures are copies, as the change runs on the database's worker and should not depend
    // on this coroutine's variables. What renamed gives is stored as it is, and an empty answer
    // means the task has no record afterwards.
    auto mutate = mutateTaskRecord(db, taskKey, [stageId, newName](const std::optional<TaskStageRecord> &r) {
        return stagechange::renamed(r, stageId, newName);
    });
    co_return co_await mutate;
}

// Works in two steps: the record loses the stage inside the transaction, then the checklist rows
// of that stage are bound to the stage that took over its content.
QCoro::Task<std::optional<TaskStageRecord>> deleteStage(AppDatabase &db, QString taskKey, QString stageId)
{
    struct Outcome
    {
        std::optional<TaskStageRecord> record;
        std::optional<QString> targetId; // set only when the stage went
    };
    auto outcome = std::make_shared<Outcome>();
    auto write = db.taskDao().updateSetting(
        rowKey(), [taskKey, stageId, outcome](const std::optional<QString> &stored) -> std::optional<QString> {
            TaskStagesMap map = stored ? decodeTaskStagesKv(*stored) : TaskStagesMap {};
            // Filled before the deletion is tried, so a refusal still answers with the record as
            // stored.
            outcome->record = recordOf(map, taskKey);
            const auto deletion = stagechange::deleted(outcome->record, stageId);
            if (!deletion)
                return std::nullopt; // nothing to delete: the row stays as it is
            outcome->record = deletion->record;
            outcome->targetId = deletion->targetId;
            map.insert(taskKey, deletion->record);
            return encodeTaskStagesKv(map);
        });
    co_await write;
    // After a refusal there is no target, and the checklist is left alone.
    if (outcome->targetId) {
        auto rebind = rebindChecklist(db, taskIdOf(taskKey), stageId, *outcome->targetId);
        co_await rebind;
    }
    std::optional<TaskStageRecord> record = outcome->record;
    co_return record;
}

// Takes the record out first, then copies the first stage's content to the task, one column at a
// time and only where it differs.
QCoro::Task<> disableMultiStages(AppDatabase &db, QString taskKey)
{
    auto removed = std::make_shared<std::optional<TaskStageRecord>>();
    auto mutate = mutateTaskRecord(db, taskKey, [removed](const std::optional<TaskStageRecord> &r) {
        *removed = r;
        // The empty answer makes mutateTaskRecord remove the record. It was copied just before,
        // since the settings row no longer holds it afterwards.
        return std::optional<TaskStageRecord>();
    });
    co_await mutate;
    const std::optional<TaskStageRecord> record = *removed;
    // Without a first stage there is nothing to give back to the task.
    if (!record || record->list.isEmpty())
        co_return;
    const QString firstId = record->firstStageId();
    const qint64 taskId = taskIdOf(taskKey);
    auto read = db.taskDao().getById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    TaskDao &dao = db.taskDao();
    // A first stage with no summary of its own leaves the task's summary as it is. Blanks at the
    // ends do not count as a difference: "done " against "done" saves nothing, but a text that
    // does differ is saved untrimmed.
    if (const QString *summary = record->sum.find(firstId);
        summary && textutil::trimmed(*summary) != textutil::trimmed(task->workSummary)) {
        auto save = dao.saveWorkSummary(taskId, *summary);
        co_await save;
    }
    // Compared as decoded units, not as stored text.
    if (const QList<PartnerUnit> *units = record->notices.find(firstId);
        units && !sameUnits(*units, PartnerUnit::listFromJson(task->partners))) {
        auto save = dao.savePartners(taskId, *units);
        co_await save;
    }
    if (const QString *remark = record->remark.find(firstId);
        remark && textutil::trimmed(*remark) != textutil::trimmed(task->remark)) {
        auto save = dao.saveRemark(taskId, *remark);
        co_await save;
    }
    // The checklist is read from the row as it was; the saves above touch other columns only.
    if (const auto rows = stagechange::rebound(ChecklistItem::listFromJson(task->checklist), firstId, std::nullopt)) {
        auto save = dao.saveChecklist(taskId, *rows);
        co_await save;
    }
}

QCoro::Task<std::optional<TaskStageRecord>> setAttachmentStage(
    AppDatabase &db, QString taskKey, qint64 attachmentId, QString stageId)
{
    auto mutate = mutateTaskRecord(db, taskKey, [attachmentId, stageId](const std::optional<TaskStageRecord> &r) {
        return stagechange::withAttachmentStage(r, attachmentId, stageId);
    });
    co_return co_await mutate;
}

QCoro::Task<std::optional<TaskStageRecord>> removeAttachmentBinding(
    AppDatabase &db, QString taskKey, qint64 attachmentId)
{
    auto result = std::make_shared<std::optional<TaskStageRecord>>();
    auto write = db.taskDao().updateSetting(
        rowKey(), [taskKey, attachmentId, result](const std::optional<QString> &stored) -> std::optional<QString> {
            TaskStagesMap map = stored ? decodeTaskStagesKv(*stored) : TaskStagesMap {};
            *result = recordOf(map, taskKey);
            // Bindings are keyed by the attachment id as decimal text, so 42 is looked up as "42".
            // Without a binding the row is not written, and the caller gets the record as it was
            // read, or none.
            if (!*result || !(*result)->att.contains(QString::number(attachmentId)))
                return std::nullopt;
            *result = stagechange::withoutAttachmentBinding(*result, attachmentId);
            map.insert(taskKey, **result);
            return encodeTaskStagesKv(map);
        });
    co_await write;
    std::optional<TaskStageRecord> record = *result;
    co_return record;
}

QCoro::Task<std::optional<TaskStageRecord>> setStageSummary(
    AppDatabase &db, QString taskKey, QString stageId, QString text)
{
    auto mutate = mutateTaskRecord(db, taskKey, [stageId, text](const std::optional<TaskStageRecord> &r) {
        return stagechange::withSummary(r, stageId, text);
    });
    co_return co_await mutate;
}

// Changes the stage's remark only. The task row keeps its own until disableMultiStages copies the
// first stage's remark back.
QCoro::Task<std::optional<TaskStageRecord>> setStageRemark(
    AppDatabase &db, QString taskKey, QString stageId, QString text)
{
    auto mutate = mutateTaskRecord(db, taskKey,
        [stageId, text](const std::optional<TaskStageRecord> &r) { return stagechange::withRemark(r, stageId, text); });
    co_return co_await mutate;
}

QCoro::Task<std::optional<TaskStageRecord>> setStageNotices(
    AppDatabase &db, QString taskKey, QString stageId, QList<PartnerUnit> units)
{
    auto mutate = mutateTaskRecord(db, taskKey, [stageId, units](const std::optional<TaskStageRecord> &r) {
        return stagechange::withNotices(r, stageId, units);
    });
    co_return co_await mutate;
}
