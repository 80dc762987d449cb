/*
 * Reads stored stage records from JSON text, writes them back, and answers which stage or value
 * applies to a checklist row, an attachment or a stage screen. Decoding goes from
 * decodeTaskStagesKv through recordFrom to the per-map helpers, and encoding takes the same path
 * back through recordJson. The functions in stagechange take a record by const reference and
 * return a changed copy, so storing the result is up to the caller. The readers share
 * effectiveValue, whose fallback to the task's own values depends on which stage stands first.
 * Only newStageId keeps state between calls.
 */
#include "core/logic/tasks/task_stages.h"

#include "core/models/model_json.h"
#include "core/utils/text_util.h"
#include "core/utils/time_util.h"

#include "platform/async/clock.h"

#include <QHashFunctions>

namespace {

// An object of text pairs: keys and values as text, trimmed; a pair with a blank side is skipped.
OrderedMap<QString> textPairs(const Json *value)
{
    OrderedMap<QString> out;
    if (!value || !value->is_object())
        return out;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString key = textutil::trimmed(jsonutil::toQ(it.key()));
        const QString text = textutil::trimmed(modeljson::text(&it.value()));
        if (!key.isEmpty() && !text.isEmpty())
            out.insert(key, text);
    }
    return out;
}

// Partner units per stage id, read tolerantly: entries that are no objects, fail to decode or have
// a blank name are dropped one by one. A key left without units gets no entry at all, so
// effectiveValue treats that stage as having nothing stored, and a first stage then shows the
// task's own partners.
OrderedMap<QList<PartnerUnit>> noticeLists(const Json *value)
{
    OrderedMap<QList<PartnerUnit>> out;
    if (!value || !value->is_object())
        return out;
    for (auto it = value->begin(); it != value->end(); ++it) {
        const QString key = textutil::trimmed(jsonutil::toQ(it.key()));
        if (key.isEmpty() || !it.value().is_array())
            continue;
        QList<PartnerUnit> units;
        for (const Json &entry : it.value()) {
            if (!entry.is_object())
                continue;
            auto unit = PartnerUnit::fromJson(entry);
            if (unit && !textutil::isBlank(unit->name))
                units.append(*unit);
        }
        if (!units.isEmpty())
            out.insert(key, units);
    }
    return out;
}

// A record stands or falls with its stage list: without one readable stage there is none. The four
// maps are optional, and a missing or malformed one simply stays empty.
std::optional<TaskStageRecord> recordFrom(const Json &value)
{
    const Json *list = modeljson::member(value, "list");
    if (!list || !list->is_array())
        return std::nullopt;
    TaskStageRecord record;
    for (const Json &entry : *list) {
        if (auto stage = TaskStage::tryFrom(entry))
            record.list.append(*stage);
    }
    if (record.list.isEmpty())
        return std::nullopt;
    record.sum = textPairs(modeljson::member(value, "sum"));
    record.notices = noticeLists(modeljson::member(value, "notices"));
    record.att = textPairs(modeljson::member(value, "att"));
    record.remark = textPairs(modeljson::member(value, "remark"));
    return record;
}

// A map's keys are distinct, so its members are appended as they are: assigning through the
// object's subscript would look each key up along all the members before it.
Json textObject(const OrderedMap<QString> &map)
{
    Json out = Json::object();
    auto &members = out.get_ref<Json::object_t &>();
    members.reserve(std::size_t(map.size()));
    for (const auto &[key, value] : map)
        members.emplace_back(jsonutil::toStd(key), jsonutil::toStd(value));
    return out;
}

Json recordJson(const TaskStageRecord &record)
{
    Json list = Json::array();
    for (const TaskStage &stage : record.list)
        list.push_back(stage.toJson());
    Json notices = Json::object();
    // The reference points into notices, so notices may be moved into the result only after the
    // loop has finished filling it.
    auto &noticeMembers = notices.get_ref<Json::object_t &>();
    noticeMembers.reserve(std::size_t(record.notices.size()));
    for (const auto &[key, units] : record.notices) {
        Json array = Json::array();
        for (const PartnerUnit &unit : units)
            array.push_back(unit.toJson());
        noticeMembers.emplace_back(jsonutil::toStd(key), std::move(array));
    }
    Json out = Json::object();
    out["list"] = std::move(list);
    out["sum"] = textObject(record.sum);
    out["notices"] = std::move(notices);
    out["att"] = textObject(record.att);
    out["remark"] = textObject(record.remark);
    return out;
}

