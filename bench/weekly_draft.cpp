// The weekly-report writer over a full week: 10,000 tasks and 3,000 work-module records, all inside
// the range. (a) Generating the draft: collecting the material, building the blocks from the
// default template and showing the editor stage (goal: under 50 ms). (b) One tap of a category chip
// until the badge and the material count show the new choice (goal: one 16 ms frame).
#include "core/db/app_database.h"
#include "design_system/app_theme.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/weekly/weekly_view.h"
#include "providers/core_providers.h"
#include "providers/network_providers.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "platform/state/provider_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using benchsupport::wait;

// Together with kRecords this makes 13,000 rows, each of them dated inside the week that starts at
// kMonday.
constexpr int kTasks = 10000;
constexpr int kRecords = 3000;

const QDateTime kNow(QDate(2026, 12, 16), QTime(15, 30), Qt::LocalTime);
const QDateTime kMonday(QDate(2026, 12, 14), QTime(8, 0), Qt::LocalTime);

// Builds row i from remainders of i alone, so every run stores the same data. The day is i % 5 and
// the time 8:00 plus i % 600 minutes: row 599 lands on Friday at 17:59.
TasksCompanion taskRow(int i)
{
    static const QStringList categories {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("调研"), QStringLiteral("督办")};
    static const QStringList departments {QStringLiteral("办公室"), QStringLiteral("综合科"), QStringLiteral("财务处")};
    // Spread over Monday to Friday, working hours.
    const QDateTime assigned = kMonday.addDays(i % 5).addSecs(qint64(i % 600) * 60);
    // The first test wins: row 21 divides by both 3 and 7 and is done, row 7 is overdue, row 1 is
    // in progress.
    const TaskStatus status = i % 3 == 0 ? TaskStatus::done : (i % 7 == 0 ? TaskStatus::overdue : TaskStatus::progress);
    TasksCompanion c = TasksCompanion::insert(QStringLiteral("第%1项工作：起草关于年度考核工作的通知并报送").arg(i),
        TaskSource::document, assigned, assigned.addDays(3), status, TaskPriority::mid);
    // The category steps with i % 5 just as the day does, so each category keeps to one weekday:
    // 会议, at index 1, falls on Tuesday.
    c.category = categories.at(i % categories.size());
    // Only odd rows get a department, so half of the tasks are written without one.
    if (i % 2)
        c.department = std::optional<QString>(departments.at(i % departments.size()));
    if (i % 5 == 0)
        c.remark = QStringLiteral("按期报送");
    c.createdAt = assigned;
    c.updatedAt = assigned;
    // Completion is one day after assignment, so Friday's tasks finish on Saturday, still in the
    // same calendar week.
    if (status == TaskStatus::done)
        c.completedAt = std::optional<QDateTime>(assigned.addDays(1));
    return c;
}

// Module, day and time all follow from i: row 499 is a supply record on Friday at 16:19, 8:00 plus
// 499 minutes.
ModuleItemsCompanion recordRow(int i)
{
    static const WorkModule modules[] {WorkModule::meeting, WorkModule::document, WorkModule::trip, WorkModule::seal,
        WorkModule::supply};
    const QDateTime date = kMonday.addDays(i % 5).addSecs(qint64(i % 500) * 60);
    ModuleItemsCompanion c = ModuleItemsCompanion::insert(modules[i % 5], QStringLiteral("记录 %1 号").arg(i), date,
        TaskStatus::progress);
    // The row number goes into the JSON, so no two records share a detail text.
    c.detail = QStringLiteral(R"({"place":"三楼会议室","receiver":"张三、李四","no":"办〔2026〕%1号","remark":"已归档"})").arg(i);
    c.createdAt = date;
    c.updatedAt = date;
    return c;
}

