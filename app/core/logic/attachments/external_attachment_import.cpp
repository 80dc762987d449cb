/*
 * Takes dropped or pasted files through filtering, storage, database insertion and upload, then
 * links the first new attachment to a checklist row if one is given. A receiver can call
 * triageExternalFiles beforehand to cap the batch and count what is turned away; importFiles
 * repeats the name and size checks but not the cap. Files are handled one after another, and an
 * exception costs just the file it came from. The coroutines hold their own reference to the
 * store, so they do not depend on the importer staying alive. The remaining functions name pasted
 * images and decide whether a focused text field takes a paste.
 */
#include "core/logic/attachments/external_attachment_import.h"

#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/attachments/external_file_filter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

// What a drop brings into memory is left out only past the files a receiver takes, so a file left
// out of its drop unread is always among those beyond the first kExternalBatchLimit.
static_assert(kExternalDropMaxBytes >= kExternalBatchLimit * kExternalFileMaxBytes);

ExternalBatchTriage triageExternalFiles(const QList<ExternalDroppedFile> &files)
{
    auto [considered, overLimit] = firstExternalFiles(files);
    ExternalBatchTriage out;
    out.overLimit = overLimit;
    for (ExternalDroppedFile &file : considered) {
        // The name is tested before the size, so a file failing both counts once, as refused. With
        // overLimit and the accepted files, the counts add up to the size of the batch.
        if (!externalFileAllowed(file.name))
            ++out.refused;
        else if (file.size > kExternalFileMaxBytes)
            ++out.tooLarge;
        else
            out.accepted.append(std::move(file));
    }
    return out;
}

std::pair<QList<ExternalDroppedFile>, int> firstExternalFiles(const QList<ExternalDroppedFile> &files)
{
    QList<ExternalDroppedFile> first;
    for (const ExternalDroppedFile &file : files) {
        // Stops at the first unread file, even if later ones were read. Twelve readable files give
        // 10 and 2 left over; five files with the third left out give 2 and 3.
        if (first.size() >= kExternalBatchLimit || file.leftOut)
            break;
        first.append(file);
    }
    return {first, static_cast<int>(files.size() - first.size())};
}

namespace {

// A free function that takes the store by value, so the store lives until the coroutine ends
// whatever happens to the importer.
QCoro::Task<> linkToChecklistRow(
    std::shared_ptr<ExternalImportStore> store, qint64 taskId, QString checklistRowId, qint64 attachmentId)
{
    // The lambda owns copies of both ids because the store may run it after a suspension.
    auto linking = store->updateChecklist(taskId,
        [checklistRowId, attachmentId](const QList<ChecklistItem> &items) -> std::optional<QList<ChecklistItem>> {
            // The two lists are compared index by index, which relies on attachImage keeping the
            // number and order of the items.
            const QList<ChecklistItem> linked = ChecklistItem::attachImage(items, checklistRowId, attachmentId);
            for (qsizetype i = 0; i < items.size(); ++i)
                if (items[i].attIds != linked[i].attIds)
                    return linked;
            // Nothing to tie (no such row, or the row holds it already): the task stays as it is.
            return std::nullopt;
        });
    co_await linking;
}

} // namespace

// False covers both a missing task and a change that returned nothing; in neither case is anything
// saved.
QCoro::Task<bool> ExternalImportStore::updateChecklist(qint64 taskId, ChecklistChange change)
{
    auto reading = getTask(taskId);
    const std::optional<Task> task = co_await reading;
    if (!task)
        co_return false;
    const std::optional<QList<ChecklistItem>> next = change(ChecklistItem::listFromJson(task->checklist));
    if (!next)
        co_return false;
    auto saving = saveChecklist(taskId, *next);
    co_await saving;
    co_return true;
}

ExternalAttachmentImporter::ExternalAttachmentImporter(std::shared_ptr<ExternalImportStore> store)
    : _store(std::move(store))
{
}

QCoro::Task<ExternalImportOutcome> ExternalAttachmentImporter::importFiles(
    QList<ExternalDroppedFile> files, qint64 taskId, std::optional<QString> checklistRowId)
{
    // QCoro tasks start running at once, so this copy is made before the first suspension and the
    // loop no longer needs the importer itself.
    std::shared_ptr<ExternalImportStore> store = _store;
    ExternalImportOutcome outcome;
    for (const ExternalDroppedFile &file : files) {
        // Never read, so no bytes to take: receivers count it before it could come here.
        if (file.leftOut)
            continue;
        if (!externalFileAllowed(file.name)) {
            ++outcome.refused;
            continue;
        }
        // The size on disk decides: a file above the limit arrives without its bytes.
        if (std::max<qint64>(file.size, file.bytes.size()) > kExternalFileMaxBytes) {
            ++outcome.tooLarge;
            continue;
        }
        try {
            auto building = importAttachmentBytes(file.bytes, file.name, taskId);
            AttachmentsCompanion row = co_await building;
            auto inserting = store->insertAttachment(row);
            const qint64 id = co_await inserting;
            auto reading = store->getAttachment(id);
            const std::optional<Attachment> saved = co_await reading;
            // A row that cannot be read back skips the upload but still counts as imported.
            if (saved) {
                auto uploading = store->onAttachmentSaved(*saved);
                co_await uploading;
            }
            outcome.attachmentIds.append(id);
            ++outcome.imported;
        } catch (const std::exception &e) {
            qDebug() << "[external-import] a file was skipped:" << e.what();
        }
    }
    // The first success is linked, which need not be the first file: if file one is refused and
    // files two and three get ids 7 and 8, the row gets 7. This stands outside the per-file try,
    // so an exception here reaches the caller.
    if (checklistRowId && !outcome.attachmentIds.isEmpty()) {
        auto linking = linkToChecklistRow(store, taskId, *checklistRowId, outcome.attachmentIds.front());
        co_await linking;
    }
    co_return outcome;
}

// Not a coroutine itself: it copies the store into the task it returns, so that task does not
// refer to the importer.
QCoro::Task<> ExternalAttachmentImporter::_linkToChecklistRow(
    qint64 taskId, QString checklistRowId, qint64 attachmentId)
{
    return linkToChecklistRow(_store, taskId, std::move(checklistRowId), attachmentId);
}

QString pasteImageDisplayName(const QDateTime &at)
{
    return QStringLiteral("截图_") + at.toString(QStringLiteral("MMdd_HHmmss")) + QStringLiteral(".png");
}

bool isTextFieldFocused()
{
    // Focus can sit on a child of a text field, so the parents are searched too. The nearest text
    // field decides, and a read-only one ends the search with false. Without a focused widget the
    // loop does not run.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return !line->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(w))
            return !text->isReadOnly();
        // QPlainTextEdit does not derive from QTextEdit, so it needs its own test.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            return !plain->isReadOnly();
    }
    return false;
}

bool pasteBelongsToTextField(const ExternalClipboardImage &image)
{
    return image.hasText && isTextFieldFocused();
}
