/*
 * Checks how tasks are turned into the rows of a timeline, a to-do list and a set of counters,
 * with the current time passed in as an argument. A task is first put in a bucket by its status
 * and deadline date; groups then collect the rows bucket by bucket, while the to-do list sorts
 * them by age. Long lists, repeated builds and rows that share text are compared with simpler
 * results, such as a task built alone, so that shortcuts in the building cannot change what is
 * shown. The last test repeats the comparison in several time zones by changing the process's TZ
 * variable and restoring it at the end.
 */
#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/checklist_digest.h"
#include "core/logic/tasks/timeline.h"

#include "core/local_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <thread>

namespace {

// Thursday 2026-03-12, 15:00.
const QDateTime kNow = at(2026, 3, 12, 15, 0);

// Remark, department, checklist and completion time are left as a new Task has them, so a test
// sets only what it is about. The default creation date is what puts 登记 03-01 in the rows expected
// further down.
Task task(qint64 id, TaskStatus status, const QDateTime &deadline, const QDateTime &created = at(2026, 3, 1, 9, 0))
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.category = QStringLiteral("任务");
    t.status = status;
    t.deadline = deadline;
    t.createdAt = created;
    t.updatedAt = created;
    return t;
}

// Reduces rows to their ids, which is enough to check membership and order and keeps a failure
// readable.
QList<qint64> idsOf(const QList<TaskLineItem> &items)
{
    QList<qint64> ids;
    for (const auto &i : items)
        ids.append(i.id);
    return ids;
}

} // namespace

// Status is decided first: done and overdue settle the bucket whatever the deadline says. Only a
// task in progress is placed by its deadline.
TEST(Timeline, BucketOfATaskByStatusThenByDeadlineDate)
{
    struct Case
    {
        const char *what;
        TaskStatus status;
        QDateTime deadline;
        TimelineBucket bucket;
    };
    // Deadlines are compared by calendar day, not by the clock. At 15:00 a deadline of 9:00 the
    // same day is still in today's bucket, one second before midnight yesterday is overdue, and
    // midnight tomorrow is later.
    const Case cases[] = {
        {"done, whatever the deadline", TaskStatus::done, at(2026, 3, 1), TimelineBucket::done},
        {"overdue by status, due later", TaskStatus::overdue, at(2026, 3, 20), TimelineBucket::overdue},
        {"in progress, due yesterday", TaskStatus::progress, at(2026, 3, 11, 23, 59, 59), TimelineBucket::overdue},
        {"in progress, due earlier today", TaskStatus::progress, at(2026, 3, 12, 9, 0), TimelineBucket::today},
        {"in progress, due tonight", TaskStatus::progress, at(2026, 3, 12, 23, 59, 59), TimelineBucket::today},
        {"in progress, due tomorrow", TaskStatus::progress, at(2026, 3, 13, 0, 0), TimelineBucket::later},
    };
    for (const Case &c : cases)
        EXPECT_EQ(taskBucketOf(task(1, c.status, c.deadline), kNow), c.bucket) << c.what;
}

TEST(Timeline, GroupsInFixedOrderWithoutEmptyOnesAndTasksInInputOrder)
{
    // No tasks means no groups at all, not four empty ones.
    EXPECT_TRUE(buildTimelineGroups({}, kNow, {}).isEmpty());
    EXPECT_TRUE(buildTodoItems({}, kNow, {}).isEmpty());

    const QList<Task> onlyLaterAndDone {task(1, TaskStatus::done, at(2026, 3, 1)),
        task(2, TaskStatus::progress, at(2026, 3, 20)), task(3, TaskStatus::progress, at(2026, 3, 14))};
    const auto two = buildTimelineGroups(onlyLaterAndDone, kNow, {});
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].bucket, TimelineBucket::later);
    EXPECT_EQ(two[0].title, QStringLiteral("明天及后续"));
    EXPECT_EQ(idsOf(two[0].items), (QList<qint64> {2, 3})); // input order, not sorted here
    EXPECT_EQ(two[1].bucket, TimelineBucket::done);
    EXPECT_EQ(two[1].title, QStringLiteral("已办结"));

    const QList<Task> all {task(4, TaskStatus::progress, at(2026, 3, 12, 18, 0)),
        task(5, TaskStatus::progress, at(2026, 3, 10)), task(6, TaskStatus::done, at(2026, 3, 12))};
    // The ids arrive as 4, 5, 6, 1, 2, 3. The groups come out as overdue, today, later, done
    // whatever that order is, and the done group keeps 6 before 1 as they were met.
    const auto groups = buildTimelineGroups(all + onlyLaterAndDone, kNow, {});
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].bucket, TimelineBucket::overdue);
    EXPECT_EQ(groups[0].title, QStringLiteral("已超期"));
    EXPECT_EQ(groups[1].title, QStringLiteral("今天 · 03-12 周四"));
    EXPECT_EQ(groups[1].items[0].whenText, QStringLiteral("18:00 前"));
    // Whole days between the dates: from 10 March to 12 March is 2, although the deadline was at
    // midnight and now is 15:00.
    EXPECT_EQ(groups[0].items[0].whenText, QStringLiteral("超期 2 天"));
    EXPECT_EQ(idsOf(groups[3].items), (QList<qint64> {6, 1}));
}

