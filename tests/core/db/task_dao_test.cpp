// Task data access on a real database file: the watched lists, the stamps of every edit,
// completion of repeating tasks, postponing, the recycle bin with its 30 days, and deleting for
// good with the deletion log and the attachment files.

#include "core/db/task_dao.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/postponing.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/sql/sql_error.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// Monday 9 March 2026, 10:00:00.250: the fraction shows that stamps are kept at whole seconds.
const QDateTime kNow = at(2026, 3, 9, 10, 0, 0, 250);

// Cuts the fraction by going through epoch seconds: 10:00:00.250 becomes 10:00:00. Expected stamps
// taken from the clock pass through here, because the rows read back hold whole seconds.
QDateTime wholeSeconds(const QDateTime &t)
{
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
}

// Fills both date arguments with the one deadline and stores the status as given, even if it does
// not fit the deadline. Both stamps lie in January 2026, well before kNow, so a write that stamps
// updatedAt can be told from one that leaves it alone. The category is the one that the
// reassigning and range deletion tests select by.
TasksCompanion newTask(const QString &name, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    TasksCompanion c = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
    c.remark = QStringLiteral("备注");
    c.category = QStringLiteral("会议");
    c.createdAt = at(2026, 1, 1, 8, 0);
    c.updatedAt = at(2026, 1, 1, 8, 0);
    return c;
}

// Every value a stream gives, in order.
template<class T> struct Recorder
{
    // Declared before the subscription: the list must exist before the first value can arrive and
    // must outlive the listening.
    QList<T> values;
    async::Subscription sub;
    // The callback holds this pointer, so a recorder has to stay where it was built; a copy or a
    // move would leave the callback writing to the old object.
    explicit Recorder(const async::Stream<T> &stream)
        : sub(stream.listen([this](const T &v) { values.append(v); }))
    {
    }
};

// Gives each test its own connection, a clock that moves when told to, and helpers that turn the
// asynchronous calls into plain return values.
class TaskDaoTest : public ::testing::Test
{
protected:
    // The order of these members matters: the scoped clock takes the address of the manual one,
    // and dao is a reference into db. Destruction runs backwards, so the database goes first,
    // while the clock is still in place.
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    TaskDao &dao = db.taskDao();

    qint64 insert(const TasksCompanion &row) { return await(dao.insertTask(row)); }
    // Reads the stored row back, so that checks see what the database holds and not what was
    // passed in. A missing row throws, which ends the test with a clear message instead of reading
    // an empty optional.
    Task row(qint64 id)
    {
        const auto t = await(dao.getById(id));
        if (!t)
            throw std::runtime_error("no such task");
        return *t;
    }
    // Sorted by id, which lets the tests compare the order in which the records were written.
    QList<DeletedRecord> deletionLog()
    {
        return await(
            db.run([](sql::Connection &c) { return deletedRecordsTable.select(c, QStringLiteral("ORDER BY id")); }));
    }
    // Lets every re-run that a finished write started arrive: the worker runs its work in order,
    // so once a later round trip is back, every earlier result is delivered.
    void settle()
    {
        await(db.run([](sql::Connection &) { return 0; }));
    }
    // Checks for an exact number of emissions. It first waits for at least that many, then settles
    // so that a surplus one can still arrive, and only then compares. The ASSERT macros leave this
    // helper, not the calling test, so the test goes on after a failure here.
    template<class T> void waitFor(const Recorder<T> &r, int count)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return r.values.size() >= count; }));
        settle();
        ASSERT_EQ(r.values.size(), count);
    }
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QList<qint64> ids(const QList<Task> &tasks)
{
    QList<qint64> out;
    for (const Task &t : tasks)
        out.append(t.id);
    return out;
}

} // namespace

// ---- completion and repetition -------------------------------------------------------------------

struct RepeatCase
{
    const char *label;
    const char *rule;
    QDateTime deadline;
    QDateTime now;
    // Empty means that the row has no count yet; the test then expects 1 after the completion, the
    // same as for a stored 0.
    std::optional<int> countBefore;
    QDateTime nextDeadline;
    // The status expected after the completion, not the one inserted.
    TaskStatus status;
};

