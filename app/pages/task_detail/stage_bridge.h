// The two bridges between the detail screens and the app-wide stage cache: putting a task's new
// record into the cache after a stage routine, and filling the cache when a detail view opens.
#pragma once

#include "core/logic/task_stages.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace state {
class ProviderContainer;
}

// The record into the cache for that task (every view of its stages follows), none removes it.
void applyStageRecord(
    state::ProviderContainer &ref, const QString &taskKey, const std::optional<TaskStageRecord> &record);
// Reads the stored stage row into the cache, unless the cache changed while it was read.
QCoro::Task<> ensureTaskStagesLoaded(state::ProviderContainer &ref);

// The decimal text a task is keyed by in the stage and custom-field caches.
inline QString taskKeyOf(qint64 taskId)
{
    return QString::number(taskId);
}