// Follows the fields of a row through a task with everything filled in, then through a plain one,
// and then through the plain one with an empty checklist and a completion time.
TEST(Timeline, LineItemFields)
{
    Task t = task(7, TaskStatus::progress, at(2026, 3, 12, 18, 0), at(2026, 3, 9, 8, 0));
    t.department = QStringLiteral("  办公室 ");
    // A remark of blanks is kept as it is, while department and category are trimmed. The third
    // fragment expected below is therefore the separator followed by these three blanks.
    t.remark = QStringLiteral("   ");
    t.category = QStringLiteral(" 会议 ");
    t.checklist = QStringLiteral(R"([{"id":"a","text":"订会场","done":true},{"id":"b","text":"发通知","done":false},)"
                                 R"({"id":"c","text":"签到","done":true}])");
    // The first set marks the ids that have attachments, the second those that are demo tasks.
    const auto items = buildTodoItems({t}, kNow, {7}, QSet<qint64> {7});
    ASSERT_EQ(items.size(), 1);
    const TaskLineItem &item = items[0];
    EXPECT_EQ(item.title, QStringLiteral("任务7"));
    EXPECT_EQ(item.whenText, QStringLiteral("3 天前")); // the to-do form tells the age
    EXPECT_EQ(item.time, t.deadline);
    // The separator belongs to the fragment that follows it, so the first fragment has none. Only
    // the category carries a colour.
    EXPECT_EQ(item.subParts,
        (QList<SubPart> {SubPart(QStringLiteral("登记 03-09"), false, std::nullopt),
            SubPart(QStringLiteral(" · 办公室"), false, std::nullopt),
            SubPart(QStringLiteral(" ·    "), false, std::nullopt),
            SubPart(QStringLiteral(" · 会议"), false, CategoryStyle::colorOf(QStringLiteral("会议")))}));
    ASSERT_TRUE(item.checklist);
    EXPECT_EQ(item.checklist.summary(), QStringLiteral("子任务 2/3"));
    EXPECT_EQ(item.checklist.text(), QStringLiteral("订会场 发通知 签到"));
    EXPECT_FALSE(item.checklist.complete());
    EXPECT_TRUE(item.hasAttachments);
    EXPECT_TRUE(item.isDemo);

    Task plain = task(8, TaskStatus::done, at(2026, 3, 10, 23, 59, 59));
    // Trimmed, this is the default category, which adds no fragment to the line. With a blank
    // department and no remark only the registration date remains.
    plain.category = QStringLiteral(" 任务 ");
    plain.department = QStringLiteral("   ");
    plain.checklist = QStringLiteral(R"([{"id":"a","text":"x","done":true}])");
    const auto groups = buildTimelineGroups({plain}, kNow, {});
    const TaskLineItem &done = groups[0].items[0];
    // Marking the task done does not change this text: it still tells how far the deadline of 10
    // March lies before 12 March.
    EXPECT_EQ(done.whenText, QStringLiteral("超期 2 天"));
    EXPECT_EQ(done.time, plain.deadline); // done without a completion time shows the deadline
    EXPECT_EQ(done.subParts, (QList<SubPart> {SubPart(QStringLiteral("登记 03-01"), false, std::nullopt)}));
    ASSERT_TRUE(done.checklist);
    EXPECT_EQ(done.checklist.summary(), QStringLiteral("子任务 1/1"));
    EXPECT_TRUE(done.checklist.complete());
    EXPECT_FALSE(done.hasAttachments);
    EXPECT_FALSE(done.isDemo);

    // An empty array counts as no checklist: the row's checklist tests false and its texts are
    // empty. The completion time set next takes the place of the deadline as the row's time.
    plain.checklist = QStringLiteral("[]");
    plain.completedAt = at(2026, 3, 11, 10, 0);
    const auto again = buildTimelineGroups({plain}, kNow, {}, QSet<qint64> {});
    EXPECT_FALSE(again[0].items[0].checklist);
    EXPECT_EQ(again[0].items[0].checklist.summary(), QString());
    EXPECT_EQ(again[0].items[0].checklist.text(), QString());
    EXPECT_EQ(again[0].items[0].time, *plain.completedAt);
}

