// What the file manager tests share: a real database file in the test's folder, a fixed clock, a
// state scope over them, and helpers that write folders and cabinet files as a test needs them.
#pragma once

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/files/owned_folders.h"
#include "providers/cabinet_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/test_files.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include <QFile>

#include <gtest/gtest.h>

class FmDbTest : public ::testing::Test
{
protected:
    // Saturday 8 March 2025, 10:00.
    async::ManualClock clock {at(2025, 3, 8, 10, 0)};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnectionAt(testsupport::testDir() + QStringLiteral("/fm.sqlite3"))};
    plugins::MemoryPreferencesStore prefs;

    std::unique_ptr<state::ProviderContainer> makeScope()
    {
        return std::make_unique<state::ProviderContainer>(
            std::vector<state::Override> {dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs)});
    }

    QString folder(const QString &name, const QString &parent = QStringLiteral("cabinet-root"))
    {
        return testsupport::await(db.cabinetDao().createFolder(name, parent));
    }

    struct FileSpec
    {
        QString name;
        std::optional<QString> folderId;
        QStringList tags {};
        std::optional<QDateTime> due {};
        bool star = false;
        bool red = false;
        std::optional<QDateTime> lastOpen {};
        QDateTime created = at(2025, 3, 1, 9, 0);
        QString path {};
        std::optional<qint64> taskId {};
    };
    qint64 addFile(const FileSpec &s)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(s.name, s.path);
        row.folderId = s.folderId;
        row.taskId = s.taskId;
        row.createdAt = s.created;
        row.updatedAt = s.created;
        row.starFlag = s.star;
        row.redFlag = s.red;
        row.lastOpenAt = s.lastOpen;
        row.dueDate = s.due;
        row.tags = testsupport::attachmentTagsJson(s.tags);
        return testsupport::await(db.taskDao().insertAttachment(row));
    }
    // A real local copy inside the attachments folder.
    static QString ownedFile(const QString &ext)
    {
        static int seq = 0;
        return testsupport::writeAttachmentFile(
            QStringLiteral("a"), QString::number(++seq), QLatin1Char('.') + ext, "content of a cabinet file");
    }
    std::optional<Attachment> row(qint64 id) { return testsupport::await(db.taskDao().getAttachment(id)); }

    // Keeps the holder listened to and runs the loop until its value holds.
    template<class H, class P> static bool waitFor(state::ProviderContainer &scope, const H &holder, P pred)
    {
        auto sub = scope.listen(holder, [](const auto &) {});
        return testsupport::waitUntil([&] { return pred(scope.read(holder)); });
    }
};
