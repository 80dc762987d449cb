/*
 * Checks how a task list is narrowed by status, department and category, and the numbers shown
 * beside each choice. One fixture of six tasks runs through the list filter and the three counting
 * functions for each combination in a table. The rule under test is that a row of counts applies
 * the other two filters but ignores its own, so each number tells what choosing that entry would
 * show.
 */
#include "core/logic/tasks/task_list_filters.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

// Deadline and creation time are the same for every task, so only status, department and category
// can make a difference.
Task task(qint64 id, TaskStatus status, std::optional<QString> department, QString category)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.status = status;
    t.department = std::move(department);
    t.category = std::move(category);
    t.deadline = at(2026, 3, 20);
    t.createdAt = at(2026, 3, 1);
    return t;
}

// Six tasks over two departments and two categories; one department written with blanks, one task
// in a department and a category nobody lists.
QList<Task> fixture()
{
    return {task(1, TaskStatus::done, QStringLiteral("办公室"), QStringLiteral("会议")),
        task(2, TaskStatus::progress, QStringLiteral(" 办公室 "), QStringLiteral("会议")),
        task(3, TaskStatus::done, QStringLiteral("财务处"), QStringLiteral(" 会议")),
        task(4, TaskStatus::overdue, QStringLiteral("办公室"), QStringLiteral("公文")),
        task(5, TaskStatus::done, std::nullopt, QStringLiteral("会议")),
        task(6, TaskStatus::progress, QStringLiteral("后勤处"), QStringLiteral("科研"))};
}

// 办公室 is listed twice on purpose, to show that a repeated name yields one entry. 后勤处 is left out,
// so task 6 is counted only under "none".
const QStringList kDepartments {QStringLiteral("办公室"), QStringLiteral("财务处"), QStringLiteral("办公室")};
const QStringList kCategories {QStringLiteral("会议"), QStringLiteral("公文")};

} // namespace

TEST(TaskListFilters, EachChipRowLeavesOutItsOwnFilter)
{
    const auto office = std::optional<QString>(QStringLiteral("办公室"));
    const auto meeting = std::optional<QString>(QStringLiteral("会议"));
    struct Case
    {
        const char *what;
        TaskListFilters filters;
        QList<qint64> shown;
        std::array<int, 4> statusCounts; // all, progress, overdue, done
        std::array<int, 3> departmentCounts; // none, 办公室, 财务处
        std::array<int, 3> categoryCounts; // none, 会议, 公文
    };
    // Take "all three": tasks 1 and 2 are 会议 in 办公室, giving status counts 2, 1, 0, 1. Tasks 1, 3
    // and 5 are done 会议, giving department counts 3, 1, 1. Only task 1 is done in 办公室, giving
    // category counts 1, 1, 0.
    const Case cases[] = {
        {"no filter", {}, {1, 2, 3, 4, 5, 6}, {6, 2, 1, 3}, {6, 3, 1}, {6, 4, 1}},
        {"status done", {TaskFilter::done, std::nullopt, std::nullopt}, {1, 3, 5}, {6, 2, 1, 3}, {3, 1, 1}, {3, 3, 0}},
        {"department 办公室", {TaskFilter::all, office, std::nullopt}, {1, 2, 4}, {3, 1, 1, 1}, {6, 3, 1}, {3, 2, 1}},
        {"category 会议", {TaskFilter::all, std::nullopt, meeting}, {1, 2, 3, 5}, {4, 1, 0, 3}, {4, 2, 1}, {6, 4, 1}},
        // the status counts see department and category only; the department counts see status and
        // category whatever the department; the category counts see status and department
        {"all three", {TaskFilter::done, office, meeting}, {1}, {2, 1, 0, 1}, {3, 1, 1}, {1, 1, 0}},
    };
    for (const Case &c : cases) {
        QList<qint64> shown;
        for (const Task &t : applyTaskFilters(fixture(), c.filters))
            shown.append(t.id);
        EXPECT_EQ(shown, c.shown) << c.what;

        const QMap<TaskFilter, int> status = taskFilterCounts(fixture(), c.filters);
        // The map has a key for each status even when its count is 0, as overdue is under 会议.
        EXPECT_EQ(status.keys(),
            (QList<TaskFilter> {TaskFilter::all, TaskFilter::progress, TaskFilter::overdue, TaskFilter::done}));
        EXPECT_EQ((std::array<int, 4> {status[TaskFilter::all], status[TaskFilter::progress],
                      status[TaskFilter::overdue], status[TaskFilter::done]}),
            c.statusCounts)
            << c.what;

        const NamedFilterCounts departments = departmentFilterCounts(fixture(), c.filters, kDepartments);
        // The size must hold before entry 0 is read: two distinct departments plus the leading
        // "none" entry make 3.
        ASSERT_EQ(departments.size(), 3) << c.what; // a name listed twice is one entry
        EXPECT_EQ(departments[0].first, std::nullopt);
        EXPECT_EQ((std::array<int, 3> {departments[0].second, countFor(departments, office),
                      countFor(departments, QStringLiteral("财务处"))}),
            c.departmentCounts)
            << c.what;

        const NamedFilterCounts categories = categoryFilterCounts(fixture(), c.filters, kCategories);
        EXPECT_EQ((std::array<int, 3> {countFor(categories, std::nullopt), countFor(categories, meeting),
                      countFor(categories, QStringLiteral("公文"))}),
            c.categoryCounts)
            << c.what;
    }
}
