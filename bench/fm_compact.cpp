// The phone file manager over a large cabinet. A search over 10,000 files in 200 folders filters
// and sorts them all (meant to stay under 10 ms); a star toggled in a folder of 2,000 files sorts
// the folder again and refreshes the rows in view, which are reused, not rebuilt (meant to stay
// within one 16-ms frame). The "created" counter shows how many rows were ever built.
#include "core/db/columns.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "pages/fm_compact/fm_view_parts.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

QList<Attachment> files(int count, int folders)
{
    static const QStringList stems
        = {QStringLiteral("会议纪要"), QStringLiteral("关于做好第%1期工作的通知"), QStringLiteral("合同%1"),
            QStringLiteral("第二十五期简报"), QStringLiteral("经费预算表"), QStringLiteral("Report")};
    static const QStringList exts = {QStringLiteral(".pdf"), QStringLiteral(".docx"), QStringLiteral(".xlsx"),
        QStringLiteral(".m4a"), QStringLiteral(".jpg")};
    QList<Attachment> out;
    const QDateTime base(QDate(2026, 4, 10), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        Attachment a;
        a.id = i + 1;
        QString stem = stems[i % stems.size()];
        if (stem.contains(QLatin1String("%1")))
            stem = stem.arg(i);
        a.name = stem + QStringLiteral("_") + QString::number(i) + exts[i % exts.size()];
        a.folderId = QStringLiteral("fl-%1").arg(i % folders);
        // As the store reads them: times in the system zone, whose offsets need no lookup per use.
        a.createdAt = columns::detail::localDateTimeFromSecs(base.toSecsSinceEpoch() - i * 97);
        a.redFlag = i % 53 == 0;
        a.starFlag = i % 41 == 0;
        if (i % 7 == 0)
            a.dueDate = base.addDays(i % 9 - 4);
        out << a;
    }
    return out;
}

void BM_SearchFilterAndSort(benchmark::State &state)
{
    const QList<Attachment> all = files(10000, 200);
    const FmSortMode mode = FmSortMode(state.range(0));
    const QStringList queries
        = {QStringLiteral("通知"), QStringLiteral("report"), QStringLiteral("合同1"), QStringLiteral(".m4a")};
    int i = 0;
    for (auto _ : state) {
        const QList<Attachment> shown = sortCabinetFiles(filterFilesByName(all, queries[i++ % queries.size()]), mode);
        benchmark::DoNotOptimize(shown.size());
    }
}
BENCHMARK(BM_SearchFilterAndSort)
    ->Arg(int(FmSortMode::name))
    ->Arg(int(FmSortMode::date))
    ->Arg(int(FmSortMode::smart))
    ->Unit(benchmark::kMillisecond);

void BM_StarToggleRedraw(benchmark::State &state)
{
    QList<Attachment> folder = files(2000, 1);
    const QDateTime now(QDate(2026, 4, 10), QTime(10, 0));
    QScrollArea page;
    page.setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *list = new FmFileList;
    column->addWidget(list);
    page.setWidget(holder);
    page.resize(390, 760);
    page.show();
    auto rowsOf = [&](const QList<Attachment> &in) {
        QList<FmFileRow::Data> rows;
        rows.reserve(in.size());
        for (const Attachment &a : sortCabinetFiles(in, FmSortMode::smart))
            rows.push_back({a, false, QString(), now});
        return rows;
    };
    list->setRows(rowsOf(folder));
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // The file near the top of the view flips its star, as the re-query after the toggle gives it.
        Attachment &hit = folder[(i++ * 3) % 8];
        hit.starFlag = !hit.starFlag;
        list->setRows(rowsOf(folder));
        page.viewport()->repaint();
    }
    state.counters["created"] = list->created();
    state.counters["refreshed"] = list->refreshed();
}
BENCHMARK(BM_StarToggleRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
