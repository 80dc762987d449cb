#include "core/logic/calendar/calendar_entry_map.h"

#include "core/logic/duty/duty_rotation.h"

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
        e.isMine = !selfId.isEmpty() && selfId == *r.memberId;
        out.insert(date, e);
    }
    return out;
}

MonthEntryMap buildCalendarEntryMap(const QList<Task> &tasks, const QList<ModuleItem> &schedule,
    const QList<ModuleItem> &duty, const DutyRosterData &roster, int rotaYear)
{
    if (roster.isEmpty())
        return monthEntryMap(tasks, schedule, duty);
    QList<QDate> days;
    const QDate first(rotaYear, 1, 1);
    const int n = first.daysInYear();
    days.reserve(n);
    for (int i = 0; i < n; ++i)
        days.append(first.addDays(i));
    return monthEntryMap(tasks, schedule, duty, engineDutyEntryMap(roster, days));
}

MonthEntryMap CalendarEntryBuilder::build(const QList<Task> &tasks, const QList<ModuleItem> &schedule,
    const QList<ModuleItem> &duty, const DutyRosterData &roster, int rotaYear)
{
    MonthEntryMap map = monthEntryMap(tasks, {}, {});
    addRecords(map, schedule, false, _schedule);
    addRecords(map, duty, true, _duty);
    if (!_roster || !(*_roster == roster) || _rotaYear != rotaYear) {
        QList<QDate> days;
        const QDate first(rotaYear, 1, 1);
        for (int i = 0; i < first.daysInYear(); ++i)
            days.append(first.addDays(i));
        _rota = engineDutyEntryMap(roster, days);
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
            made = {r, one.firstKey(), one.first().first()};
        }
        map[made.day].append(made.entry);
        next.insert(r.id, made);
    }
    cache = std::move(next);
}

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
