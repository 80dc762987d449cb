/*
 * Checks two calculations over tasks and files held in memory: the six domain cards and the
 * activity statistics by day. Small builders make records that carry only the fields a case needs,
 * and a lookup picks one card out of a result by its key. Apart from one case, a calculation that
 * depends on the date gets its own moment as now, so the results don't change with the day of the
 * run; the exception installs a manual clock instead. Expected counts are worked out by hand from
 * the dates in each table, so changing a date means working them out again.
 */
#include "core/logic/records/statistics.h"

#include "core/local_time.h"
#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Creation and update share one moment, and completedAt is left alone even when the status is
// done. The activity test needs exactly that: a done task that adds a creation to its day but no
// completion.
Task task(qint64 id, QString category, TaskStatus status, const QDateTime &updatedAt = at(2026, 3, 1, 9, 0))
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.category = std::move(category);
    t.status = status;
    t.createdAt = updatedAt;
    t.updatedAt = updatedAt;
    return t;
}

// Giving a completion time is what makes the task done. Without one the status stays at the
// default of Task, which the activity counts below don't take as done.
Task activity(qint64 id, const QDateTime &created, std::optional<QDateTime> completed = std::nullopt)
{
    Task t;
    t.id = id;
    t.createdAt = created;
    t.updatedAt = created;
    if (completed) {
        t.status = TaskStatus::done;
        t.completedAt = completed;
    }
    return t;
}

// What a file hangs on. cabinet stands for a file with neither a task nor a record, so both owner
// ids stay unset.
enum class Owner { cabinet, task, record };

// Owner ids are derived from the file id, for example 101 for a task's file 1 and 201 for a
// record's. Tags are passed as raw text, so that a case can also hand in a text that isn't a JSON
// list.
Attachment file(qint64 id, Owner owner, const QDateTime &created, QString tags = QStringLiteral("[]"))
{
    Attachment a;
    a.id = id;
    a.name = QStringLiteral("文件%1.pdf").arg(id);
    a.createdAt = created;
    a.tags = std::move(tags);
    if (owner == Owner::task)
        a.taskId = 100 + id;
    if (owner == Owner::record)
        a.moduleItemId = 200 + id;
    return a;
}

// The result refers to an element of the given list. An unknown key records a failure but lets the
// test go on with an empty card; that card is static because a reference to it leaves the
// function.
const DomainCardData &card(const QList<DomainCardData> &cards, const char *key)
{
    for (const DomainCardData &c : cards) {
        if (c.key == QLatin1String(key))
            return c;
    }
    static const DomainCardData none;
    ADD_FAILURE() << "no card " << key;
    return none;
}

const QDateTime wednesday = at(2026, 3, 11, 10, 0); // its week starts on Monday 9 March

} // namespace

TEST(DomainCards, SixCardsInTheirOrderWithTitlesAndUnits)
{
    // Without tasks, files or templates all six cards are still there, so an empty domain shows as
    // zero and isn't left out.
    const QList<DomainCardData> cards = computeDomainCards({}, {}, 0, wednesday);
    const char *expected[][3] = {
        {"meeting", "会议", "场"},
        {"document", "公文", "件"},
        {"trip", "外出", "次"},
        {"seal", "用章", "次"},
        {"cabinet", "文件柜", "份"},
        {"knowledge", "知识库", "条"},
    };
    // The loop below indexes up to 5, so a wrong size has to end the test here.
    ASSERT_EQ(cards.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cards[i].key, QString::fromUtf8(expected[i][0]));
        EXPECT_EQ(cards[i].title, QString::fromUtf8(expected[i][1]));
        EXPECT_EQ(cards[i].unit, QString::fromUtf8(expected[i][2]));
        // Only the last two cards, cabinet and knowledge, which are counted from files, carry
        // weekly numbers. The four before them are counted from tasks.
        EXPECT_EQ(cards[i].weekly.has_value(), i >= 4) << i;
    }
    // The lookup goes from a card's key to the task category it counts. A card fed by files has
    // none, and a category name is not itself a key.
    EXPECT_EQ(taskCategoryOfDomain(QStringLiteral("meeting")), QStringLiteral("会议"));
    EXPECT_EQ(taskCategoryOfDomain(QStringLiteral("seal")), QStringLiteral("用章"));
    EXPECT_EQ(taskCategoryOfDomain(QStringLiteral("cabinet")), std::nullopt);
    EXPECT_EQ(taskCategoryOfDomain(QStringLiteral("会议")), std::nullopt);
}