// Sorted by creation time, newest first. Tasks 1 and 3 were created at the same moment, so the
// larger id goes first and the order does not depend on the input.
TEST(Timeline, TodoListNewestFirstThenLargerId)
{
    const QDateTime same = at(2026, 3, 5, 10, 0);
    const QList<Task> tasks {task(1, TaskStatus::progress, at(2026, 3, 20), same),
        task(2, TaskStatus::done, at(2026, 3, 20), at(2026, 3, 12, 14, 30)),
        task(3, TaskStatus::progress, at(2026, 3, 20), same)};
    const auto items = buildTodoItems(tasks, kNow, {});
    EXPECT_EQ(idsOf(items), (QList<qint64> {2, 3, 1}));
    EXPECT_EQ(items[0].whenText, QStringLiteral("30 分钟前"));
    // Done tasks are not left out of the to-do list; they carry their bucket instead.
    EXPECT_EQ(items[0].bucket, TimelineBucket::done);
}

TEST(Timeline, Counters)
{
    // The week of Thursday 12 March began on Monday 9 March at 00:00.
    Task doneAtMonday = task(1, TaskStatus::done, at(2026, 3, 1));
    // One second separates this completion from the next one: Monday at midnight belongs to the
    // current week, the second before it to the week that ended.
    doneAtMonday.completedAt = at(2026, 3, 9, 0, 0, 0);
    Task doneSundayBefore = task(2, TaskStatus::done, at(2026, 3, 1));
    doneSundayBefore.completedAt = at(2026, 3, 8, 23, 59, 59);
    const Task doneWithoutTime = task(3, TaskStatus::done, at(2026, 3, 12));
    const QList<Task> tasks {doneAtMonday, doneSundayBefore, doneWithoutTime,
        task(4, TaskStatus::overdue, at(2026, 3, 12, 8, 0)), // overdue by status, due today
        task(5, TaskStatus::overdue, at(2026, 3, 2)), task(6, TaskStatus::progress, at(2026, 3, 12, 23, 59, 59)),
        task(7, TaskStatus::progress, at(2026, 3, 13))};
    EXPECT_EQ(computeStats(tasks, kNow), (TaskStats {2, 2, 2, 1}));
    EXPECT_EQ(computeStats({}, kNow), TaskStats {});

    // On a Sunday the week began six days back.
    EXPECT_EQ(computeStats({doneAtMonday}, at(2026, 3, 15, 22, 0)).doneThisWeek, 1);
    // At midnight on Monday 16 March a new week begins, and the completion of 9 March no longer
    // counts.
    EXPECT_EQ(computeStats({doneAtMonday}, at(2026, 3, 16, 0, 0)).doneThisWeek, 0);
}

TEST(Timeline, TodoAgesAndAttachmentMarksOverAnyIds)
{
    // Ten minutes past midnight separates elapsed time from calendar days. A task created 40
    // minutes ago falls on the previous date and is still told in minutes, while one from 10 March
    // at 18:00 is only some 30 hours old and is told as 2 days.
    const QDateTime now = at(2026, 3, 12, 0, 10);
    Task lateLastNight = task(1, TaskStatus::progress, at(2026, 3, 20), at(2026, 3, 11, 23, 30));
    Task yesterday = task(2, TaskStatus::progress, at(2026, 3, 20), at(2026, 3, 11, 10, 0));
    Task earlier = task(3, TaskStatus::progress, at(2026, 3, 20), at(2026, 3, 10, 10, 0));
    Task sameDayEarlier = task(4, TaskStatus::progress, at(2026, 3, 20), at(2026, 3, 10, 18, 0));
    // The id does not fit in 32 bits, so the id sets have to be looked up at full width. The
    // creation date is far enough back to be shown as a date rather than an age.
    Task huge = task(1000000000000LL, TaskStatus::progress, at(2026, 3, 20), at(2026, 1, 2, 10, 0));
    const auto items = buildTodoItems(
        {lateLastNight, yesterday, earlier, sameDayEarlier, huge}, now, {3, 1000000000000LL}, QSet<qint64> {2});
    QStringList ages;
    QList<bool> attached;
    QList<bool> demo;
    for (const auto &i : items) {
        ages.append(i.whenText);
        attached.append(i.hasAttachments);
        demo.append(i.isDemo);
    }
    EXPECT_EQ(ages,
        (QStringList {QStringLiteral("40 分钟前"), QStringLiteral("昨天"), QStringLiteral("2 天前"),
            QStringLiteral("2 天前"), QStringLiteral("01-02")}));
    // Rows come newest first, so the ids run 1, 2, 4, 3 and then the large one. The attachment
    // marks for 3 and the large id therefore fall on the last two rows.
    EXPECT_EQ(attached, (QList<bool> {false, false, false, true, true}));
    EXPECT_EQ(demo, (QList<bool> {false, true, false, false, false}));
}

