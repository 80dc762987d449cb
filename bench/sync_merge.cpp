// The push's array merge on two texts of 10,000 task records each (half of them changed on each
// side, a tenth present on one side only), next to a plain hash join of the same records that knows
// nothing of the merge's rules: parse both, keep the newer of each id by its time text, write the
// result. Both do the same parsing and writing, so the difference is the merge's own bookkeeping.
#include "core/sync/sync_merge.h"
#include "core/sync/sync_codecs.h"
#include "core/utils/json_util.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

constexpr int kRecords = 10000;

Task taskAt(qint64 id, const QDateTime &updated)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("第%1项任务：报送季度材料").arg(id);
    t.category = QStringLiteral("公文");
    t.source = TaskSource::document;
    t.assignDate = QDateTime(QDate(2025, 5, 1), QTime(9, 0), Qt::LocalTime);
    t.deadline = t.assignDate.addDays(id % 30);
    t.assigner = QStringLiteral("王主任");
    t.partners = QStringLiteral(R"([{"name":"办公室","contact":"","received":false}])");
    t.stages = QStringLiteral("[]");
    t.checklist = QStringLiteral(R"([{"id":"c1","text":"初稿","done":true}])");
    t.remark = QStringLiteral("备注");
    t.createdAt = t.assignDate;
    t.updatedAt = updated;
    return t;
}

struct Texts
{
    QString local;
    QString remote;
};

const Texts &texts()
{
    static const Texts t = [] {
        const QDateTime base(QDate(2025, 5, 2), QTime(8, 0), Qt::LocalTime);
        QList<Task> local;
        QList<Task> remote;
        for (qint64 id = 1; id <= kRecords; ++id) {
            const bool remoteNewer = id % 2 == 0;
            if (id % 10 != 0)
                local.append(taskAt(id, base.addSecs(remoteNewer ? 0 : 60)));
            if (id % 10 != 5)
                remote.append(taskAt(id, base.addSecs(remoteNewer ? 60 : 0)));
        }
        return Texts {encodeTasks(local), encodeTasks(remote)};
    }();
    return t;
}

void BM_MergeArrayValues(benchmark::State &state)
{
    const Texts &t = texts();
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeArrayValues(t.local, t.remote));
    state.SetItemsProcessed(state.iterations() * kRecords * 2);
}
BENCHMARK(BM_MergeArrayValues)->Unit(benchmark::kMillisecond);

// The push's way: the local text as the snapshots hold it, the server's in the UTF-8 it came in,
// the result in UTF-8.
void BM_MergeArrayValuesToUtf8(benchmark::State &state)
{
    const Texts &t = texts();
    const std::string remote = t.remote.toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeArrayValuesToUtf8(t.local, remote));
    state.SetItemsProcessed(state.iterations() * kRecords * 2);
}
BENCHMARK(BM_MergeArrayValuesToUtf8)->Unit(benchmark::kMillisecond);

void BM_PlainHashJoin(benchmark::State &state)
{
    const Texts &t = texts();
    for (auto _ : state) {
        Json local = *jsonutil::parse(t.local);
        Json remote = *jsonutil::parse(t.remote);
        std::unordered_map<qint64, Json *> byId;
        byId.reserve(remote.size());
        for (Json &r : remote)
            byId.emplace(r["id"].get<qint64>(), &r);
        Json out = Json::array();
        for (Json &l : local) {
            const auto it = byId.find(l["id"].get<qint64>());
            if (it == byId.end()) {
                out.push_back(std::move(l));
                continue;
            }
            Json *r = it->second;
            const bool remoteWins
                = (*r)["updatedAt"].get_ref<const std::string &>() > l["updatedAt"].get_ref<const std::string &>();
            out.push_back(std::move(remoteWins ? *r : l));
            byId.erase(it);
        }
        for (Json &r : remote) {
            if (!r.is_null() && byId.count(r["id"].get<qint64>()))
                out.push_back(std::move(r));
        }
        benchmark::DoNotOptimize(jsonutil::dump(out));
    }
    state.SetItemsProcessed(state.iterations() * kRecords * 2);
}
BENCHMARK(BM_PlainHashJoin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
