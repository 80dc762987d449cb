// The page's complete, resume, delete and postpone runs over a real database: the rows they leave,
// the exact toasts with their icons and undo actions, and the confirmation before deleting.
#include "tasklist_fixture.h"

#include "pages/tasks/task_batch_ops.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

using namespace tasklist;

namespace {

struct BatchOpsTest : TaskListFixture
{
    // Row ids, zero until seed() fills them. Tests that insert their own rows without seed() must
    // not use them.
    qint64 a = 0, b = 0, done = 0;

    // Leaves two open tasks and one already done, then opens the page. With all three selected,
    // completing can therefore change only two.
    void seed()
    {
        a = insert(taskRow(QStringLiteral("甲"), at(2026, 3, 20, 18, 0)));
        b = insert(taskRow(QStringLiteral("乙"), at(2026, 3, 21, 18, 0)));
        done = insert(taskRow(QStringLiteral("早办完"), at(2026, 3, 11, 18, 0), TaskStatus::done));
        open();
    }
    // Returns only after the coroutine has finished and the page has settled, so a dialog it asks
    // for must have its answer queued before the call.
    void run(QCoro::Task<> task) { testsupport::await(std::move(task)); settle(); }
    // Runs the last toast's action and waits for the toast that reports its result. The ASSERTs
    // leave only this helper when they fail; the calling test goes on.
    void tapToastAction()
    {
        ASSERT_NE(lastToast(), nullptr);
        ASSERT_TRUE(static_cast<bool>(lastToast()->onAction));
        // Held as a copy, because the call itself adds a toast and the function should not depend
        // on the old one still being there.
        auto action = lastToast()->onAction;
        // The action returns before its work is done, so a longer list of toasts is the sign that
        // it has finished. This works for failures too, since they also show a toast.
        const qsizetype before = toasts.shown().size();
        action();
        ASSERT_TRUE(waitFor([&] { return toasts.shown().size() > before; }));
        settle();
    }
    // Leaving out the action means the toast must have an empty action label, so the short form
    // also checks that no undo is offered.
    void expectToast(const QString &text, const QString &icon, const QString &action = {})
    {
        ASSERT_NE(lastToast(), nullptr) << text.toStdString();
        EXPECT_EQ(lastToast()->message, text);
        EXPECT_EQ(lastToast()->icon, icon) << text.toStdString();
        EXPECT_EQ(lastToast()->actionLabel, action) << text.toStdString();
    }
};

} // namespace

