/*
 * Day maps are assembled here in two ways that yield the same result. The free function starts
 * from the rows on each call and shares one remembered rota year behind a mutex, while the builder
 * holds per-record caches and a rota of its own. Both lean on monthEntryMap for the shape of an
 * entry and on engineDutyEntryMap for the rota, and both append rota entries after tasks, schedule
 * and duty records.
 */
#include "core/logic/calendar/calendar_entry_map.h"

#include "core/logic/duty/duty_rotation.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

QMap<QDate, DayEntry> engineDutyEntryMap(const DutyRosterData &roster, const QList<QDate> &dates)
{
    QMap<QDate, DayEntry> out;
    if (roster.isEmpty())
        return out;
    const QString &selfId = roster.config.selfId;
    for (const QDate &date : dates) {
        const DutyDayResult r = resolveDutyDay(roster, date);
        if (!r.memberId)
            continue;
        // Stays empty when the resolved id is not among the members; the day still gets its entry,
        // with no name after the dot.
        QString name;
        for (const DutyMember &m : roster.config.members) {
            if (m.id == *r.memberId) {
                name = m.name;
                break;
            }
        }
        DayEntry e;
        e.kind = DayEntryKind::duty;
        e.refId = -1;
        e.title = QStringLiteral("值班 · ") + name;
        e.time = calWallTime(date, QTime(8, 0));
        e.subtitle = r.note;
        // The empty test keeps a roster without a selfId from marking a duty as the user's.
        e.isMine = !selfId.isEmpty() && selfId == *r.memberId;
        out.insert(date, e);
    }
    return out;
}

namespace {

QMap<QDate, DayEntry> rotaOfYear(const DutyRosterData &roster, int year)
{
    QList<QDate> days;
    const QDate first(year, 1, 1);
    // 365 or 366; QDate has no year 0, so that year gives 0 here and an empty rota.
    const int n = first.daysInYear();
    days.reserve(n);
    for (int i = 0; i < n; ++i)
        days.append(first.addDays(i));
    return engineDutyEntryMap(roster, days);
}

// The rota's days of the last roster and year asked for. The map is made again after every change
// of a task or record, while the roster mostly stays as it was, and working out a year of duty
// days costs more than the tasks; comparing two rosters costs little.
QMap<QDate, DayEntry> keptRotaOfYear(const DutyRosterData &roster, int year)
{
    struct Kept
    {
        DutyRosterData roster;
        int year = 0;
        QMap<QDate, DayEntry> rota;
    };
    static QMutex mutex;
    static std::optional<Kept> kept;
    {
        QMutexLocker lock(&mutex);
        if (kept && kept->year == year && kept->roster == roster)
            return kept->rota;
    }
    // Worked out with the lock released, so a slow year does not hold up other threads; two of
    // them may compute the same rota, and the later one is kept.
    QMap<QDate, DayEntry> rota = rotaOfYear(roster, year);
    QMutexLocker lock(&mutex);
    kept = Kept {roster, year, rota};
    return rota;
}

} // namespace

MonthEntryMap buildCalendarEntryMap(const QList<Task> &tasks, const QList<ModuleItem> &schedule,
    const QList<ModuleItem> &duty, const DutyRosterData &roster, int rotaYear)
{
    if (roster.isEmpty())
        return monthEntryMap(tasks, schedule, duty);
    return monthEntryMap(tasks, schedule, duty, keptRotaOfYear(roster, rotaYear));
}

// The caches are plain members without a lock, so one builder must not run build on two threads at
// once.
MonthEntryMap CalendarEntryBuilder::build(const QList<Task> &tasks, const QList<ModuleItem> &schedule,
    const QList<ModuleItem> &duty, const DutyRosterData &roster, int rotaYear)
{
    MonthEntryMap map = monthEntryMap(tasks, {}, {});
    addRecords(map, schedule, false, _schedule);
    addRecords(map, duty, true, _duty);
    // An unset _roster forces the first computation; afterwards the roster is compared by value.
    if (!_roster || !(*_roster == roster) || _rotaYear != rotaYear) {
        _rota = rotaOfYear(roster, rotaYear);
        _roster = roster;
        _rotaYear = rotaYear;
    }
    for (auto it = _rota.cbegin(); it != _rota.cend(); ++it)
        map[it.key()].append(it.value());
    return map;
}

void CalendarEntryBuilder::addRecords(
    MonthEntryMap &map, const QList<ModuleItem> &records, bool duty, QHash<qint64, Cached> &cache)
{
    // Filled only from this call's rows and then swapped in, so deleted records drop out of the
    // cache.
    QHash<qint64, Cached> next;
    next.reserve(records.size());
    for (const ModuleItem &r : records) {
        auto it = cache.constFind(r.id);
        Cached made;
        if (it != cache.cend() && it->record == r) {
            made = *it;
        } else {
            // The shared rule makes the entry, so the two maps never differ.
            const MonthEntryMap one = duty ? monthEntryMap({}, {}, {r}) : monthEntryMap({}, {r}, {});
            // firstKey and first need a non-empty map, which holds because monthEntryMap filters
            // no row.
            made = {r, one.firstKey(), one.first().first()};
        }
        map[made.day].append(made.entry);
        next.insert(r.id, made);
    }
    cache = std::move(next);
}

// A field added to DayEntry must be added to this comparison too, or changes to it go unnoticed.
bool calSameEntries(const QList<DayEntry> &a, const QList<DayEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const DayEntry &x = a[i];
        const DayEntry &y = b[i];
        if (x.kind != y.kind || x.refId != y.refId || x.title != y.title || x.time != y.time || x.subtitle != y.subtitle
            || x.category != y.category || x.isMine != y.isMine || x.endText != y.endText)
            return false;
    }
    return true;
}
