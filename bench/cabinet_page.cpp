// The phone cabinet page over 2,000 files of which 500 are pictures on disk: the first paint
// (meant to stay within 250 ms, the pictures filling in afterwards from the thumbnail loader) and
// one keystroke of the search field (meant to stay within 50 ms).
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "pages/cabinet/cabinet_page.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"
#include "providers/core_providers.h"

#include "platform/paths/standard_paths.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Measures the cabinet page over one process-wide fixture: a temporary directory, a database
// seeded with 2,000 attachment rows and an in-memory preferences store. ground() builds that data
// once, before a timed loop starts, and makeScope() puts it behind a new phone-sized provider
// scope for a page. Both benchmarks pump the event loop until the page's view shows 2,000 files,
// then grab the scope so that painting counts in the measured time. Decodes still under way are
// waited for before a scope is destroyed.
struct Ground
{
    // Declared before db so that it is destroyed after it: the database object is gone before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    plugins::MemoryPreferencesStore prefs;

    Ground()
    {
        paths::setOverrideRoot(dir.path());
        db = std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(dir.filePath(QStringLiteral("bench.sqlite3"))));
        QImage picture(1600, 1200, QImage::Format_RGB32);
        const QStringList tags = {QStringLiteral("[\"人事\"]"), QStringLiteral("[\"财务\",\"上级文件\"]"), QStringLiteral("[]")};
        for (int i = 0; i < 2000; ++i) {
            // Indexes 0, 4, 8 up to 1996 are pictures, which makes 500 files on disk; the other
            // 1,500 rows keep an empty path.
            const bool image = i % 4 == 0;
            QString path;
            QString name = QStringLiteral("文件 %1 号.pdf").arg(i);
            if (image) {
                picture.fill(QColor::fromHsv(i % 360, 180, 200));
                path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
                picture.save(path, "JPG", 85);
                name = QStringLiteral("照片 %1.jpg").arg(i);
            }
            AttachmentsCompanion row = AttachmentsCompanion::insert(name, path);
            row.isImage = image;
            // Tags repeat every three rows and pictures every four, so the pairings repeat every
            // twelve: row 4 is a picture with the second tag list, row 8 one with the third.
            row.tags = tags[i % tags.size()];
            benchsupport::wait(db->taskDao().insertAttachment(row));
        }
    }
};

Ground &ground()
{
    // Seeded on the first call and shared by both benchmarks afterwards.
    static Ground g;
    return g;
}

std::unique_ptr<state::ProviderScope> makeScope()
{
    std::vector<state::Override> overrides;
    overrides.push_back(dbProvider.overrideWithValue(ground().db.get()));
    overrides.push_back(prefsProvider.overrideWithValue(static_cast<plugins::PreferencesStore *>(&ground().prefs)));
    auto scope = std::make_unique<state::ProviderScope>(std::move(overrides));
    scope->resize(390, 844);
    return scope;
}

void BM_FirstPaint(benchmark::State &state)
{
    // Seeds the data off the clock; otherwise makeScope() would charge the first round with 2,000
    // inserts and 500 JPEG writes.
    ground();
    for (auto _ : state) {
        AttachmentThumbLoader::instance().clear();
        auto scope = makeScope();
        auto *page = new CabinetPage;
        scope->setContent(page);
        scope->show();
        // Until the list has arrived and the rows in view are painted.
        while (page->view()->shownFiles().size() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        benchmark::DoNotOptimize(scope->grab());
        state.PauseTiming();
        // This round's decodes end while the clock is paused, so they neither outlive the scope
        // nor compete with the next round.
        AttachmentThumbLoader::instance().waitForDecodesForTesting();
        scope.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchKeystroke(benchmark::State &state)
{
    ground();
    auto scope = makeScope();
    auto *page = new CabinetPage;
    scope->setContent(page);
    scope->show();
    while (page->view()->shownFiles().size() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("cabinet-search-field"));
    const QStringList queries = {QStringLiteral("照片 1"), QStringLiteral("财务"), QStringLiteral("文件 19"), QString()};
    int i = 0;
    for (auto _ : state) {
        // Neighbouring queries differ, also where the list wraps from the empty one to the first,
        // so each round really changes the field's text. No events are processed before the grab.
        field->setText(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(scope->grab());
    }
    AttachmentThumbLoader::instance().waitForDecodesForTesting();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
