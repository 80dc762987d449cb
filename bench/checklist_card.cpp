// A checklist of 1,000 rows on a shown detail card: the stored row re-emits with one row ticked and
// the card brings itself up to date in place (one row widget changes, the others are compared and
// left alone). The goal is under 16 ms per re-emit, one frame. Building the card once is measured
// beside it.
#include "core/db/app_database.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/task_checklist_card.h"
#include "providers/core_providers.h"
#include "providers/upload_providers.h"

#include "platform/state/provider_scope.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 1000;

Task makeTask()
{
    QList<ChecklistItem> rows;
    for (int i = 0; i < kRows; ++i) {
        ChecklistItem item;
        item.id = QStringLiteral("c%1").arg(i);
        item.text = QStringLiteral("第 %1 项：核对材料并归档").arg(i + 1);
        item.done = i % 3 == 0;
        rows << item;
    }
    Task t;
    t.id = 1;
    t.name = QStringLiteral("千行清单");
    t.checklist = ChecklistItem::listToJson(rows);
    return t;
}

struct Ground
{
    QTemporaryDir dir;
    AppDatabase db {openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("bench.sqlite3")))};
    state::ProviderScope scope {{dbProvider.overrideWithValue(&db),
        attachmentUploadProvider.overrideWithValue(std::shared_ptr<AttachmentUploadService>())}};
    ThemeScope *theme = new ThemeScope;
    // The card in a scrolling list, as the detail page holds it.
    QScrollArea *scroll = new QScrollArea;

    Ground()
    {
        scroll->setWidgetResizable(true);
        theme->setContent(scroll);
        scope.setContent(theme);
        scope.resize(390, 844);
        scope.show();
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_ChecklistReEmitUpdatesInPlace(benchmark::State &state)
{
    Ground ground;
    const Task base = makeTask();
    auto *card = new TaskChecklistCard(base, false, std::nullopt);
    ground.scroll->setWidget(card);
    settle();
    ground.scroll->viewport()->repaint();
    // The stored rows after one tick each, as the watched query hands them over (encoded before the
    // clock runs: the database does that part).
    QList<Task> emits;
    QList<ChecklistItem> rows = ChecklistItem::listFromJson(base.checklist);
    for (int i = 0; i < 64; ++i) {
        rows = ChecklistItem::toggle(rows, rows[(i * 37) % kRows].id, QDateTime::currentDateTime());
        Task next = base;
        next.checklist = ChecklistItem::listToJson(rows);
        emits << next;
    }
    int i = 0;
    for (auto _ : state) {
        card->setTask(emits[i++ % emits.size()]);
        // The frame that shows it: what the layout and the screen's list do with the change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ground.scroll->viewport()->repaint();
    }
}
BENCHMARK(BM_ChecklistReEmitUpdatesInPlace)->Unit(benchmark::kMillisecond);

void BM_ChecklistFirstBuild(benchmark::State &state)
{
    Ground ground;
    const Task base = makeTask();
    for (auto _ : state) {
        ground.scroll->setWidget(new TaskChecklistCard(base, false, std::nullopt));
        settle();
    }
}
BENCHMARK(BM_ChecklistFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