// Over tens of thousands of tasks the groups hold every task in input order within its bucket, and
// each row equals the row of its task built alone (the texts the rows share, the attachment marks
// over the whole id set, the remark and checklist lines).
TEST(Timeline, ALongListEqualsEachTaskBuiltAlone)
{
    constexpr int kTasks = 40000;
    QList<Task> tasks;
    QSet<qint64> attachments;
    const QStringList departments {QStringLiteral("办公室"), QStringLiteral("财务处"), QString()};
    for (int i = 0; i < kTasks; ++i) {
        // Index 0 and multiples of 7 are done, even where they are multiples of 13 too; of the
        // rest, multiples of 13 are overdue and the others in progress.
        const TaskStatus status = i % 7 == 0 ? TaskStatus::done : (i % 13 == 0 ? TaskStatus::overdue : TaskStatus::progress);
        // Deadlines run from 100 hours before now to 199 hours after it and repeat every 300
        // tasks, so all four buckets are met again and again along the list. Creation times go
        // back 61 seconds per task, about 28 days in all.
        Task t = task(i + 1, status, kNow.addSecs(qint64(i % 300 - 100) * 3600), kNow.addSecs(-qint64(i) * 61));
        t.department = departments.at(i % 3);
        t.category = i % 5 == 0 ? QStringLiteral("会议") : QStringLiteral("任务");
        if (i % 4 == 0)
            t.remark = QStringLiteral("备注 %1").arg(i);
        if (i % 9 == 0)
            t.checklist = QStringLiteral(R"([{"id":"a","text":"起草 %1","done":true},{"id":"b","text":"审核","done":false}])").arg(i);
        if (status == TaskStatus::done)
            t.completedAt = t.deadline;
        if (i % 3 == 0)
            attachments.insert(t.id);
        tasks.append(t);
    }
    const QList<TimelineGroupData> groups = buildTimelineGroups(tasks, kNow, attachments, QSet<qint64> {7, 20001});
    // The expected groups are worked out by asking for the bucket of each task singly, so the long
    // build is checked against the simple rule.
    QHash<TimelineBucket, QList<qint64>> expectedIds;
    for (const Task &t : tasks)
        expectedIds[taskBucketOf(t, kNow)].append(t.id);
    qsizetype total = 0;
    for (const TimelineGroupData &g : groups) {
        EXPECT_EQ(idsOf(g.items), expectedIds.value(g.bucket)) << enumName(g.bucket).toStdString();
        total += g.items.size();
        // Building a row alone for all 40,000 tasks would be slow, so every 97th row of a group is
        // taken.
        for (qsizetype i = 0; i < g.items.size(); i += 97) {
            // Ids were given as index plus one, which makes this lookup valid; it would break if
            // the list were reordered.
            const Task &t = tasks[g.items[i].id - 1];
            // The same full id sets are passed as for the long list, so a difference can only come
            // from building the tasks together.
            const QList<TimelineGroupData> alone
                = buildTimelineGroups({t}, kNow, attachments, QSet<qint64> {7, 20001});
            ASSERT_EQ(alone.size(), 1);
            EXPECT_EQ(g.items[i], alone.first().items.first()) << "task " << t.id;
        }
    }
    // The loop sees only groups that exist, so a bucket missing altogether would pass unnoticed
    // without this total.
    EXPECT_EQ(total, kTasks);
}

