// The live count of the bulk clean-up: the dialog counts the whole in-memory task list again at every
// keystroke and chip tap. Over 10,000 tasks with four of eight categories chosen and a month's
// cutoff it must stay well under 2 ms; the index it reads is built once per change of the list.
#include "pages/settings/data_cleanup_section.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTasks = 10000;
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

QList<Task> makeTasks()
{
    const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程"),
        QStringLiteral("科研")};
    QList<Task> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.category = categories[i % categories.size()];
        t.deadline = kNow.addSecs(-qint64(i) * 3600);
        tasks.append(t);
    }
    return tasks;
}

void BM_CleanupCount(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QSet<QString> chosen {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"), QStringLiteral("科研")};
    const CleanupIndex index = CleanupIndex::of(tasks);
    for (auto _ : state) {
        const std::optional<QDateTime> cutoff = cleanupCutoffFrom(CleanupTimeScope::overMonth, kNow);
        benchmark::DoNotOptimize(index.count(chosen, cutoff));
    }
}
BENCHMARK(BM_CleanupCount)->Unit(benchmark::kMicrosecond);

// What a change of the task list costs once: the index built again.
void BM_CleanupIndex(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    for (auto _ : state)
        benchmark::DoNotOptimize(CleanupIndex::of(tasks));
}
BENCHMARK(BM_CleanupIndex)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
