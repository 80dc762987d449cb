// The filter controls over a real database: the funnel's badge and ring, the active chips in their
// order with their crosses, the phone panel with its groups, counts and clear, the barrier, the
// desktop panel that leaves the department alone, and the today bar's numbers.
#include "tasklist_fixture.h"

#include "pages/tasks/desktop_filter_panel.h"
#include "pages/tasks/filter_chip_group.h"
#include "pages/tasks/home_today_bar.h"
#include "pages/tasks/task_filter_widgets.h"
#include "core/logic/settings/settings_rows.h"

using namespace tasklist;

namespace {

struct FiltersTest : TaskListFixture
{
    // Four tasks that give the counts checked below: two in progress, one overdue and one done;
    // two in each category; two in one department, one in the other and one in none.
    void seed()
    {
        // The panel shows its department group only when departments are saved, so this must come
        // before open().
        testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("办公室"), QStringLiteral("综合科")}));
        insert(taskRow(QStringLiteral("会一"), at(2026, 3, 20, 18, 0), TaskStatus::progress, QStringLiteral("会议"),
            QStringLiteral("办公室")));
        insert(taskRow(QStringLiteral("会二"), at(2026, 3, 9, 18, 0), TaskStatus::overdue, QStringLiteral("会议"),
            QStringLiteral("综合科")));
        insert(taskRow(QStringLiteral("任一"), at(2026, 3, 12, 18, 0), TaskStatus::progress, QStringLiteral("任务"),
            QStringLiteral("办公室")));
        // Has no department, which is why the department chips show 2 and 1 while their total chip
        // shows 4.
        insert(taskRow(QStringLiteral("任二"), at(2026, 3, 8, 18, 0), TaskStatus::done, QStringLiteral("任务")));
    }
    TaskFunnelButton *funnel() const { return find<TaskFunnelButton>(QStringLiteral("tasks-filter-funnel")); }
    FilterChipGroup *group(const char *key) const { return find<FilterChipGroup>(QString::fromLatin1(key)); }
    // Turns each chip into its label, a space, its count and a star if it is chosen, such as "全部
    // 4*". One list comparison then checks order, counts and choice together.
    QStringList labels(const char *key) const
    {
        QStringList out;
        for (const auto &o : group(key)->options())
            out << o.label + QLatin1Char(' ') + QString::number(o.count) + (o.chosen ? QStringLiteral("*") : QString());
        return out;
    }
    // Taps chip i of the group keyed key.
    void tapChip(const char *key, int i)
    {
        // Searched inside the group, because the names chip-0, chip-1 and so on repeat in every
        // group.
        QWidget *chip = group(key)->findChild<QWidget *>(QStringLiteral("chip-") + QString::number(i));
        ASSERT_NE(chip, nullptr) << key << i;
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        settle();
    }
};

} // namespace