// Every task lands in its group in input order, however the groups' shares fall along the list: a
// group met only between regular steps, or only at them, or all tasks in one.
TEST(Timeline, EachGroupHoldsItsTasksWhereverTheyLieInALongList)
{
    // Each row gives a status and a deadline by index. With 48 hours the tasks in progress are due
    // on 14 March and fall under later. In the last row the first 9000 tasks are three days
    // overdue and the final 1000 are due at 16:00 today, so one group appears only near the end.
    const struct
    {
        const char *name;
        std::function<TaskStatus(int)> status;
        std::function<int(int)> hoursFromNow;
    } cases[] = {
        {"one in 32 done", [](int i) { return i % 32 == 0 ? TaskStatus::done : TaskStatus::progress; },
            [](int) { return 48; }},
        {"all but one in 32 overdue", [](int i) { return i % 32 == 0 ? TaskStatus::progress : TaskStatus::overdue; },
            [](int) { return 48; }},
        {"all later", [](int) { return TaskStatus::progress; }, [](int) { return 48; }},
        {"today in a run at the end", [](int) { return TaskStatus::progress; },
            [](int i) { return i >= 9000 ? 1 : -72; }},
    };
    for (const auto &c : cases) {
        QList<Task> tasks;
        for (int i = 0; i < 10000; ++i)
            tasks.append(task(i + 1, c.status(i), kNow.addSecs(qint64(c.hoursFromNow(i)) * 3600)));
        QHash<TimelineBucket, QList<qint64>> expected;
        for (const Task &t : std::as_const(tasks))
            expected[taskBucketOf(t, kNow)].append(t.id);
        const QList<TimelineGroupData> groups = buildTimelineGroups(tasks, kNow, {});
        // Compares the number of groups with the number of buckets met, because the loop below
        // cannot notice a group that is absent.
        EXPECT_EQ(groups.size(), expected.size()) << c.name;
        for (const TimelineGroupData &g : groups)
            EXPECT_EQ(idsOf(g.items), expected.value(g.bucket)) << c.name << ", " << enumName(g.bucket).toStdString();
    }
}

// A rebuild shows each row's checklist as its task holds it now, whatever changed since the build
// before: texts edited (to one of the same length too, or in place), tasks added, dropped or moved,
// and the list read anew as copies of its own.
TEST(Timeline, ARebuildShowsEachChecklistAsItsTaskHoldsItNow)
{
    // The second argument is put into the JSON as written, without quotes, so it can be any
    // literal and not just true or false.
    auto checklist = [](int n, const char *done) {
        return QStringLiteral(R"([{"id":"a","text":"起草 %1","done":%2},{"id":"b","text":"报送","done":false}])")
            .arg(n)
            .arg(QLatin1String(done));
    };
    QList<Task> before;
    for (int i = 0; i < 40; ++i) {
        // Deadlines lie two hours apart, from 40 hours before now to 38 hours after it, and every
        // sixth task is done. The rows are thus spread over several groups, and a checklist cannot
        // be matched to its task by position.
        Task t = task(i + 1, i % 6 == 0 ? TaskStatus::done : TaskStatus::progress, kNow.addSecs(qint64(i - 20) * 7200));
        t.checklist = i % 5 == 4 ? QStringLiteral("[]") : checklist(i, i % 2 ? "true" : "false");
        before.append(t);
    }
    // The changes act on a copy of the first list. In the in-place edit, "true " has a trailing
    // blank to keep the five characters of "false"; JSON ignores the blank, so only the content
    // tells the two texts apart.
    const struct
    {
        const char *name;
        std::function<void(QList<Task> &)> change;
    } cases[] = {
        {"unchanged", [](QList<Task> &) {}},
        {"one edited", [&](QList<Task> &l) { l[6].checklist = checklist(99, "true"); }},
        {"one edited to the same length", [&](QList<Task> &l) { l[6].checklist = checklist(6, "1234"); }},
        {"one edited in place", [](QList<Task> &l) { l[7].checklist->replace(QStringLiteral("false"), QStringLiteral("true ")); }},
        {"one added in front", [&](QList<Task> &l) {
             // Id 100 is outside the 1 to 40 already in use. Being put in front, the task shifts
             // the position of all the others.
             Task t = task(100, TaskStatus::progress, kNow.addDays(2));
             t.checklist = checklist(100, "true");
             l.prepend(t);
         }},
        {"several dropped", [](QList<Task> &l) { l.remove(2, 12); }},
        {"reversed", [](QList<Task> &l) { std::reverse(l.begin(), l.end()); }},
        {"every text a copy of its own", [](QList<Task> &l) {
             // Constructing from a pointer and a length copies the characters, so the text is
             // equal but no longer shares its storage with the earlier list.
             for (Task &t : l)
                 t.checklist = QString(t.checklist->constData(), t.checklist->size());
         }},
    };
    for (const auto &c : cases) {
        // The result is dropped on purpose. This build comes first so that anything kept from one
        // build to the next holds the old texts when the changed list is built.
        buildTimelineGroups(before, kNow, {});
        QList<Task> now = before;
        c.change(now);
        // Looked up by id, since grouping and the changes move rows away from their place in the
        // list.
        QHash<qint64, QString> texts;
        for (const Task &t : std::as_const(now))
            texts.insert(t.id, *t.checklist);
        qsizetype rows = 0;
        for (const TimelineGroupData &g : buildTimelineGroups(now, kNow, {})) {
            for (const TaskLineItem &row : g.items) {
                // The expected checklist is digested afresh from the text the task holds now, so a
                // row showing the earlier text would differ.
                EXPECT_EQ(row.checklist, rowChecklist(checklistDigest(texts.value(row.id))))
                    << c.name << ", task " << row.id;
                ++rows;
            }
        }
        // Counts the rows as well, because a row that was lost would not be compared above.
        EXPECT_EQ(rows, now.size()) << c.name;
    }
}

