/*
 * Checks the calendar's date arithmetic and the way tasks, schedules and duties become entries of
 * a day. The first cases take single dates and test the month grid, the week strip and ISO week
 * numbers. The next read start, person and place from a record's detail, a JSON text that may be
 * malformed. In the last ones monthEntryMap gathers the three lists under their days, dayEntries
 * reads one day sorted by time, and monthTotalCount adds up a month.
 */
#include "core/logic/calendar/calendar_entries.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

QDate day(int y, int m, int d)
{
    return QDate(y, m, d);
}

std::string str(const QDate &d)
{
    return d.toString(Qt::ISODate).toStdString();
}

Task task(qint64 id, const QDateTime &deadline, QString category = QStringLiteral("任务"),
    TaskStatus status = TaskStatus::progress)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.deadline = deadline;
    t.category = std::move(category);
    t.status = status;
    return t;
}

ModuleItem record(qint64 id, WorkModule module, const QDateTime &date, QString detail)
{
    ModuleItem r;
    r.id = id;
    r.module = module;
    r.title = QStringLiteral("记录%1").arg(id);
    r.date = date;
    r.detail = std::move(detail);
    return r;
}

// The default date has a time of 15:30, so an expected 00:00 proves that the record's own time of
// day is dropped.
ModuleItem schedule(const QString &detail, const QDateTime &date = at(2026, 3, 11, 15, 30))
{
    return record(1, WorkModule::schedule, date, detail);
}

} // namespace

TEST(MonthGrid, StartsOnTheMondayOnOrBeforeTheFirstAndHoldsSixWeeks)
{
    struct Case
    {
        QDate anyDay;
        QDate first;
        QDate last;
    };
    // 1 March 2026 is a Sunday, so its grid goes back six days to 23 February, and 41 days later
    // it ends on 5 April. The grid stays at six weeks even where February fills exactly four.
    const Case cases[] = {
        {day(2026, 6, 17), day(2026, 6, 1), day(2026, 7, 12)}, // the 1st is a Monday
        {day(2026, 3, 31), day(2026, 2, 23), day(2026, 4, 5)}, // the 1st is a Sunday
        {day(2026, 3, 1), day(2026, 2, 23), day(2026, 4, 5)},
        {day(2024, 2, 29), day(2024, 1, 29), day(2024, 3, 10)}, // February of a leap year
        {day(2027, 2, 1), day(2027, 2, 1), day(2027, 3, 14)}, // 28 days from a Monday: two weeks of March
    };
    for (const Case &c : cases) {
        const QList<QDate> cells = monthGridCells(c.anyDay);
        // first() and last() need a non-empty list, so a wrong size ends the test here.
        ASSERT_EQ(cells.size(), 42) << str(c.anyDay);
        EXPECT_EQ(cells.first(), c.first) << str(c.anyDay);
        EXPECT_EQ(cells.last(), c.last) << str(c.anyDay);
        EXPECT_EQ(cells.first().dayOfWeek(), 1) << str(c.anyDay);
        for (qsizetype i = 1; i < cells.size(); ++i)
            EXPECT_EQ(cells[i - 1].addDays(1), cells[i]) << str(c.anyDay) << " cell " << i;
    }
    EXPECT_TRUE(monthGridCells(day(2024, 2, 10)).contains(day(2024, 2, 29)));
    // A date-time is accepted too, and its time plays no part, even one minute before midnight.
    EXPECT_EQ(monthGridCells(at(2026, 3, 31, 23, 59)).first(), day(2026, 2, 23));
}

