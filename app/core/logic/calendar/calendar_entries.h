// What the calendar shows on a day: tasks falling due, schedule records and duty records turned into
// entries keyed by their local calendar day; the day's entries in time order; the count of a month;
// and the day lists of the month grid and the week strip, with the ISO week number of the titles.
// Pure routines: the calendar board passes the rows it holds.
#pragma once

#include "core/db/module_items.h"
#include "core/db/tasks.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// The calendar's main view.
enum class CalViewMode { day, week, month, year };

enum class DayEntryKind { task, schedule, duty };

// One item of a calendar day.
struct DayEntry
{
    DayEntryKind kind = DayEntryKind::task;
    qint64 refId = 0; // task id or module record id; -1 for the roster's own duty entries
    QString title;
    QDateTime time; // the task's deadline, or the record's start time
    QString subtitle; // the task's status label, or "person · place" of a record
    QString category; // the task's category; empty for records
    bool isMine = false; // only the user's own roster duty, set by the calendar board
    QString endText; // the record's end text, or empty

    // "值班", "行程", or the task's category ("任务" when it is empty).
    QString typeLabel() const;

    bool operator==(const DayEntry &) const = default;
};

// Day → that day's entries, in the order they were added.
using MonthEntryMap = QMap<QDate, QList<DayEntry>>;

// A wall time of this device in the system zone, as the store reads times back: the same instant
// and wall time as a local date-time, made without asking the C library for the zone every time.
QDateTime calWallTime(const QDate &day, const QTime &time);

// Tasks under the day of their deadline, then schedule records, then duty records under the day of
// the record's date. Nothing is filtered: every row lands on its own day, whatever its month.
MonthEntryMap monthEntryMap(
    const QList<Task> &tasks, const QList<ModuleItem> &scheduleRecords, const QList<ModuleItem> &dutyRecords);
// The same with one entry more for some days, appended last to the list of its day.
MonthEntryMap monthEntryMap(const QList<Task> &tasks, const QList<ModuleItem> &scheduleRecords,
    const QList<ModuleItem> &dutyRecords, const QMap<QDate, DayEntry> &appended);

// The day's entries by time; equal times keep the order they were added in.
QList<DayEntry> dayEntries(const MonthEntryMap &map, const QDate &day);
QList<DayEntry> dayEntries(const MonthEntryMap &map, const QDateTime &moment);

// Entries on the days of that month (1-12) only.
int monthTotalCount(const MonthEntryMap &map, int year, int month);

// The 42 days of the month grid: from the Monday on or before the 1st, six weeks.
QList<QDate> monthGridCells(const QDate &anyDayOfMonth);
QList<QDate> monthGridCells(const QDateTime &anyMomentOfMonth);

// Monday to Sunday of the day's week.
QList<QDate> weekDatesOf(const QDate &day);
QList<QDate> weekDatesOf(const QDateTime &moment);

// The ISO 8601 week number (1-53): the week belongs to the year of its Thursday.
int isoWeekOf(const QDate &day);
int isoWeekOf(const QDateTime &moment);

// A schedule or duty record's start: its date at the "start" time of day, 00:00 without one.
QDateTime scheduleStartAt(const ModuleItem &record);
// The "start" field as (hour, minute) when it reads exactly H:MM or HH:MM.
std::optional<std::pair<int, int>> moduleDetailStart(const ModuleItem &record);
QString schedulePlace(const ModuleItem &record);
QString schedulePerson(const ModuleItem &record);

// One field of a record's detail object as text; none for an empty or unreadable detail, a missing
// or null value, or an empty text.
std::optional<QString> moduleDetailField(const ModuleItem &record, const char *key);
// Person and place, the empty ones left out, joined by " · ".
QString agendaSubtitle(const ModuleItem &record);