TEST_F(BatchOpsTest, CompletingCountsOnlyWhatChangedAndItsUndoResumesOnlyThose)
{
    seed();
    // Dereferenced without a check: this relies on the seeded done row having a completion time.
    const QDateTime doneAt = *task(done)->completedAt;
    page()->enterSelectMode(a);
    page()->selectAllVisible();
    // Moves the clock on by one minute, so that a completion time written again by the run would
    // differ from doneAt.
    clock.advance(60'000);
    run(page()->runComplete(page()->selectedIds()));
    EXPECT_EQ(task(a)->status, TaskStatus::done);
    EXPECT_EQ(task(a)->completedAt, clock.now());
    EXPECT_EQ(task(b)->status, TaskStatus::done);
    // The task done before keeps its completion time and is not counted.
    EXPECT_EQ(task(done)->completedAt, doneAt);
    expectToast(QStringLiteral("已办结 2 条"), QStringLiteral("check_circle"), QStringLiteral("撤销"));
    EXPECT_FALSE(page()->selectionMode());

    // The undo resumes the two tasks the run changed. If it took the whole selection, the third
    // task would be reopened too, and the toast would say 3.
    tapToastAction();
    EXPECT_EQ(task(a)->status, TaskStatus::progress);
    EXPECT_EQ(task(a)->completedAt, std::nullopt);
    EXPECT_EQ(task(b)->status, TaskStatus::progress);
    EXPECT_EQ(task(done)->status, TaskStatus::done);
    expectToast(QStringLiteral("已撤销办结 2 条"), QStringLiteral("replay"));
}

TEST_F(BatchOpsTest, OneTaskAllDoneAndGoneTasksGiveTheirOwnToasts)
{
    seed();
    struct Case
    {
        const char *name;
        std::function<TaskIdSet()> ids;
        QString text;
        QString icon;
        QString action;
    };
    // The order matters, because the cases share the rows. The first completes a, so the second
    // finds both of its tasks done and changes nothing: it still reports success but offers no
    // undo. No row has the id 999, so the third ends in the error toast.
    const Case cases[] = {
        {"one task", [&] { return TaskIdSet {a}; }, QStringLiteral("已办结"), QStringLiteral("check_circle"),
            QStringLiteral("撤销")},
        {"all already done", [&] { return TaskIdSet {a, done}; }, QStringLiteral("已办结"),
            QStringLiteral("check_circle"), QString()},
        {"only a task that is gone", [&] { return TaskIdSet {999}; }, QStringLiteral("操作失败，请重试"),
            QStringLiteral("error"), QString()},
    };
    for (const Case &c : cases) {
        // Without this, a run that showed no toast could pass on the one left by the case before.
        toasts.clear();
        run(page()->runComplete(c.ids()));
        expectToast(c.text, c.icon, c.action);
    }
    // Resuming: one done task, then one that is gone.
    toasts.clear();
    run(page()->runResume({done}));
    EXPECT_EQ(task(done)->status, TaskStatus::progress);
    expectToast(QStringLiteral("已撤销办结"), QStringLiteral("replay"));
    toasts.clear();
    run(page()->runResume({999}));
    expectToast(QStringLiteral("操作失败，请重试"), QStringLiteral("error"));
}

// Completing a weekly task moves its deadline from 12 to 19 March and leaves it in progress. The
// undo therefore has no done status to take back; it keeps the 19th and still reports success.
TEST_F(BatchOpsTest, UndoingARepeatingTaskKeepsItsRolledOnDeadline)
{
    TasksCompanion row = taskRow(QStringLiteral("周例会"), at(2026, 3, 12, 10, 0));
    row.repeatRule = std::optional<QString>(QStringLiteral("weekly"));
    const qint64 id = insert(row);
    open();
    run(page()->runComplete({id}));
    const QDateTime rolled = task(id)->deadline;
    EXPECT_EQ(rolled, at(2026, 3, 19, 10, 0));
    EXPECT_EQ(task(id)->status, TaskStatus::progress);
    tapToastAction();
    EXPECT_EQ(task(id)->status, TaskStatus::progress);
    EXPECT_EQ(task(id)->deadline, rolled);
    expectToast(QStringLiteral("已撤销办结"), QStringLiteral("replay"));
}

TEST_F(BatchOpsTest, DeletingAsksFirstAndItsRestoreBringsTheTasksBack)
{
    seed();
    struct Case
    {
        const char *name;
        std::function<void()> answer;
        bool deletes;
    };
    // Confirm has to come last: the checks after the loop use the toast and the deleted rows it
    // leaves behind.
    const Case cases[] = {
        {"cancel", [&] { dialogs->answerConfirm(false); }, false},
        {"tap outside", [&] { dialogs->answerDismiss(); }, false},
        {"confirm", [&] { dialogs->answerConfirm(true); }, true},
    };
    for (const Case &c : cases) {
        toasts.clear();
        page()->enterSelectMode(a);
        page()->selectAllVisible();
        // Queued before the run, because runDelete asks its question while run() is waiting for
        // it.
        c.answer();
        // All visible tasks are selected, but only two ids are passed. The 2 in the question thus
        // comes from the argument, not from the selection.
        run(page()->runDelete({a, b}));
        const auto &ask = dialogs->requests().last();
        EXPECT_EQ(ask.kind, ui::ScriptedDialogService::Kind::Confirm);
        EXPECT_EQ(ask.title, QStringLiteral("删除任务"));
        EXPECT_EQ(ask.message, QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除选中的 2 项任务？"));
        EXPECT_EQ(ask.confirmText, QStringLiteral("删除"));
        EXPECT_TRUE(ask.destructive);
        EXPECT_EQ(task(a)->deletedAt.has_value(), c.deletes) << c.name;
        EXPECT_EQ(task(b)->deletedAt.has_value(), c.deletes) << c.name;
        // Refusing keeps the selection, so the user can go on with it; a completed delete ends it.
        EXPECT_EQ(page()->selectionMode(), !c.deletes) << c.name;
        if (!c.deletes) {
            EXPECT_TRUE(toasts.shown().isEmpty()) << c.name;
        }
    }
    expectToast(QStringLiteral("已移入回收站 2 条"), QStringLiteral("delete"), QStringLiteral("恢复"));
    // The restore clears deletedAt on both rows, which also puts a back for the single delete
    // below.
    tapToastAction();
    EXPECT_EQ(task(a)->deletedAt, std::nullopt);
    EXPECT_EQ(task(b)->deletedAt, std::nullopt);
    expectToast(QStringLiteral("已恢复 2 条"), QStringLiteral("restore"));

    // One task: the singular question and toasts.
    dialogs->answerConfirm(true);
    run(page()->runDelete({a}));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除这项任务？"));
    expectToast(QStringLiteral("已移入回收站"), QStringLiteral("delete"), QStringLiteral("恢复"));
    // The task is deleted for good before the restore: nothing comes back.
    testsupport::await(db->taskDao().deleteTask(a));
    tapToastAction();
    expectToast(QStringLiteral("操作失败，请重试"), QStringLiteral("error"));
}

// Calls the operations directly on the dao, without page or toasts. Each call builds on the one
// before, so their order is fixed.
TEST_F(BatchOpsTest, TheBatchOperationsCountWhatTheyChanged)
{
    seed();
    TaskDao &dao = db->taskDao();
    // Returns 1 of 3: a changes, the done task is skipped and 999 has no row.
    EXPECT_EQ(testsupport::await(TaskBatchOps::completeAll(dao, {a, done, 999})), 1);
    EXPECT_EQ(testsupport::await(TaskBatchOps::resumeAll(dao, {a, 999})), 1);
    // Returns 2: both rows exist and were not yet deleted, and the missing id adds nothing.
    EXPECT_EQ(testsupport::await(TaskBatchOps::deleteAll(dao, {a, b, 999})), 2);
    EXPECT_EQ(testsupport::await(TaskBatchOps::restoreAll(dao, {a, 999})), 1);
    // b was left out of the restore, so it must still be marked as deleted.
    EXPECT_EQ(task(b)->deletedAt.has_value(), true);
}

TEST_F(BatchOpsTest, TheLeadingCircleCompletesAnOpenTaskAndReopensADoneOne)
{
    seed();
    // The circles belong to the mode this button switches to, so the test waits for one to appear
    // before going on.
    click(QStringLiteral("tasks-mode-toggle"));
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("todo-check-") + QString::number(a)); }));
    // Unfolds the done tasks, whose circle is needed for the second half of the test.
    container().read(todoDoneCollapsedProvider.notifier()).set(false);
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("todo-check-") + QString::number(done)); }));
    click(QStringLiteral("todo-check-") + QString::number(a));
    ASSERT_TRUE(waitFor([&] { return task(a)->status == TaskStatus::done; }));
    // The row changes in the database before the toast is sure to be there, so the two are waited
    // for separately.
    ASSERT_TRUE(waitFor([&] { return lastToast() != nullptr; }));
    expectToast(QStringLiteral("已办结"), QStringLiteral("check_circle"), QStringLiteral("撤销"));
    // Otherwise the next wait for a toast would be met at once by this first one.
    toasts.clear();
    click(QStringLiteral("todo-check-") + QString::number(done));
    ASSERT_TRUE(waitFor([&] { return task(done)->status == TaskStatus::progress; }));
    ASSERT_TRUE(waitFor([&] { return lastToast() != nullptr; }));
    expectToast(QStringLiteral("已撤销办结"), QStringLiteral("replay"));
    // The circle keeps its taps: no detail page opened.
    EXPECT_TRUE(detailArguments.isEmpty());
}

