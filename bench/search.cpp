// The global search over a large task list: one keyword query over 10,000 tasks whose checklists
// hold ten items each (the decoded checklists come from their cache after the first query).
#include "bench_support.h"

#include "core/db/tasks.h"
#include "core/logic/tasks/task_search.h"
#include "core/models/checklist_item.h"

#include <benchmark/benchmark.h>

namespace {

QList<Task> manyTasks()
{
    QList<Task> tasks;
    const QDateTime base(QDate(2026, 10, 5), QTime(9, 0));
    for (int i = 0; i < 10000; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("季度工作任务 %1").arg(i);
        t.remark = QStringLiteral("备注 %1").arg(i % 97);
        t.code = QStringLiteral("TV-%1").arg(i);
        t.category = QStringLiteral("任务");
        // 7919 shares no factor with 10,000, so each task gets its own ten-minute slot, in
        // scattered order: i = 1 lands in slot 7919 and i = 2 in slot 5838. The list is therefore
        // not already sorted by deadline.
        t.deadline = base.addSecs(qint64(i * 7919 % 10000) * 600);
        QList<ChecklistItem> items;
        for (int k = 0; k < 10; ++k) {
            ChecklistItem item;
            item.id = QStringLiteral("c%1-%2").arg(i).arg(k);
            item.text = QStringLiteral("准备材料 %1-%2").arg(i).arg(k);
            items.append(item);
        }
        t.checklist = ChecklistItem::listToJson(items);
        tasks.append(t);
    }
    return tasks;
}

void BM_FilterTasksByKeyword(benchmark::State &state)
{
    const QList<Task> tasks = manyTasks();
    // The four queries aim at different work: text found in a checklist item of task 42, a
    // lower-case form of the TV- codes, a word in each remark, and no keyword at all.
    const QString queries[] = {QStringLiteral("材料 42-7"), QStringLiteral("tv-99"), QStringLiteral("备注"), QString()};
    // Run once before the timing, so that the first decoding of the checklists is not charged to
    // an iteration.
    benchmark::DoNotOptimize(filterTasksByKeyword(tasks, queries[0]));
    int n = 0;
    for (auto _ : state) {
        // Queries take turns, so the reported time is an average over the four and not the cost of
        // one.
        auto hits = filterTasksByKeyword(tasks, queries[n++ % 4]);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FilterTasksByKeyword)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
