// The settings rows of every task: the stages row ("sync_kv_task_stages") of 50,000 tasks, one task
// binding 50,000 attachments, and the custom-fields row ("sync_kv_task_fields") of 50,000 tasks, as
// many entries as the parser takes in one object. Each is decoded beside the bare parse of the same
// text (the floor: the decoder reads nothing the parse did not build) and encoded again.
#include "core/logic/tasks/task_fields.h"
#include "core/logic/tasks/task_stages.h"
#include "core/utils/json_util.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 50'000;

QString separator(int i)
{
    return i ? QStringLiteral(",") : QString();
}

QString stagesOfManyTasks()
{
    QString text = QStringLiteral(R"({"v":1,"tasks":{)");
    for (int i = 0; i < kEntries; ++i)
        text += QStringLiteral(R"(%1"%2":{"list":[{"id":"s1","name":"阶段1"}],"sum":{"s1":"记%2"}})")
                    .arg(separator(i))
                    .arg(i);
    return text + QStringLiteral("}}");
}

QString oneTaskOfManyBindings()
{
    QString text = QStringLiteral(R"({"v":1,"tasks":{"7":{"list":[{"id":"s1","name":"阶段1"}],"att":{)");
    for (int i = 0; i < kEntries; ++i)
        text += QStringLiteral(R"(%1"%2":"s1")").arg(separator(i)).arg(i);
    return text + QStringLiteral("}}}}");
}

QString fieldsOfManyTasks()
{
    QString text = QStringLiteral(R"({"v":1,"tasks":{)");
    for (int i = 0; i < kEntries; ++i)
        text += QStringLiteral(R"(%1"%2":{"文号":"第%2号","份数":"2"})").arg(separator(i)).arg(i);
    return text + QStringLiteral("}}");
}

QString textOf(int which)
{
    switch (which) {
    case 0:
        return stagesOfManyTasks();
    case 1:
        return oneTaskOfManyBindings();
    default:
        return fieldsOfManyTasks();
    }
}

const char *nameOf(int which)
{
    return which == 0 ? "stages of 50,000 tasks" : which == 1 ? "50,000 attachment bindings" : "fields of 50,000 tasks";
}

// The floor: the gate's parse of the same text, as the decoders begin.
void BM_Parse(benchmark::State &state)
{
    const QString text = textOf(int(state.range(0)));
    state.SetLabel(nameOf(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(jsonutil::parse(text));
}
BENCHMARK(BM_Parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State &state)
{
    const int which = int(state.range(0));
    const QString text = textOf(which);
    state.SetLabel(nameOf(which));
    for (auto _ : state) {
        if (which == 2)
            benchmark::DoNotOptimize(decodeTaskFieldsKv(text));
        else
            benchmark::DoNotOptimize(decodeTaskStagesKv(text));
    }
}
BENCHMARK(BM_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State &state)
{
    const int which = int(state.range(0));
    const QString text = textOf(which);
    state.SetLabel(nameOf(which));
    if (which == 2) {
        const TaskFieldsMap map = decodeTaskFieldsKv(text);
        for (auto _ : state)
            benchmark::DoNotOptimize(encodeTaskFieldsKv(map));
    } else {
        const TaskStagesMap map = decodeTaskStagesKv(text);
        for (auto _ : state)
            benchmark::DoNotOptimize(encodeTaskStagesKv(map));
    }
}
BENCHMARK(BM_Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
