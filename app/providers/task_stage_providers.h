// The stage records as screens read them: one cache of every task's record, filled when a detail
// screen opens (ensureLoaded), kept up to date by the screens after each stage routine (setTask) and
// replaced whole by the sync engine after a pull (replaceAll). A change counter keeps a slow load from
// overwriting a change made while it was reading.
#pragma once

#include "core/logic/tasks/task_stages.h"

#include "platform/async/stream.h"
#include "platform/state/state.h"

#include <qcoro/qcorotask.h>

class AppDatabase;

class TaskStagesCacheNotifier : public state::Notifier<TaskStagesMap>
{
public:
    // Empty; from then on it takes over the stage text each pull of the run's sync engine writes.
    TaskStagesMap build();

    // Reads every record and takes them, unless the cache changed while reading.
    QCoro::Task<> ensureLoaded(AppDatabase *db);
    // One task's record into the cache; none removes the task.
    void setTask(const QString &taskKey, const std::optional<TaskStageRecord> &record);
    // The whole cache at once (after a pull).
    void replaceAll(TaskStagesMap records);

    quint64 changeCounter() const { return _changes; }

private:
    quint64 _changes = 0;
    async::Subscription _pulls;
};

extern const state::NotifierProvider<TaskStagesCacheNotifier> taskStagesCacheProvider;

// One task's record from the cache, or none.
extern const state::Family<state::Provider<std::optional<TaskStageRecord>>, QString> taskStagesProvider;
