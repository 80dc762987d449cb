#include "providers/task_stage_providers.h"

#include "core/logic/tasks/task_stage_store.h"
#include "providers/sync_providers.h"

const state::NotifierProvider<TaskStagesCacheNotifier> taskStagesCacheProvider = state::NotifierProvider<TaskStagesCacheNotifier>();

const state::Family<state::Provider<std::optional<TaskStageRecord>>, QString> taskStagesProvider = state::Provider<std::optional<TaskStageRecord>>::family<QString>([](state::Ref &ref, QString taskKey) {
          const TaskStagesMap all = ref.watch(taskStagesCacheProvider);
          const TaskStageRecord *record = all.find(taskKey);
          return record ? std::optional<TaskStageRecord>(*record) : std::nullopt;
      });


TaskStagesMap TaskStagesCacheNotifier::build()
{
    // The root creates the engine with its first frame, before any screen reads the stages; a scope
    // without one (a test, a tool) has no pulls to follow, and reading the engine here would start one.
    state::ProviderContainer &scope = ref().container();
    if (scope.isCreated(syncEngineProvider)) {
        std::shared_ptr<SyncEngine> engine = scope.read(syncEngineProvider);
        _pulls
            = engine->pulledTaskStages().listen([this](const QString &text) { replaceAll(decodeTaskStagesKv(text)); });
    }
    return {};
}

QCoro::Task<> TaskStagesCacheNotifier::ensureLoaded(AppDatabase *db)
{
    const quint64 mine = ++_changes;
    const std::weak_ptr<void> life = lifetime();
    auto read = getTaskStagesOnce(*db);
    TaskStagesMap records = co_await read;
    if (life.expired())
        co_return;
    if (_changes == mine)
        state = std::move(records);
}

void TaskStagesCacheNotifier::setTask(const QString &taskKey, const std::optional<TaskStageRecord> &record)
{
    ++_changes;
    TaskStagesMap next = state.get();
    if (record)
        next.insert(taskKey, *record);
    else
        next.remove(taskKey);
    state = std::move(next);
}

void TaskStagesCacheNotifier::replaceAll(TaskStagesMap records)
{
    ++_changes;
    state = std::move(records);
}