TEST(DomainCards, TaskCardsCountTheTrimmedCategoryAndTheLatestUpdate)
{
    // Tasks 1, 3 and 4 count as meetings: blanks around the name are trimmed, the ideographic
    // space U+3000 included, while 会议室 is a different name and not a prefix match. Task 2 has the
    // latest update of all five, so it would show up as the last item if names were matched
    // loosely.
    const QList<Task> tasks {
        task(1, QStringLiteral("会议 "), TaskStatus::done, at(2026, 3, 2, 9, 0)),
        task(2, QStringLiteral("会议室"), TaskStatus::done, at(2026, 3, 9, 9, 0)),
        task(3, QStringLiteral("\u3000会议"), TaskStatus::progress, at(2026, 3, 5, 9, 0)),
        task(4, QStringLiteral("会议"), TaskStatus::overdue, at(2026, 3, 5, 9, 0)), // ties with 3: 3 stays
        task(5, QStringLiteral("公文"), TaskStatus::done, at(2026, 3, 1, 9, 0)),
    };
    const QList<DomainCardData> cards = computeDomainCards(tasks, {}, 0, wednesday);
    const DomainCardData &meeting = card(cards, "meeting");
    EXPECT_EQ(meeting.total, 3);
    // Only task 1 has the done status. In hand is the rest, 3 - 1 = 2, so an overdue task counts
    // as in hand just like one in progress.
    EXPECT_EQ(meeting.done, 1);
    EXPECT_EQ(meeting.inHand(), 2);
    ASSERT_TRUE(meeting.last);
    EXPECT_EQ(meeting.last->first, at(2026, 3, 5, 9, 0));
    EXPECT_EQ(meeting.last->second, QStringLiteral("任务3"));
    // These two numbers belong to the file cards and stay zero here, although all three meetings
    // were created this month.
    EXPECT_EQ(meeting.monthNew, 0);
    EXPECT_EQ(meeting.templates, 0);
    EXPECT_EQ(card(cards, "document").total, 1);
    EXPECT_EQ(card(cards, "trip").total, 0);
    EXPECT_FALSE(card(cards, "trip").last);
}

TEST(DomainCards, DoneRateIsZeroForAnEmptyCardAndClampedToOne)
{
    struct Case
    {
        int total;
        int done;
        double rate;
    };
    // A total of 0 gives the rate 0 even with 3 done, so there is no division by zero. With 3 done
    // out of 2 the quotient would be 1.5 and is cut to 1.
    const Case cases[] = {{0, 0, 0}, {0, 3, 0}, {4, 1, 0.25}, {2, 3, 1}, {5, 5, 1}};
    for (const Case &c : cases) {
        DomainCardData d;
        d.total = c.total;
        d.done = c.done;
        EXPECT_DOUBLE_EQ(d.doneRate(), c.rate) << c.total << "/" << c.done;
    }
    // Having weekly numbers, even all zero, is what marks a file card for inHand(). Without them
    // this card would give 7 - 0 = 7.
    DomainCardData fileCardData;
    fileCardData.total = 7;
    fileCardData.weekly = std::array<int, 5> {};
    EXPECT_EQ(fileCardData.inHand(), 0);
}

TEST(DomainCards, WeeklyBucketsAreTheFiveMondayWeeksEndingThisWeek)
{
    struct Case
    {
        QDateTime moment;
        int bucket; // -1: in no bucket
    };
    // Now is Wednesday 11 March, so bucket 4 runs from Monday 9 to Sunday 15 March and bucket 0
    // starts on Monday 9 February. The bounds are those of calendar weeks and not of now: a moment
    // later this week still counts, and the first minute of next Monday doesn't.
    const Case cases[] = {
        {at(2026, 3, 9, 0, 0), 4}, // this Monday
        {at(2026, 3, 15, 23, 59), 4}, // this Sunday, after now
        {at(2026, 3, 8, 23, 59), 3}, // the Sunday before
        {at(2026, 3, 2, 0, 0), 3}, {at(2026, 2, 9, 12, 0), 0}, // 28 days before this Monday
        {at(2026, 2, 8, 12, 0), -1}, // 29 days before
        {at(2026, 3, 16, 0, 0), -1}, // next Monday
    };
    for (const Case &c : cases) {
        // Stays all zero for a bucket of -1, so a moment outside the five weeks has to be dropped
        // and not moved into the nearest one.
        std::array<int, 5> expected {};
        if (c.bucket >= 0)
            expected[static_cast<std::size_t>(c.bucket)] = 1;
        EXPECT_EQ(weeklyBuckets({c.moment}, wednesday), expected) << c.moment.toString(Qt::ISODate).toStdString();
    }
    // 20 February lies in the week of Monday 16 February, which is bucket 1. The two March days
    // add up in bucket 4.
    EXPECT_EQ(weeklyBuckets({at(2026, 3, 9), at(2026, 3, 10), at(2026, 2, 20)}, wednesday),
        (std::array<int, 5> {0, 1, 0, 0, 2}));
    // Now on a Sunday still belongs to the week that began six days before.
    EXPECT_EQ(weeklyBuckets({at(2026, 3, 9)}, at(2026, 3, 15, 23, 0)), (std::array<int, 5> {0, 0, 0, 0, 1}));
}

