/*
 * Picks files for an editor and keeps stored files and rows in step. pick awaits pickThroughHost,
 * then either hands the row to the caller, who owns it from then on, or deletes the stored file.
 * remove deletes the file together with its row.
 */
#include "pages/widgets/staged_files.h"

#include "core/files/platform_fs_native.h"
#include "design_system/app_toast.h"

#include "platform/async/app_error.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace stagedfiles {

void deleteStoredFile(const AttachmentsCompanion &row)
{
    if (row.path.present() && !row.path.value().isEmpty())
        deleteAttachmentFile(row.path.value());
}

QCoro::Task<std::optional<AttachmentPickResult>> pickThroughHost(ui::EngineContext host, QString source)
{
    plugins::FilePicker *files = host.plugins ? host.plugins->find<plugins::FilePicker>() : nullptr;
    plugins::ImagePicker *images = host.plugins ? host.plugins->find<plugins::ImagePicker>() : nullptr;
    // Thrown inside a coroutine, this reaches the caller at its co_await; pick turns it into a
    // toast.
    if (!files || !images)
        throw AppError(QStringLiteral("当前设备不支持选择文件"));
    auto picking = pickAttachment(*files, *images, source);
    co_return co_await picking;
}

QCoro::Task<std::optional<AttachmentsCompanion>> pick(
    QPointer<QWidget> editor, std::function<bool()> isOpen, ui::EngineContext host, QString source, QString failurePrefix)
{
    try {
        auto picking = pickThroughHost(host, source);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        if (!picked)
            co_return std::nullopt;
        // The editor can close while the picker is up, and then no one would hold the row. The
        // pointer is tested first, so isOpen never runs for a destroyed editor.
        if (!editor || !isOpen()) {
            deleteStoredFile(picked->row);
            co_return std::nullopt;
        }
        co_return picked->row;
    } catch (...) {
        if (editor && isOpen())
            AppToast::show(editor, failurePrefix + errorMessage(std::current_exception()),
                ToastOptions {QStringLiteral("error_outline")});
    }
    co_return std::nullopt;
}

bool remove(QList<AttachmentsCompanion> &rows, int index)
{
    // An index out of range touches neither file nor list.
    if (index < 0 || index >= rows.size())
        return false;
    deleteStoredFile(rows[index]);
    rows.removeAt(index);
    return true;
}

} // namespace stagedfiles
