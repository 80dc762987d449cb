#include "core/logic/calendar/calendar_entries.h"

#include "core/models/task_enums.h"
#include "core/utils/date_util.h"
#include "core/utils/json_util.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// A number keeps its printed form ("5", "8.5"); other non-text values their compact JSON.
QString valueText(const Json &v)
{
    if (v.is_string())
        return jsonutil::toQ(v.get<std::string>());
    return jsonutil::dump(v);
}

DayEntry recordEntry(DayEntryKind kind, const ModuleItem &record)
{
    DayEntry e;
    e.kind = kind;
    e.refId = record.id;
    e.title = record.title;
    e.time = scheduleStartAt(record);
    e.subtitle = agendaSubtitle(record);
    e.endText = moduleDetailField(record, "end").value_or(QString());
    return e;
}

QDate mondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}

} // namespace

QString DayEntry::typeLabel() const
{
    switch (kind) {
    case DayEntryKind::duty:
        return QStringLiteral("值班");
    case DayEntryKind::schedule:
        return QStringLiteral("行程");
    case DayEntryKind::task:
        break;
    }
    return category.isEmpty() ? QStringLiteral("任务") : category;
}

std::optional<QString> moduleDetailField(const ModuleItem &record, const char *key)
{
    if (record.detail.isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = jsonutil::parse(record.detail);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto it = parsed->find(key);
    if (it == parsed->end() || it->is_null())
        return std::nullopt;
    QString text = valueText(*it);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<std::pair<int, int>> moduleDetailStart(const ModuleItem &record)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const std::optional<QString> start = moduleDetailField(record, "start");
    if (!start)
        return std::nullopt;
    const QRegularExpressionMatch m = pattern.match(*start);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1).toInt(), m.captured(2).toInt());
}

QDateTime scheduleStartAt(const ModuleItem &record)
{
    const QDate day = localDate(record.date);
    const auto start = moduleDetailStart(record);
    if (!start)
        return day.startOfDay();
    // "25:70" is not refused: the surplus carries into the next hour and day, counted on the
    // calendar so that a summer-time change does not shift the wall-clock time.
    const int minutes = start->first * 60 + start->second;
    const int carryDays = minutes / (24 * 60);
    const int rest = minutes % (24 * 60);
    return QDateTime(day.addDays(carryDays), QTime(rest / 60, rest % 60), Qt::LocalTime);
}

QString schedulePlace(const ModuleItem &record)
{
    return moduleDetailField(record, "place").value_or(QString());
}

QString schedulePerson(const ModuleItem &record)
{
    return moduleDetailField(record, "person").value_or(QString());
}

QString agendaSubtitle(const ModuleItem &record)
{
    QStringList parts;
    for (const QString &part : {schedulePerson(record), schedulePlace(record)}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

MonthEntryMap monthEntryMap(
    const QList<Task> &tasks, const QList<ModuleItem> &scheduleRecords, const QList<ModuleItem> &dutyRecords)
{
    MonthEntryMap map;
    for (const Task &t : tasks) {
        DayEntry e;
        e.kind = DayEntryKind::task;
        e.refId = t.id;
        e.title = t.name;
        e.time = t.deadline;
        e.subtitle = enumLabel(t.status);
        e.category = t.category;
        map[localDate(t.deadline)].append(e);
    }
    for (const ModuleItem &r : scheduleRecords)
        map[localDate(r.date)].append(recordEntry(DayEntryKind::schedule, r));
    for (const ModuleItem &r : dutyRecords)
        map[localDate(r.date)].append(recordEntry(DayEntryKind::duty, r));
    return map;
}

QList<DayEntry> dayEntries(const MonthEntryMap &map, const QDate &day)
{
    QList<DayEntry> out = map.value(day);
    std::stable_sort(out.begin(), out.end(), [](const DayEntry &a, const DayEntry &b) { return a.time < b.time; });
    return out;
}

QList<DayEntry> dayEntries(const MonthEntryMap &map, const QDateTime &moment)
{
    return dayEntries(map, localDate(moment));
}

int monthTotalCount(const MonthEntryMap &map, int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return 0;
    int count = 0;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const auto it = map.constFind(QDate(year, month, d));
        if (it != map.constEnd())
            count += static_cast<int>(it->size());
    }
    return count;
}

QList<QDate> monthGridCells(const QDate &anyDayOfMonth)
{
    const QDate start = mondayOf(QDate(anyDayOfMonth.year(), anyDayOfMonth.month(), 1));
    QList<QDate> cells;
    cells.reserve(42);
    for (int i = 0; i < 42; ++i)
        cells << start.addDays(i);
    return cells;
}

QList<QDate> monthGridCells(const QDateTime &anyMomentOfMonth)
{
    return monthGridCells(localDate(anyMomentOfMonth));
}

QList<QDate> weekDatesOf(const QDate &day)
{
    const QDate monday = mondayOf(day);
    QList<QDate> days;
    days.reserve(7);
    for (int i = 0; i < 7; ++i)
        days << monday.addDays(i);
    return days;
}

QList<QDate> weekDatesOf(const QDateTime &moment)
{
    return weekDatesOf(localDate(moment));
}

int isoWeekOf(const QDate &day)
{
    const QDate thursday = day.addDays(4 - day.dayOfWeek());
    const qint64 days = QDate(thursday.year(), 1, 1).daysTo(thursday);
    return 1 + static_cast<int>(days / 7);
}

int isoWeekOf(const QDateTime &moment)
{
    return isoWeekOf(localDate(moment));
}