// Completing a task with a known rule does not store done: the same row gets the next deadline, a
// count raised by one, no completedAt and a status fitted to the new deadline.
TEST_F(TaskDaoTest, CompletingARepeatingTaskMovesItToItsNextOccurrence)
{
    // A completion advances by one occurrence, even if that is still in the past: daily from 6
    // March gives 7 March, overdue on the 9th. The status goes by the day and not the time, so
    // midnight on 9 March is still progress at 10:00. A month too short for the day takes its last
    // day: 31 January becomes 28 February, or the 29th in 2028. Workdays skip the weekend: Friday
    // 13 March goes to Monday the 16th.
    const RepeatCase cases[] = {
        {"daily, three days back: still overdue", "daily", at(2026, 3, 6, 9, 0), kNow, std::nullopt,
            at(2026, 3, 7, 9, 0), TaskStatus::overdue},
        {"weekly, due today at 18:00", "weekly", at(2026, 3, 9, 18, 0), kNow, 2, at(2026, 3, 16, 18, 0),
            TaskStatus::progress},
        {"daily, due yesterday at the end of the day: now today", "daily", at(2026, 3, 8, 23, 59, 59), kNow,
            std::nullopt, at(2026, 3, 9, 23, 59, 59), TaskStatus::progress},
        {"daily, due yesterday at midnight: now today at midnight", "daily", at(2026, 3, 8, 0, 0), kNow, std::nullopt,
            at(2026, 3, 9, 0, 0), TaskStatus::progress},
        {"daily, due two days back just before midnight: yesterday", "daily", at(2026, 3, 7, 23, 59, 58), kNow,
            std::nullopt, at(2026, 3, 8, 23, 59, 58), TaskStatus::overdue},
        {"monthly from 31 January", "monthly", at(2026, 1, 31, 17, 0), at(2026, 1, 31, 9, 0), std::nullopt,
            at(2026, 2, 28, 17, 0), TaskStatus::progress},
        {"monthly from 31 January of a leap year", "monthly", at(2028, 1, 31, 17, 0), at(2028, 1, 31, 9, 0), 0,
            at(2028, 2, 29, 17, 0), TaskStatus::progress},
        {"monthly from 31 March", "monthly", at(2026, 3, 31, 8, 30), at(2026, 3, 31, 9, 0), std::nullopt,
            at(2026, 4, 30, 8, 30), TaskStatus::progress},
        {"quarterly from 30 November into a leap February", "quarterly", at(2027, 11, 30, 12, 0),
            at(2027, 11, 30, 9, 0), std::nullopt, at(2028, 2, 29, 12, 0), TaskStatus::progress},
        {"quarterly from 30 November 2026", "quarterly", at(2026, 11, 30, 12, 0), at(2026, 11, 30, 9, 0), std::nullopt,
            at(2027, 2, 28, 12, 0), TaskStatus::progress},
        {"yearly from a leap day", "yearly", at(2028, 2, 29, 10, 0), at(2028, 2, 29, 9, 0), 7, at(2029, 2, 28, 10, 0),
            TaskStatus::progress},
        {"monthly from 31 December into January", "monthly", at(2026, 12, 31, 23, 59, 59), at(2026, 12, 31, 9, 0),
            std::nullopt, at(2027, 1, 31, 23, 59, 59), TaskStatus::progress},
        {"workdays from a Friday", "workdays", at(2026, 3, 13, 9, 0), at(2026, 3, 13, 8, 0), std::nullopt,
            at(2026, 3, 16, 9, 0), TaskStatus::progress},
        {"workdays from a Saturday, a month back", "workdays", at(2026, 2, 7, 9, 0), kNow, std::nullopt,
            at(2026, 2, 9, 9, 0), TaskStatus::overdue},
    };
    for (const RepeatCase &k : cases) {
        SCOPED_TRACE(k.label);
        // Set before the row is made and completed, since the expected status and stamp both
        // depend on this case's now.
        clock.setNow(k.now);
        // Each row starts as overdue and with a completedAt, so the test fails if the completion
        // leaves either of them untouched where it should change.
        TasksCompanion c = newTask(QStringLiteral("周报"), k.deadline, TaskStatus::overdue);
        c.repeatRule = std::optional<QString>(QString::fromLatin1(k.rule));
        c.repeatCount = k.countBefore;
        c.completedAt = std::optional<QDateTime>(at(2026, 1, 2));
        const qint64 id = insert(c);
        const Task before = row(id);

        await(dao.updateStatus(id, TaskStatus::done));

        // Starts from the row as stored and changes five fields. Comparing whole tasks then also
        // proves that name, remark, rule and the other columns were left alone.
        Task expected = before;
        expected.deadline = k.nextDeadline;
        expected.status = k.status;
        expected.repeatCount = k.countBefore.value_or(0) + 1;
        expected.completedAt = std::nullopt;
        expected.updatedAt = wholeSeconds(k.now);
        EXPECT_EQ(row(id), expected);
    }
    // The cases share one database and none removes its row, so the active list must hold one task
    // for each case.
    EXPECT_EQ(await(dao.getActiveTasks()).size(), qsizetype(std::size(cases)))
        << "a repeating task stays in the active list";
}

// Rule names are matched exactly: an unknown word, or "Daily" with a capital, counts as no rule.
// The task is then completed in the plain way, keeping its deadline and its rule text.
TEST_F(TaskDaoTest, CompletingATaskThatDoesNotRepeatStoresDone)
{
    for (const std::optional<QString> &rule :
        {std::optional<QString>(), std::optional<QString>(QStringLiteral("fortnightly")),
            std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("Daily"))}) {
        SCOPED_TRACE(rule.value_or(QStringLiteral("<null>")).toStdString());
        TasksCompanion c = newTask(QStringLiteral("一次性"), at(2026, 3, 1, 9, 0), TaskStatus::overdue);
        c.repeatRule = rule;
        const qint64 id = insert(c);
        Task expected = row(id);

        await(dao.updateStatus(id, TaskStatus::done));

        expected.status = TaskStatus::done;
        expected.completedAt = wholeSeconds(kNow);
        expected.updatedAt = wholeSeconds(kNow);
        EXPECT_EQ(row(id), expected);
    }
}

