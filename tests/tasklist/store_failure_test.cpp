// The task list when the store fails: a damaged index under 300 stored tasks shows the error view
// with its text and retry, never the empty view, and the retry reads again; a batch whose second
// write is refused by SQLite writes nothing at all and says so.
#include "tasklist_fixture.h"

#include "design_system/components/list_error_state.h"
#include "design_system/components/section_header.h"
#include "pages/tasks/task_batch_ops.h"
#include "pages/tasks/task_list_section.h"

#include "support/damaged_db.h"

#include <QPushButton>

using namespace tasklist;

namespace {

struct StoreFailureTest : TaskListFixture
{
    QString path() { return db->executor().path(); }
};

} // namespace

TEST_F(StoreFailureTest, ADamagedIndexShowsTheErrorViewAndTheRetryReadsAgain)
{
    for (int i = 0; i < 300; ++i)
        insert(taskRow(QStringLiteral("任务 %1").arg(i), at(2026, 4, 1 + i % 28, 18, 0)));
    // The file is closed, one page of the list's index goes bad, and the next read opens it again.
    db->executor().close();
    const int indexPage = testsupport::rootPageOf(path(), QStringLiteral("idx_tasks_deleted_at_deadline"));
    const QByteArray good = testsupport::overwritePage(path(), indexPage);

    open();
    ASSERT_TRUE(waitFor([&] { return container().read(tasksProvider).hasError(); }));
    settle();
    TaskListSection *section = page()->section();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->showsEmpty()) << "300 stored tasks are not an empty list";
    ASSERT_TRUE(has(QStringLiteral("tasks-error")));
    EXPECT_EQ(section->errorView()->text(), QStringLiteral("读取任务失败：数据库文件已损坏"));
    EXPECT_EQ(section->header()->accessibleName(), QStringLiteral("按节点分组 读取失败"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasks-read-error"));

    testsupport::writePage(path(), indexPage, good);
    db->executor().close();
    auto *retry = find<QPushButton>(QStringLiteral("tasks-error-retry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        const auto tasks = container().read(tasksProvider);
        return tasks.hasValue() && !tasks.hasError() && tasks.value().size() == 300;
    }));
    // The section's rows are derived from the list in the background, a few turns later.
    EXPECT_TRUE(waitFor([&] { return !section->showsEmpty(); })) << "the 300 tasks read again show";
    settle();
    EXPECT_FALSE(has(QStringLiteral("tasks-error")));
    EXPECT_FALSE(section->showsEmpty());
}

TEST_F(StoreFailureTest, ABatchWhoseSecondWriteFailsWritesNothing)
{
    const qint64 a = insert(taskRow(QStringLiteral("甲"), at(2026, 3, 20, 18, 0)));
    const qint64 b = insert(taskRow(QStringLiteral("乙"), at(2026, 3, 21, 18, 0)));
    // SQLite itself refuses the write of the second task.
    testsupport::await(db->run([b](sql::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON tasks WHEN OLD.id = %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                .arg(b));
    }));
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<int>()> run;
    };
    TaskDao &dao = db->taskDao();
    const Case cases[] = {
        {"complete", [&] { return TaskBatchOps::completeAll(dao, {a, b}); }},
        {"delete", [&] { return TaskBatchOps::deleteAll(dao, {a, b}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(testsupport::await(c.run()), AppError);
        EXPECT_EQ(task(a)->status, TaskStatus::progress) << "the first write went back with the second";
        EXPECT_EQ(task(a)->deletedAt, std::nullopt);
    }

    // The page says so and claims nothing.
    open();
    testsupport::await(page()->runComplete({a, b}));
    settle();
    ASSERT_FALSE(toasts.shown().isEmpty());
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("操作失败：数据库操作失败"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
    EXPECT_EQ(task(a)->status, TaskStatus::progress);
}
