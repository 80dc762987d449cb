// Data access for the file cabinet: the folder tree (folders) and the cabinet files, which are the
// attachment rows with neither a task nor a work-module record, on the one AppDatabase.
//
// Refusals are results, not errors: a move that is not allowed gives false, deleting the root gives
// 0. The root folder "cabinet-root" can be neither moved nor deleted, whatever the arguments, and
// every walk over the folders stops on a folder it has seen, so rows whose parent links loop (they
// can arrive from another device or a backup) never hang a call.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"

#include "platform/async/stream.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AppDatabase;

class CabinetDao
{
public:
    explicit CabinetDao(AppDatabase &db)
        : _db(db)
    {
    }

    // ---- folders ---------------------------------------------------------------------------------

    // Every folder by sort_order, then created_at, then id.
    async::Stream<QList<Folder>> watchFolders();
    // Every folder, in no defined order.
    QCoro::Task<QList<Folder>> getFolders();
    QCoro::Task<std::optional<Folder>> getFolder(QString folderId);
    async::Stream<std::optional<Folder>> watchFolder(QString folderId);

    // Inserts a folder (sort order 0, no flag) and returns its new id. The name is taken as given.
    QCoro::Task<QString> createFolder(QString name, std::optional<QString> parentId = std::nullopt);
    // True when a row was changed; the name is neither trimmed nor validated here.
    QCoro::Task<bool> renameFolder(QString folderId, QString newName);
    // True when the folder was put under the new parent: both must be folders, the root never moves,
    // and the new parent must not lie in the folder's own subtree. There is no move to the top level.
    QCoro::Task<bool> moveFolder(QString folderId, std::optional<QString> newParentId);
    QCoro::Task<bool> toggleFolderRed(QString folderId);
    // Deletes the folder's subtree and its cabinet files in one transaction, leaving a deletion record
    // for every file, then removes the files' local copies; returns the number of files. The root
    // gives 0 and changes nothing.
    QCoro::Task<int> deleteFolder(QString folderId);
    // (folders in the subtree, cabinet files in those folders).
    QCoro::Task<std::pair<int, int>> subtreeStats(QString folderId);

    // ---- cabinet files ---------------------------------------------------------------------------

    // Every cabinet file, newest created_at first.
    async::Stream<QList<Attachment>> watchCabinetFiles();
    // The cabinet files of one folder, newest first; the root also lists the files whose folder is
    // empty or names no folder row, so stray files are never out of reach.
    async::Stream<QList<Attachment>> watchFolderFiles(QString folderId);

    QCoro::Task<bool> moveFile(qint64 fileId, std::optional<QString> folderId);
    // A due date set by hand: due_source "manual", and the done and ignored marks cleared.
    QCoro::Task<> setDueDate(qint64 fileId, std::optional<QDateTime> dueDate);
    QCoro::Task<> clearDueDate(qint64 fileId);
    QCoro::Task<> setFileDone(qint64 fileId, bool done);
    QCoro::Task<> toggleRed(qint64 fileId);
    QCoro::Task<> toggleStar(qint64 fileId);
    // One more open and the time of it; updated_at stays as it is.
    QCoro::Task<> recordOpen(qint64 fileId);

private:
    AppDatabase &_db;
};