TEST(DomainCards, FilesCountInTheCabinetAndTheKnowledgeBaseByOwnerAndTag)
{
    struct Case
    {
        Owner owner;
        QString tags;
        bool cabinet;
        bool knowledge;
    };
    // The cabinet leaves out a task's file, while the knowledge base takes files of tasks and
    // records whatever their tags. A file without an owner gets into the knowledge base only
    // through the tag 依据, matched with its quotes, so neither the longer tag 依据材料 nor the bare
    // word is enough. A record's file is therefore counted on both cards.
    const Case cases[] = {
        {Owner::cabinet, "[]", true, false},
        {Owner::cabinet, R"(["依据"])", true, true},
        {Owner::cabinet, R"(["合同","依据"])", true, true},
        {Owner::cabinet, R"(["依据材料"])", true, false},
        {Owner::cabinet, "依据", true, false}, // not quoted
        {Owner::task, "[]", false, true},
        {Owner::record, "[]", true, true},
    };
    for (const Case &c : cases) {
        // One file per calculation, so each total is 1 or 0 and a wrong count can only come from
        // this row.
        const QList<DomainCardData> cards
            = computeDomainCards({}, {file(1, c.owner, at(2026, 3, 10), c.tags)}, 0, wednesday);
        EXPECT_EQ(card(cards, "cabinet").total, c.cabinet ? 1 : 0) << c.tags.toStdString();
        EXPECT_EQ(card(cards, "knowledge").total, c.knowledge ? 1 : 0) << c.tags.toStdString();
    }
}

TEST(DomainCards, FileCardsCountThisMonthAndTheLatestFile)
{
    // Files 1 to 5 belong to the cabinet and file 6 to the knowledge base. Files 2, 3 and 4 are
    // new this month; file 2 sits on the very first minute of March, and file 5 shows that the
    // year is compared along with the month.
    const QList<Attachment> files {
        file(1, Owner::cabinet, at(2026, 2, 28, 23, 0)),
        file(2, Owner::cabinet, at(2026, 3, 1, 0, 0)),
        file(3, Owner::cabinet, at(2026, 3, 10, 8, 0)),
        file(4, Owner::cabinet, at(2026, 3, 10, 8, 0)), // same time as 3: 3 stays the latest
        file(5, Owner::cabinet, at(2025, 3, 20, 8, 0)), // same month, another year
        file(6, Owner::task, at(2026, 3, 11, 8, 0)),
    };
    const QList<DomainCardData> cards = computeDomainCards({}, files, 4, wednesday);
    const DomainCardData &cabinet = card(cards, "cabinet");
    EXPECT_EQ(cabinet.total, 5);
    EXPECT_EQ(cabinet.done, 0);
    EXPECT_EQ(cabinet.monthNew, 3);
    // The 4 templates passed in go to the knowledge card alone.
    EXPECT_EQ(cabinet.templates, 0);
    // 1 March 2026 is a Sunday, so files 1 and 2 share the week of 23 February, bucket 2, although
    // they fall in different months. Files 3 and 4 are in the current week, and file 5 is too old
    // for any bucket.
    EXPECT_EQ(cabinet.weekly, (std::array<int, 5> {0, 0, 2, 0, 2}));
    ASSERT_TRUE(cabinet.last);
    EXPECT_EQ(cabinet.last->second, QStringLiteral("文件3.pdf"));

    const DomainCardData &knowledge = card(cards, "knowledge");
    EXPECT_EQ(knowledge.total, 5); // four templates and the task's file
    EXPECT_EQ(knowledge.templates, 4);
    // Templates raise the total but are not counted as new this month; the one here is file 6.
    EXPECT_EQ(knowledge.monthNew, 1);
    ASSERT_TRUE(knowledge.last);
    EXPECT_EQ(knowledge.last->second, QStringLiteral("文件6.pdf"));
}

