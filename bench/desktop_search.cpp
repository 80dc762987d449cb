// The desktop middle column's search: both filtered holders (the to-do rows and the timeline
// groups) recomputed on their worker for every keystroke over 10,000 tasks, each with a remark, a
// department and a checklist, as typing in the search field makes them, until both results have
// arrived. The goal is under 16 ms per keystroke for both together.
#include "core/logic/tasks/timeline.h"
#include "providers/desktop_list_providers.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace {

constexpr int kTasks = 10000;

const QDateTime kNow(QDate(2026, 3, 12), QTime(15, 0), Qt::LocalTime);

QList<Task> makeTasks()
{
    const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章")};
    const QStringList departments {QStringLiteral("办公室"), QStringLiteral("财务处"), QStringLiteral("人事处")};
    const QString checklist
        = QStringLiteral(R"([{"id":"c%1a","text":"起草 Draft %1","done":true,"doneAt":"2026-03-01T09:00:00.000"},)"
                         R"({"id":"c%1b","text":"审核 Review","done":false,"doneAt":""},)"
                         R"({"id":"c%1c","text":"报送 Submit","done":false,"doneAt":""}])");
    QList<Task> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("关于第 %1 期 Monthly 工作安排的通知").arg(i);
        t.category = categories[i % categories.size()];
        t.department = departments[i % departments.size()];
        t.status = i % 5 == 0 ? TaskStatus::done : (i % 11 == 0 ? TaskStatus::overdue : TaskStatus::progress);
        t.createdAt = kNow.addSecs(-qint64(i) * 97);
        t.deadline = kNow.addSecs(qint64(i % 400 - 200) * 3600);
        if (t.status == TaskStatus::done)
            t.completedAt = t.deadline;
        t.remark = QStringLiteral("备注：请于周五前报王科长 %1").arg(i);
        t.checklist = checklist.arg(i);
        tasks.append(t);
    }
    return tasks;
}

// What a user types and deletes: growing and shrinking queries, mixed scripts and cases.
const QStringList kKeystrokes {QStringLiteral("m"), QStringLiteral("mo"), QStringLiteral("Mon"),
    QStringLiteral("Month"), QStringLiteral("Monthly "), QStringLiteral("Monthly 工"), QStringLiteral("Monthly"),
    QStringLiteral("审"), QStringLiteral("审核"), QStringLiteral("审核 r"), QStringLiteral("王科长"),
    QStringLiteral("第 99"), QStringLiteral("第 999"), QStringLiteral(" "), QString()};

void BM_DesktopSearchKeystroke(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QList<TaskLineItem> todo = buildTodoItems(tasks, kNow, {});
    const QList<TimelineGroupData> groups = buildTimelineGroups(tasks, kNow, {}, {});
    state::ProviderContainer scope({todoItemsProvider.overrideWithValue(state::AsyncValue<QList<TaskLineItem>>::data(todo)),
        timelineGroupsProvider.overrideWithValue(state::AsyncValue<QList<TimelineGroupData>>::data(groups))});
    // Both holders are watched, as the middle column watches the one of its form.
    auto todoWatch = scope.listen(desktopTodoItemsProvider, [](const state::AsyncValue<QList<TaskLineItem>> &) {});
    auto groupWatch
        = scope.listen(desktopTimelineGroupsProvider, [](const state::AsyncValue<QList<TimelineGroupData>> &) {});
    auto settled = [&] {
        return scope.isSettled(desktopTodoItemsProvider) && scope.isSettled(desktopTimelineGroupsProvider);
    };
    auto &search = scope.read(desktopSearchProvider.notifier());
    search.set(QStringLiteral("预热")); // the indexes are made before the first keystroke is timed
    while (!settled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    int i = 0;
    qsizetype kept = 0;
    for (auto _ : state) {
        search.set(kKeystrokes[i++ % kKeystrokes.size()]);
        while (!settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        kept += scope.read(desktopTodoItemsProvider).valueOr({}).size();
        kept += scope.read(desktopTimelineGroupsProvider).valueOr({}).size();
    }
    benchmark::DoNotOptimize(kept);
}
BENCHMARK(BM_DesktopSearchKeystroke)->Unit(benchmark::kMillisecond);

// What a change of the rows costs the search on top: lower-casing every row's texts once.
void BM_DesktopSearchTextsOnRowChange(benchmark::State &state)
{
    const QList<TaskLineItem> todo = buildTodoItems(makeTasks(), kNow, {});
    for (auto _ : state) {
        QStringList texts;
        texts.reserve(todo.size());
        for (const TaskLineItem &row : todo)
            texts.append(desktopRowSearchText(row));
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_DesktopSearchTextsOnRowChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
