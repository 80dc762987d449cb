// Attachments of a task that does not exist yet: outdoor photos and picked files are stored at once
// and held as rows without a task; dropped files are held in memory. The save gives them the id.
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/attachments/external_attachment_import.h"
#include "core/files/platform_fs_native.h"
#include "design_system/app_toast.h"
#include "pages/widgets/staged_files.h"
#include "providers/host_providers.h"

#include "platform/async/app_error.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[task-edit]");

} // namespace

QCoro::Task<> TaskEditSheet::pickStagedOutdoorPhoto(QString source)
{
    // One picker at a time: a second tap while one is open does nothing.
    if (_photoBusy)
        co_return;
    _photoBusy = true;
    render();
    QPointer<TaskEditSheet> self(this);
    auto picking = stagedfiles::pick(this, [self] { return self && self->isOpen(); },
        _container.read(engineContextProvider), source, QStringLiteral("添加照片失败："));
    const std::optional<AttachmentsCompanion> row = co_await picking;
    if (!self || !isOpen())
        co_return;
    if (row)
        _stagedPhotos.append(*row);
    _photoBusy = false;
    render();
}

void TaskEditSheet::removeStagedOutdoorPhoto(int index)
{
    if (stagedfiles::remove(_stagedPhotos, index))
        render();
}

QCoro::Task<> TaskEditSheet::pickPendingFile()
{
    QPointer<TaskEditSheet> self(this);
    auto picking = stagedfiles::pick(this, [self] { return self && self->isOpen(); },
        _container.read(engineContextProvider), QStringLiteral("file"), QStringLiteral("添加附件失败："));
    const std::optional<AttachmentsCompanion> row = co_await picking;
    if (!row || !self)
        co_return;
    _pendingPicked.append(*row);
    render();
}

void TaskEditSheet::removePendingPicked(int index)
{
    if (stagedfiles::remove(_pendingPicked, index))
        render();
}

void TaskEditSheet::removeStagedDrop(int index)
{
    if (index < 0 || index >= _stagedDrops.size())
        return;
    _stagedDrops.removeAt(index);
    render();
}

void TaskEditSheet::onExternalEvent(const ExternalInputEvent &event)
{
    if (!isOpen())
        return;
    if (event.kind == ExternalInputEventKind::dropHover) {
        if (event.hovering != _dropHover) {
            _dropHover = event.hovering;
            render();
        }
    } else if (event.kind == ExternalInputEventKind::dropFiles) {
        stageExternalFiles(event.files);
    }
}

void TaskEditSheet::stageExternalFiles(QList<ExternalDroppedFile> files)
{
    if (files.isEmpty())
        return;
    const ExternalBatchTriage triage = triageExternalFiles(files);
    _stagedDrops.append(triage.accepted);
    render();
    const DropToast toast = dropToast(triage);
    AppToast::show(this, toast.text,
        ToastOptions {toast.success ? QStringLiteral("check_circle") : QStringLiteral("info_outline")});
}
