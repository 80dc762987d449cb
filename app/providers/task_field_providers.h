// The custom-field values as screens read them: one cache of every task's values, filled by the
// screens that show them (assigning the state with getTaskFieldsOnce's map) and kept up to date by
// the edit sheet after each save (setTask).
#pragma once

#include "core/logic/tasks/task_fields.h"

#include "platform/state/state.h"

class TaskFieldsCacheNotifier : public state::Notifier<TaskFieldsMap>
{
public:
    TaskFieldsMap build() { return {}; }
    // One task's values into the cache; empty values remove the task.
    void setTask(const QString &taskKey, const TaskFieldValues &values)
    {
        state = withTaskFields(state, taskKey, values);
    }
};

extern const state::NotifierProvider<TaskFieldsCacheNotifier> taskFieldsCacheProvider;

// One task's values from the cache, or the empty map.
extern const state::Family<state::Provider<TaskFieldValues>, QString> taskCustomFieldsProvider;
