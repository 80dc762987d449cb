// Helpers of the backup tests: ZIP archives written on the fly (with libzip directly, independent of
// the code under test), and a database file filled with one of everything a backup carries.
#pragma once

#include "core/backup/backup_service.h"
#include "core/db/app_database.h"

#include "platform/plugins/testing/memory_preferences_store.h"

#include "support/zero_bomb.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace backuptest {

using Entries = QList<std::pair<QString, QByteArray>>;

// The archive of the entries in order, deflated (stored when store is set).
QByteArray zipOf(const Entries &entries, bool store = false);
// The names of an archive's entries in order, with their Unix mode and whether they are deflated.
struct EntryInfo
{
    QString name;
    unsigned mode = 0;
    bool deflated = false;
    QByteArray bytes;
};
QList<EntryInfo> entriesOf(const QByteArray &zip);

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A well-formed archive around a document (with its checksum) and the given extra entries.
QByteArray archiveOf(const QByteArray &document, const Entries &extra = {});

// A backup file far larger inflated than on disk (see support/zero_bomb.h).
using testsupport::writeZeroBombFile;

// A database in the test folder with the service over it.
struct Device
{
    explicit Device(const QString &name, BackupAccountInfo account = {QStringLiteral("张三"), 7, false});

    std::unique_ptr<AppDatabase> db;
    plugins::MemoryPreferencesStore prefs;
    BackupAccountInfo account;
    std::unique_ptr<BackupService> service;
};

// One of everything: tasks (one in the recycle bin, one repeating), a module record, three
// attachments (a task's and a cabinet file with files on disk, one whose file is gone), two tags,
// two logs, a deletion record, two "sync_kv_" rows and one device-only settings row.
struct Seeded
{
    qint64 taskId = 0;
    qint64 binnedTaskId = 0;
    qint64 moduleId = 0;
    qint64 taskFileId = 0;
    qint64 cabinetFileId = 0;
    qint64 missingFileId = 0;
    QByteArray taskFileBytes;
    QByteArray cabinetFileBytes;
};
Seeded seed(AppDatabase &db);

// Every row of a table, in key order, as the whole records.
QList<Task> tasks(AppDatabase &db);
QList<Attachment> attachments(AppDatabase &db);
QList<AppSetting> settings(AppDatabase &db);
int rowCount(AppDatabase &db, const QString &table);
QStringList attachmentFolderFiles();

} // namespace backuptest
