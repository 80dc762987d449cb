// The calendar's one map of entries by day: tasks by deadline, schedule records, duty records when
// they are switched on, and the duty rota's day for every date of one year, appended last to its
// day. Pure routines over copies of the rows, so the map can be made on a worker.
#pragma once

#include "core/logic/calendar/calendar_entries.h"
#include "core/logic/duty/duty_roster_data.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <optional>

// The rota's entry for each date that has someone on duty; empty for a roster without members.
QMap<QDate, DayEntry> engineDutyEntryMap(const DutyRosterData &roster, const QList<QDate> &dates);

// Tasks, schedule and duty records by day, then the rota's day of every date of `rotaYear`
// appended last.
MonthEntryMap buildCalendarEntryMap(const QList<Task> &tasks, const QList<ModuleItem> &schedule,
    const QList<ModuleItem> &duty, const DutyRosterData &roster, int rotaYear);

// Whether two day lists hold the same entries in the same order.
bool calSameEntries(const QList<DayEntry> &a, const QList<DayEntry> &b);

// buildCalendarEntryMap for a board that rebuilds after every emit of its data: a record's entry is
// made again only when the record changed (reading its detail is what costs), and the rota's days
// only when the roster or the year did. The map it gives is the one buildCalendarEntryMap gives.
class CalendarEntryBuilder
{
public:
    MonthEntryMap build(const QList<Task> &tasks, const QList<ModuleItem> &schedule, const QList<ModuleItem> &duty,
        const DutyRosterData &roster, int rotaYear);

private:
    struct Cached
    {
        ModuleItem record;
        QDate day;
        DayEntry entry;
    };
    void addRecords(MonthEntryMap &map, const QList<ModuleItem> &records, bool duty, QHash<qint64, Cached> &cache);

    QHash<qint64, Cached> _schedule;
    QHash<qint64, Cached> _duty;
    std::optional<DutyRosterData> _roster;
    int _rotaYear = 0;
    QMap<QDate, DayEntry> _rota;
};