// Sets the filters through their providers, without the panel, and follows them into the funnel
// and the bar. Later it goes the other way, from a chip's cross back to the provider.
TEST_F(FiltersTest, TheFunnelCountsActiveFiltersAndTheChipsFollowInTheirOrder)
{
    seed();
    open();
    EXPECT_EQ(funnel()->activeCount(), 0);
    EXPECT_FALSE(funnel()->drawnActive());
    EXPECT_FALSE(has(QStringLiteral("tasks-filter-bar")));

    container().read(taskFilterProvider.notifier()).state = TaskFilter::overdue;
    container().read(departmentFilterProvider.notifier()).set(QStringLiteral("综合科"));
    settle();
    EXPECT_EQ(funnel()->activeCount(), 2);
    EXPECT_TRUE(has(QStringLiteral("tasks-filter-bar")));
    // The pointer is kept while filters come and go, which holds as long as one is active. It is
    // not used again after the last chip is removed.
    auto *bar = find<ActiveFilterChipsBar>(QStringLiteral("tasks-filter-bar"));
    EXPECT_EQ(bar->chipKeys(),
        (QStringList {QStringLiteral("tasks-active-chip-status"), QStringLiteral("tasks-active-chip-department")}));
    EXPECT_EQ(find(QStringLiteral("tasks-active-chip-status"))->accessibleName(), QStringLiteral("已超期"));
    container().read(categoryFilterProvider.notifier()).set(QStringLiteral("会议"));
    settle();
    EXPECT_EQ(funnel()->activeCount(), 3);
    // Category was set last but comes first: the chips have a fixed order of category, status,
    // department, whatever order the filters were set in.
    EXPECT_EQ(bar->chipKeys().first(), QStringLiteral("tasks-active-chip-category"));
    // A cross resets its own filter only; the other two chips stay and the count drops from 3 to
    // 2.
    click(QStringLiteral("tasks-active-chip-status-x"));
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::all);
    EXPECT_EQ(bar->chipKeys(),
        (QStringList {QStringLiteral("tasks-active-chip-category"), QStringLiteral("tasks-active-chip-department")}));
    EXPECT_EQ(funnel()->activeCount(), 2);
    click(QStringLiteral("tasks-active-chip-category-x"));
    click(QStringLiteral("tasks-active-chip-department-x"));
    EXPECT_EQ(container().read(categoryFilterProvider), std::nullopt);
    EXPECT_EQ(container().read(departmentFilterProvider), std::nullopt);
    EXPECT_FALSE(has(QStringLiteral("tasks-filter-bar")));

    // A chip's label opens the panel and closes it again.
    container().read(taskFilterProvider.notifier()).state = TaskFilter::done;
    settle();
    // The chip toggles the panel: the same click opens it here and closes it below. The status
    // filter stays set throughout, so the chip is still there for the second click.
    click(QStringLiteral("tasks-active-chip-status"));
    EXPECT_TRUE(page()->filterPanelOpen());
    EXPECT_TRUE(funnel()->drawnActive());
    click(QStringLiteral("tasks-active-chip-status"));
    EXPECT_FALSE(page()->filterPanelOpen());
}

TEST_F(FiltersTest, ThePanelShowsItsGroupsWithCountsAndStaysOpenWhileChoosing)
{
    seed();
    open();
    click(QStringLiteral("tasks-filter-funnel"));
    ASSERT_TRUE(page()->filterPanelOpen());
    EXPECT_TRUE(has(QStringLiteral("tasks-filter-panel")));
    EXPECT_TRUE(has(QStringLiteral("tasks-filter-panel-barrier")));
    EXPECT_TRUE(funnel()->drawnActive());
    EXPECT_FALSE(has(QStringLiteral("tasks-panel-clear")));
    // The star marks the chosen chip. With no filter set, that is the first one in each group,
    // which counts all four tasks.
    EXPECT_EQ(labels("tasks-status-filter"),
        (QStringList {QStringLiteral("全部 4*"), QStringLiteral("进行中 2"), QStringLiteral("已超期 1"),
            QStringLiteral("办结 1")}));
    EXPECT_EQ(labels("tasks-category-chips").first(), QStringLiteral("全部类目 4*"));
    EXPECT_TRUE(labels("tasks-category-chips").contains(QStringLiteral("会议 2")));
    EXPECT_EQ(labels("tasks-dept-filter"),
        (QStringList {QStringLiteral("全部科室 4*"), QStringLiteral("办公室 2"), QStringLiteral("综合科 1")}));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-panel-390"));

    // Chips are numbered from 0 in the order checked above, so 2 is the overdue one.
    tapChip("tasks-status-filter", 2);
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::overdue);
    EXPECT_TRUE(page()->filterPanelOpen());
    EXPECT_TRUE(has(QStringLiteral("tasks-panel-clear")));
    // The category counts follow the status filter; the status counts do not follow themselves.
    EXPECT_EQ(labels("tasks-category-chips").first(), QStringLiteral("全部类目 1*"));
    // The star is gone, because the choice has moved to the overdue chip, but the count is still
    // 4.
    EXPECT_EQ(labels("tasks-status-filter").first(), QStringLiteral("全部 4"));
    tapChip("tasks-dept-filter", 2);
    EXPECT_EQ(container().read(departmentFilterProvider), QStringLiteral("综合科"));
    EXPECT_EQ(funnel()->activeCount(), 2);

    // This clear also resets the department, unlike the one in the desktop panel, and it leaves
    // the panel open, so the close button can be tried next.
    click(QStringLiteral("tasks-panel-clear"));
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::all);
    EXPECT_EQ(container().read(departmentFilterProvider), std::nullopt);
    EXPECT_FALSE(has(QStringLiteral("tasks-panel-clear")));
    click(QStringLiteral("tasks-filter-panel-close"));
    EXPECT_FALSE(page()->filterPanelOpen());
    EXPECT_FALSE(has(QStringLiteral("tasks-filter-panel-barrier")));
    // Opened a second time to try the other way out, a click on the barrier.
    click(QStringLiteral("tasks-filter-funnel"));
    click(QStringLiteral("tasks-filter-panel-barrier"));
    EXPECT_FALSE(page()->filterPanelOpen());
}

