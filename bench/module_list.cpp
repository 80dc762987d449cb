// The work-module list over 5,000 records: one keystroke of the search box filters every record and
// lays out the rows in view. A keystroke is meant to stay under one frame (16 ms).
#include "core/logic/records/module_schemas.h"
#include "pages/modules/module_list.h"

#include <QApplication>
#include <QLineEdit>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

QList<ModuleItem> records(int count)
{
    QList<ModuleItem> out;
    const QDateTime base(QDate(2026, 3, 5), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        ModuleItem item;
        item.id = i + 1;
        item.module = WorkModule::supply;
        item.title = QStringLiteral("物资 %1 号").arg(i);
        item.date = base.addSecs(-i * 600);
        item.status = TaskStatus::progress;
        item.detail = QStringLiteral(R"({"title":"物资 %1 号","spec":"规格%2","kind":"入库","qty":"%3","handler":"经手人%4","sourceUnit":"单位%5"})")
                          .arg(i).arg(i % 97).arg(1 + i % 9).arg(i % 31).arg(i % 13);
        item.createdAt = item.date;
        item.updatedAt = item.date;
        out << item;
    }
    return out;
}

void BM_SearchKeystroke(benchmark::State &state)
{
    ModuleListView view(WorkModule::supply, {});
    view.resize(390, 760);
    view.show();
    view.setRecords(records(int(state.range(0))));
    QCoreApplication::processEvents();
    // Alternating queries: a title hit and a detail-only hit (which decodes every detail).
    const QStringList queries = {QStringLiteral("物资 12"), QStringLiteral("经手人7"), QStringLiteral("规格5"), QString()};
    int i = 0;
    for (auto _ : state) {
        view.searchField()->setText(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(view.matchCount());
    }
}
BENCHMARK(BM_SearchKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithWidgets(argc, argv);
}