// Field by field. A field not compared here does not count as a difference, neither in sameUnits
// nor in the record's operator==, so a field added to PartnerUnit has to be added here to be
// noticed.
bool sameUnit(const PartnerUnit &a, const PartnerUnit &b)
{
    return a.name == b.name && a.contact == b.contact && a.headcount == b.headcount && a.received == b.received
        && a.feedback == b.feedback && a.notifiedAt == b.notifiedAt && a.receivedAt == b.receivedAt;
}

// Which of the three per-stage values a reader asks for.
template<class V>
V effectiveValue(const std::optional<TaskStageRecord> &record, const std::optional<QString> &stageId,
    const OrderedMap<V> TaskStageRecord::*member, const V &taskValue)
{
    if (!record || !stageId)
        return taskValue;
    // The stored value comes first, whatever the stage's place. With stages A and B and a summary
    // stored only for B, B shows its own text and A, being first, shows the task's; with nothing
    // stored, B shows an empty text.
    if (const V *stored = ((*record).*member).find(*stageId))
        return *stored;
    if (*stageId == record->firstStageId())
        return taskValue;
    // Reached by later stages and by ids that are not in the list: the task's values belong to the
    // first stage alone.
    return V();
}

// The target's text, a line break and the deleted stage's text; the deleted text alone when the
// target has none.
void mergeText(OrderedMap<QString> &map, const QString &deletedId, const QString &targetId)
{
    // Read before the removal, which would lose it. The deleted stage's entry goes even when its
    // text is blank, so no entry is left under an id that no longer names a stage.
    const QString moved = map.value(deletedId);
    map.remove(deletedId);
    if (textutil::isBlank(moved))
        return;
    // With "a" under the target and "b" under the deleted stage the target ends up with "a", a
    // line break and "b". A target holding only white space counts as having none, so the result
    // never starts with an empty line of its own.
    const QString own = textutil::trimmed(map.value(targetId));
    map.insert(targetId, own.isEmpty() ? moved : own + QLatin1Char('\n') + moved);
}

} // namespace

Json TaskStage::toJson() const
{
    Json o = Json::object();
    o["id"] = jsonutil::toStd(id);
    o["name"] = jsonutil::toStd(name);
    return o;
}

std::optional<TaskStage> TaskStage::tryFrom(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    TaskStage stage {textutil::trimmed(modeljson::text(modeljson::member(value, "id"))),
        textutil::trimmed(modeljson::text(modeljson::member(value, "name")))};
    if (stage.id.isEmpty() || stage.name.isEmpty())
        return std::nullopt;
    return stage;
}

// Hashes the same two fields that the defaulted operator== compares, so equal stages get equal
// hashes; the two must change together.
std::size_t qHash(const TaskStage &stage, std::size_t seed)
{
    return qHashMulti(seed, stage.id, stage.name);
}

bool sameUnits(const QList<PartnerUnit> &a, const QList<PartnerUnit> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameUnit(a[i], b[i]))
            return false;
    }
    return true;
}

// An unset optional keeps the field, while one set to an empty list or map clears it.
TaskStageRecord TaskStageRecord::copyWith(const Changes &changes) const
{
    TaskStageRecord out = *this;
    if (changes.list)
        out.list = *changes.list;
    if (changes.sum)
        out.sum = *changes.sum;
    if (changes.notices)
        out.notices = *changes.notices;
    if (changes.att)
        out.att = *changes.att;
    if (changes.remark)
        out.remark = *changes.remark;
    return out;
}

QString TaskStageRecord::firstStageId() const
{
    return list.isEmpty() ? QString() : list.first().id;
}

bool TaskStageRecord::containsStage(const std::optional<QString> &stageId) const
{
    if (!stageId)
        return false;
    for (const TaskStage &stage : list) {
        if (stage.id == *stageId)
            return true;
    }
    return false;
}

