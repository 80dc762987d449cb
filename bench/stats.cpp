// The statistics page over a large store: the activity figures and the domain cards over 10,000
// tasks and 5,000 attachments, as the page recomputes them after every write (goal: one 16 ms frame
// for both), and one paint of the year heat map (goal: under 2 ms).
#include "core/logic/records/statistics.h"
#include "design_system/components/activity_heatmap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Both the generated dates and the calculations count from this moment, so the figures do not
// drift with the day of the run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

QList<Task> makeTasks(int n)
{
    const QStringList categories {QStringLiteral("会议"), QStringLiteral("公文"), QStringLiteral("外出"),
        QStringLiteral("用章"), QStringLiteral("任务")};
    QList<Task> tasks;
    tasks.reserve(n);
    for (int i = 0; i < n; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.category = categories[i % categories.size()];
        // With 3,001 seconds between tasks, 10,000 of them spread over about 347 days, so the
        // activity figures have nearly a year of days to go through.
        t.createdAt = kNow.addSecs(-qint64(i) * 3001);
        t.deadline = t.createdAt.addDays(3);
        // One task in three is done, and just those get a completion time; the rest leave it
        // unset.
        t.status = i % 3 == 0 ? TaskStatus::done : TaskStatus::progress;
        if (t.status == TaskStatus::done)
            t.completedAt = t.createdAt.addDays(1);
        tasks.append(t);
    }
    return tasks;
}

QList<Attachment> makeAttachments(int n)
{
    QList<Attachment> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        Attachment a;
        a.id = i + 1;
        a.name = QStringLiteral("文件 %1.pdf").arg(i);
        a.createdAt = kNow.addSecs(-qint64(i) * 1777);
        a.updatedAt = a.createdAt;
        // Odd i goes to one of seven folders, even i to a task, and multiples of 6 to neither. Of
        // 5,000 attachments that makes 2,500, 1,666 and 834. As 0 is a multiple of 6, no
        // attachment gets task id 0, and the others stay within the 10,000 tasks made.
        if (i % 2)
            a.folderId = QStringLiteral("fl-%1").arg(i % 7);
        else if (i % 3)
            a.taskId = i;
        out.append(a);
    }
    return out;
}

// Both calculations share one iteration because the goal is a single frame for the two together.
void BM_ActivityAndDomainCards(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks(10000);
    const QList<Attachment> attachments = makeAttachments(5000);
    for (auto _ : state) {
        ActivityStats stats = computeActivityStats(tasks, kNow);
        QList<DomainCardData> cards = computeDomainCards(tasks, attachments, 4, kNow);
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_ActivityAndDomainCards)->Unit(benchmark::kMillisecond);

// The statistics are computed once beforehand, so just the clearing of the image and the drawing
// are timed.
void BM_HeatmapPaint(benchmark::State &state)
{
    const ActivityStats stats = computeActivityStats(makeTasks(10000), kNow);
    ActivityHeatmap map;
    map.resize(900, 160);
    map.setData(2026, stats.byDay, HeatmapGranularity::daily, kNow);
    QWidget *canvas = map.canvas();
    // Made after the map has its size and data, so the image matches the canvas as it will be
    // drawn.
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Rendering draws over what is already there, so without the clearing each pass would
        // blend into the last one.
        image.fill(Qt::transparent);
        canvas->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_HeatmapPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
