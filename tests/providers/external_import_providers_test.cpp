// Dropped files through the run's real store: rows, files, the checklist link and the upload hand-off.

#include "providers/external_import_providers.h"

#include "support/await_task.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"

#include <QFile>

#include <gtest/gtest.h>

// Imports two files in one call and follows the accepted one through its row, its bytes on disk,
// the checklist and the upload queue. The .exe is refused without stopping the .pdf beside it,
// which gives one imported, one refused and a single id.
TEST(ExternalImportProviders, DroppedFilesBecomeAttachmentsOfTheTaskAndItsChecklistRow)
{
    AppDatabase db(openAppDatabaseConnection());
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    state::ProviderContainer scope({dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
        secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure))});

    ChecklistItem item;
    item.id = QStringLiteral("c1");
    item.text = QStringLiteral("盖章");
    TasksCompanion row = TasksCompanion::insert(QStringLiteral("报送材料"), TaskSource::oral,
        QDateTime::currentDateTime(), QDateTime::currentDateTime(), TaskStatus::progress, TaskPriority::mid);
    // The checklist lives as JSON inside the task's row, so item c1 has to be stored before an
    // import that names it can link a file to it.
    row.checklist = std::optional<QString>(ChecklistItem::listToJson({item}));
    const qint64 taskId = testsupport::await(db.taskDao().insertTask(row));

    auto importer = scope.read(externalAttachmentImporterProvider);
    const ExternalImportOutcome outcome = testsupport::await(
        importer->importFiles({ExternalDroppedFile::ofBytes(QStringLiteral("现场.pdf"), "%PDF-1.4"),
                                  ExternalDroppedFile::ofBytes(QStringLiteral("脚本.exe"), "MZ")},
            taskId, QStringLiteral("c1")));
    EXPECT_EQ(outcome.imported, 1);
    EXPECT_EQ(outcome.refused, 1);
    // Every check below uses the first id, so an empty list has to end the test here.
    ASSERT_EQ(outcome.attachmentIds.size(), 1);

    const auto attachment = testsupport::await(db.taskDao().getAttachment(outcome.attachmentIds[0]));
    ASSERT_TRUE(attachment.has_value());
    EXPECT_EQ(attachment->taskId, taskId);
    EXPECT_EQ(attachment->name, QStringLiteral("现场.pdf"));
    // Opening the path taken from the row checks two things together: that the path leads to a
    // file and that the file holds the dropped bytes.
    QFile stored(attachment->path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("%PDF-1.4"));

    // The task is read afresh because the link is written to the database; the local row and item
    // still have the state from before the import.
    const auto task = testsupport::await(db.taskDao().getById(taskId));
    ASSERT_TRUE(task && task->checklist);
    EXPECT_EQ(ChecklistItem::listFromJson(*task->checklist).first().attIds, QList<qint64> {outcome.attachmentIds[0]});
    // Signed out, the upload service keeps the row for the next sign-in.
    EXPECT_TRUE(
        testsupport::await(scope.read(attachmentUploadProvider)->loadQueue()).contains(outcome.attachmentIds[0]));
}