TEST(DomainCards, KnowledgeWithOnlyTemplatesHasNoLatestItem)
{
    const DomainCardData &knowledge = card(computeDomainCards({}, {}, 4, wednesday), "knowledge");
    // Templates come in only as a number. They raise the total but bring no creation time, so
    // there is no latest item and nothing to put into a week.
    EXPECT_EQ(knowledge.total, 4);
    EXPECT_EQ(knowledge.templates, 4);
    EXPECT_FALSE(knowledge.last);
    EXPECT_EQ(knowledge.weekly, (std::array<int, 5> {}));
    EXPECT_EQ(lastAttachment({}), std::nullopt);
}

TEST(Activity, DaysCountCreationsAndCompletions)
{
    // A task counts on the day it was created and once more on the day it was completed. 10 March
    // gets the creations of 3 and 5 and the completions of 1 and 3, a sum of 4, against 2 on 9
    // March.
    const QList<Task> tasks {
        activity(1, at(2026, 3, 9, 9, 0), at(2026, 3, 10, 17, 0)),
        activity(2, at(2026, 3, 9, 23, 59)),
        activity(3, at(2026, 3, 10, 8, 0), at(2026, 3, 10, 9, 0)),
        task(4, QStringLiteral("任务"), TaskStatus::done, at(2026, 3, 8, 9, 0)), // done, no completion time
        activity(5, at(2026, 3, 10, 8, 0)),
    };
    const ActivityStats s = computeActivityStats(tasks, at(2026, 3, 10, 20, 0));
    EXPECT_EQ(s.totalTasks, 5);
    // Goes by status, so task 4 is among the three although no day shows a completion for it.
    EXPECT_EQ(s.doneTasks, 3);
    ASSERT_EQ(s.byDay.size(), 3);
    EXPECT_EQ(s.byDay.value(20260309), (DayActivity {QDate(2026, 3, 9), 2, 0}));
    EXPECT_EQ(s.byDay.value(20260310), (DayActivity {QDate(2026, 3, 10), 2, 2}));
    EXPECT_EQ(s.byDay.value(20260308), (DayActivity {QDate(2026, 3, 8), 1, 0}));
    ASSERT_TRUE(s.bestDay);
    EXPECT_EQ(s.bestDay->date, QDate(2026, 3, 10));
    // 8, 9 and 10 March are all active and now is on the 10th. A creation alone is enough to keep
    // 8 March in the run.
    EXPECT_EQ(s.currentStreak, 3);
    EXPECT_EQ(s.longestStreak, 3);
}

TEST(Activity, BestDayOnEqualSumsIsTheLaterDay)
{
    struct Case
    {
        QList<Task> tasks;
        std::optional<QDate> best;
    };
    // Days compare by creations plus completions. The first two rows hold the same days in
    // opposite order, so the tie can't be settled by the order of the list. In the third, 2 March
    // has one of each and wins with 2 against 1; in the fourth, 5 March has two creations against
    // a single completion.
    const Case cases[] = {
        {{activity(1, at(2026, 3, 5)), activity(2, at(2026, 3, 2))}, QDate(2026, 3, 5)},
        {{activity(1, at(2026, 3, 2)), activity(2, at(2026, 3, 5))}, QDate(2026, 3, 5)},
        {{activity(1, at(2026, 3, 2), at(2026, 3, 2)), activity(2, at(2026, 3, 5))}, QDate(2026, 3, 2)},
        {{activity(1, at(2026, 3, 5), at(2026, 3, 2)), activity(2, at(2026, 3, 5))}, QDate(2026, 3, 5)},
        {{}, std::nullopt},
    };
    for (const Case &c : cases) {
        const ActivityStats s = computeActivityStats(c.tasks, at(2026, 3, 20));
        // Both sides are optional dates, so an empty list, which has no best day, goes through the
        // same comparison.
        EXPECT_EQ(s.bestDay ? std::optional(s.bestDay->date) : std::nullopt, c.best);
    }
}