TEST(WeekStrip, RunsMondayToSunday)
{
    struct Case
    {
        QDate day;
        QDate monday;
    };
    const Case cases[] = {
        {day(2026, 3, 15), day(2026, 3, 9)}, // a Sunday: six days back
        {day(2026, 3, 9), day(2026, 3, 9)}, // a Monday
        {day(2027, 1, 1), day(2026, 12, 28)}, // across the year end
    };
    for (const Case &c : cases) {
        const QList<QDate> days = weekDatesOf(c.day);
        ASSERT_EQ(days.size(), 7);
        EXPECT_EQ(days.first(), c.monday) << str(c.day);
        EXPECT_EQ(days.last(), c.monday.addDays(6)) << str(c.day);
        EXPECT_TRUE(days.contains(c.day));
    }
    EXPECT_EQ(weekDatesOf(at(2026, 3, 15, 22, 0)).first(), day(2026, 3, 9));
}

TEST(IsoWeek, DaysAroundTheYearEndBelongToTheYearOfTheirThursday)
{
    struct Case
    {
        QDate day;
        int week;
    };
    // A week is numbered by its Thursday. 1 January 2028 is a Saturday whose Thursday is 30
    // December 2027, day 364 of that year, and 363 / 7 + 1 gives 52.
    const Case cases[] = {
        {day(2026, 12, 31), 53},
        {day(2027, 1, 1), 53}, // a Friday in the week of Thursday 31 December 2026
        {day(2027, 1, 3), 53},
        {day(2027, 1, 4), 1},
        {day(2025, 12, 29), 1}, // a Monday in the first week of 2026
        {day(2020, 12, 31), 53},
        {day(2021, 1, 3), 53},
        {day(2021, 1, 4), 1},
        {day(2019, 12, 30), 1},
        {day(2028, 1, 1), 52},
        {day(2026, 3, 15), 11},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isoWeekOf(c.day), c.week) << str(c.day);
    EXPECT_EQ(isoWeekOf(at(2027, 1, 1, 8, 0)), 53);
}

TEST(IsoWeek, AgreesWithTheCalendarOverSeveralYears)
{
    // Qt's weekNumber follows ISO 8601, so it serves as the reference. The span holds ten year
    // changes, and the assertion stops at the first day that differs.
    for (QDate d = day(2019, 12, 1); d <= day(2029, 1, 31); d = d.addDays(1))
        ASSERT_EQ(isoWeekOf(d), d.weekNumber()) << str(d);
}

TEST(ScheduleRecord, StartIsReadOnlyFromHoursColonTwoDigitMinutes)
{
    struct Case
    {
        QString detail;
        std::optional<std::pair<int, int>> start;
    };
    // The hour may have one or two digits, the minutes exactly two, with no blanks around or
    // between them. Text that does not fit gives no start rather than a partial one.
    const Case cases[] = {
        {R"({"start":"8:05"})", std::pair(8, 5)}, {R"({"start":"08:05"})", std::pair(8, 5)},
        {R"({"start":"23:59"})", std::pair(23, 59)},
        {R"({"start":"25:70"})", std::pair(25, 70)}, // read as written; the time carries over
        {R"({"start":"08:5"})", std::nullopt}, {R"({"start":" 8:05"})", std::nullopt},
        {R"({"start":"8:05 "})", std::nullopt}, {R"({"start":"8 :05"})", std::nullopt},
        {R"({"start":"123:00"})", std::nullopt}, {R"({"start":"８:05"})", std::nullopt}, // a full-width digit
        {R"({"start":""})", std::nullopt}, {R"({"start":null})", std::nullopt}, {R"({"start":805})", std::nullopt},
        {R"({"end":"9:00"})", std::nullopt}, {"", std::nullopt}, {"8:05", std::nullopt}, // not JSON
        {R"(["8:05"])", std::nullopt}, // JSON, but a list
    };
    for (const Case &c : cases)
        EXPECT_EQ(moduleDetailStart(schedule(c.detail)), c.start) << c.detail.toStdString();
}

