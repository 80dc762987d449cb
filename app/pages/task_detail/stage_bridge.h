// The bridges between the detail screens and the app-wide stage cache: putting a task's new record
// into the cache after a stage routine, filling the cache when a detail view opens, and placing a
// card's new attachment in the card's stage.
#pragma once

#include "core/logic/tasks/task_stages.h"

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
// An attachment just stored for the task from a card: it joins the card's stage when one is given
// and the task keeps stage records, then goes to the uploads (their work logged under logTag).
QCoro::Task<> placeNewAttachment(state::ProviderContainer *ref, QString taskKey, qint64 attachmentId,
    std::optional<QString> stageId, QString logTag);

// The decimal text a task is keyed by in the stage and custom-field caches.
inline QString taskKeyOf(qint64 taskId)
{
    return QString::number(taskId);
}