TEST(Activity, CurrentStreakEndsTodayOrYesterday)
{
    struct Case
    {
        const char *name;
        QList<QDate> active;
        int streak;
    };
    const QDate today(2026, 3, 11);
    // A day without activity so far doesn't end a streak as long as yesterday was active. Two idle
    // days do: the fourth row has three active days in a row and still gives 0. A day after today
    // can't start a streak either.
    const Case cases[] = {
        {"today and two before", {today, today.addDays(-1), today.addDays(-2), today.addDays(-4)}, 3},
        {"today only", {today}, 1},
        {"yesterday and the day before", {today.addDays(-1), today.addDays(-2)}, 2},
        {"neither today nor yesterday", {today.addDays(-2), today.addDays(-3), today.addDays(-4)}, 0},
        {"nothing", {}, 0},
        {"tomorrow does not count", {today.addDays(1)}, 0},
    };
    for (const Case &c : cases) {
        QList<Task> tasks;
        // One task created an hour into the day is enough to make that day active.
        for (const QDate &d : c.active)
            tasks << activity(tasks.size() + 1, d.startOfDay().addSecs(3600));
        const ActivityStats s = computeActivityStats(tasks, at(2026, 3, 11, 21, 0));
        EXPECT_EQ(s.currentStreak, c.streak) << c.name;
    }
}

TEST(Activity, LongestStreakFollowsTheCalendarAcrossMonthAndYearEnds)
{
    struct Case
    {
        const char *name;
        QList<QDate> active;
        int longest;
    };
    // Neighbours are consecutive calendar dates, not consecutive day keys: 20260228 and 20260301
    // differ by 73 and still make a run of 2. In 2024 the same two dates have 29 February between
    // them, so the run is 1.
    const Case cases[] = {
        {"28 February and 1 March of a common year", {QDate(2026, 2, 28), QDate(2026, 3, 1)}, 2},
        {"28 February and 1 March of a leap year", {QDate(2024, 2, 28), QDate(2024, 3, 1)}, 1},
        {"through 29 February", {QDate(2024, 2, 28), QDate(2024, 2, 29), QDate(2024, 3, 1)}, 3},
        {"30 April to 1 May", {QDate(2026, 4, 30), QDate(2026, 5, 1)}, 2},
        {"31 March and 1 May", {QDate(2026, 3, 31), QDate(2026, 5, 1)}, 1},
        {"across the year end", {QDate(2025, 12, 30), QDate(2025, 12, 31), QDate(2026, 1, 1)}, 3},
        {"a gap between runs",
            {QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 4), QDate(2026, 3, 5), QDate(2026, 3, 6)}, 3},
        {"given out of order", {QDate(2026, 3, 6), QDate(2026, 3, 4), QDate(2026, 3, 5), QDate(2026, 3, 1)}, 3},
        {"nothing", {}, 0},
    };
    for (const Case &c : cases) {
        QList<Task> tasks;
        for (const QDate &d : c.active)
            tasks << activity(tasks.size() + 1, d.startOfDay().addSecs(7200));
        // Now lies after every day in the table, and for most rows far after, so the longest
        // streak is found without having to reach today.
        EXPECT_EQ(computeActivityStats(tasks, at(2027, 1, 1)).longestStreak, c.longest) << c.name;
    }
}

TEST(Activity, WithoutNowTheClockDecidesToday)
{
    // The current clock is shared by the whole process and is set by pointer to this local object.
    async::ManualClock clock(at(2026, 3, 12, 8, 0));
    async::Clock::setCurrent(&clock);
    const ActivityStats s = computeActivityStats({activity(1, at(2026, 3, 11, 9, 0))});
    // Taken back before the check and before the local clock goes out of scope; otherwise a later
    // test would read the time through a dangling pointer.
    async::Clock::setCurrent(nullptr);
    EXPECT_EQ(s.currentStreak, 1); // yesterday, as the clock sees it
}

TEST(Activity, DayKeyIsYearMonthDayAsDigits)
{
    // The key is year * 10000 + month * 100 + day, here 20260000 + 300 + 15, so keys sort in date
    // order. A moment gives the key of its date, even in its last second.
    EXPECT_EQ(activityDayKey(QDate(2026, 3, 15)), 20260315);
    EXPECT_EQ(activityDayKey(at(2026, 12, 31, 23, 59, 59)), 20261231);
    EXPECT_EQ(activityDayKey(QDate(2027, 1, 1)), 20270101);
    EXPECT_FALSE(hasActivity({}, QDate(2026, 3, 15)));
}

TEST(Activity, HeatmapGranularityLabels)
{
    // The count is fixed, so a new granularity fails here until this test is extended with it.
    EXPECT_EQ(enumValues<HeatmapGranularity>().size(), 3);
    EXPECT_EQ(enumName(HeatmapGranularity::daily), QStringLiteral("daily"));
    EXPECT_EQ(enumLabel(HeatmapGranularity::daily), QStringLiteral("每日"));
    EXPECT_EQ(enumLabel(HeatmapGranularity::weekly), QStringLiteral("每周"));
    EXPECT_EQ(enumLabel(HeatmapGranularity::cumulative), QStringLiteral("累计"));
}
