// Files from outside the window becoming attachments of a task: dropped files and pasted images are
// filtered by extension and size, copied into the attachment store, inserted as rows, handed to the
// upload service one by one, and the first new attachment can be tied to one checklist row. Also the
// rules around a paste: the name of a pasted image, and whether a text field takes the paste.
//
// The importer reaches the database and the upload service only through ExternalImportStore.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/host/external_input_event.h"
#include "core/models/checklist_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Receivers consider at most this many files of one drop or paste.
inline constexpr int kExternalBatchLimit = 10;

struct ExternalImportOutcome
{
    int imported = 0; // files that became attachments
    int tooLarge = 0; // refused for size
    int refused = 0; // refused for their extension
    QList<qint64> attachmentIds; // the new attachments, in order

    bool operator==(const ExternalImportOutcome &) const = default;
};

// A receiver's first look at a batch: the first kExternalBatchLimit files, of which those the
// extension filter and the size limit let through are accepted; the rest are counted.
struct ExternalBatchTriage
{
    QList<ExternalDroppedFile> accepted;
    int overLimit = 0; // files beyond the first kExternalBatchLimit
    int refused = 0;
    int tooLarge = 0;

    bool operator==(const ExternalBatchTriage &) const = default;
};
ExternalBatchTriage triageExternalFiles(const QList<ExternalDroppedFile> &files);
// The first kExternalBatchLimit files and how many were left over.
std::pair<QList<ExternalDroppedFile>, int> firstExternalFiles(const QList<ExternalDroppedFile> &files);

// What the importer needs of the task store and the upload service.
class ExternalImportStore
{
public:
    virtual ~ExternalImportStore() = default;
    // Inserts the row and gives its new id (TaskDao::insertAttachment).
    virtual QCoro::Task<qint64> insertAttachment(AttachmentsCompanion row) = 0;
    virtual QCoro::Task<std::optional<Attachment>> getAttachment(qint64 id) = 0;
    // One upload attempt for a freshly saved attachment; never fails
    // (AttachmentUploadService::onAttachmentSaved).
    virtual QCoro::Task<> onAttachmentSaved(Attachment row) = 0;
    virtual QCoro::Task<std::optional<Task>> getTask(qint64 taskId) = 0;
    virtual QCoro::Task<> saveChecklist(qint64 taskId, QList<ChecklistItem> items) = 0;
    // Read-change-write of the task's checklist; a store over the database does it in one
    // transaction (TaskDao::updateChecklist). This form reads and then saves. True when written.
    using ChecklistChange = std::function<std::optional<QList<ChecklistItem>>(const QList<ChecklistItem> &)>;
    virtual QCoro::Task<bool> updateChecklist(qint64 taskId, ChecklistChange change);
};

class ExternalAttachmentImporter
{
public:
    explicit ExternalAttachmentImporter(std::shared_ptr<ExternalImportStore> store);

    // For each file in order: a refused name or more than kExternalFileMaxBytes is counted; otherwise
    // it is copied, inserted, read back and handed to the upload service. A file that fails is
    // skipped uncounted; those before it stay imported. With a checklist row and at least one
    // import, the first new attachment is tied to that row. No limit on the number of files.
    QCoro::Task<ExternalImportOutcome> importFiles(
        QList<ExternalDroppedFile> files, qint64 taskId, std::optional<QString> checklistRowId = std::nullopt);

    // Adds the attachment to the checklist row when it is not there yet; a missing task, or a row id
    // that matches no row, changes nothing.
    QCoro::Task<> _linkToChecklistRow(qint64 taskId, QString checklistRowId, qint64 attachmentId);

private:
    std::shared_ptr<ExternalImportStore> _store;
};

// "截图_" + local month, day, "_", hour, minute, second, each two digits, + ".png" (no year).
QString pasteImageDisplayName(const QDateTime &at);

// True when the widget holding the keyboard focus is an editable text field or lies inside one.
bool isTextFieldFocused();
// A clipboard image that also carries text is left to a focused text field; otherwise it is imported.
bool pasteBelongsToTextField(const ExternalClipboardImage &image);