// No departments are saved here, so the group is left out altogether instead of showing only its
// total chip.
TEST_F(FiltersTest, WithoutDepartmentsThePanelHasNoDepartmentGroup)
{
    insert(taskRow(QStringLiteral("任一"), at(2026, 3, 12, 18, 0)));
    open();
    click(QStringLiteral("tasks-filter-funnel"));
    EXPECT_TRUE(has(QStringLiteral("tasks-status-filter")));
    EXPECT_FALSE(has(QStringLiteral("tasks-dept-filter")));
    // All four statuses show, zeros included.
    EXPECT_EQ(labels("tasks-status-filter"),
        (QStringList {QStringLiteral("全部 1*"), QStringLiteral("进行中 1"), QStringLiteral("已超期 0"),
            QStringLiteral("办结 0")}));
}

TEST_F(FiltersTest, TheDesktopPanelHasNoDepartmentsAndItsClearLeavesTheDepartmentAlone)
{
    seed();
    open(QSize(1280, 800));
    // Written by the panel's two callbacks. cleared is a counter, so the test can tell one call
    // from several.
    bool closed = false;
    int cleared = 0;
    auto *panel = new DesktopFilterPanel([&] { closed = true; }, [&] { ++cleared; });
    // The page becomes the panel's owner. Changing the parent also hides a widget in Qt, so show()
    // has to come after this.
    panel->setParent(page());
    panel->bind();
    panel->move(440, 80);
    panel->show();
    // Puts the panel above the page's other children, so that they do not cover it.
    panel->raise();
    settle();
    EXPECT_EQ(find(QStringLiteral("desktop-filter-panel"))->width() >= DesktopFilterPanel::kWidth, true);
    EXPECT_FALSE(has(QStringLiteral("desktop-filter-clear")));
    EXPECT_EQ(labels("desktop-filter-cats").first(), QStringLiteral("全部类目 4*"));
    EXPECT_EQ(labels("desktop-filter-status"),
        (QStringList {QStringLiteral("全部 4*"), QStringLiteral("进行中 2"), QStringLiteral("已超期 1"),
            QStringLiteral("办结 1")}));
    // A department alone shows no clear here and stays in force.
    container().read(departmentFilterProvider.notifier()).set(QStringLiteral("办公室"));
    settle();
    EXPECT_FALSE(has(QStringLiteral("desktop-filter-clear")));
    // The department still narrows the counts although the panel has no control for it: 办公室 has
    // one meeting and one other task, which makes 2.
    EXPECT_EQ(labels("desktop-filter-cats").first(), QStringLiteral("全部类目 2*"));

    tapChip("desktop-filter-status", 1);
    // Looks for the whole option, so the count must match as well. Within 办公室 only one meeting is
    // in progress, hence 1. A missing option gives -1 and index 0 is the total chip, so the check
    // below asks for more than 0.
    const int meeting = int(group("desktop-filter-cats")->options().indexOf(
        FilterOption {QStringLiteral("会议"), 1, false}));
    ASSERT_GT(meeting, 0) << labels("desktop-filter-cats").join(QLatin1Char(',')).toStdString();
    tapChip("desktop-filter-cats", meeting);
    EXPECT_EQ(container().read(categoryFilterProvider), QStringLiteral("会议"));
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::progress);
    ASSERT_TRUE(has(QStringLiteral("desktop-filter-clear")));
    testsupport::saveScreenshot(root.get(), QStringLiteral("tasklist-desktop-filter-panel-1280"));
    click(QStringLiteral("desktop-filter-clear"));
    EXPECT_EQ(container().read(categoryFilterProvider), std::nullopt);
    EXPECT_EQ(container().read(taskFilterProvider), TaskFilter::all);
    // The clear covers only the two groups this panel shows. Resetting the department as well
    // would drop a filter the user cannot see here.
    EXPECT_EQ(container().read(departmentFilterProvider), QStringLiteral("办公室"));
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(has(QStringLiteral("desktop-filter-clear")));
    // With both filters gone, the choice in each group is back on its first chip.
    EXPECT_TRUE(labels("desktop-filter-cats").first().endsWith(QLatin1Char('*')));
    EXPECT_TRUE(labels("desktop-filter-status").first().endsWith(QLatin1Char('*')));
    click(QStringLiteral("desktop-filter-panel-close"));
    EXPECT_TRUE(closed);
}

