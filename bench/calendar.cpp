// The calendar board's work after every emit of its data: the entry map of 10,000 tasks, 1,000
// schedule and duty records and a 30-member roster with 200 absences and 200 swaps over the shown
// year (goal: under 8 ms), and the month grid taking the new map (goal: under 16 ms).
#include "pages/widgets/calendar/calendar_rules.h"
#include "pages/widgets/calendar/month_grid_board.h"

#include <QApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Measures calendar work on generated data for 2026: building the entry map from scratch,
// rebuilding it through a CalendarEntryBuilder kept between rounds, and handing a finished map to
// a shown month grid. A further benchmark builds the map of tasks and records without the roster.
// The generators derive their values from the loop index, so every run gets the same input, and
// they are called before the timed loops. This fixed date serves as today and as the selected day
// instead of the system clock.
const QDate kToday(2026, 9, 8);

QList<Task> makeTasks()
{
    QList<Task> tasks;
    for (int i = 0; i < 10000; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.category = i % 3 == 0 ? QStringLiteral("会议") : QStringLiteral("任务");
        // 10,000 tasks over 365 days give 28 on each of the first 145 days and 27 on the rest.
        // Hours run from 9 to 17: task 365 is back on 1 January, at 14:00.
        t.deadline = QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(9 + i % 9, 0));
        t.status = TaskStatus::progress;
        tasks.append(t);
    }
    return tasks;
}

QList<ModuleItem> makeRecords(WorkModule module, int n)
{
    QList<ModuleItem> out;
    for (int i = 0; i < n; ++i) {
        ModuleItem r;
        r.id = i + 1;
        r.module = module;
        r.title = QStringLiteral("记录 %1").arg(i);
        // With 500 records the first 135 days get two and the others one. The date stays at
        // midnight, as the start and end times are in the detail JSON.
        r.date = QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(0, 0));
        r.detail = QStringLiteral(R"({"start":"9:30","end":"11:00","person":"王科长","place":"二楼"})");
        out.append(r);
    }
    return out;
}

DutyRosterData makeRoster()
{
    DutyRosterData roster = DutyRosterData::empty();
    for (int i = 0; i < 30; ++i)
        roster.config.members.append({QStringLiteral("m%1").arg(i), QStringLiteral("成员%1").arg(i), i % 10 == 9});
    roster.config.anchor = QDate(2026, 1, 1);
    // Has to be one of the ids made above; m3 is the fourth member.
    roster.config.selfId = QStringLiteral("m3");
    for (int i = 0; i < 200; ++i) {
        // Steps of seven days wrap at the year's end: absence 53 gives 371 % 365 = 6, so 7
        // January. Seven and 365 share no factor, so the 200 start dates all differ.
        const QDate start = QDate(2026, 1, 1).addDays((i * 7) % 365);
        roster.absences.append({QStringLiteral("a%1").arg(i), QStringLiteral("m%1").arg(i % 30), start,
            start.addDays(2), QStringLiteral("出差")});
        // Steps of five days reach just 73 dates, since swap 73 is back on 1 January, so each of
        // those dates carries two or three swaps. The two members are seven apart modulo 30 and
        // therefore never the same.
        roster.swaps.append({QStringLiteral("s%1").arg(i), QDate(2026, 1, 1).addDays((i * 5) % 365),
            i % 2 ? DutySwapKind::cover : DutySwapKind::swap, QStringLiteral("m%1").arg(i % 30),
            QStringLiteral("m%1").arg((i + 7) % 30), i});
    }
    return roster;
}

void BM_CalendarEntryMap(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QList<ModuleItem> schedule = makeRecords(WorkModule::schedule, 500);
    const QList<ModuleItem> duty = makeRecords(WorkModule::duty, 500);
    const DutyRosterData roster = makeRoster();
    for (auto _ : state) {
        MonthEntryMap map = buildCalendarEntryMap(tasks, schedule, duty, roster, 2026);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_CalendarEntryMap)->Unit(benchmark::kMillisecond);

// What the board does after an emit: one task changed, the records and the roster as before.
void BM_CalendarEntryMapAfterAnEmit(benchmark::State &state)
{
    QList<Task> tasks = makeTasks();
    const QList<ModuleItem> schedule = makeRecords(WorkModule::schedule, 500);
    const QList<ModuleItem> duty = makeRecords(WorkModule::duty, 500);
    const DutyRosterData roster = makeRoster();
    CalendarEntryBuilder builder;
    // The builder's first build happens off the clock, so the timed rounds measure a builder that
    // has already seen this data.
    benchmark::DoNotOptimize(builder.build(tasks, schedule, duty, roster, 2026));
    int i = 0;
    for (auto _ : state) {
        // Lengthens one name per round and moves on to the next task, so no two successive builds
        // get equal tasks.
        tasks[i % tasks.size()].name += QLatin1Char('+');
        ++i;
        MonthEntryMap map = builder.build(tasks, schedule, duty, roster, 2026);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_CalendarEntryMapAfterAnEmit)->Unit(benchmark::kMillisecond);

void BM_MonthGridTakesANewMap(benchmark::State &state)
{
    const MonthEntryMap a
        = buildCalendarEntryMap(makeTasks(), makeRecords(WorkModule::schedule, 500), {}, makeRoster(), 2026);
    MonthEntryMap b = a;
    // Needs a non-empty list for that day. Day index 250 is 8 September, so task 250, for one, is
    // due then.
    b[kToday].removeLast();
    MonthGridBoard grid(false, {}, {}, {});
    grid.resize(900, 520);
    grid.show();
    bool flip = false;
    for (auto _ : state) {
        MonthGridData data;
        data.month = QDate(2026, 9, 1);
        data.cells = monthGridCells(data.month);
        // Starts with b and then alternates, so each new map differs from the one before it in a
        // single day's list.
        data.map = flip ? a : b;
        data.today = kToday;
        data.selected = kToday;
        data.workdaysAsOf = kToday;
        data.hint = QStringLiteral("点日期→右栏日详情");
        grid.setData(std::move(data));
        // repaint() paints at once, whereas update() would leave the painting to a later event
        // pass outside the measured work.
        grid.repaint();
        flip = !flip;
    }
}
BENCHMARK(BM_MonthGridTakesANewMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}

namespace {
void BM_CalendarRecordsOnly(benchmark::State &state)
{
    const QList<Task> tasks = makeTasks();
    const QList<ModuleItem> schedule = makeRecords(WorkModule::schedule, 500);
    const QList<ModuleItem> duty = makeRecords(WorkModule::duty, 500);
    for (auto _ : state) {
        MonthEntryMap map = monthEntryMap(tasks, schedule, duty);
        benchmark::DoNotOptimize(map);
    }
}
// Registration happens during static initialization, before main() runs, so this benchmark is
// found although it stands below main().
BENCHMARK(BM_CalendarRecordsOnly)->Unit(benchmark::kMillisecond);
} // namespace
