// Task stages: a task worked in several named stages, one after the other. While a task is in
// multi-stage mode its stage record lists the stages and divides among them the task's attachments,
// the partner units notified, the work summary and the remark (checklist rows carry their own stage
// in the task row). The first stage shares the task's own summary, remark and partners until it has
// values of its own. All records live as one JSON text in the settings row "sync_kv_task_stages".
//
// This file holds the records, their stored text, the pure changes of one record and the readers
// the screens show; task_stage_store.h holds the routines that change the stored row.
#pragma once

#include "core/db/tasks.h"
#include "core/models/checklist_item.h"
#include "core/models/partner_unit.h"
#include "core/utils/json_util.h"
#include "core/utils/ordered_map.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

inline constexpr auto taskStagesRowKey = "sync_kv_task_stages";

struct TaskStage
{
    QString id; // never blank; made by newStageId
    QString name; // never blank

    bool operator==(const TaskStage &) const = default;

    // {"id", "name"}
    Json toJson() const;
    // None when the value is not an object or its id or name, taken as text and trimmed, is blank;
    // the stage keeps both trimmed.
    static std::optional<TaskStage> tryFrom(const Json &value);
};

std::size_t qHash(const TaskStage &stage, std::size_t seed = 0);

// Two partner lists are the same when they have the same length and, place by place, the same
// name, contact, headcount, received flag, feedback, notified time and received time.
bool sameUnits(const QList<PartnerUnit> &a, const QList<PartnerUnit> &b);

struct TaskStageRecord
{
    QList<TaskStage> list; // in order; the first is the first stage
    OrderedMap<QString> sum; // stage id → work summary
    OrderedMap<QList<PartnerUnit>> notices; // stage id → partner units notified in that stage
    OrderedMap<QString> att; // attachment id (decimal text) → stage id
    OrderedMap<QString> remark; // stage id → remark

    struct Changes
    {
        std::optional<QList<TaskStage>> list {};
        std::optional<OrderedMap<QString>> sum {};
        std::optional<OrderedMap<QList<PartnerUnit>>> notices {};
        std::optional<OrderedMap<QString>> att {};
        std::optional<OrderedMap<QString>> remark {};
    };
    TaskStageRecord copyWith(const Changes &changes) const;

    // The first stage's id; the empty text for an empty list.
    QString firstStageId() const;
    bool containsStage(const std::optional<QString> &stageId) const;

    bool operator==(const TaskStageRecord &other) const;
};

// Task key → record, in stored order.
using TaskStagesMap = OrderedMap<TaskStageRecord>;

// Tolerant: blank or unreadable text gives the empty map; bad entries are skipped, and a task left
// without a readable stage is dropped. Task keys are kept exactly as stored.
TaskStagesMap decodeTaskStagesKv(const QString &text);
// {"v":1,"tasks":{key:{"list","sum","notices","att","remark"}}}, compact, all five keys always.
QString encodeTaskStagesKv(const TaskStagesMap &tasks);

// "st" and the current time in microseconds since the epoch in base 36; never the same id twice in
// one run, even for two calls within one microsecond of the clock.
QString newStageId();
// "阶段" followed by count + 1: the name proposed for the next stage of a task with count stages.
QString defaultStageName(int count);

// What a stage shows: its own stored value; for the first stage without one, the task's own; for a
// later stage without one, nothing. Without a record or a stage id, the task's own.
QString effectiveStageSummary(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId);
QString effectiveStageRemark(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId);
QList<PartnerUnit> effectiveStageNotices(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId);

// The stage a checklist row counts for: none without stages; its own when that is a stage of the
// list; the first stage otherwise (no binding, or a stage that is gone).
std::optional<QString> effectiveChecklistStageId(const ChecklistItem &row, const QList<TaskStage> &stages);
// The stage an attachment counts for, by the same rule over the record's bindings.
std::optional<QString> effectiveAttachmentStageId(const TaskStageRecord &record, qint64 attachmentId);

// Done rows of the stage × 100 / its rows, rounded half up; 0 for a stage without rows.
int stageProgressPercent(const QList<ChecklistItem> &rows, const QList<TaskStage> &stages, const QString &stageId);

// Whether a stage after the first holds anything: a checklist row, an attachment binding (only of
// the attachments in attachmentIds, unless that set is empty), notices, a summary or a remark.
bool hasContentBeyondFirstStage(
    const TaskStageRecord &record, const QList<ChecklistItem> &rows, const QSet<QString> &attachmentIds);

// The changes of one record, as the stored routines apply them.
namespace stagechange {

// An existing record unchanged; otherwise one stage (firstId, "阶段1") and empty maps.
TaskStageRecord enabled(const std::optional<TaskStageRecord> &record, const QString &firstId);
// The stage appended; without a record, a record of that stage alone.
TaskStageRecord added(const std::optional<TaskStageRecord> &record, const TaskStage &stage);
// Every stage with the id renamed to the trimmed name; a blank name changes nothing.
std::optional<TaskStageRecord> renamed(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &name);

struct Deletion
{
    TaskStageRecord record; // after the deletion
    QString targetId; // the stage that took over the deleted stage's content
};
// None when nothing may change: no record, fewer than two stages, or no stage with the id.
std::optional<Deletion> deleted(const std::optional<TaskStageRecord> &record, const QString &stageId);

// Non-blank trimmed text stored under the stage, blank text removes the entry. None without a record.
std::optional<TaskStageRecord> withSummary(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &text);
std::optional<TaskStageRecord> withRemark(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &text);
// A non-empty list stored under the stage, an empty one removes the entry. None without a record.
std::optional<TaskStageRecord> withNotices(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QList<PartnerUnit> &units);
std::optional<TaskStageRecord> withAttachmentStage(
    const std::optional<TaskStageRecord> &record, qint64 attachmentId, const QString &stageId);
std::optional<TaskStageRecord> withoutAttachmentBinding(
    const std::optional<TaskStageRecord> &record, qint64 attachmentId);

// The rows bound to fromStageId bound to toStageId, every other field kept; none when no row was.
std::optional<QList<ChecklistItem>> rebound(
    const QList<ChecklistItem> &rows, const QString &fromStageId, const std::optional<QString> &toStageId);

} // namespace stagechange
