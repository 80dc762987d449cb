// The task list page over a real database: what the two forms show, the counts in their headers,
// the empty view with and without its clear, the way to a task's detail, the mode switch and the
// vanished filters.
#include "tasklist_fixture.h"

#include "design_system/components/section_header.h"
#include "pages/tasks/home_today_bar.h"
#include "pages/tasks/task_filter_widgets.h"

using namespace tasklist;

namespace {

struct TasksPageTest : TaskListFixture
{
};

} // namespace

TEST_F(TasksPageTest, ShowsTheTimelineGroupsWithTheirHeadsAndCounts)
{
    const qint64 late = insert(taskRow(QStringLiteral("逾期的"), at(2026, 3, 9, 17, 0)));
    const qint64 today = insert(taskRow(QStringLiteral("今天的"), at(2026, 3, 12, 18, 0)));
    const qint64 later = insert(taskRow(QStringLiteral("后续的"), at(2026, 3, 20, 18, 0)));
    const qint64 done = insert(taskRow(QStringLiteral("办完的"), at(2026, 3, 11, 18, 0), TaskStatus::done));
    open();
    ASSERT_TRUE(waitFor([&] { return has(QStringLiteral("tl-row-") + QString::number(later)); }));
    EXPECT_TRUE(has(QStringLiteral("tl-head-overdue")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-today")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-later")));
    EXPECT_TRUE(has(QStringLiteral("tl-head-done")));
    EXPECT_TRUE(has(QStringLiteral("tl-axis")));
    EXPECT_TRUE(has(QStringLiteral("tl-today-line")));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(late)));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(today)));
    // The done group starts folded: its head, no rows.
    EXPECT_FALSE(has(QStringLiteral("tl-row-") + QString::number(done)));
    auto *header = find<SectionHeader>(QStringLiteral("tasks-section-header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), QStringLiteral("按节点分组"));
    EXPECT_EQ(header->subtitle(), QStringLiteral("4 条"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-timeline-390"));
}