TEST(ScheduleRecord, StartTimeIsTheRecordsDateAtTheStart)
{
    struct Case
    {
        QString detail;
        QDateTime expected;
    };
    // A start that cannot be read means midnight of the record's day. Large values carry over:
    // 25:70 is one day, 1 hour and 70 minutes, which gives 12 March 02:10; 99:99 is 4 days, 3
    // hours and 99 minutes, which gives 15 March 04:39.
    const Case cases[] = {
        {R"({"start":"8:05"})", at(2026, 3, 11, 8, 5)},
        {R"({"start":"08:5"})", at(2026, 3, 11, 0, 0)},
        {R"({"start":" 8:05"})", at(2026, 3, 11, 0, 0)},
        {"{}", at(2026, 3, 11, 0, 0)},
        {"not json", at(2026, 3, 11, 0, 0)},
        {R"({"start":"25:70"})", at(2026, 3, 12, 2, 10)},
        {R"({"start":"99:99"})", at(2026, 3, 15, 4, 39)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scheduleStartAt(schedule(c.detail)), c.expected) << c.detail.toStdString();
}

TEST(ScheduleRecord, SubtitleJoinsPersonAndPlaceLeavingOutEmptyOnes)
{
    struct Case
    {
        QString detail;
        QString subtitle;
    };
    // Null, a missing key and an empty string count alike, and the separator appears only between
    // two values. A detail that is a list or broken JSON gives an empty subtitle rather than a
    // failure.
    const Case cases[] = {
        {R"({"person":"张三","place":"三楼会议室"})", "张三 · 三楼会议室"},
        {R"({"person":"","place":"三楼会议室"})", "三楼会议室"},
        {R"({"place":"三楼会议室"})", "三楼会议室"},
        {R"({"person":"张三","place":null})", "张三"},
        {R"({"person":"","place":""})", ""},
        {R"({"person":7,"place":2.5})", "7 · 2.5"}, // numbers in their printed form
        {"[1,2]", ""},
        {"{bad", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(agendaSubtitle(schedule(c.detail)), c.subtitle) << c.detail.toStdString();

    const ModuleItem r = schedule(R"({"person":"张三","place":"局机关","end":"17:00 结束"})");
    EXPECT_EQ(schedulePerson(r), QStringLiteral("张三"));
    EXPECT_EQ(schedulePlace(r), QStringLiteral("局机关"));
    EXPECT_EQ(schedulePlace(schedule("[]")), QString());
}

TEST(DayEntries, EntriesOfADayAreSortedByTimeAndEqualTimesKeepTheirOrder)
{
    const QDateTime nine = at(2026, 3, 11, 9, 0);
    const QList<Task> tasks {
        task(1, nine),
        task(2, at(2026, 3, 11, 23, 59, 59)),
        task(3, at(2026, 3, 12, 8, 0)),
    };
    // Both records are dated midnight; their place in the day comes from "start". Record 11 is
    // listed after 10 but starts earlier, so it has to move ahead.
    const QList<ModuleItem> schedules {
        record(10, WorkModule::schedule, at(2026, 3, 11, 0, 0), R"({"start":"9:00","end":"10:30"})"),
        record(11, WorkModule::schedule, at(2026, 3, 11, 0, 0), R"({"start":"7:45"})"),
    };
    const QList<ModuleItem> duties {
        record(20, WorkModule::duty, at(2026, 3, 11, 0, 0), R"({"start":"09:00","person":"李四"})"),
    };
    // The order of equal times rests on this step: tasks are added first, then schedules, then
    // duties, and the later sort must be stable to keep that.
    const MonthEntryMap map = monthEntryMap(tasks, schedules, duties);

    const QList<DayEntry> entries = dayEntries(map, day(2026, 3, 11));
    struct Expect
    {
        DayEntryKind kind;
        qint64 refId;
        QDateTime time;
    };
    const Expect expected[] = {
        {DayEntryKind::schedule, 11, at(2026, 3, 11, 7, 45)},
        {DayEntryKind::task, 1, nine}, // equal times: task, then schedule, then duty
        {DayEntryKind::schedule, 10, nine},
        {DayEntryKind::duty, 20, nine},
        {DayEntryKind::task, 2, at(2026, 3, 11, 23, 59, 59)},
    };
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
        EXPECT_EQ(entries[i].refId, expected[i].refId) << i;
        EXPECT_EQ(entries[i].time, expected[i].time) << i;
    }
    // The map keeps the order of adding; only the day's read is sorted.
    EXPECT_EQ(map.value(day(2026, 3, 11)).first().refId, 1);
    // A schedule's "end" is passed on as text, and a duty's subtitle is its person.
    EXPECT_EQ(entries[2].endText, QStringLiteral("10:30"));
    EXPECT_EQ(entries[3].subtitle, QStringLiteral("李四"));
    EXPECT_EQ(dayEntries(map, at(2026, 3, 12, 18, 0)).size(), 1);
    EXPECT_TRUE(dayEntries(map, day(2026, 3, 13)).isEmpty());
}

TEST(DayEntries, TaskEntriesCarryStatusLabelAndCategory)
{
    const MonthEntryMap map
        = monthEntryMap({task(5, at(2026, 3, 11, 18, 0), QStringLiteral("会议"), TaskStatus::overdue)}, {}, {});
    // value(0) gives a default entry for an empty list, so a missing entry shows up as failed
    // checks and not as an index out of range.
    const DayEntry e = dayEntries(map, day(2026, 3, 11)).value(0);
    EXPECT_EQ(e.kind, DayEntryKind::task);
    EXPECT_EQ(e.refId, 5);
    EXPECT_EQ(e.title, QStringLiteral("任务5"));
    EXPECT_EQ(e.subtitle, QStringLiteral("已超期"));
    EXPECT_EQ(e.category, QStringLiteral("会议"));
    EXPECT_FALSE(e.isMine);
    EXPECT_TRUE(e.endText.isEmpty());
}

TEST(DayEntries, TypeLabelNamesTheKindOrTheTasksCategory)
{
    struct Case
    {
        DayEntryKind kind;
        QString category;
        QString label;
    };
    // The fallback "任务" is for an empty category alone; two blanks count as a category, as nothing
    // is trimmed.
    const Case cases[] = {
        {DayEntryKind::task, "", "任务"},
        {DayEntryKind::task, "  ", "  "}, // blanks are shown unchanged
        {DayEntryKind::task, "公文", "公文"},
        {DayEntryKind::schedule, "", "行程"},
        {DayEntryKind::duty, "", "值班"},
    };
    for (const Case &c : cases) {
        DayEntry e;
        e.kind = c.kind;
        e.category = c.category;
        EXPECT_EQ(e.typeLabel(), c.label);
    }
}

TEST(DayEntries, MonthCountTakesOnlyTheDaysOfThatMonth)
{
    const QList<Task> tasks {
        task(1, at(2026, 2, 28, 23, 0)),
        task(2, at(2026, 3, 1, 0, 0)),
        task(3, at(2026, 3, 31, 23, 59, 59)),
        task(4, at(2026, 4, 1, 0, 0)),
        task(5, at(2027, 3, 15, 12, 0)),
    };
    const QList<ModuleItem> schedules {record(9, WorkModule::schedule, at(2026, 3, 31, 0, 0), "{}")};
    const MonthEntryMap map = monthEntryMap(tasks, schedules, {});
    // Task 2, task 3 and the schedule make three. March's grid also shows 28 February and 1 April,
    // so counting by its cells would give five.
    EXPECT_EQ(monthTotalCount(map, 2026, 3), 3);
    EXPECT_EQ(monthTotalCount(map, 2026, 2), 1);
    EXPECT_EQ(monthTotalCount(map, 2026, 4), 1);
    EXPECT_EQ(monthTotalCount(map, 2026, 5), 0);
    // The year counts too: task 5 in March 2027 is not in the total of March 2026.
    EXPECT_EQ(monthTotalCount(map, 2027, 3), 1);
}
