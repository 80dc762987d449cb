#include "core/db/cabinet_dao.h"

#include "core/db/app_database.h"
#include "core/db/folder_rules.h"
#include "core/files/platform_fs_native.h"

#include "platform/async/clock.h"

#include <QHash>
#include <QSet>

namespace {

// A cabinet file is an attachment that belongs to neither a task nor a work-module record.
const QString kIsCabinetFile = QStringLiteral("task_id IS NULL AND module_item_id IS NULL");

// SQLite limits the number of bound parameters of one statement; an IN list of folder ids is sent in
// slices of this size.
constexpr qsizetype kInSlice = 500;

QDateTime nowLocal()
{
    return async::Clock::current().now();
}

qint64 nowMs()
{
    return async::Clock::current().nowMs();
}

// The folder rows as every walk here sees them: the root is the top of the cabinet, so a parent link
// stored on the root row (a row from elsewhere may carry one) is not followed. That keeps the root
// out of every other folder's subtree, and so out of every delete and move.
QList<Folder> foldersForWalk(QList<Folder> folders)
{
    for (Folder &f : folders) {
        if (isCabinetRoot(f.id))
            f.parentId.reset();
    }
    return folders;
}

QList<Folder> allFolders(sql::Connection &c)
{
    return foldersTable.select(c);
}

std::optional<Attachment> getCabinetFile(sql::Connection &c, qint64 fileId)
{
    return attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {fileId});
}

// Calls body(where, args) for each slice of the ids, where being "<column> IN (?, …)".
template<class F> void forEachIdSlice(const char *column, const QStringList &ids, F body)
{
    for (qsizetype from = 0; from < ids.size(); from += kInSlice) {
        const QStringList slice = ids.mid(from, kInSlice);
        QStringList marks;
        QList<sql::SqlValue> args;
        for (const QString &id : slice) {
            marks << QStringLiteral("?");
            args << id;
        }
        body(
            dbdetail::quoted(column) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'), args);
    }
}

// The cabinet files whose folder is one of ids, in the order read.
QList<Attachment> cabinetFilesIn(sql::Connection &c, const QStringList &ids)
{
    QList<Attachment> out;
    forEachIdSlice("folder_id", ids, [&](const QString &in, const QList<sql::SqlValue> &args) {
        out << attachmentsTable.select(
            c, QStringLiteral("WHERE ") + kIsCabinetFile + QStringLiteral(" AND ") + in, args);
    });
    return out;
}

// Reads the matching rows and counts them.
int countCabinetFilesIn(sql::Connection &c, const QStringList &ids)
{
    return int(cabinetFilesIn(c, ids).size());
}

int updateFile(sql::Connection &c, qint64 fileId, const AttachmentsCompanion &changes)
{
    return attachmentsTable.update(c, changes, QStringLiteral("id = ?"), {fileId});
}

int updateFolder(sql::Connection &c, const QString &folderId, const FoldersCompanion &changes)
{
    return foldersTable.update(c, changes, QStringLiteral("id = ?"), {folderId});
}

struct DeletedSubtree
{
    int files = 0;
    QStringList paths; // local copies to remove once the rows are gone for good
};

// A flag of a cabinet file turned over, its read and write in one piece of work on the worker.
QCoro::Task<> toggleFileFlag(
    AppDatabase *db, qint64 fileId, bool Attachment::*flag, Value<bool> AttachmentsCompanion::*change)
{
    const QDateTime now = nowLocal();
    auto work = db->run([fileId, now, flag, change](sql::Connection &c) {
        const auto file = getCabinetFile(c, fileId);
        if (!file)
            return;
        AttachmentsCompanion changes;
        changes.*change = !((*file).*flag);
        changes.updatedAt = now;
        updateFile(c, fileId, changes);
    });
    co_await work;
}

} // namespace

// ---- folders -------------------------------------------------------------------------------------

async::Stream<QList<Folder>> CabinetDao::watchFolders()
{
    return _db.watch({QStringLiteral("folders")}, [](sql::Connection &c) {
        return foldersTable.select(c, QStringLiteral("ORDER BY sort_order ASC, created_at ASC, id ASC"));
    });
}

QCoro::Task<QList<Folder>> CabinetDao::getFolders()
{
    auto work = _db.run([](sql::Connection &c) { return allFolders(c); });
    co_return co_await work;
}