// Undoing is just a change back to progress. It does not reverse the step that the completion
// made, neither the deadline nor the repeat count.
TEST_F(TaskDaoTest, UndoingTheCompletionOfARepeatingTaskKeepsItsAdvancedDeadline)
{
    TasksCompanion c = newTask(QStringLiteral("日报"), at(2026, 3, 9, 18, 0));
    c.repeatRule = std::optional<QString>(QStringLiteral("daily"));
    const qint64 id = insert(c);

    await(dao.updateStatus(id, TaskStatus::done));
    const Task done = row(id);
    EXPECT_EQ(done.deadline, at(2026, 3, 10, 18, 0));
    EXPECT_EQ(done.status, TaskStatus::progress);
    EXPECT_EQ(done.repeatCount, 1);

    // Five seconds on, so the undo's stamp, 10:00:05, differs from the completion's 10:00:00.
    clock.advance(5000);
    await(dao.updateStatus(id, TaskStatus::progress));
    Task expected = done;
    expected.updatedAt = wholeSeconds(clock.now());
    EXPECT_EQ(row(id), expected) << "the deadline stays where the completion moved it";
    // The completion moved the row in place, so nothing was deleted and nothing is logged.
    EXPECT_TRUE(deletionLog().isEmpty());

    // Undoing a plain completion clears completed_at; progress is stored even past the deadline.
    const qint64 plain = insert(newTask(QStringLiteral("旧事"), at(2026, 3, 1, 9, 0), TaskStatus::overdue));
    await(dao.updateStatus(plain, TaskStatus::done));
    EXPECT_EQ(row(plain).completedAt, wholeSeconds(clock.now()));
    await(dao.updateStatus(plain, TaskStatus::progress));
    EXPECT_EQ(row(plain).status, TaskStatus::progress);
    EXPECT_FALSE(row(plain).completedAt.has_value());
    EXPECT_EQ(row(plain).deadline, at(2026, 3, 1, 9, 0));

    await(dao.updateStatus(9999, TaskStatus::done)); // no row: nothing to change, no error
    // The call with the unknown id did not create a row either.
    EXPECT_EQ(await(dao.getAllTasks()).size(), 2);
}

// A caller that completes several tasks passes one time for all of them, and that time wins over
// the clock.
TEST_F(TaskDaoTest, ABatchCompletionStampsEveryTaskWithTheOneNow)
{
    const qint64 a = insert(newTask(QStringLiteral("甲"), at(2026, 3, 10, 9, 0)));
    TasksCompanion rc = newTask(QStringLiteral("乙"), at(2026, 3, 10, 9, 0));
    rc.repeatRule = std::optional<QString>(QStringLiteral("weekly"));
    const qint64 b = insert(rc);
    const qint64 d = insert(newTask(QStringLiteral("丙"), at(2026, 3, 11, 9, 0)));
    // Earlier than the clock's 10:00 and already at whole seconds, so it can be compared without
    // rounding.
    const QDateTime batch = at(2026, 3, 9, 9, 30, 15);
    for (const qint64 id : {a, b, d}) {
        await(dao.updateStatus(id, TaskStatus::done, batch));
        // Moves on by more than a second per task, so a stamp taken from the clock would differ
        // from the batch time and from the previous task's.
        clock.advance(1500);
    }
    EXPECT_EQ(row(a).completedAt, batch);
    EXPECT_EQ(row(d).completedAt, batch);
    // The repeating task is checked for updatedAt alone, as its completion leaves no completedAt.
    for (const qint64 id : {a, b, d})
        EXPECT_EQ(row(id).updatedAt, batch);
}

// ---- postponing, edits ---------------------------------------------------------------------------

struct PostponeCase
{
    const char *label;
    TaskStatus status;
    QDateTime deadline;
    // Handed to the call as a finished date; any counting of days happens before, in
    // postponedDeadline.
    QDateTime newDeadline;
    TaskStatus expected;
};

// Postponing writes the given deadline and derives the status again by day, except that done stays
// done. Moving to 08:00 today therefore gives progress, although the clock says 10:00.
TEST_F(TaskDaoTest, PostponingMovesTheDeadlineAndFitsTheStatus)
{
    const PostponeCase cases[] = {
        {"a done task stays done", TaskStatus::done, at(2026, 3, 1, 9, 0), at(2026, 3, 2, 9, 0), TaskStatus::done},
        {"an overdue task moved to today", TaskStatus::overdue, at(2026, 3, 5, 9, 0), at(2026, 3, 9, 8, 0),
            TaskStatus::progress},
        {"a past deadline postponed by 1 goes from today", TaskStatus::overdue, at(2026, 3, 6, 9, 0),
            postponedDeadline(at(2026, 3, 6, 9, 0), 1, kNow), TaskStatus::progress},
        {"a whole-day deadline three days back, by 3", TaskStatus::overdue, at(2026, 3, 6, 23, 59, 59),
            postponedDeadline(at(2026, 3, 6, 23, 59, 59), 3, kNow), TaskStatus::progress},
        {"moved back to yesterday", TaskStatus::progress, at(2026, 3, 12, 9, 0), at(2026, 3, 8, 23, 59, 59),
            TaskStatus::overdue},
    };
    // Two cases take their deadline from postponedDeadline, so its results are pinned here as
    // plain dates. Counting starts from today when the old deadline is past, and the time of day
    // is kept: 6 March 09:00 by 1, seen on the 9th, gives 10 March 09:00. The indexes follow the
    // order of the table above.
    EXPECT_EQ(cases[2].newDeadline, at(2026, 3, 10, 9, 0));
    EXPECT_EQ(cases[3].newDeadline, at(2026, 3, 12, 23, 59, 59));
    for (const PostponeCase &k : cases) {
        SCOPED_TRACE(k.label);
        const qint64 id = insert(newTask(QStringLiteral("延期"), k.deadline, k.status));
        Task expected = row(id);
        EXPECT_TRUE(await(dao.postponeTask(id, k.newDeadline)));
        expected.deadline = k.newDeadline;
        expected.status = k.expected;
        expected.updatedAt = wholeSeconds(kNow);
        EXPECT_EQ(row(id), expected);
    }

    // The caller's now decides the status and the stamp.
    const qint64 id = insert(newTask(QStringLiteral("批量"), at(2026, 3, 20, 9, 0)));
    // The new deadline, 22 March, lies ahead of the clock's 9 March but behind this time, so
    // overdue can come only from the caller's now.
    const QDateTime later = at(2026, 3, 25, 12, 0);
    EXPECT_TRUE(await(dao.postponeTask(id, at(2026, 3, 22, 9, 0), later)));
    EXPECT_EQ(row(id).status, TaskStatus::overdue);
    EXPECT_EQ(row(id).updatedAt, later);

    // With no such row the answer is false and no error is raised.
    EXPECT_FALSE(await(dao.postponeTask(9999, at(2026, 3, 22, 9, 0))));
}