// The rows of one build share the fragments of their meta line; each still shows its own remark in
// its place, a remark of blanks too, and an edited remark shows in the next build while the rows
// built before keep what they showed.
TEST(Timeline, EachRowShowsItsOwnRemarkAmongTheFragmentsItShares)
{
    const SubPart registered(QStringLiteral("登记 03-01"), false, std::nullopt);
    const SubPart office(QStringLiteral(" · 办公室"), false, std::nullopt);
    const SubPart meeting(QStringLiteral(" · 会议"), false, CategoryStyle::colorOf(QStringLiteral("会议")));
    // The text is appended untrimmed, as a remark is shown, so the case with two blanks expects
    // both of them.
    const auto remark = [](const char *text) {
        return SubPart(QStringLiteral(" · ") + QString::fromUtf8(text), false, std::nullopt);
    };
    struct Case
    {
        std::optional<QString> department;
        QString remark;
        QString category;
        QList<SubPart> shown;
    };
    // Between them the rows have a department or none, a remark or none, and a category shown or
    // left out, so the remark falls at different places in the line. Names padded with blanks must
    // give the same fragments as plain ones.
    const Case cases[] = {
        {QStringLiteral("办公室"), QStringLiteral("报王科长"), QStringLiteral("会议"),
            {registered, office, remark("报王科长"), meeting}},
        {QStringLiteral("办公室"), QString(), QStringLiteral("会议"), {registered, office, meeting}},
        {QStringLiteral(" 办公室 "), QStringLiteral("  "), QStringLiteral("会议"),
            {registered, office, remark("  "), meeting}},
        {QStringLiteral("办公室"), QStringLiteral("另一条"), QStringLiteral("任务"), {registered, office, remark("另一条")}},
        {std::nullopt, QStringLiteral("无科室"), QStringLiteral("会议"), {registered, remark("无科室"), meeting}},
        {QStringLiteral("  "), QStringLiteral("Review"), QStringLiteral(" 任务 "), {registered, remark("Review")}},
        {std::nullopt, QString(), QStringLiteral("任务"), {registered}},
    };
    QList<Task> tasks;
    for (const Case &c : cases) {
        Task t = task(tasks.size() + 1, TaskStatus::progress, at(2026, 3, 20));
        t.department = c.department;
        t.remark = c.remark;
        t.category = c.category;
        tasks.append(t);
    }
    // All these tasks are in progress and due on 20 March, so there is one group and its rows have
    // the order of the cases. With tasks in several buckets, taking the first group would lose
    // rows.
    const auto rowsOf = [](const QList<Task> &tasks) { return buildTimelineGroups(tasks, kNow, {}).first().items; };
    const QList<TaskLineItem> rows = rowsOf(tasks);
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The line is read in each way it offers, as a list, by comparison, by walking, by its
        // ends and by its texts, and they all have to agree on the remark's place.
        const MetaLine &line = rows[i].subParts;
        const QList<SubPart> &shown = cases[i].shown;
        EXPECT_EQ(line.toList(), shown) << "row " << i;
        EXPECT_EQ(line, shown) << "row " << i;
        ASSERT_EQ(line.size(), shown.size()) << "row " << i;
        QList<SubPart> walked;
        for (const SubPart &part : line)
            walked.append(part);
        EXPECT_EQ(walked, shown) << "row " << i;
        EXPECT_EQ(line.first(), shown.first()) << "row " << i;
        EXPECT_EQ(line.last(), shown.last()) << "row " << i;
        QString joined;
        // The callback receives the text in front and the fragment's text separately, so both are
        // joined to compare with the full line.
        line.forEachText(
            [&](QStringView before, const QString &text, const SubPart &) { joined += before.toString() + text; });
        QString expected;
        for (const SubPart &part : shown)
            expected += part.text;
        EXPECT_EQ(joined, expected) << "row " << i;
    }

    // Changes a copy, so the rows built before can still be compared with the original cases. The
    // three edits replace a remark, add one where there was none, and remove one.
    QList<Task> edited = tasks;
    edited[0].remark = QStringLiteral("改为周五");
    edited[1].remark = QStringLiteral("新备注");
    edited[3].remark.clear();
    const QList<TaskLineItem> after = rowsOf(edited);
    EXPECT_EQ(after[0].subParts, (QList<SubPart> {registered, office, remark("改为周五"), meeting}));
    EXPECT_EQ(after[1].subParts, (QList<SubPart> {registered, office, remark("新备注"), meeting}));
    EXPECT_EQ(after[3].subParts, (QList<SubPart> {registered, office}));
    // Two rows that differ only in the remark must not compare equal, or a changed remark would be
    // taken for no change.
    EXPECT_NE(after[0], rows[0]);
    EXPECT_EQ(after[2], rows[2]);
    // The earlier rows have to keep their own remark; a fragment shared with the newer build must
    // not be altered under them.
    EXPECT_EQ(rows[0].subParts, cases[0].shown);
    EXPECT_EQ(rows[1].subParts, cases[1].shown);
}

