#include "providers/task_stage_providers.h"

#include "core/logic/task_stage_store.h"

QCoro::Task<> TaskStagesCacheNotifier::ensureLoaded(AppDatabase *db)
{
    const quint64 mine = ++_changes;
    auto read = getTaskStagesOnce(*db);
    TaskStagesMap records = co_await read;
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
