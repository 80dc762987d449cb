// Files dropped on or pasted into a task become its attachments through the run's database and
// upload service.
#pragma once

#include "core/db/task_dao.h"
#include "core/logic/attachments/external_attachment_import.h"
#include "providers/core_providers.h"
#include "providers/upload_providers.h"

#include <memory>

// The importer's store over the data access and the upload service of the root scope.
class DaoExternalImportStore : public ExternalImportStore
{
public:
    DaoExternalImportStore(AppDatabase *db, std::shared_ptr<AttachmentUploadService> uploads)
        : _db(db)
        , _uploads(std::move(uploads))
    {
    }

    QCoro::Task<qint64> insertAttachment(AttachmentsCompanion row) override
    {
        return _db->taskDao().insertAttachment(std::move(row));
    }
    QCoro::Task<std::optional<Attachment>> getAttachment(qint64 id) override
    {
        return _db->taskDao().getAttachment(id);
    }
    QCoro::Task<> onAttachmentSaved(Attachment row) override
    {
        if (!_uploads)
            return noUpload();
        return _uploads->onAttachmentSaved(std::move(row));
    }
    QCoro::Task<std::optional<Task>> getTask(qint64 taskId) override { return _db->taskDao().getById(taskId); }
    QCoro::Task<> saveChecklist(qint64 taskId, QList<ChecklistItem> items) override
    {
        return _db->taskDao().saveChecklist(taskId, std::move(items));
    }
    QCoro::Task<bool> updateChecklist(qint64 taskId, ChecklistChange change) override
    {
        return _db->taskDao().updateChecklist(taskId, std::move(change));
    }

private:
    static QCoro::Task<> noUpload() { co_return; }

    AppDatabase *_db;
    std::shared_ptr<AttachmentUploadService> _uploads;
};

extern const state::Provider<std::shared_ptr<ExternalAttachmentImporter>> externalAttachmentImporterProvider;