// A line equals another when it shows the same fragments, however each holds them; a fragment
// added after the remark comes after it.
TEST(Timeline, MetaLinesAreEqualWhenTheyShowTheSame)
{
    const SubPart registered(QStringLiteral("登记 03-01"), false, std::nullopt);
    const SubPart office(QStringLiteral(" · 办公室"), false, std::nullopt);
    const SubPart meeting(QStringLiteral(" · 会议"), false, 0xFFAA3300u);
    const SubPart note(QStringLiteral(" · 备注"), false, std::nullopt);
    // The remark is given without its separator and with the index it is shown at. With index 2 it
    // comes after the department and before the category.
    const MetaLine withNote({registered, office, meeting}, QStringLiteral("备注"), 2);
    struct Case
    {
        const char *what;
        MetaLine a;
        MetaLine b;
        bool equal;
    };
    // What counts is the sequence of fragments with their text, emphasis and colour. Splitting the
    // remark in two gives the same characters but not an equal line. With an empty remark nothing
    // is shown, so its index does not matter.
    const Case cases[] = {
        {"the remark held apart or as a fragment", withNote, MetaLine({registered, office, note, meeting}), true},
        {"the same remark held apart by both", withNote,
            MetaLine({registered, office, meeting}, QStringLiteral("备注"), 2), true},
        {"no remark", MetaLine({registered, office}, QString(), 1), MetaLine({registered, office}), true},
        {"no remark, at another place", MetaLine({registered}, QString(), 0), MetaLine({registered}, QString(), 1),
            true},
        {"another remark", withNote, MetaLine({registered, office, meeting}, QStringLiteral("备忘"), 2), false},
        {"the remark elsewhere", withNote, MetaLine({registered, office, meeting}, QStringLiteral("备注"), 1), false},
        {"the remark's text without its separator", withNote,
            MetaLine({registered, office, SubPart(QStringLiteral("备注"), false, std::nullopt), meeting}), false},
        {"the remark emphasised", withNote,
            MetaLine({registered, office, SubPart(QStringLiteral(" · 备注"), true, std::nullopt), meeting}), false},
        {"the remark split in two", withNote,
            MetaLine({registered, office, SubPart(QStringLiteral(" · "), false, std::nullopt),
                SubPart(QStringLiteral("备注"), false, std::nullopt), meeting}),
            false},
        {"one fragment less", withNote, MetaLine({registered, office, note}), false},
        {"nothing", MetaLine(), MetaLine(QList<SubPart> {}), true},
    };
    // Equality is tried in both directions, since the two sides may hold the remark differently,
    // and then checked against the plain lists, which define what is shown.
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        EXPECT_EQ(c.a.toList() == c.b.toList(), c.equal) << c.what;
    }

    // The remark's index equals the number of fragments here, so it stands at the end. The
    // appended fragment has to follow it and not slip in before it.
    MetaLine added = MetaLine({registered, office}, QStringLiteral("备注"), 2);
    added.append(SubPart(QStringLiteral(" · 参会人员：全体"), true, std::nullopt));
    EXPECT_EQ(added.toList(),
        (QList<SubPart> {registered, office, note, SubPart(QStringLiteral(" · 参会人员：全体"), true, std::nullopt)}));
    EXPECT_TRUE(MetaLine({}, QString(), 0).isEmpty());
    // An index beyond the last fragment places the remark at the end, here as the only fragment.
    EXPECT_EQ(MetaLine({}, QStringLiteral("备注"), 5).toList(), QList<SubPart> {note});
}