// The expected task gathers the changes one after another, so every comparison also shows that the
// earlier saves survived and that no other column moved.
TEST_F(TaskDaoTest, TargetedSavesWriteOneColumnAndTheStamp)
{
    const qint64 id = insert(newTask(QStringLiteral("原名"), at(2026, 3, 12, 9, 0)));
    Task expected = row(id);
    expected.updatedAt = wholeSeconds(kNow);

    // The spaces around the name are stored as they come; this call does not trim.
    await(dao.saveName(id, QStringLiteral(" 新名 ")));
    expected.name = QStringLiteral(" 新名 ");
    EXPECT_EQ(row(id), expected);

    await(dao.saveRemark(id, QStringLiteral("改过的备注")));
    expected.remark = QStringLiteral("改过的备注");
    EXPECT_EQ(row(id), expected);

    await(dao.saveWorkSummary(id, QStringLiteral("已完成初稿")));
    expected.workSummary = QStringLiteral("已完成初稿");
    EXPECT_EQ(row(id), expected);

    ChecklistItem blank;
    blank.id = QStringLiteral("c1");
    // A plain space and an ideographic space (U+3000): text made of these alone counts as blank.
    blank.text = QStringLiteral(" \u3000");
    await(dao.saveChecklist(id, {blank}));
    expected.checklist = QStringLiteral("[]");
    EXPECT_EQ(row(id), expected) << "blank items are not stored";

    PartnerUnit unit;
    unit.name = QStringLiteral("财务处");
    await(dao.savePartners(id, {unit}));
    expected.partners = PartnerUnit::listToJson({unit});
    EXPECT_EQ(row(id), expected);
    // value(0) gives a default unit when the list is empty, so a bad round trip fails the
    // comparison and does not read past the end.
    EXPECT_EQ(PartnerUnit::listFromJson(row(id).partners).value(0).name, QStringLiteral("财务处"));

    // A missing id changes nothing and writes nothing.
    Recorder<QSet<QString>> writes(db.executor().tableUpdates());
    await(dao.saveName(9999, QStringLiteral("x")));
    await(dao.savePartners(9999, {unit}));
    // Needed before checking for silence: without it a late notification could arrive after the
    // check and go unnoticed.
    settle();
    EXPECT_TRUE(writes.values.isEmpty());
}

// The change is passed as a function from the stored rows to the new ones, so a caller never
// writes back a list it read earlier. An empty result means leave the row as it is.
TEST_F(TaskDaoTest, UpdateChecklistChangesTheStoredRowsInOneStepAndNeverLosesAConcurrentChange)
{
    const qint64 id = insert(newTask(QStringLiteral("清单"), at(2026, 3, 12, 9, 0)));
    ChecklistItem a;
    a.id = QStringLiteral("c1");
    a.text = QStringLiteral("甲");
    await(dao.saveChecklist(id, {a}));

    // Two changes sent back to back: each starts from what the other stored.
    auto append = [](QString rowId, QString text) {
        return [rowId, text](const QList<ChecklistItem> &rows) -> std::optional<QList<ChecklistItem>> {
            ChecklistItem item;
            item.id = rowId;
            item.text = text;
            QList<ChecklistItem> next = rows;
            next.append(item);
            return next;
        };
    };
    // Both calls are made before either is awaited. If each worked on a list read in advance, the
    // later write would drop the earlier one; the checks below need both the added c2 and the
    // toggled c1.
    auto first = dao.updateChecklist(id, append(QStringLiteral("c2"), QStringLiteral("乙")));
    auto second = dao.updateChecklist(id, [](const QList<ChecklistItem> &rows) -> std::optional<QList<ChecklistItem>> {
        return ChecklistItem::toggle(rows, QStringLiteral("c1"), QDateTime::currentDateTime());
    });
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    const QList<ChecklistItem> stored = ChecklistItem::listFromJson(row(id).checklist);
    // An assertion and not an expectation, since the next lines index both items.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[0].done);
    EXPECT_EQ(stored[1].text, QStringLiteral("乙"));

    // No change and a missing task write nothing.
    Recorder<QSet<QString>> writes(db.executor().tableUpdates());
    EXPECT_FALSE(await(dao.updateChecklist(id, [](const QList<ChecklistItem> &) { return std::nullopt; })));
    EXPECT_FALSE(await(dao.updateChecklist(9999, append(QStringLiteral("c9"), QStringLiteral("丙")))));
    settle();
    EXPECT_TRUE(writes.values.isEmpty());
}