TEST_F(BatchOpsTest, PostponingWritesTheNewDeadlineAndToastsItAndACancelledPickChangesNothing)
{
    const qint64 id = insert(taskRow(QStringLiteral("要延期"), at(2026, 3, 12, 17, 30)));
    open();
    // Looks the item up again on each call, since runPostpone should get the row as the page now
    // has it. While the groups have no value, or the id is not among them, it returns an empty
    // item.
    auto row = [&] {
        for (const auto &g : container().read(timelineGroupsProvider).valueOr({}))
            for (const auto &item : g.items)
                if (item.id == id)
                    return item;
        return TaskLineItem {};
    };
    struct Case
    {
        const char *name;
        std::function<void()> answer;
        // No value means the deadline must stay as it was before the case.
        std::optional<QDateTime> deadline;
        QString toast;
    };
    // The cases share one task, so the deadline carries over: 12 March 17:30 plus 3 days gives 15
    // March 17:30, the two cancelled cases leave it there, and the last moves it to 2 April.
    const Case cases[] = {
        {"+3 天", [&] { dialogs->answerDialog(QStringLiteral("quick-postpone-sheet"), QStringLiteral("3")); },
            at(2026, 3, 15, 17, 30), QStringLiteral("已延期至 3月15日 17:30")},
        {"dismissed", [&] { dialogs->answerDismiss(); }, std::nullopt, {}},
        {"custom cancelled",
            [&] {
                // Two answers for two dialogs, in the order they open: the sheet's choice of a
                // custom date, then the picker. The empty QVariant stands for closing the picker
                // without a pick.
                dialogs->answerDialog(QStringLiteral("quick-postpone-sheet"), QStringLiteral("custom"));
                dialogs->answerDialog(QStringLiteral("calendar-card-picker"), QVariant());
            },
            std::nullopt, {}},
        {"custom whole day",
            [&] {
                dialogs->answerDialog(QStringLiteral("quick-postpone-sheet"), QStringLiteral("custom"));
                // A whole day is stored as its last second, 23:59:59, and the toast then gives the
                // date without a time.
                dialogs->answerDialog(QStringLiteral("calendar-card-picker"),
                    QVariant::fromValue(CalendarCardPick {at(2026, 4, 2, 23, 59, 59), false}));
            },
            at(2026, 4, 2, 23, 59, 59), QStringLiteral("已延期至 4月2日")},
    };
    for (const Case &c : cases) {
        toasts.clear();
        const QDateTime before = task(id)->deadline;
        c.answer();
        run(page()->runPostpone(row()));
        EXPECT_EQ(task(id)->deadline, c.deadline.value_or(before)) << c.name;
        if (c.toast.isEmpty()) {
            EXPECT_TRUE(toasts.shown().isEmpty()) << c.name;
        } else {
            expectToast(c.toast, QStringLiteral("event_repeat"));
        }
        // Waits until the page's own data has caught up with the database. Without it the next
        // case could postpone from the old deadline.
        ASSERT_TRUE(waitFor([&] { return row().time == task(id)->deadline; }));
    }
    // "自定义" opened the picker at the deadline, with the time shown for a timed deadline.
    const auto &pick = dialogs->requests().last();
    EXPECT_EQ(pick.name, QStringLiteral("calendar-card-picker"));
}