// Joins the groups in the order they come, so comparing two results also compares the order of the
// groups.
QList<TaskLineItem> rowsOf(const QList<TimelineGroupData> &groups)
{
    QList<TaskLineItem> rows;
    for (const TimelineGroupData &g : groups)
        rows.append(g.items);
    return rows;
}

// The first row that differs, told by its id, bucket, deadline text and meta line; empty if none.
QString firstDifference(const QList<TaskLineItem> &a, const QList<TaskLineItem> &b)
{
    auto describe = [](const TaskLineItem &i) {
        QStringList meta;
        for (const SubPart &p : i.subParts)
            meta.append(p.text);
        return QStringLiteral("%1 %2 %3 %4").arg(i.id).arg(enumName(i.bucket), i.whenText, meta.join(QString()));
    };
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        // The separator makes the result non-empty even when the rows differ only in a field that
        // the description leaves out.
        if (!(a[i] == b[i]))
            return describe(a[i]) + QStringLiteral(" / ") + describe(b[i]);
    }
    // Reached when the common part is equal, so only the lengths can still differ, and they are
    // reported as counts.
    return a.size() == b.size() ? QString() : QStringLiteral("%1 rows / %2 rows").arg(a.size()).arg(b.size());
}

// The store hands out times in the system's zone rather than as local times: the rows, the to-do
// list and the counters read the same from either, by day and by time of day, also in zones that
// change their offset (each zone on a thread of its own, which starts with nothing remembered).
TEST(Timeline, TimesInTheSystemZoneReadAsLocalTimes)
{
    const QByteArray before = qgetenv("TZ");
    for (const char *zone : {"Asia/Shanghai", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        // The variable alone is not enough: tzset makes the C library read it again before any
        // local time is worked out.
        qputenv("TZ", zone);
        tzset();
        // Joined at once, so the zone is not changed while a thread still works with it.
        std::thread([zone] {
            // Sunday 29 March 2026, the day Berlin moves its clocks; New York moved on 8 March and
            // Lord Howe moves half an hour on 5 April.
            const QDateTime now = at(2026, 3, 29, 15, 0);
            const QTimeZone system = QTimeZone::systemTimeZone();
            // The same instant, expressed in the named zone instead of as local time, so any
            // difference found below comes from how the time is read.
            auto inZone = [&](const QDateTime &t) { return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), system); };
            QList<Task> local;
            for (int i = 0; i < 2000; ++i) {
                const TaskStatus status = i % 7 == 0 ? TaskStatus::done : TaskStatus::progress;
                // Deadlines an hour and a minute apart across days before and after now, on the
                // edges of midnight too; creation times back over two months.
                const QDateTime deadline = i % 5 == 0 ? at(2026, 3, 1 + i % 60 % 28, 23, 59, 59)
                                                      : now.addSecs(qint64(i - 1000) * 3660);
                Task t = task(i + 1, status, deadline, now.addSecs(-qint64(i) * 2957));
                if (status == TaskStatus::done)
                    t.completedAt = now.addSecs(-qint64(i) * 1800);
                local.append(t);
            }
            // Copies the tasks and converts only their times, so ids, names and statuses are the
            // same on both sides.
            QList<Task> zoned = local;
            for (Task &t : zoned) {
                t.deadline = inZone(t.deadline);
                t.createdAt = inZone(t.createdAt);
                if (t.completedAt)
                    t.completedAt = inZone(*t.completedAt);
            }
            EXPECT_EQ(firstDifference(rowsOf(buildTimelineGroups(zoned, now, {})),
                          rowsOf(buildTimelineGroups(local, now, {}))),
                QString())
                << zone;
            EXPECT_EQ(firstDifference(buildTodoItems(zoned, now, {}), buildTodoItems(local, now, {})), QString())
                << zone;
            EXPECT_TRUE(computeStats(zoned, now) == computeStats(local, now)) << zone;
        }).join();
    }
    // The zone belongs to the whole process, so tests that run later would otherwise work in the
    // last zone of the list.
    qputenv("TZ", before);
    tzset();
}
