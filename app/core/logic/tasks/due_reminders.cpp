/*
 * Selects the tasks whose deadline fell between two checks, and carries the snooze map to JSON
 * text and back. The text is decoded into a map, which dueReminderHits reads with the window's
 * ends and the tasks. Times are compared as epoch milliseconds, and the map is looked up by the
 * key taskKey builds from a task's id, so entries must be set under that same key.
 */
#include "core/logic/tasks/due_reminders.h"

#include "core/models/task_key.h"
#include "core/utils/json_util.h"

#include <algorithm>
#include <limits>

std::optional<qint64> ReminderSnoozeMap::value(const QString &taskKey) const
{
    for (const Entry &e : _entries) {
        if (e.first == taskKey)
            return e.second;
    }
    return std::nullopt;
}

// Stores untilMs unchecked: the lower limit of 1 is enforced on decoding alone, so a smaller value
// set here is lost after a round trip through the text.
void ReminderSnoozeMap::set(const QString &taskKey, qint64 untilMs)
{
    for (Entry &e : _entries) {
        if (e.first == taskKey) {
            e.second = untilMs;
            return;
        }
    }
    _entries.append({taskKey, untilMs});
}

bool ReminderSnoozeMap::remove(const QString &taskKey)
{
    return _entries.removeIf([&](const Entry &e) { return e.first == taskKey; }) > 0;
}

QString encodeReminderSnooze(const ReminderSnoozeMap &snoozes)
{
    Json items = Json::object();
    for (const auto &[key, ms] : snoozes.entries())
        items[jsonutil::toStd(key)] = ms;
    Json root = Json::object();
    root["items"] = std::move(items);
    return jsonutil::dump(root);
}

ReminderSnoozeMap decodeReminderSnooze(const std::optional<QString> &text)
{
    ReminderSnoozeMap out;
    if (!text || text->isEmpty())
        return out;
    const auto parsed = jsonutil::parse(*text);
    if (!parsed || !parsed->is_object())
        return out;
    const auto items = parsed->find("items");
    if (items == parsed->end() || !items->is_object())
        return out;
    for (auto it = items->begin(); it != items->end(); ++it) {
        const Json &v = it.value();
        if (!v.is_number_integer())
            continue;
        // An unsigned number such as 9223372036854775808 does not fit qint64 and would come out of
        // the conversion below as a wrong value, so it is passed over first.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            continue;
        const qint64 ms = v.get<qint64>();
        if (ms < 1)
            continue;
        out.set(jsonutil::toQ(it.key()), ms);
    }
    return out;
}

QList<Task> dueReminderHits(const std::optional<QDateTime> &windowStart, const QDateTime &windowEnd,
    const ReminderSnoozeMap &snoozes, const QList<Task> &tasks)
{
    QList<Task> hits;
    if (!windowStart)
        return hits;
    // The window's ends as instants, once: comparing each deadline with a local date-time asks the C
    // library for the zone at every comparison, over a second for 100,000 tasks on the UI thread.
    const qint64 startMs = windowStart->toMSecsSinceEpoch();
    const qint64 endMs = windowEnd.toMSecsSinceEpoch();
    for (const Task &t : tasks) {
        if (t.status == TaskStatus::done || !t.deadline.isValid())
            continue;
        const qint64 deadlineMs = t.deadline.toMSecsSinceEpoch();
        // Open at the start and closed at the end: for a window from 1000 to 2000, a deadline at
        // 1000 belongs to the previous window and one at 2000 to this, so adjoining windows never
        // report a deadline twice.
        if (!(deadlineMs > startMs && deadlineMs <= endMs))
            continue;
        const auto until = snoozes.value(taskKey(t.id));
        // The silence ends at the stored instant itself: with 2000 stored, a check ending at 1999
        // leaves the task out and one ending at 2000 shows it.
        if (until && endMs < *until)
            continue;
        hits.append(t);
    }
    // Stable, so tasks with equal deadlines stay in the order they were given.
    std::stable_sort(hits.begin(), hits.end(), [](const Task &a, const Task &b) { return a.deadline < b.deadline; });
    return hits;
}
