// The timeline of a very large task list: buildTimelineGroups over 100,000 tasks, each with a
// department, a category, some with a remark or a checklist, as the task list rebuilds it after every
// write, on a worker, handing the result it replaces to another worker to let go. The goal is under
// 50 ms per build. The to-do form (which also sorts), the counters and
// the due reminder's check are measured beside it.
#include "core/db/columns.h"
#include "core/logic/tasks/due_reminders.h"
#include "core/logic/tasks/timeline.h"
#include "core/utils/date_util.h"

#include "platform/state/release.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTasks = 100000;

const QDateTime kNow(QDate(2026, 3, 12), QTime(15, 0), Qt::LocalTime);

// A stored time as the store reads it: in the system's zone, repeated instants sharing one value.
QDateTime storedTime(qint64 secsFromNow)
{
    return columns::detail::localDateTimeFromSecs(kNow.toSecsSinceEpoch() + secsFromNow);
}

QList<Task> makeTasks()
{
    const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程"),
        QStringLiteral("科研")};
    const QStringList departments {QStringLiteral("办公室"), QStringLiteral("财务处"), QStringLiteral("人事处")};
    // Every checklist its own text, as stored rows have.
    const QString checklist
        = QStringLiteral(R"([{"id":"c%1a","text":"起草 %1","done":true,"doneAt":"2026-03-01T09:00:00.000"},)"
                         R"({"id":"c%1b","text":"审核","done":false,"doneAt":"","stage":"st1"},)"
                         R"({"id":"c%1c","text":"报送","done":false,"doneAt":"","attIds":[3,4]}])");
    QList<Task> tasks;
    tasks.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("任务 %1").arg(i);
        // Repeated texts shared, as the data access hands them out: one copy per distinct text of a query.
        t.category = categories[i % categories.size()];
        t.department = departments[i % departments.size()];
        t.status = i % 5 == 0 ? TaskStatus::done : (i % 11 == 0 ? TaskStatus::overdue : TaskStatus::progress);
        t.createdAt = storedTime(-qint64(i) * 97);
        t.deadline = storedTime(qint64(i % 400 - 200) * 3600);
        if (t.status == TaskStatus::done)
            t.completedAt = t.deadline;
        if (i % 4 == 0)
            t.remark = QStringLiteral("备注 %1").arg(i);
        t.checklist
            = i % 10 == 0 ? std::optional<QString>(checklist.arg(i)) : std::optional<QString>(QStringLiteral("[]"));
        tasks.append(t);
    }
    return tasks;
}

QSet<qint64> everyThirdId()
{
    QSet<qint64> ids;
    for (qint64 id = 1; id <= kTasks; id += 3)
        ids.insert(id);
    return ids;
}

// Each result is let go as the task list lets go of the one it replaces: handed to a worker of the
// background pool once the new one is in. The list is rebuilt after a write, long after that
// worker has let go of the one before, so each build starts once the release before it is done.
void BM_BuildTimelineGroups(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QSet<qint64> attachments = everyThirdId();
    std::atomic<int> unreleased = 0;
    const auto waitForRelease = [&] {
        while (unreleased > 0)
            std::this_thread::yield();
    };
    QList<TimelineGroupData> shown;
    for (auto _ : state) {
        state.PauseTiming();
        waitForRelease();
        state.ResumeTiming();
        auto groups = buildTimelineGroups(tasks, kNow, attachments, QSet<qint64> {});
        benchmark::DoNotOptimize(groups);
        ++unreleased;
        state::detail::releaseOnWorker(std::shared_ptr<QList<TimelineGroupData>>(
            new QList<TimelineGroupData>(std::exchange(shown, std::move(groups))), [&](QList<TimelineGroupData> *old) {
                delete old;
                --unreleased;
            }));
    }
    shown = {};
    waitForRelease();
}
BENCHMARK(BM_BuildTimelineGroups)->Unit(benchmark::kMillisecond);

// The same with the previous result let go on the building thread.
void BM_BuildTimelineGroupsReleasingHere(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QSet<qint64> attachments = everyThirdId();
    for (auto _ : state) {
        auto groups = buildTimelineGroups(tasks, kNow, attachments, QSet<qint64> {});
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_BuildTimelineGroupsReleasingHere)->Unit(benchmark::kMillisecond);

// The same without the release of the previous result, which a rebuild also pays for.
void BM_BuildTimelineGroupsWithoutRelease(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QSet<qint64> attachments = everyThirdId();
    for (auto _ : state) {
        auto groups = buildTimelineGroups(tasks, kNow, attachments, QSet<qint64> {});
        benchmark::DoNotOptimize(groups);
        state.PauseTiming();
        groups = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTimelineGroupsWithoutRelease)->Unit(benchmark::kMillisecond);

// The floor beside it: one plain pass that copies what every row holds of its task (id, title,
// deadline, remark) into a list of rows, and releases the previous list.
void BM_PlainRowCopy(benchmark::State &state)
{
    struct Row
    {
        qint64 id;
        QString title;
        QDateTime time;
        QString remark;
    };
    const QList<Task> tasks = makeTasks();
    for (auto _ : state) {
        QList<Row> rows;
        rows.reserve(tasks.size());
        for (const Task &t : tasks)
            rows.append(Row {t.id, t.name, t.deadline, t.remark});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_PlainRowCopy)->Unit(benchmark::kMillisecond);

void BM_BuildTodoItems(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QSet<qint64> attachments = everyThirdId();
    for (auto _ : state) {
        auto items = buildTodoItems(tasks, kNow, attachments);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_BuildTodoItems)->Unit(benchmark::kMillisecond);

void BM_ComputeStats(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    for (auto _ : state) {
        auto stats = computeStats(tasks, kNow);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_ComputeStats)->Unit(benchmark::kMillisecond);

// The foreground reminder's minute check over the same tasks, its window ending at a local time as
// the clock gives it (goal: well under a frame, as it runs on the UI thread every minute).
void BM_DueReminderHits(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QDateTime end = QDateTime::currentDateTime();
    const std::optional<QDateTime> start = end.addSecs(-60);
    for (auto _ : state) {
        auto hits = dueReminderHits(start, end, ReminderSnoozeMap(), tasks);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_DueReminderHits)->Unit(benchmark::kMillisecond);

// The local day of stored times spread over two years, in the order of their ids, as the calendar,
// the counters and the reports read them; beside it the floor of reading each time's instant.
QList<QDateTime> timesOverTwoYears()
{
    QList<QDateTime> times;
    times.reserve(kTasks);
    for (int i = 0; i < kTasks; ++i)
        times.append(storedTime(qint64((i * 7919) % kTasks - kTasks / 2) * 631));
    return times;
}

void BM_LocalDateOfStoredTimes(benchmark::State &state)
{
    const QList<QDateTime> times = timesOverTwoYears();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QDateTime &t : times)
            sum += localDate(t).toJulianDay();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LocalDateOfStoredTimes)->Unit(benchmark::kMillisecond);

void BM_InstantOfStoredTimes(benchmark::State &state)
{
    const QList<QDateTime> times = timesOverTwoYears();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QDateTime &t : times)
            sum += t.toMSecsSinceEpoch();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_InstantOfStoredTimes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    return benchsupport::run(argc, argv);
}