// The notices are compared apart from the other maps because units are matched through sameUnits.
// The comparison goes by position, so the same keys in another order make two records different.
bool TaskStageRecord::operator==(const TaskStageRecord &other) const
{
    if (list != other.list || sum != other.sum || att != other.att || remark != other.remark
        || notices.size() != other.notices.size())
        return false;
    // The sizes were found equal above, so one index fits both entry lists.
    for (qsizetype i = 0; i < notices.size(); ++i) {
        const auto &a = notices.entries()[i];
        const auto &b = other.notices.entries()[i];
        if (a.first != b.first || !sameUnits(a.second, b.second))
            return false;
    }
    return true;
}

// There are two levels of tolerance: an unreadable task entry is passed over alone, while an
// exception anywhere on the way gives up the whole map, including records already read.
TaskStagesMap decodeTaskStagesKv(const QString &text)
{
    if (textutil::isBlank(text))
        return {};
    try {
        const auto root = jsonutil::parse(text);
        if (!root || !root->is_object())
            return {};
        const Json *tasks = modeljson::member(*root, "tasks");
        if (!tasks || !tasks->is_object())
            return {};
        TaskStagesMap out;
        for (auto it = tasks->begin(); it != tasks->end(); ++it) {
            if (auto record = recordFrom(it.value()))
                out.insert(jsonutil::toQ(it.key()), *record);
        }
        return out;
    } catch (const std::exception &) {
        return {};
    }
}

QString encodeTaskStagesKv(const TaskStagesMap &tasks)
{
    Json byTask = Json::object();
    auto &members = byTask.get_ref<Json::object_t &>();
    members.reserve(std::size_t(tasks.size()));
    for (const auto &[key, record] : tasks)
        members.emplace_back(jsonutil::toStd(key), recordJson(record));
    Json root = Json::object();
    // Written with every text; decodeTaskStagesKv does not look at it.
    root["v"] = 1;
    root["tasks"] = std::move(byTask);
    return jsonutil::dump(root);
}

QString newStageId()
{
    // Two stages with one id would share every binding; a repeated clock reading moves on by one.
    static qint64 last = 0;
    qint64 micros = timeutil::epochMicros(async::Clock::current().now());
    // This also covers a clock that was set back: after 1000, a reading of 990 gives 1001. Ids
    // therefore keep rising within a run.
    if (micros <= last)
        micros = last + 1;
    last = micros;
    return QStringLiteral("st") + QString::number(micros, 36);
}

QString defaultStageName(int count)
{
    return QStringLiteral("阶段") + QString::number(count + 1);
}

QString effectiveStageSummary(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId)
{
    return effectiveValue(record, stageId, &TaskStageRecord::sum, task.workSummary);
}

QString effectiveStageRemark(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId)
{
    return effectiveValue(record, stageId, &TaskStageRecord::remark, task.remark);
}

QList<PartnerUnit> effectiveStageNotices(
    const std::optional<TaskStageRecord> &record, const Task &task, const std::optional<QString> &stageId)
{
    // The task's partners are decoded before the lookup, even when a stored list is returned in
    // the end.
    return effectiveValue(record, stageId, &TaskStageRecord::notices, PartnerUnit::listFromJson(task.partners));
}

std::optional<QString> effectiveChecklistStageId(const ChecklistItem &row, const QList<TaskStage> &stages)
{
    if (stages.isEmpty())
        return std::nullopt;
    if (row.stage) {
        for (const TaskStage &stage : stages) {
            if (stage.id == *row.stage)
                return stage.id;
        }
    }
    // Rows without a usable binding land on the first stage, so no row drops out of the progress
    // figures as long as there is a stage.
    return stages.first().id;
}

std::optional<QString> effectiveAttachmentStageId(const TaskStageRecord &record, qint64 attachmentId)
{
    if (record.list.isEmpty())
        return std::nullopt;
    // Bindings are keyed by the decimal text of the id, so 42 is looked up as "42";
    // withAttachmentStage and withoutAttachmentBinding build the key the same way. A binding to a
    // stage no longer in the list is ignored.
    if (const QString *bound = record.att.find(QString::number(attachmentId)); bound && record.containsStage(*bound))
        return *bound;
    return record.firstStageId();
}

