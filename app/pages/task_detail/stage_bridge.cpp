/*
 * Keeps the stage cache in step with the database routines: a routine is awaited first, and the
 * record it hands back then goes into the cache through applyStageRecord. Nothing here catches a
 * failure, so a throwing routine leaves the cache untouched and the exception goes to whoever
 * awaits the task.
 */
#include "pages/task_detail/stage_bridge.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/upload/attachment_upload.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/spawn.h"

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

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.
QCoro::Task<> placeNewAttachment(
    state::ProviderContainer *ref, QString taskKey, qint64 attachmentId, std::optional<QString> stageId, QString logTag)
{
    AppDatabase *db = ref->read(dbProvider);
    // A stage id alone is not enough: a task without a record has no stages to bind to, and its
    // attachment goes straight to the upload step.
    if (stageId && ref->read(taskStagesProvider(taskKey))) {
        auto binding = setAttachmentStage(*db, taskKey, attachmentId, *stageId);
        const std::optional<TaskStageRecord> record = co_await binding;
        applyStageRecord(*ref, taskKey, record);
    }
    // Read after the binding, so the upload gets the row as it stands by then; no row means no
    // upload.
    auto reading = db->taskDao().getAttachment(attachmentId);
    const std::optional<Attachment> saved = co_await reading;
    if (saved)
        if (std::shared_ptr<AttachmentUploadService> uploads = ref->read(attachmentUploadProvider))
            async::spawn(uploads->onAttachmentSaved(*saved), logTag);
}