// Unlike the targeted saves, this writes the whole task with the caller's updatedAt and does not
// take the clock's time. The status is still corrected to suit the deadline, unless it is done.
TEST_F(TaskDaoTest, UpdateTaskWritesTheCallersStampAndFitsTheStatus)
{
    const qint64 id = insert(newTask(QStringLiteral("编辑"), at(2026, 3, 12, 9, 0)));
    Task edited = row(id);
    edited.name = QStringLiteral("编辑后");
    edited.deadline = at(2026, 3, 2, 9, 0);
    edited.updatedAt = at(2026, 2, 1, 12, 0); // older than now: written as given
    EXPECT_TRUE(await(dao.updateTask(edited)));
    Task expected = edited;
    // The edited task says progress, but 2 March is before the clock's day, so the stored status
    // must differ from the one passed in.
    expected.status = TaskStatus::overdue;
    EXPECT_EQ(row(id), expected);

    edited.status = TaskStatus::overdue;
    // Earlier today, not an earlier day: the passed overdue turns back into progress.
    edited.deadline = at(2026, 3, 9, 8, 0);
    EXPECT_TRUE(await(dao.updateTask(edited)));
    EXPECT_EQ(row(id).status, TaskStatus::progress);

    edited.status = TaskStatus::done;
    // Long past, yet done is left alone.
    edited.deadline = at(2026, 3, 1, 8, 0);
    EXPECT_TRUE(await(dao.updateTask(edited)));
    EXPECT_EQ(row(id).status, TaskStatus::done);

    edited.id = 9999;
    EXPECT_FALSE(await(dao.updateTask(edited)));
}

TEST_F(TaskDaoTest, InsertTakesTheCompanionsStampOrTheInsertionTime)
{
    const qint64 given = insert(newTask(QStringLiteral("带时间"), at(2026, 3, 12, 9, 0)));
    EXPECT_EQ(row(given).updatedAt, at(2026, 1, 1, 8, 0));

    TasksCompanion bare = TasksCompanion::insert(
        QStringLiteral("不带时间"), TaskSource::document, kNow, kNow, TaskStatus::progress, TaskPriority::high);
    // Without a stamp in the companion the time comes from the system clock, not from the manual
    // clock, so the test can only bracket it between two readings. Seconds are used because that
    // is what is stored.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 id = insert(bare);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_GT(id, given);
    EXPECT_GE(row(id).updatedAt.toSecsSinceEpoch(), before);
    EXPECT_LE(row(id).updatedAt.toSecsSinceEpoch(), after);
    // The category that a row gets when the companion names none.
    EXPECT_EQ(row(id).category, QStringLiteral("任务"));
}

