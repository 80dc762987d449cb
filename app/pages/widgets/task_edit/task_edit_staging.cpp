// Attachments of a task that does not exist yet: outdoor photos and picked files are stored at once
// and held as rows without a task; dropped files are held in memory. The save gives them the id.
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "core/logic/attachment_picking.h"
#include "core/logic/external_attachment_import.h"
#include "core/logic/platform_fs_native.h"
#include "design_system/app_toast.h"
#include "providers/host_providers.h"

#include "platform/async/app_error.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[task-edit]");

void deleteStoredFile(const AttachmentsCompanion &row)
{
    if (row.path.present() && !row.path.value().isEmpty())
        deleteAttachmentFile(row.path.value());
}

// The pick of one file or photo through the host's pickers; none when the user cancels.
QCoro::Task<std::optional<AttachmentPickResult>> pickThroughHost(ui::EngineContext host, QString source)
{
    plugins::FilePicker *files = host.plugins ? host.plugins->find<plugins::FilePicker>() : nullptr;
    plugins::ImagePicker *images = host.plugins ? host.plugins->find<plugins::ImagePicker>() : nullptr;
    if (!files || !images)
        throw AppError(QStringLiteral("当前设备不支持选择文件"));
    auto picking = pickAttachment(*files, *images, source);
    co_return co_await picking;
}

} // namespace

QCoro::Task<> TaskEditSheet::pickStagedOutdoorPhoto(QString source)
{
    // One picker at a time: a second tap while one is open does nothing.
    if (_photoBusy)
        co_return;
    _photoBusy = true;
    render();
    QPointer<TaskEditSheet> self(this);
    const ui::EngineContext host = _container.read(engineContextProvider);
    try {
        auto picking = pickThroughHost(host, source);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        if (picked) {
            if (!self || !isOpen())
                deleteStoredFile(picked->row);
            else
                _stagedPhotos.append(picked->row);
        }
    } catch (...) {
        if (self && isOpen())
            AppToast::show(this, QStringLiteral("添加照片失败：") + errorMessage(std::current_exception()),
                ToastOptions {QStringLiteral("error_outline")});
    }
    if (!self || !isOpen())
        co_return;
    _photoBusy = false;
    render();
}

void TaskEditSheet::removeStagedOutdoorPhoto(int index)
{
    if (index < 0 || index >= _stagedPhotos.size())
        return;
    deleteStoredFile(_stagedPhotos[index]);
    _stagedPhotos.removeAt(index);
    render();
}

QCoro::Task<> TaskEditSheet::pickPendingFile()
{
    QPointer<TaskEditSheet> self(this);
    const ui::EngineContext host = _container.read(engineContextProvider);
    try {
        auto picking = pickThroughHost(host, QStringLiteral("file"));
        const std::optional<AttachmentPickResult> picked = co_await picking;
        if (!picked)
            co_return;
        if (!self || !isOpen()) {
            deleteStoredFile(picked->row);
            co_return;
        }
        _pendingPicked.append(picked->row);
        render();
    } catch (...) {
        if (self && isOpen())
            AppToast::show(this, QStringLiteral("添加附件失败：") + errorMessage(std::current_exception()),
                ToastOptions {QStringLiteral("error_outline")});
    }
}

void TaskEditSheet::removePendingPicked(int index)
{
    if (index < 0 || index >= _pendingPicked.size())
        return;
    deleteStoredFile(_pendingPicked[index]);
    _pendingPicked.removeAt(index);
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
