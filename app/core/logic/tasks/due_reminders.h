// Which tasks the foreground reminder shows: those whose deadline passed since its previous check,
// unless the user asked to be reminded later. The snoozes are kept as JSON text in the settings row
// "sync_kv_reminder_snooze".
#pragma once

#include "core/db/tasks.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Task key → the time until which that task's reminder is silent, in epoch milliseconds (1 or more).
// Entries keep the order in which they were first set, and are written in that order.
class ReminderSnoozeMap
{
public:
    using Entry = std::pair<QString, qint64>;

    std::optional<qint64> value(const QString &taskKey) const;
    // Replaces the entry of that key in place, or appends one.
    void set(const QString &taskKey, qint64 untilMs);
    bool remove(const QString &taskKey);

    bool isEmpty() const { return _entries.isEmpty(); }
    qsizetype size() const { return _entries.size(); }
    const QList<Entry> &entries() const { return _entries; }

    bool operator==(const ReminderSnoozeMap &) const = default;

private:
    QList<Entry> _entries;
};

// {"items":{"<task key>":<ms>,…}}, compact, without a version key.
QString encodeReminderSnooze(const ReminderSnoozeMap &snoozes);
// The map of a stored text; no text, bad JSON or a wrong shape gives the empty map, and entries whose
// value is not an integer of at least 1 are skipped.
ReminderSnoozeMap decodeReminderSnooze(const std::optional<QString> &text);

// The tasks to remind of, earliest deadline first: not done, deadline after windowStart and at or
// before windowEnd, and not snoozed beyond windowEnd. Without a start the window is empty (the first
// check only marks where the next one looks from).
QList<Task> dueReminderHits(const std::optional<QDateTime> &windowStart, const QDateTime &windowEnd,
    const ReminderSnoozeMap &snoozes, const QList<Task> &tasks);
