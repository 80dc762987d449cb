// The desktop file manager's hot paths: the smart order of 10,000 names (goal ≤ 15 ms), the first
// paint of the basic table for a folder of 2,000 files (goal ≤ 250 ms) and one keystroke of the
// search field over that folder: the visible files recomputed and the live rows updated (goal
// ≤ 16 ms, a frame).
#include "core/logic/cabinet/cabinet_files.h"
#include "pages/file_manager/fm_table.h"
#include "providers/cabinet_providers.h"

#include <QApplication>
#include <QScrollArea>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Measures sorting, first paint and searching of the file table over generated attachments.
// makeFiles() derives its values from the index and this fixed time, so every run gets the same
// input. The first two benchmarks work on plain lists, while the search goes through a provider
// container: a query set on the notifier changes the visible files, and a listener hands them to
// the table's rows.
const QDateTime kNow(QDate(2025, 3, 8), QTime(10, 0), Qt::LocalTime);

QList<Attachment> makeFiles(int n)
{
    const QStringList cn {QStringLiteral("一"), QStringLiteral("十二"), QStringLiteral("二十五"), QStringLiteral("九十九"),
        QStringLiteral("三")};
    auto nameOf = [&](int i) -> QString {
        const QString n = QString::number(i);
        // Six name shapes in turn mix Chinese numerals, digits and Latin text. Index 7 takes the
        // second shape with cn[2], giving 第二十五章 总结 7.
        switch (i % 6) {
        case 0: return QStringLiteral("会议纪要第") + n + QStringLiteral("期");
        case 1: return QStringLiteral("第") + cn[i % cn.size()] + QStringLiteral("章 总结 ") + n;
        case 2: return QStringLiteral("附件") + n + QStringLiteral(".pdf");
        case 3: return QStringLiteral("Report ") + n + QStringLiteral(".docx");
        // The same name every time, so 1,666 of 10,000 files tie and the sort has to deal with
        // equal names.
        case 4: return QStringLiteral("说明.docx");
        default: return QStringLiteral("二〇二五年工作要点 ") + n;
        }
    };
    QList<Attachment> files;
    files.reserve(n);
    for (int i = 0; i < n; ++i) {
        Attachment a;
        a.id = i + 1;
        a.name = nameOf(i);
        // Each file is 61 seconds older than the one before, so index order is newest first and no
        // two times are equal.
        a.createdAt = kNow.addSecs(-qint64(i) * 61);
        a.redFlag = i % 37 == 0;
        a.tags = i % 3 == 0 ? QStringLiteral("[\"财务\",\"人事\",\"上级\"]") : QStringLiteral("[]");
        // Every ninth file has a due date, from three days before kNow to three days after: file 9
        // gives 9 % 7 - 3 = -1, the day before.
        if (i % 9 == 0)
            a.dueDate = kNow.addDays(i % 7 - 3);
        a.path = QStringLiteral("data:;base64,QUJDREVGR0g=");
        a.folderId = QStringLiteral("cabinet-root");
        files.append(a);
    }
    return files;
}

void BM_SmartSort10000(benchmark::State &state)
{
    // Sorted afresh from the same const list in each round, so no round starts from an already
    // sorted one.
    const QList<Attachment> files = makeFiles(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(sortCabinetFiles(files, FmSortMode::smart));
}
BENCHMARK(BM_SmartSort10000)->Unit(benchmark::kMillisecond);

void BM_BasicTableFirstPaint2000(benchmark::State &state)
{
    // Sorted before the loop, so the rounds measure the table alone.
    const QList<Attachment> files = sortCabinetFiles(makeFiles(2000), FmSortMode::name);
    for (auto _ : state) {
        // A new area per round makes each paint a first one. The area owns the table, and
        // destroying both at the end of the round is timed too.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(900, 700);
        auto *table = new fm::FilesTable(false);
        area.setWidget(table);
        table->rows()->setRows(files, kNow, false, std::nullopt);
        area.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(area.grab());
    }
}
BENCHMARK(BM_BasicTableFirstPaint2000)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke2000(benchmark::State &state)
{
    const QList<Attachment> files = makeFiles(2000);
    // Supplies the folder's files as finished data, so no database is involved.
    state::ProviderContainer scope({folderFilesProvider(QStringLiteral("cabinet-root"))
                                        .overrideWithValue(state::AsyncValue<QList<Attachment>>::data(files))});
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(900, 700);
    auto *table = new fm::FilesTable(false);
    area.setWidget(table);
    area.show();
    // The captured pointer stays valid while the listener exists: area owns the table and, being
    // declared earlier, is destroyed after watch.
    auto watch = scope.listen(fmVisibleFilesProvider, [table](const QList<Attachment> &visible) {
        table->rows()->setRows(visible, kNow, false, std::nullopt);
    });
    // Fills the rows off the clock, so the first timed keystroke updates live rows instead of
    // building them.
    table->rows()->setRows(scope.read(fmVisibleFilesProvider), kNow, false, std::nullopt);
    QCoreApplication::processEvents();
    // A query grows, jumps to Latin letters and ends empty, which brings all files back.
    // Neighbours differ, also at the wrap, so no round sets the query it already has.
    const QStringList keys {QStringLiteral("会"), QStringLiteral("会议"), QStringLiteral("会议纪要"), QStringLiteral("会议纪要第1"),
        QStringLiteral("会议纪要第12"), QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"), QString()};
    auto &search = scope.read(fmSearchQueryProvider.notifier());
    int i = 0;
    for (auto _ : state) {
        search.set(keys[i++ % keys.size()]);
        // Reading the result here keeps the recomputation inside the round; the event pass after
        // it handles what the changed rows have posted.
        benchmark::DoNotOptimize(scope.read(fmVisibleFilesProvider).size());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystroke2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