int stageProgressPercent(const QList<ChecklistItem> &rows, const QList<TaskStage> &stages, const QString &stageId)
{
    int total = 0;
    int done = 0;
    for (const ChecklistItem &row : rows) {
        // The result is an optional, and an empty one equals no id. Without stages nothing is
        // counted and the answer is 0.
        if (effectiveChecklistStageId(row, stages) != stageId)
            continue;
        ++total;
        if (row.done)
            ++done;
    }
    // Keeps the division below from dividing by zero. That division adds half the divisor first: 1
    // of 8 rows gives (200 + 8) / 16 = 13, and 1 of 3 gives (200 + 3) / 6 = 33.
    if (total == 0)
        return 0;
    // done × 100 / total, halves rounded up, in integers.
    return (done * 200 + total) / (2 * total);
}

bool hasContentBeyondFirstStage(
    const TaskStageRecord &record, const QList<ChecklistItem> &rows, const QSet<QString> &attachmentIds)
{
    if (record.list.size() < 2)
        return false;
    // Everything is measured against the stages actually listed after the first. A binding to a
    // stage that is gone does not count, in line with the readers, which give such items to the
    // first stage.
    const QList<TaskStage> later = record.list.mid(1);
    auto isLater = [&later](const QString &stageId) {
        for (const TaskStage &stage : later) {
            if (stage.id == stageId)
                return true;
        }
        return false;
    };
    for (const ChecklistItem &row : rows) {
        if (row.stage && isLater(*row.stage))
            return true;
    }
    // An empty attachmentIds means no filter, not that there are no attachments: every binding to
    // a later stage then counts. The set holds ids as decimal text, like the keys of att.
    for (const auto &[attachmentId, stageId] : record.att) {
        if (isLater(stageId) && (attachmentIds.isEmpty() || attachmentIds.contains(attachmentId)))
            return true;
    }
    for (const TaskStage &stage : later) {
        if (const auto *units = record.notices.find(stage.id); units && !units->isEmpty())
            return true;
        if (!textutil::isBlank(record.sum.value(stage.id)) || !textutil::isBlank(record.remark.value(stage.id)))
            return true;
    }
    return false;
}