QCoro::Task<std::optional<Folder>> CabinetDao::getFolder(QString folderId)
{
    auto work = _db.run([folderId](sql::Connection &c) {
        return foldersTable.selectOne(c, QStringLiteral("WHERE id = ?"), {folderId});
    });
    co_return co_await work;
}

async::Stream<std::optional<Folder>> CabinetDao::watchFolder(QString folderId)
{
    return _db.watch({QStringLiteral("folders")}, [folderId](sql::Connection &c) {
        return foldersTable.selectOne(c, QStringLiteral("WHERE id = ?"), {folderId});
    });
}

QCoro::Task<QString> CabinetDao::createFolder(QString name, std::optional<QString> parentId)
{
    const QDateTime now = nowLocal();
    const qint64 ms = now.toMSecsSinceEpoch();
    FoldersCompanion row = FoldersCompanion::insert(newFolderId(now), std::move(name), ms, ms);
    row.parentId = parentId;
    row.sortOrder = 0;
    row.redFlag = false;
    const QString id = row.id.value();
    auto work = _db.run([row](sql::Connection &c) { foldersTable.insert(c, row); });
    co_await work;
    co_return id;
}

QCoro::Task<bool> CabinetDao::renameFolder(QString folderId, QString newName)
{
    FoldersCompanion changes;
    changes.name = std::move(newName);
    changes.updatedAt = nowMs();
    auto work = _db.run([folderId, changes](sql::Connection &c) { return updateFolder(c, folderId, changes) > 0; });
    co_return co_await work;
}

QCoro::Task<bool> CabinetDao::moveFolder(QString folderId, std::optional<QString> newParentId)
{
    // No parent would be the top level, where only the root belongs.
    if (!newParentId || folderId == *newParentId)
        co_return false;
    const qint64 ms = nowMs();
    // The rows are read and the move written by one piece of work on the database's worker, so no
    // other write can land between the check and the update.
    auto work = _db.run([folderId, parent = *newParentId, ms](sql::Connection &c) {
        const QHash<QString, Folder> byId = foldersById(foldersForWalk(allFolders(c)));
        if (!folderMoveAllowed(folderId, parent, byId))
            return false;
        FoldersCompanion changes;
        changes.parentId = std::optional<QString>(parent);
        changes.updatedAt = ms;
        return updateFolder(c, folderId, changes) > 0;
    });
    co_return co_await work;
}

QCoro::Task<bool> CabinetDao::toggleFolderRed(QString folderId)
{
    const qint64 ms = nowMs();
    auto work = _db.run([folderId, ms](sql::Connection &c) {
        const auto folder = foldersTable.selectOne(c, QStringLiteral("WHERE id = ?"), {folderId});
        if (!folder)
            return false;
        FoldersCompanion changes;
        changes.redFlag = !folder->redFlag;
        changes.updatedAt = ms;
        return updateFolder(c, folderId, changes) > 0;
    });
    co_return co_await work;
}

QCoro::Task<int> CabinetDao::deleteFolder(QString folderId)
{
    if (!folderDeleteAllowed(folderId))
        co_return 0;
    auto work = _db.transaction([folderId](sql::Connection &c) {
        const QStringList subtree = collectSubtreeIds(folderId, foldersForWalk(allFolders(c)));
        DeletedSubtree out;
        const QList<Attachment> files = cabinetFilesIn(c, subtree);
        out.files = int(files.size());
        for (const Attachment &f : files) {
            if (!f.path.isEmpty())
                out.paths << f.path;
            deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(QStringLiteral("attachment"), f.id));
        }
        forEachIdSlice("folder_id", subtree, [&](const QString &in, const QList<sql::SqlValue> &args) {
            attachmentsTable.remove(c, kIsCabinetFile + QStringLiteral(" AND ") + in, args);
        });
        forEachIdSlice("id", subtree,
            [&](const QString &in, const QList<sql::SqlValue> &args) { foldersTable.remove(c, in, args); });
        return out;
    });
    const DeletedSubtree deleted = co_await work;
    // Only now that the rows are gone for good: a rolled-back delete leaves every file in place.
    for (const QString &path : deleted.paths)
        deleteAttachmentFile(path);
    co_return deleted.files;
}