// Renaming reaches the rows in the recycle bin as well, while the count by department leaves them
// out.
TEST_F(TaskDaoTest, ReassigningCategoriesAndDepartments)
{
    TasksCompanion a = newTask(QStringLiteral("甲"), at(2026, 3, 12, 9, 0));
    a.department = std::optional<QString>(QStringLiteral("办公室"));
    const qint64 active = insert(a);
    const qint64 binned = insert(a);
    const qint64 other = insert(newTask(QStringLiteral("乙"), at(2026, 3, 12, 9, 0)));
    await(dao.softDeleteTask(binned));
    EXPECT_EQ(await(dao.countByDepartment(QStringLiteral("办公室"))), 1) << "the recycle bin is not counted";

    // A minute on, so the stamp of the renaming cannot be mistaken for that of the soft deletion.
    clock.advance(60'000);
    EXPECT_EQ(await(dao.reassignCategory(QStringLiteral("会议"), QStringLiteral("会务"))), 3);
    EXPECT_EQ(row(binned).category, QStringLiteral("会务")) << "the recycle bin is renamed too";
    EXPECT_EQ(row(other).updatedAt, wholeSeconds(clock.now()));

    struct Case
    {
        std::optional<QString> to;
        std::optional<QString> stored;
    };
    // The new name is trimmed at both ends, including the ideographic space U+3000 and the mark
    // U+FEFF. A name of nothing but spaces clears the department.
    const Case cases[] = {
        {QStringLiteral(" 综合科\u3000"), QStringLiteral("综合科")},
        {QStringLiteral("\uFEFF政策研究室 "), QStringLiteral("政策研究室")},
        {QStringLiteral("   "), std::nullopt},
    };
    QString from = QStringLiteral("办公室");
    for (const Case &k : cases) {
        // Two rows carry the department, the active one and the one in the bin; the third task has
        // none and is not touched.
        EXPECT_EQ(await(dao.reassignDepartment(from, k.to)), 2);
        EXPECT_EQ(row(active).department, k.stored);
        EXPECT_EQ(row(binned).department, k.stored);
        // Once the department is cleared, no row can be found by its name, so a clearing case has
        // to be the last one.
        if (!k.stored)
            break;
        // Each case renames what the one before it stored, in its trimmed form.
        from = *k.stored;
    }
    EXPECT_FALSE(row(other).department.has_value());
    // Plain SQL gives all three rows a department, so the next call, which clears it with an empty
    // target, must report 3.
    await(
        db.run([](sql::Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET department = '人事处'")); }));
    EXPECT_EQ(await(dao.reassignDepartment(QStringLiteral("人事处"), std::nullopt)), 3);
    EXPECT_FALSE(row(other).department.has_value());
}

// ---- recycle bin ---------------------------------------------------------------------------------

TEST_F(TaskDaoTest, TheRecycleBinHoldsDeletedTasksUntilTheyAreRestored)
{
    // This task and the next are stored with a status that contradicts their deadline: overdue for
    // 20 March, progress for 2 March. Restoring must therefore turn both round.
    const qint64 overdue = insert(newTask(QStringLiteral("过期的"), at(2026, 3, 20, 9, 0), TaskStatus::overdue));
    const qint64 late = insert(newTask(QStringLiteral("迟了的"), at(2026, 3, 2, 9, 0)));
    const qint64 kept = insert(newTask(QStringLiteral("留着的"), at(2026, 3, 15, 9, 0)));
    Recorder<QList<Task>> bin(dao.watchDeleted());
    Recorder<QList<Task>> active(dao.watchAll());
    waitFor(bin, 1);

    await(dao.softDeleteTask(overdue));
    // Stamps hold whole seconds, so a full second is needed to give the two deletions different
    // times.
    clock.advance(1000);
    await(dao.softDeleteTask(late));
    // The first list plus one for each of the two deletions.
    waitFor(bin, 3);
    EXPECT_EQ(ids(bin.values.last()), (QList<qint64> {late, overdue})) << "most recently deleted first";
    EXPECT_EQ(ids(active.values.last()), (QList<qint64> {kept}));
    EXPECT_EQ(row(late).deletedAt, row(late).updatedAt);

    // Deleting again restarts the 30 days; equal times fall back to the id, highest first.
    clock.advance(1000);
    // Both deletions now fall in the same second. The order then rests on the id, and the later
    // inserted task comes first.
    await(dao.softDeleteTask(overdue));
    await(dao.softDeleteTask(late));
    waitFor(bin, 5);
    EXPECT_EQ(row(overdue).deletedAt, wholeSeconds(clock.now()));
    EXPECT_EQ(ids(bin.values.last()), (QList<qint64> {late, overdue}));
    const QList<Task> all = await(dao.getAllTasks());
    EXPECT_EQ(all.size(), 3) << "synchronisation still sees the bin";

    clock.advance(1000);
    EXPECT_TRUE(await(dao.restoreTask(overdue)));
    EXPECT_TRUE(await(dao.restoreTask(late)));
    EXPECT_FALSE(await(dao.restoreTask(9999)));
    EXPECT_FALSE(row(overdue).deletedAt.has_value());
    EXPECT_EQ(row(overdue).status, TaskStatus::progress) << "the status is re-derived from the deadline";
    EXPECT_EQ(row(late).status, TaskStatus::overdue);
    EXPECT_EQ(row(late).updatedAt, wholeSeconds(clock.now()));
    // Two more than before for the two restored tasks; the restore of an unknown id adds none.
    waitFor(bin, 7);
    EXPECT_TRUE(bin.values.last().isEmpty());
}

// Selects active tasks by category and by a deadline up to and including the limit, and stamps
// them together, which watchers see as one emission.
TEST_F(TaskDaoTest, SoftDeleteRangeMovesOneStatementOfActiveTasks)
{
    const QDateTime limit = at(2026, 3, 10, 23, 59, 59);
    const qint64 onLimit = insert(newTask(QStringLiteral("到期"), limit));
    const qint64 before = insert(newTask(QStringLiteral("之前"), at(2026, 3, 1, 9, 0)));
    // One second past the limit, so it must stay while the task exactly on the limit goes.
    const qint64 after = insert(newTask(QStringLiteral("之后"), limit.addSecs(1)));
    TasksCompanion otherCategory = newTask(QStringLiteral("别类"), at(2026, 3, 1, 9, 0));
    otherCategory.category = QStringLiteral("公文");
    const qint64 other = insert(otherCategory);
    TasksCompanion old = newTask(QStringLiteral("早删"), at(2026, 3, 1, 9, 0));
    old.deletedAt = std::optional<QDateTime>(at(2026, 3, 1, 12, 0));
    const qint64 binned = insert(old);

    Recorder<QList<Task>> active(dao.watchAll());
    waitFor(active, 1);
    // No categories means no tasks, not all of them.
    EXPECT_EQ(await(dao.softDeleteRange({}, limit)), 0);
    settle();
    EXPECT_EQ(active.values.size(), 1) << "an empty list writes nothing";

    // The task on the limit and the one before it match. The second category has no tasks, and
    // neither the other category nor the task already in the bin counts.
    EXPECT_EQ(await(dao.softDeleteRange({QStringLiteral("会议"), QStringLiteral("培训")}, limit)), 2);
    waitFor(active, 2);
    EXPECT_EQ(ids(active.values.last()), (QList<qint64> {other, after}));
    EXPECT_EQ(row(onLimit).deletedAt, wholeSeconds(kNow));
    EXPECT_EQ(row(before).deletedAt, wholeSeconds(kNow));
    EXPECT_EQ(row(binned).deletedAt, at(2026, 3, 1, 12, 0)) << "a task already in the bin is not re-stamped";

    // Just one active task of this category is left, the one the limit had spared.
    EXPECT_EQ(await(dao.softDeleteRange({QStringLiteral("会议")})), 1) << "no limit: every deadline";
    EXPECT_EQ(row(after).deletedAt, wholeSeconds(kNow));
}

// Thirty days are 30 × 86,400 = 2,592,000 seconds, and a task must be older than that to go. The
// quarter second in kNow does not tip the exact case over.
TEST_F(TaskDaoTest, ThePurgeDeletesTasksOlderThanThirtyDaysOfSeconds)
{
    struct Case
    {
        const char *label;
        // Empty for a task that is not in the bin; its deadline, however old, plays no part.
        std::optional<qint64> deletedSecondsAgo;
        bool purged;
    };
    const Case cases[] = {
        {"exactly 2,592,000 s ago", 2592000, false},
        {"one second more", 2592001, true},
        {"a day more", 2592000 + 86400, true},
        {"one second less", 2591999, false},
        {"active, with an ancient deadline", std::nullopt, false},
    };
    QList<qint64> made;
    for (const Case &k : cases) {
        TasksCompanion c = newTask(QString::fromUtf8(k.label), at(2025, 1, 1, 9, 0));
        if (k.deletedSecondsAgo)
            c.deletedAt = std::optional<QDateTime>(kNow.addSecs(-*k.deletedSecondsAgo));
        // Kept in the order of the cases, so that the same index finds a case and its task below.
        made.append(insert(c));
    }
    EXPECT_EQ(await(dao.purgeExpiredRecycleBin()), 2);
    QList<qint64> purgedIds;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(await(dao.getById(made[i])).has_value(), !cases[i].purged);
        if (cases[i].purged)
            purgedIds.append(made[i]);
    }
    QList<qint64> logged;
    for (const DeletedRecord &r : deletionLog()) {
        EXPECT_EQ(r.kind, QStringLiteral("task"));
        logged.append(r.remoteId);
    }
    // Compares the order too: one record per purged task, in the order they were inserted, and
    // none for those that stayed.
    EXPECT_EQ(logged, purgedIds);

    // A second later the task deleted exactly 30 days before goes too.
    clock.advance(1000);
    EXPECT_EQ(await(dao.purgeExpiredRecycleBin()), 1);
    EXPECT_FALSE(await(dao.getById(made[0])).has_value());
}

// ---- deleting for good ---------------------------------------------------------------------------

namespace {

// Writes just the row that points to the path; the file itself must be stored beforehand. Returns
// the attachment's id, which the deletion log is checked against.
qint64 attach(AppDatabase &db, std::optional<qint64> taskId, const QString &path)
{
    AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("附件.pdf"), path);
    a.taskId = taskId;
    return await(db.run([a](sql::Connection &c) { return attachmentsTable.insert(c, a); }));
}

// A table name cannot be bound as a parameter, so it is joined into the text, and callers pass
// fixed names. The id is bound.
int countRows(AppDatabase &db, const QString &table, qint64 taskId)
{
    return await(db.run([table, taskId](sql::Connection &c) {
        int n = 0;
        c.forEachCursor(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE task_id = ?"), {taskId},
            [&n](const sql::RowCursor &) { ++n; });
        return n;
    }));
}

void addLog(AppDatabase &db, qint64 taskId)
{
    await(db.run([taskId](sql::Connection &c) {
        return taskLogsTable.insert(c, TaskLogsCompanion::insert(taskId, LogType::did, QStringLiteral("已电话联系")));
    }));
}

} // namespace

// Follows one deletion through everything that hangs on the task: its logs, its attachment rows,
// their files and the records left behind. A neighbour with the same kinds of data shows that
// nothing else is taken.
TEST_F(TaskDaoTest, DeletingForGoodLeavesADeletionRecordForTheTaskAndEachAttachment)
{
    const qint64 id = insert(newTask(QStringLiteral("要删的"), at(2026, 3, 12, 9, 0)));
    const qint64 neighbour = insert(newTask(QStringLiteral("邻居"), at(2026, 3, 12, 9, 0)));
    const QString first = await(storeAttachmentBytes("one", QStringLiteral("a.txt")));
    const QString second = await(storeAttachmentBytes("two", QStringLiteral("b.txt")));
    const QString theirs = await(storeAttachmentBytes("three", QStringLiteral("c.txt")));
    const qint64 a1 = attach(db, id, first);
    const qint64 a2 = attach(db, id, second);
    attach(db, neighbour, theirs);
    addLog(db, id);
    addLog(db, neighbour);
    ASSERT_TRUE(QFile::remove(second)) << "a file already missing is no error";

    Recorder<std::optional<Task>> watched(dao.watchById(id));
    Recorder<QList<Task>> all(dao.watchAll());
    // The first values must be in before the deletion, so that the second one can only be its
    // result.
    waitFor(watched, 1);
    waitFor(all, 1);
    ASSERT_TRUE(watched.values.last().has_value());

    await(dao.deleteTask(id));

    const QList<DeletedRecord> log = deletionLog();
    // One record for each of the two attachments and then one for the task, in that order.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(std::make_pair(log[0].kind, log[0].remoteId), std::make_pair(QStringLiteral("attachment"), a1));
    EXPECT_EQ(std::make_pair(log[1].kind, log[1].remoteId), std::make_pair(QStringLiteral("attachment"), a2));
    EXPECT_EQ(std::make_pair(log[2].kind, log[2].remoteId), std::make_pair(QStringLiteral("task"), id));
    EXPECT_EQ(countRows(db, QStringLiteral("task_logs"), id), 0);
    EXPECT_EQ(countRows(db, QStringLiteral("attachments"), id), 0);
    EXPECT_FALSE(await(dao.getById(id)).has_value());
    EXPECT_FALSE(QFile::exists(first));

    EXPECT_TRUE(QFile::exists(theirs)) << "another task keeps its file, rows and logs";
    EXPECT_EQ(countRows(db, QStringLiteral("task_logs"), neighbour), 1);
    EXPECT_EQ(countRows(db, QStringLiteral("attachments"), neighbour), 1);

    waitFor(watched, 2);
    EXPECT_FALSE(watched.values.last().has_value()) << "the deletion is one commit, one emission";
    waitFor(all, 2);
    EXPECT_EQ(ids(all.values.last()), (QList<qint64> {neighbour}));

    // An id without a row still leaves its deletion record.
    await(dao.deleteTask(4242));
    EXPECT_EQ(deletionLog().last().remoteId, 4242);
    EXPECT_EQ(deletionLog().last().kind, QStringLiteral("task"));
}

// The rows and the deletion records are one transaction, and files are removed only if it goes
// through. A file cannot be rolled back, so deleting it earlier would leave an attachment row
// without its file.
TEST_F(TaskDaoTest, AFailedDeletionRollsBackAndTouchesNoFile)
{
    const qint64 id = insert(newTask(QStringLiteral("删不掉"), at(2026, 3, 12, 9, 0)));
    const QString file = await(storeAttachmentBytes("kept", QStringLiteral("k.txt")));
    attach(db, id, file);
    addLog(db, id);
    // The last statement of the deletion fails, after the records and the other rows were written.
    await(db.run([](sql::Connection &c) {
        // The trigger refuses DELETE on tasks alone. The deletions from the other tables still run
        // and must be undone, and a soft deletion, being an update, still works further down.
        c.executeScript(QStringLiteral(
            "CREATE TEMP TRIGGER refuse BEFORE DELETE ON tasks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    // Listens from here on, after the preparing writes, so that the list stays empty unless the
    // failed deletion publishes something.
    Recorder<QSet<QString>> writes(db.executor().tableUpdates());

    EXPECT_THROW(await(dao.deleteTask(id)), sql::SqlError);

    settle();
    EXPECT_TRUE(writes.values.isEmpty()) << "a rollback publishes nothing";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(deletionLog().isEmpty());
    EXPECT_EQ(countRows(db, QStringLiteral("task_logs"), id), 1);
    EXPECT_EQ(countRows(db, QStringLiteral("attachments"), id), 1);
    EXPECT_TRUE(await(dao.getById(id)).has_value());

    // A purge stops at the failing task.
    await(dao.softDeleteTask(id));
    // Thirty-one days in milliseconds, 2,678,400,000, is more than a 32-bit int holds, hence the
    // LL on the first factor.
    clock.advance(31LL * 86400 * 1000);
    EXPECT_THROW(await(dao.purgeExpiredRecycleBin()), sql::SqlError);
    EXPECT_TRUE(QFile::exists(file));
}

// ---- watched queries -----------------------------------------------------------------------------

TEST_F(TaskDaoTest, WatchedListsEmitOncePerCommittedWrite)
{
    // The task with the later deadline is inserted first and so has the lower id. An order by id
    // would give the opposite list.
    const qint64 later = insert(newTask(QStringLiteral("后"), at(2026, 3, 20, 9, 0)));
    const qint64 sooner = insert(newTask(QStringLiteral("先"), at(2026, 3, 10, 9, 0)));
    Recorder<QList<Task>> active(dao.watchAll());
    Recorder<QList<Task>> everything(dao.watchAllIncludingDeleted());
    Recorder<std::optional<Task>> one(dao.watchById(later));
    // No row has this id; the stream still gives an empty value at once and again after each write
    // to the table.
    Recorder<std::optional<Task>> missing(dao.watchById(777));
    waitFor(active, 1);
    waitFor(everything, 1);
    waitFor(one, 1);
    waitFor(missing, 1);
    EXPECT_EQ(ids(active.values.last()), (QList<qint64> {sooner, later})) << "earliest deadline first";
    EXPECT_FALSE(missing.values.last().has_value());

    // Run one at a time below. Each must commit exactly one change of tasks, as the loop expects
    // one more value from every stream after each.
    const std::function<void()> writes[] = {
        [&] { await(dao.saveName(later, QStringLiteral("后来"))); },
        [&] { await(dao.updateStatus(sooner, TaskStatus::done)); },
        [&] { await(dao.postponeTask(later, at(2026, 3, 5, 9, 0))); },
        [&] { await(dao.softDeleteTask(sooner)); },
        [&] { await(dao.restoreTask(sooner)); },
    };
    // Starts at one for the value that every stream gives on listening.
    int expected = 1;
    for (const auto &write : writes) {
        write();
        ++expected;
        // Every watcher emits for every write, also when its own result is the same as before,
        // such as the single task when the other one is changed.
        waitFor(active, expected);
        waitFor(everything, expected);
        waitFor(one, expected);
        waitFor(missing, expected);
    }
    EXPECT_EQ(one.values.last()->name, QStringLiteral("后来"));
    EXPECT_EQ(ids(active.values.last()), (QList<qint64> {later, sooner})) << "postponed before the other";
    // Completed before it went into the bin and still done after being restored: the restore does
    // not derive a new status for a done task.
    EXPECT_EQ(active.values.last().last().status, TaskStatus::done);
    EXPECT_FALSE(missing.values.last().has_value());

    // A write that changes no row is no commit of tasks: nobody hears of it.
    await(dao.softDeleteTask(12345));
    await(dao.saveRemark(12345, QStringLiteral("无")));
    settle();
    EXPECT_EQ(active.values.size(), expected);
    EXPECT_EQ(one.values.size(), expected);
}