namespace stagechange {

// firstId matters only when a record is created. The new record's maps are empty, so its one stage
// goes on showing the task's own summary, remark and partners through effectiveValue.
TaskStageRecord enabled(const std::optional<TaskStageRecord> &record, const QString &firstId)
{
    if (record)
        return *record;
    TaskStageRecord created;
    created.list.append(TaskStage {firstId, QStringLiteral("阶段1")});
    return created;
}

// Appending leaves the first stage in its place, so the stage that falls back to the task's own
// values stays the same.
TaskStageRecord added(const std::optional<TaskStageRecord> &record, const TaskStage &stage)
{
    TaskStageRecord out = record.value_or(TaskStageRecord());
    out.list.append(stage);
    return out;
}

std::optional<TaskStageRecord> renamed(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &name)
{
    if (!record)
        return std::nullopt;
    const QString trimmed = textutil::trimmed(name);
    // A blank name hands back the record as it was, not none; none is kept for a missing record.
    if (trimmed.isEmpty())
        return record;
    TaskStageRecord out = *record;
    for (TaskStage &stage : out.list) {
        if (stage.id == stageId)
            stage.name = trimmed;
    }
    return out;
}

// Moves everything the record holds for the stage to a neighbour and then drops the stage. The
// last remaining stage cannot be deleted, since there would be no neighbour to take its content.
std::optional<Deletion> deleted(const std::optional<TaskStageRecord> &record, const QString &stageId)
{
    if (!record || record->list.size() < 2)
        return std::nullopt;
    qsizetype index = -1;
    for (qsizetype i = 0; i < record->list.size(); ++i) {
        if (record->list[i].id == stageId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    // The stage before takes over, or the second one when the first is deleted. Of A, B and C,
    // deleting C hands over to B, deleting B to A, and deleting A to B.
    const QString targetId = record->list[index == 0 ? 1 : index - 1].id;

    TaskStageRecord out = *record;

    // Rebuilt entry by entry: only values equal to the deleted id change, and the attachments keep
    // their order.
    OrderedMap<QString> att;
    for (const auto &[attachmentId, boundTo] : record->att)
        att.insert(attachmentId, boundTo == stageId ? targetId : boundTo);
    out.att = att;

    const QList<PartnerUnit> movedUnits = out.notices.value(stageId);
    out.notices.remove(stageId);
    if (!movedUnits.isEmpty()) {
        QList<PartnerUnit> own = out.notices.value(targetId);
        if (own.isEmpty()) {
            out.notices.insert(targetId, movedUnits);
        } else {
            // Only the target's own names are gathered. Where both stages notified a unit of the
            // same name, the target's entry stays and the moved one is dropped: X and Y under the
            // target plus Y and Z moved gives X, Y, Z with the target's Y.
            QSet<QString> names;
            for (const PartnerUnit &unit : own)
                names.insert(unit.name);
            for (const PartnerUnit &unit : movedUnits) {
                if (!names.contains(unit.name))
                    own.append(unit);
            }
            out.notices.insert(targetId, own);
        }
    }

    mergeText(out.sum, stageId, targetId);
    mergeText(out.remark, stageId, targetId);
    // The index was found in the original list, and out.list is still an unchanged copy of it, so
    // it fits. When the first stage goes, the target becomes first and from then on falls back to
    // the task's own values wherever it has none stored.
    out.list.removeAt(index);
    // Checklist rows keep their stage outside the record and are not touched here; targetId is
    // what rebound needs to move them along.
    return Deletion {out, targetId};
}

namespace {
// Shared by summary and remark, with the member pointer choosing the map. Blank text removes the
// entry instead of storing an empty one, because effectiveValue returns any stored value as it is:
// a stored empty text would hide the task's own from the first stage.
std::optional<TaskStageRecord> withText(const std::optional<TaskStageRecord> &record,
    OrderedMap<QString> TaskStageRecord::*member, const QString &stageId, const QString &text)
{
    if (!record)
        return std::nullopt;
    TaskStageRecord out = *record;
    const QString trimmed = textutil::trimmed(text);
    if (trimmed.isEmpty())
        (out.*member).remove(stageId);
    else
        (out.*member).insert(stageId, trimmed);
    return out;
}
} // namespace

std::optional<TaskStageRecord> withSummary(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &text)
{
    return withText(record, &TaskStageRecord::sum, stageId, text);
}

std::optional<TaskStageRecord> withRemark(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QString &text)
{
    return withText(record, &TaskStageRecord::remark, stageId, text);
}

std::optional<TaskStageRecord> withNotices(
    const std::optional<TaskStageRecord> &record, const QString &stageId, const QList<PartnerUnit> &units)
{
    if (!record)
        return std::nullopt;
    TaskStageRecord out = *record;
    // Removed for the same reason as blank text in withText: an empty stored list would keep the
    // first stage from showing the task's partners.
    if (units.isEmpty())
        out.notices.remove(stageId);
    else
        out.notices.insert(stageId, units);
    return out;
}

// The stage id is not compared with the list. If it names no listed stage,
// effectiveAttachmentStageId counts the attachment for the first one.
std::optional<TaskStageRecord> withAttachmentStage(
    const std::optional<TaskStageRecord> &record, qint64 attachmentId, const QString &stageId)
{
    if (!record)
        return std::nullopt;
    TaskStageRecord out = *record;
    out.att.insert(QString::number(attachmentId), stageId);
    return out;
}

std::optional<TaskStageRecord> withoutAttachmentBinding(
    const std::optional<TaskStageRecord> &record, qint64 attachmentId)
{
    if (!record)
        return std::nullopt;
    TaskStageRecord out = *record;
    // Without a binding the attachment counts for the first stage again.
    out.att.remove(QString::number(attachmentId));
    return out;
}

std::optional<QList<ChecklistItem>> rebound(
    const QList<ChecklistItem> &rows, const QString &fromStageId, const std::optional<QString> &toStageId)
{
    bool changed = false;
    QList<ChecklistItem> out = rows;
    for (ChecklistItem &row : out) {
        // Compares the stored binding, not the effective stage: rows without a binding, or bound
        // to some other missing stage, stay as they are even though they count for the first
        // stage. An empty toStageId clears the binding.
        if (row.stage && *row.stage == fromStageId) {
            row.stage = toStageId;
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return out;
}

} // namespace stagechange