QCoro::Task<std::pair<int, int>> CabinetDao::subtreeStats(QString folderId)
{
    auto work = _db.run([folderId](sql::Connection &c) {
        const QStringList subtree = collectSubtreeIds(folderId, foldersForWalk(allFolders(c)));
        return std::pair<int, int>(int(subtree.size()), countCabinetFilesIn(c, subtree));
    });
    co_return co_await work;
}

// ---- cabinet files -------------------------------------------------------------------------------

async::Stream<QList<Attachment>> CabinetDao::watchCabinetFiles()
{
    return _db.watch({QStringLiteral("attachments")}, [](sql::Connection &c) {
        return attachmentsTable.select(
            c, QStringLiteral("WHERE ") + kIsCabinetFile + QStringLiteral(" ORDER BY created_at DESC"));
    });
}

async::Stream<QList<Attachment>> CabinetDao::watchFolderFiles(QString folderId)
{
    if (isCabinetRoot(folderId)) {
        // Files whose folder exists only on another device, or was never set, show in the root.
        return _db.watch({QStringLiteral("attachments"), QStringLiteral("folders")}, [folderId](sql::Connection &c) {
            return attachmentsTable.select(c,
                QStringLiteral("WHERE ") + kIsCabinetFile
                    + QStringLiteral(" AND (folder_id = ? OR folder_id IS NULL OR folder_id = '' "
                                     "OR folder_id NOT IN (SELECT id FROM folders)) ORDER BY created_at DESC"),
                {folderId});
        });
    }
    return _db.watch({QStringLiteral("attachments")}, [folderId](sql::Connection &c) {
        return attachmentsTable.select(c,
            QStringLiteral("WHERE ") + kIsCabinetFile + QStringLiteral(" AND folder_id = ? ORDER BY created_at DESC"),
            {folderId});
    });
}

QCoro::Task<bool> CabinetDao::moveFile(qint64 fileId, std::optional<QString> folderId)
{
    AttachmentsCompanion changes;
    changes.folderId = folderId;
    changes.updatedAt = nowLocal();
    auto work = _db.run([fileId, changes](sql::Connection &c) { return updateFile(c, fileId, changes) > 0; });
    co_return co_await work;
}

QCoro::Task<> CabinetDao::setDueDate(qint64 fileId, std::optional<QDateTime> dueDate)
{
    AttachmentsCompanion changes;
    changes.dueDate = dueDate;
    changes.dueSource = QStringLiteral("manual");
    changes.doneFlag = false;
    changes.ignoreFlag = false;
    changes.updatedAt = nowLocal();
    auto work = _db.run([fileId, changes](sql::Connection &c) { updateFile(c, fileId, changes); });
    co_await work;
}

QCoro::Task<> CabinetDao::clearDueDate(qint64 fileId)
{
    auto work = setDueDate(fileId, std::nullopt);
    co_await work;
}

QCoro::Task<> CabinetDao::setFileDone(qint64 fileId, bool done)
{
    AttachmentsCompanion changes;
    changes.doneFlag = done;
    changes.updatedAt = nowLocal();
    auto work = _db.run([fileId, changes](sql::Connection &c) { updateFile(c, fileId, changes); });
    co_await work;
}

// The read and the write of each toggle run as one piece of work on the worker: nothing else runs
// on the connection in between, so two quick toggles never read the same old value.
QCoro::Task<> CabinetDao::toggleRed(qint64 fileId)
{
    return toggleFileFlag(&_db, fileId, &Attachment::redFlag, &AttachmentsCompanion::redFlag);
}

QCoro::Task<> CabinetDao::toggleStar(qint64 fileId)
{
    return toggleFileFlag(&_db, fileId, &Attachment::starFlag, &AttachmentsCompanion::starFlag);
}

QCoro::Task<> CabinetDao::recordOpen(qint64 fileId)
{
    const QDateTime now = nowLocal();
    auto work = _db.run([fileId, now](sql::Connection &c) {
        const auto file = getCabinetFile(c, fileId);
        if (!file)
            return;
        AttachmentsCompanion changes;
        changes.opens = file->opens + 1;
        changes.lastOpenAt = std::optional<QDateTime>(now);
        updateFile(c, fileId, changes);
    });
    co_await work;
}
