#include "pages/task_detail/stage_bridge.h"

#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

void applyStageRecord(
    state::ProviderContainer &ref, const QString &taskKey, const std::optional<TaskStageRecord> &record)
{
    ref.read(taskStagesCacheProvider.notifier()).setTask(taskKey, record);
}

QCoro::Task<> ensureTaskStagesLoaded(state::ProviderContainer &ref)
{
    AppDatabase *db = ref.read(dbProvider);
    auto loading = ref.read(taskStagesCacheProvider.notifier()).ensureLoaded(db);
    co_await loading;
}