// One transaction holds all the inserts, so SQLite commits once instead of once per row.
void fill(AppDatabase &db)
{
    wait(db.transaction([](sql::Connection &c) {
        for (int i = 0; i < kTasks; ++i)
            tasksTable.insert(c, taskRow(i));
        for (int i = 0; i < kRecords; ++i)
            moduleItemsTable.insert(c, recordRow(i));
        return 0;
    }));
}

// Used for the untimed setup. There is no time limit: done() has to become true through events
// handled on this thread.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Without waiting for new events: the work under measure is all posted already.
void runUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents();
}

// The writer as the desktop pane shows it: in a scroll area, 1280×800.
struct Window
{
    // Members are destroyed in reverse order, so the order here matters: the scope goes first,
    // then the stores and the database it was given, then the directory, and the clock last, after
    // useClock has uninstalled it.
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    QTemporaryDir dir;
    // The file lives in dir, which must be declared earlier so that it is removed only after the
    // database is destroyed.
    AppDatabase db {openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("weekly.sqlite3")))};
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<state::ProviderScope> root;
    // Owned by the scroll area once setWidget() has taken it; this is only a shortcut for the
    // benchmarks.
    WeeklyView *view = nullptr;

    Window()
    {
        // The rows go in before any widget exists, so the view is built against the full week.
        fill(db);
        std::vector<state::Override> overrides;
        overrides.push_back(dbProvider.overrideWithValue(&db));
        overrides.push_back(prefsProvider.overrideWithValue(&prefs));
        overrides.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        root = std::make_unique<state::ProviderScope>(std::move(overrides));
        auto *theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::light);
        root->setContent(theme);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        view = new WeeklyView(true);
        scroll->setWidget(view);
        theme->setContent(scroll);
        root->resize(1280, 800);
        root->show();
        // Both benchmarks rely on these widgets, so construction does not end until the generate
        // button and the badge can be found.
        spinUntil([&] { return find(QStringLiteral("weekly-generate-btn")) != nullptr && badge() != nullptr; });
    }
    // Looks through the whole widget tree by object name and gives null while no such widget
    // exists, which is what the waiting conditions test.
    QWidget *find(const QString &key) const { return root->findChild<QWidget *>(key); }
    AppText *badge() const { return root->findChild<AppText *>(QStringLiteral("weekly-cat-badge")); }
    AppText *total() const { return root->findChild<AppText *>(QStringLiteral("weekly-cat-total")); }
};

// Times only the way from the input stage to the first card. The stage check and the way back run
// after the clock has been read.
void BM_GenerateDraft(benchmark::State &state)
{
    Window w;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.view->generateDraft();
        // Until the first cards of the editor are on screen.
        runUntil([&] { return w.find(QStringLiteral("weekly-block-0")) != nullptr; });
        // Handles what is still queued once the first card exists, so that this work counts in the
        // measured time too.
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (w.view->stage() != WeeklyView::Stage::editor)
            state.SkipWithError("the editor did not show");
        state.counters["blocks"] = double(w.view->blockTexts().size());
        // Returns to the input stage outside the measured span, so the next iteration starts from
        // the same place.
        wait(w.view->backToInput());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_GenerateDraft)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Each iteration taps the same chip, so the choice made by one tap is the starting state of the
// next.
void BM_CategoryChipTap(benchmark::State &state)
{
    Window w;
    for (auto _ : state) {
        auto *chip = qobject_cast<QAbstractButton *>(w.find(QStringLiteral("weekly-chip-会议")));
        if (!chip) {
            // SkipWithError() does not leave the loop by itself, hence the break before the null
            // chip is used.
            state.SkipWithError("no chip");
            break;
        }
        // Compared with the text just before this tap rather than a fixed one, so the check holds
        // whichever way the chip turns.
        const QString was = w.badge()->text();
        const auto start = std::chrono::steady_clock::now();
        // click() runs directly connected slots before it returns; the event pass after it covers
        // the updates they posted.
        chip->click();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (w.badge()->text() == was)
            state.SkipWithError("the badge did not change");
    }
}
BENCHMARK(BM_CategoryChipTap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
