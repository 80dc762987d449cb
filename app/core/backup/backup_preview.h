// What a backup holds compared with the local data, table by table, and the two warnings of the
// import page: a backup of another account, and one written by a newer database schema.
#pragma once

#include "core/backup/backup_codec.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct TableDiff
{
    int newCount = 0; // in the backup, not here
    int updateCount = 0; // on both sides, the backup's copy newer
    int sameCount = 0; // on both sides, the backup's copy not newer
    int localOnlyCount = 0; // here, not in the backup

    bool operator==(const TableDiff &) const = default;

    int backupTotal() const { return newCount + updateCount + sameCount; }
    int localTotal() const { return updateCount + sameCount + localOnlyCount; }
};

struct ImportPreview
{
    BackupManifest manifest;
    bool accountMismatch = false;
    bool schemaNewer = false;
    // "tasks", "moduleItems", "attachments", "cabinetTags", "taskLogs", "deletedRecords".
    QList<std::pair<QString, TableDiff>> tables;
    int kvTotal = 0; // key-value rows in the backup
    int kvChanged = 0; // of those an import may write ("sync_kv_" keys), the ones missing or different here
    int fileCount = 0;
    qint64 fileBytes = 0;

    TableDiff table(const QString &key) const;
};

// The preview's table keys, in their order.
const QStringList &backupTableKeys();

// Id to update time of a list of backup records; a record without "id" is left out, an "updatedAt"
// that does not parse counts as the start of the epoch. An "id" that is not a number throws AppError.
QHash<qint64, QDateTime> backupTimes(const QList<Json> &records);
TableDiff diffByUpdatedAt(const QHash<qint64, QDateTime> &local, const QHash<qint64, QDateTime> &backup);
TableDiff diffByKeys(const QSet<QString> &local, const QSet<QString> &backup);

// Whether a backup made by `backup` comes from another account than `current`; names never count.
bool backupAccountsDiffer(const BackupAccountInfo &current, const BackupAccountInfo &backup);
