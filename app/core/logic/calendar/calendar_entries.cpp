#include "core/logic/calendar/calendar_entries.h"

#include "core/models/task_enums.h"
#include "core/utils/date_util.h"
#include "core/utils/json_util.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace {

const QTimeZone &systemZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// A number keeps its printed form ("5", "8.5"); other non-text values their compact JSON.
QString valueText(const Json &v)
{
    if (v.is_string())
        return jsonutil::toQ(v.get<std::string>());
    return jsonutil::dump(v);
}

// The record's detail object, read once for all its fields; none when it is empty or no object.
std::optional<Json> detailObject(const QString &detailText)
{
    if (detailText.isEmpty())
        return std::nullopt;
    std::optional<Json> parsed = jsonutil::parse(detailText);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<QString> fieldOf(const std::optional<Json> &detail, const char *key)
{
    if (!detail)
        return std::nullopt;
    const auto it = detail->find(key);
    if (it == detail->end() || it->is_null())
        return std::nullopt;
    QString text = valueText(*it);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<std::pair<int, int>> startOf(const std::optional<Json> &detail)
{
    const std::optional<QString> start = fieldOf(detail, "start");
    if (!start)
        return std::nullopt;
    // H:MM or HH:MM exactly (a single line feed after it is let through, as the end-of-text anchor
    // of a pattern does), read without a pattern: this runs for every record of the calendar.
    QStringView t = *start;
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if ((colon != 1 && colon != 2) || t.size() != colon + 3)
        return std::nullopt;
    int values[2] = {0, 0};
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (i == colon)
            continue;
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        int &v = values[i < colon ? 0 : 1];
        v = v * 10 + int(c - u'0');
    }
    return std::make_pair(values[0], values[1]);
}

QDateTime startAt(const QDate &day, const std::optional<std::pair<int, int>> &start)
{
    if (!start)
        return day.startOfDay(systemZone());
    // "25:70" is not refused: the surplus carries into the next hour and day, counted on the
    // calendar so that a summer-time change does not shift the wall-clock time.
    const int minutes = start->first * 60 + start->second;
    const int carryDays = minutes / (24 * 60);
    const int rest = minutes % (24 * 60);
    return calWallTime(day.addDays(carryDays), QTime(rest / 60, rest % 60));
}

QString subtitleOf(const std::optional<Json> &detail)
{
    QStringList parts;
    for (const char *key : {"person", "place"}) {
        if (std::optional<QString> part = fieldOf(detail, key))
            parts << *part;
    }
    return parts.join(QStringLiteral(" · "));
}

// What the calendar shows of a record's detail.
struct DetailLine
{
    std::optional<std::pair<int, int>> start;
    QString subtitle;
    QString endText;
};

// The detail line of each distinct detail text, read once: the map is made again after every
// change of a task or record, and reading a thousand details anew was half of it. Far more
// distinct texts than a device holds records means the memory has outlived its rows.
DetailLine detailLineOf(const QString &detailText)
{
    if (detailText.isEmpty())
        return DetailLine();
    constexpr qsizetype kLimit = 50000;
    static QMutex mutex;
    static QHash<QString, DetailLine> lines;
    {
        QMutexLocker lock(&mutex);
        auto it = lines.constFind(detailText);
        if (it != lines.constEnd())
            return *it;
    }
    const std::optional<Json> detail = detailObject(detailText);
    DetailLine line {startOf(detail), subtitleOf(detail), fieldOf(detail, "end").value_or(QString())};
    QMutexLocker lock(&mutex);
    if (lines.size() >= kLimit)
        lines.clear();
    lines.insert(detailText, line);
    return line;
}

DayEntry recordEntry(DayEntryKind kind, const ModuleItem &record, const QDate &day)
{
    const DetailLine line = detailLineOf(record.detail);
    DayEntry e;
    e.kind = kind;
    e.refId = record.id;
    e.title = record.title;
    e.time = startAt(day, line.start);
    e.subtitle = line.subtitle;
    e.endText = line.endText;
    return e;
}

QDate mondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}

} // namespace

QDateTime calWallTime(const QDate &day, const QTime &time)
{
    return QDateTime(day, time, systemZone());
}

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
    return fieldOf(detailObject(record.detail), key);
}

std::optional<std::pair<int, int>> moduleDetailStart(const ModuleItem &record)
{
    return startOf(detailObject(record.detail));
}

QDateTime scheduleStartAt(const ModuleItem &record)
{
    return startAt(localDate(record.date), moduleDetailStart(record));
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
    return subtitleOf(detailObject(record.detail));
}

MonthEntryMap monthEntryMap(
    const QList<Task> &tasks, const QList<ModuleItem> &scheduleRecords, const QList<ModuleItem> &dutyRecords)
{
    return monthEntryMap(tasks, scheduleRecords, dutyRecords, {});
}

MonthEntryMap monthEntryMap(const QList<Task> &tasks, const QList<ModuleItem> &scheduleRecords,
    const QList<ModuleItem> &dutyRecords, const QMap<QDate, DayEntry> &appended)
{
    // Every item's day first, so that each day's list is made once at its final size and the map
    // is filled in key order: at a hundred thousand tasks the growing lists and the lookups in the
    // map were most of the work.
    const qsizetype n = tasks.size() + scheduleRecords.size() + dutyRecords.size();
    std::vector<QDate> days;
    days.reserve(std::size_t(n));
    for (const Task &t : tasks)
        days.push_back(localDate(t.deadline));
    for (const QList<ModuleItem> *records : {&scheduleRecords, &dutyRecords}) {
        for (const ModuleItem &r : *records)
            days.push_back(localDate(r.date));
    }
    QHash<QDate, qsizetype> counts;
    for (const QDate &day : days)
        ++counts[day];
    for (auto it = appended.keyBegin(); it != appended.keyEnd(); ++it)
        ++counts[*it];
    std::vector<QDate> keys;
    keys.reserve(std::size_t(counts.size()));
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it)
        keys.push_back(*it);
    std::sort(keys.begin(), keys.end());
    MonthEntryMap map;
    QHash<QDate, QList<DayEntry> *> lists;
    lists.reserve(counts.size());
    for (const QDate &key : keys) {
        auto it = map.insert(map.cend(), key, QList<DayEntry>());
        it->reserve(counts.value(key));
        lists.insert(key, &*it);
    }
    // Consecutive items mostly share a day (the tasks arrive by deadline).
    QDate lastDay;
    QList<DayEntry> *last = nullptr;
    const auto listOf = [&](const QDate &day) -> QList<DayEntry> & {
        if (!last || day != lastDay) {
            last = lists.value(day);
            lastDay = day;
        }
        return *last;
    };
    std::size_t at = 0;
    for (const Task &t : tasks) {
        QList<DayEntry> &list = listOf(days[at++]);
        list.append(
            DayEntry {DayEntryKind::task, t.id, t.name, t.deadline, enumLabel(t.status), t.category, false, {}});
    }
    for (const ModuleItem &r : scheduleRecords) {
        const QDate &day = days[at++];
        listOf(day).append(recordEntry(DayEntryKind::schedule, r, day));
    }
    for (const ModuleItem &r : dutyRecords) {
        const QDate &day = days[at++];
        listOf(day).append(recordEntry(DayEntryKind::duty, r, day));
    }
    for (auto it = appended.cbegin(); it != appended.cend(); ++it)
        listOf(it.key()).append(it.value());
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
