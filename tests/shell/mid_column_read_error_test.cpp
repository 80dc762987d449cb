// The desktop middle column in the real window when the tasks can no longer be read: a damaged
// index of the real file turns the next read into the error view with its retry (not the empty
// view), the filter card shows no figure rather than 0, and after the file is mended the retry reads
// the tasks again.
#include "shell_fixture.h"

#include "design_system/components/list_error_state.h"
#include "pages/tasks/filter_chip_group.h"
#include "providers/task_providers.h"

#include "support/damaged_db.h"

#include <QPushButton>

namespace {

using shelltest::ShellFixture;
using testsupport::waitUntil;

struct MidColumnReadError : ShellFixture
{
    QList<FilterOption> statusOptions() const
    {
        auto *group = find<FilterChipGroup>(QStringLiteral("desktop-filter-status"));
        return group && group->isVisible() ? group->options() : QList<FilterOption>();
    }
};

} // namespace

TEST_F(MidColumnReadError, ADamagedIndexShowsTheErrorViewAndTheRetryReadsAgain)
{
    QList<qint64> ids;
    for (int i = 0; i < 40; ++i)
        ids << addTask(QStringLiteral("任务 %1").arg(i));
    startGuest(QSize(1440, 900));
    ASSERT_TRUE(waitUntil([&] {
        const auto tasks = container().read(tasksProvider);
        return tasks.hasValue() && tasks.value().size() >= 40;
    }));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("mid-list")); }));

    // The file is closed and one page of the list's index goes bad; a change to a task that leaves
    // the index alone makes the watched list read again.
    const QString path = db->executor().path();
    db->executor().close();
    const int indexPage = testsupport::rootPageOf(path, QStringLiteral("idx_tasks_deleted_at_deadline"));
    const QByteArray good = testsupport::overwritePage(path, indexPage);
    const bool written = testsupport::await(dao().updateChecklist(
        ids.first(), [](const QList<ChecklistItem> &items) { return std::optional<QList<ChecklistItem>>(items); }));
    ASSERT_TRUE(written);

    ASSERT_TRUE(waitUntil([&] {
        auto *error = find<ListErrorState>(QStringLiteral("mid-error"));
        return error && error->isVisible();
    }));
    EXPECT_EQ(find<ListErrorState>(QStringLiteral("mid-error"))->text(), QStringLiteral("读取任务失败：数据库文件已损坏"));
    auto *empty = find(QStringLiteral("mid-empty"));
    EXPECT_TRUE(!empty || !empty->isVisible()) << "40 stored tasks are not an empty list";
    snap(QStringLiteral("mid-column-read-error-desktop"));

    // The filter card, first opened now, never had figures: it shows none rather than a false 0.
    dialogs->openForReal(QStringLiteral("desktop-filter-dialog"), nav());
    clickKey(QStringLiteral("desktop-filter-funnel"));
    ASSERT_TRUE(waitUntil([&] { return statusOptions().size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return container().read(taskFilterCountsProvider).hasError(); }));
    settle();
    for (const FilterOption &option : statusOptions())
        EXPECT_FALSE(option.counted) << option.label.toStdString();
    EXPECT_EQ(find(QStringLiteral("desktop-filter-status"))->findChild<QWidget *>(QStringLiteral("chip-0"))->accessibleName(),
        QStringLiteral("全部"));
    snap(QStringLiteral("mid-column-read-error-filter-desktop"));
    nav()->pop();
    settle();

    testsupport::writePage(path, indexPage, good);
    db->executor().close();
    auto *retry = find<QPushButton>(QStringLiteral("mid-error-retry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto tasks = container().read(tasksProvider);
        return tasks.hasValue() && !tasks.hasError() && tasks.value().size() >= 40;
    }));
    ASSERT_TRUE(waitUntil([&] {
        auto *error = find<ListErrorState>(QStringLiteral("mid-error"));
        return !error || !error->isVisible();
    }));
    // At most the ring while the rows are made again, then the rows.
    EXPECT_TRUE(waitUntil([&] {
        auto *after = find(QStringLiteral("mid-empty"));
        return !after || !after->isVisible();
    }));
}