TEST_F(FiltersTest, TheTodayBarCountsTodayAndOverdueTasksButNeverDoneOnes)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QDateTime, TaskStatus>> tasks;
        QString line;
    };
    // The first number includes the overdue tasks: two due on 12 March plus three earlier ones
    // make 5, with 3 overdue. The task of 1 March counts as overdue by its deadline, although its
    // status is still in progress. A deadline of 23:59:59 is still today, and 20 March is left out
    // as a later day.
    const Case cases[] = {
        {"no tasks", {}, QStringLiteral("今日待办 0 件")},
        {"two today, three overdue",
            {{at(2026, 3, 12, 9, 0), TaskStatus::progress}, {at(2026, 3, 12, 23, 59, 59), TaskStatus::progress},
                {at(2026, 3, 11, 9, 0), TaskStatus::overdue}, {at(2026, 3, 1, 9, 0), TaskStatus::progress},
                {at(2026, 2, 1, 9, 0), TaskStatus::overdue}, {at(2026, 3, 20, 9, 0), TaskStatus::progress}},
            QStringLiteral("今日待办 5 件 · 超期 3")},
        {"only overdue", {{at(2026, 3, 10, 9, 0), TaskStatus::overdue}}, QStringLiteral("今日待办 1 件 · 超期 1")},
        {"done never counts",
            {{at(2026, 3, 12, 9, 0), TaskStatus::done}, {at(2026, 3, 2, 9, 0), TaskStatus::done}},
            QStringLiteral("今日待办 0 件")},
    };
    for (const Case &c : cases) {
        for (const auto &[deadline, status] : c.tasks)
            insert(taskRow(QStringLiteral("任务"), deadline, status));
        // Opened only after the case's rows are in, so the bar is built over them.
        open();
        auto *bar = find<HomeTodayBar>(QStringLiteral("home-today-bar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->dateText(), QStringLiteral("今天 · 3月12日 星期四")) << c.name;
        EXPECT_EQ(find(QStringLiteral("home-today-count"))->accessibleName(), c.line) << c.name;
        // Takes the page down before its rows are deleted; the next case opens a new one.
        root.reset();
        settle();
        // The cases share one database. Rows left over from one would be added to the numbers of
        // the next.
        for (const Task &t : testsupport::await(db->taskDao().getActiveTasks()))
            testsupport::await(db->taskDao().deleteTask(t.id));
    }
}
