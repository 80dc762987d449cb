// TaskDao on attachments, work-module records, cabinet tags and the deletion log, and the entries
// through which synchronisation and the merging import write remote records.
#include "core/db/task_dao.h"

#include "core/files/platform_fs_native.h"
#include "core/models/sync_keys.h"
#include "core/utils/json_util.h"

#include "platform/async/clock.h"

#include <algorithm>

using sql::Connection;

namespace {

const QString kAttachmentKind = QStringLiteral("attachment");
const QString kTaskKind = QStringLiteral("task");

void insertDeletionRecord(Connection &c, const QString &kind, qint64 remoteId)
{
    deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(kind, remoteId));
}

// Deletes for good the attachments whose owner column (task_id or module_item_id, named in code)
// holds ownerId, each leaving its deletion record; returns their files for removal after the commit.
QStringList removeAttachmentsOf(Connection &c, const char *ownerColumn, qint64 ownerId)
{
    const QString where = dbdetail::quoted(ownerColumn) + QStringLiteral(" = ?");
    const QList<Attachment> rows = attachmentsTable.select(c, QStringLiteral("WHERE ") + where, {ownerId});
    QStringList paths;
    for (const Attachment &a : rows) {
        if (!a.path.isEmpty())
            paths.append(a.path);
    }
    for (const Attachment &a : rows)
        insertDeletionRecord(c, kAttachmentKind, a.id);
    attachmentsTable.remove(c, where, {ownerId});
    return paths;
}

QStringList deleteModuleItemRows(Connection &c, const ModuleItem &item)
{
    QStringList paths = removeAttachmentsOf(c, "module_item_id", item.id);
    // Duty records never leave the device, so the server has nothing to delete for them.
    const QString kind = enumName(item.module);
    if (syncKeyOfKind(kind))
        insertDeletionRecord(c, kind, item.id);
    moduleItemsTable.remove(c, QStringLiteral("id = ?"), {item.id});
    return paths;
}

// Files of rows already deleted; deleteAttachmentFile leaves anything outside the app's own folders
// alone, so a path that arrived from elsewhere never removes a file it does not own.
void removeFiles(const QStringList &paths)
{
    for (const QString &p : paths)
        deleteAttachmentFile(p);
}

QString tagsText(const QStringList &tags)
{
    Json list = Json::array();
    for (const QString &t : tags)
        list.push_back(jsonutil::toStd(t));
    return jsonutil::dump(list);
}

template<class T> bool isNullOrAbsent(const Value<std::optional<T>> &v)
{
    return !v.present() || !v.value().has_value();
}

} // namespace

// ---- attachments ---------------------------------------------------------------------------------

QCoro::Task<qint64> TaskDao::insertAttachment(AttachmentsCompanion row)
{
    auto work = _db.run([row = std::move(row)](Connection &c) { return attachmentsTable.insert(c, row); });
    co_return co_await work;
}

QCoro::Task<std::optional<Attachment>> TaskDao::getAttachment(qint64 id)
{
    auto work
        = _db.run([id](Connection &c) { return attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); });
    co_return co_await work;
}

QCoro::Task<QList<Attachment>> TaskDao::getAllAttachments()
{
    auto work = _db.run([](Connection &c) { return attachmentsTable.select(c, QStringLiteral("ORDER BY id")); });
    co_return co_await work;
}

QCoro::Task<QList<Attachment>> TaskDao::getTaskAttachments(qint64 taskId)
{
    auto work = _db.run([taskId](Connection &c) {
        return attachmentsTable.select(c, QStringLiteral("WHERE task_id = ? ORDER BY id"), {taskId});
    });
    co_return co_await work;
}

async::Stream<QList<Attachment>> TaskDao::watchTaskAttachments(qint64 taskId)
{
    return _db.watch({QStringLiteral("attachments")}, [taskId](Connection &c) {
        return attachmentsTable.select(c, QStringLiteral("WHERE task_id = ? ORDER BY id"), {taskId});
    });
}

async::Stream<QList<Attachment>> TaskDao::watchModuleAttachments(qint64 moduleItemId)
{
    return _db.watch({QStringLiteral("attachments")}, [moduleItemId](Connection &c) {
        return attachmentsTable.select(
            c, QStringLiteral("WHERE module_item_id = ? ORDER BY created_at DESC, id DESC"), {moduleItemId});
    });
}

async::Stream<QList<Attachment>> TaskDao::watchAllAttachments()
{
    return _db.watch(
        {QStringLiteral("attachments")}, [memo = std::make_shared<SelectMemo<Attachment>>()](Connection &c) {
            return attachmentsTable.selectWatched(c, *memo, {}, {}, {{"created_at", true}, {"id", true}});
        });
}

QCoro::Task<> TaskDao::renameAttachment(qint64 id, QString name)
{
    AttachmentsCompanion changes;
    changes.name = std::move(name);
    auto work = _db.run(
        [changes, id](Connection &c) { attachmentsTable.update(c, changes, QStringLiteral("id = ?"), {id}); });
    co_await work;
}

QCoro::Task<> TaskDao::updateAttachmentTags(qint64 id, QStringList tags)
{
    AttachmentsCompanion changes;
    changes.tags = tagsText(tags);
    changes.updatedAt = async::Clock::current().now();
    auto work = _db.run(
        [changes, id](Connection &c) { attachmentsTable.update(c, changes, QStringLiteral("id = ?"), {id}); });
    co_await work;
}

QCoro::Task<> TaskDao::updateAttachmentRemoteUrl(qint64 id, std::optional<QString> remoteUrl)
{
    AttachmentsCompanion changes;
    changes.remoteUrl = std::move(remoteUrl);
    changes.updatedAt = async::Clock::current().now();
    auto work = _db.run(
        [changes, id](Connection &c) { attachmentsTable.update(c, changes, QStringLiteral("id = ?"), {id}); });
    co_await work;
}

QCoro::Task<> TaskDao::deleteAttachment(qint64 id)
{
    // The record is written even without a row: the server may still hold the attachment.
    auto work = _db.transaction([id](Connection &c) {
        insertDeletionRecord(c, kAttachmentKind, id);
        attachmentsTable.remove(c, QStringLiteral("id = ?"), {id});
    });
    co_await work;
}

// ---- cabinet tags --------------------------------------------------------------------------------

QCoro::Task<qint64> TaskDao::addCabinetTag(QString name)
{
    CabinetTagsCompanion row;
    row.name = name;
    row.createdAt = async::Clock::current().now();
    auto work = _db.transaction([row, name](Connection &c) {
        cabinetTagsTable.insert(c, row, InsertMode::orIgnore);
        const auto found = c.selectFirst(QStringLiteral("SELECT rowid FROM cabinet_tags WHERE name = ?"), {name});
        return found ? found->at(0).toInteger() : qint64(0);
    });
    co_return co_await work;
}

QCoro::Task<int> TaskDao::removeCabinetTag(QString name)
{
    auto work
        = _db.run([name](Connection &c) { return cabinetTagsTable.remove(c, QStringLiteral("name = ?"), {name}); });
    co_return co_await work;
}

async::Stream<QList<CabinetTag>> TaskDao::watchCabinetTags()
{
    return _db.watch({QStringLiteral("cabinet_tags")}, [](Connection &c) {
        // rowid breaks ties in the order the tags were added.
        return cabinetTagsTable.select(c, QStringLiteral("ORDER BY created_at, rowid"));
    });
}

// ---- work-module records -------------------------------------------------------------------------

QCoro::Task<qint64> TaskDao::insertModuleItem(ModuleItemsCompanion row)
{
    auto work = _db.run([row = std::move(row)](Connection &c) { return moduleItemsTable.insert(c, row); });
    co_return co_await work;
}

QCoro::Task<bool> TaskDao::updateModuleItem(ModuleItem item)
{
    auto work = _db.run([item = std::move(item)](Connection &c) { return moduleItemsTable.replace(c, item) > 0; });
    co_return co_await work;
}

QCoro::Task<std::optional<ModuleItem>> TaskDao::getModuleItem(qint64 id)
{
    auto work
        = _db.run([id](Connection &c) { return moduleItemsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); });
    co_return co_await work;
}

QCoro::Task<QList<ModuleItem>> TaskDao::getAllModuleItems()
{
    auto work = _db.run([](Connection &c) { return moduleItemsTable.select(c, QStringLiteral("ORDER BY id")); });
    co_return co_await work;
}

async::Stream<QList<ModuleItem>> TaskDao::watchAllModuleItems()
{
    return _db.watch(
        {QStringLiteral("module_items")}, [memo = std::make_shared<SelectMemo<ModuleItem>>()](Connection &c) {
            return moduleItemsTable.selectWatched(c, *memo, {}, {}, {{"id"}});
        });
}

async::Stream<QList<ModuleItem>> TaskDao::watchModuleDesc(WorkModule module)
{
    const QString name = enumName(module);
    return _db.watch(
        {QStringLiteral("module_items")}, [name, memo = std::make_shared<SelectMemo<ModuleItem>>()](Connection &c) {
            return moduleItemsTable.selectWatched(
                c, *memo, QStringLiteral("module = ?"), {name}, {{"date", true}, {"id", true}});
        });
}

async::Stream<std::optional<ModuleItem>> TaskDao::watchModuleItemById(qint64 id)
{
    return _db.watch({QStringLiteral("module_items")},
        [id](Connection &c) { return moduleItemsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); });
}

QCoro::Task<> TaskDao::deleteModuleItem(ModuleItem item)
{
    auto work = _db.transaction([item = std::move(item)](Connection &c) { return deleteModuleItemRows(c, item); });
    const QStringList paths = co_await work;
    removeFiles(paths);
}

// ---- deletion log --------------------------------------------------------------------------------

QCoro::Task<QList<DeletedRecord>> TaskDao::pendingDeletes()
{
    auto work = _db.run([](Connection &c) { return deletedRecordsTable.select(c, QStringLiteral("ORDER BY id")); });
    co_return co_await work;
}

QCoro::Task<> TaskDao::clearDeletes(QList<std::pair<QString, qint64>> pairs)
{
    if (pairs.isEmpty())
        co_return;
    // No transaction: each pair is its own statement, so a failure keeps what was cleared before it.
    auto work = _db.run([pairs = std::move(pairs)](Connection &c) {
        for (const auto &[kind, remoteId] : pairs)
            deletedRecordsTable.remove(c, QStringLiteral("kind = ? AND remote_id = ?"), {kind, remoteId});
    });
    co_await work;
}

// ---- remote records ------------------------------------------------------------------------------
//
// Each entry reads the local row and writes in one transaction, so a local edit cannot land between
// the comparison and the write and be silently overwritten.

bool TaskDao::upsertTaskRow(Connection &c, const TasksCompanion &row, qint64 id, RemoteTime remoteUpdatedAt)
{
    const std::optional<Task> local = tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
    if (!local) {
        insertAbsentTaskRow(c, row, id);
        return true;
    }
    if (!remoteUpdatedAt.isAfter(local->updatedAt))
        return false;
    TasksCompanion written = row;
    written.id = id;
    if (!written.repeatRule.present())
        written.repeatRule = local->repeatRule;
    if (!written.repeatCount.present())
        written.repeatCount = local->repeatCount;
    tasksTable.insert(c, written, InsertMode::orReplace);
    return true;
}

void TaskDao::insertAbsentTaskRow(Connection &c, const TasksCompanion &row, qint64 id)
{
    insertEncoded(c, encodeAbsentTaskRow(row, id));
}

// The absent rows' inserts are plain ones: the row is known not to be there, and OR REPLACE costs
// a pull of thousands a fifth more per row (it would also hide a row wrongly taken as absent by
// overwriting it, where a plain insert fails and the key is tried again).
EncodedInsert TaskDao::encodeAbsentTaskRow(const TasksCompanion &row, qint64 id)
{
    TasksCompanion written = row;
    written.id = id;
    return tasksTable.encodeInsert(written, InsertMode::plain);
}

void TaskDao::insertEncoded(Connection &c, const EncodedInsert &insert)
{
    c.execute(insert.statement, insert.args);
}

bool TaskDao::upsertModuleItemRow(Connection &c, const ModuleItemsCompanion &row, qint64 id, RemoteTime remoteUpdatedAt)
{
    const std::optional<ModuleItem> local = moduleItemsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
    if (!local) {
        insertAbsentModuleItemRow(c, row, id);
        return true;
    }
    if (!remoteUpdatedAt.isAfter(local->updatedAt))
        return false;
    ModuleItemsCompanion written = row;
    written.id = id;
    moduleItemsTable.insert(c, written, InsertMode::orReplace);
    return true;
}

void TaskDao::insertAbsentModuleItemRow(Connection &c, const ModuleItemsCompanion &row, qint64 id)
{
    insertEncoded(c, encodeAbsentModuleItemRow(row, id));
}

EncodedInsert TaskDao::encodeAbsentModuleItemRow(const ModuleItemsCompanion &row, qint64 id)
{
    ModuleItemsCompanion written = row;
    written.id = id;
    return moduleItemsTable.encodeInsert(written, InsertMode::plain);
}

bool TaskDao::upsertAttachmentRow(Connection &c, const AttachmentsCompanion &row, qint64 id, RemoteTime remoteUpdatedAt)
{
    const std::optional<Attachment> local = attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
    if (!local) {
        insertAbsentAttachmentRow(c, row, id);
        return true;
    }
    if (!remoteUpdatedAt.isAfter(local->updatedAt))
        return false;
    AttachmentsCompanion written = mergeSyncedAttachment(row, local);
    written.id = id;
    attachmentsTable.insert(c, written, InsertMode::orReplace);
    return true;
}

void TaskDao::insertAbsentAttachmentRow(Connection &c, const AttachmentsCompanion &row, qint64 id)
{
    insertEncoded(c, encodeAbsentAttachmentRow(row, id));
}

EncodedInsert TaskDao::encodeAbsentAttachmentRow(const AttachmentsCompanion &row, qint64 id)
{
    AttachmentsCompanion written = mergeSyncedAttachment(row, std::nullopt);
    written.id = id;
    return attachmentsTable.encodeInsert(written, InsertMode::plain);
}

QCoro::Task<bool> TaskDao::upsertTaskFromSync(TasksCompanion row, qint64 id, RemoteTime remoteUpdatedAt)
{
    auto work = _db.transaction([row = std::move(row), id, remoteUpdatedAt](
                                    Connection &c) { return upsertTaskRow(c, row, id, remoteUpdatedAt); });
    co_return co_await work;
}

QCoro::Task<bool> TaskDao::upsertModuleItemFromSync(ModuleItemsCompanion row, qint64 id, RemoteTime remoteUpdatedAt)
{
    auto work = _db.transaction([row = std::move(row), id, remoteUpdatedAt](
                                    Connection &c) { return upsertModuleItemRow(c, row, id, remoteUpdatedAt); });
    co_return co_await work;
}

QCoro::Task<bool> TaskDao::upsertAttachmentFromSync(AttachmentsCompanion row, qint64 id, RemoteTime remoteUpdatedAt)
{
    auto work = _db.transaction([row = std::move(row), id, remoteUpdatedAt](
                                    Connection &c) { return upsertAttachmentRow(c, row, id, remoteUpdatedAt); });
    co_return co_await work;
}

AttachmentsCompanion TaskDao::mergeSyncedAttachment(AttachmentsCompanion in, const std::optional<Attachment> &local)
{
    AttachmentsCompanion out = in;
    if (!local) {
        // Nothing local to keep; flags and the count still have their values when none came.
        if (!in.starFlag.present())
            out.starFlag = false;
        if (!in.redFlag.present())
            out.redFlag = false;
        if (!in.doneFlag.present())
            out.doneFlag = false;
        if (!in.ignoreFlag.present())
            out.ignoreFlag = false;
        if (!in.opens.present())
            out.opens = 0;
        return out;
    }
    const Attachment &l = *local;

    // This device's own copy of the file, the server's name once known and the module link stay.
    if (!l.path.isEmpty())
        out.path = l.path;
    if (l.remoteUrl && isNullOrAbsent(in.remoteUrl))
        out.remoteUrl = l.remoteUrl;
    if (l.moduleItemId && isNullOrAbsent(in.moduleItemId))
        out.moduleItemId = l.moduleItemId;

    // Folder and due date follow the newer side only when it says something, NULL included.
    if (!in.folderId.present())
        out.folderId = l.folderId;
    if (!in.dueDate.present())
        out.dueDate = l.dueDate;

    if (!in.starFlag.present())
        out.starFlag = l.starFlag;
    if (!in.redFlag.present())
        out.redFlag = l.redFlag;
    if (!in.doneFlag.present())
        out.doneFlag = l.doneFlag;
    if (!in.ignoreFlag.present())
        out.ignoreFlag = l.ignoreFlag;

    // Openings only grow: each device counted its own, and the larger count loses none.
    out.opens = in.opens.present() ? std::max(in.opens.value(), l.opens) : l.opens;
    if (in.lastOpenAt.present()) {
        const std::optional<QDateTime> &a = in.lastOpenAt.value();
        const std::optional<QDateTime> &b = l.lastOpenAt;
        if (!a)
            out.lastOpenAt = b;
        else if (!b)
            out.lastOpenAt = a;
        else
            out.lastOpenAt = std::max(*a, *b);
    } else {
        out.lastOpenAt = l.lastOpenAt;
    }
    return out;
}

std::optional<QStringList> TaskDao::applyTombstoneRows(
    Connection &c, const QString &kind, qint64 id, RemoteTime deletedAt)
{
    // Any travelling module's kind names a module record, whatever module the local one with that id has.
    if (kind == kTaskKind) {
        const std::optional<Task> local = tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
        if (!local || deletedAt.isBefore(local->updatedAt))
            return std::nullopt;
        return TaskDao::removeTaskRows(c, id);
    }
    if (kind == kAttachmentKind) {
        const std::optional<Attachment> local = attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
        if (!local || deletedAt.isBefore(local->updatedAt))
            return std::nullopt;
        // As deleteAttachment: the file of a single attachment is not removed.
        insertDeletionRecord(c, kAttachmentKind, id);
        attachmentsTable.remove(c, QStringLiteral("id = ?"), {id});
        return QStringList();
    }
    if (!syncKeyOfKind(kind))
        return std::nullopt;
    const std::optional<ModuleItem> local = moduleItemsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
    if (!local || deletedAt.isBefore(local->updatedAt))
        return std::nullopt;
    return deleteModuleItemRows(c, *local);
}

void TaskDao::removeDeletedFiles(const QStringList &paths)
{
    removeFiles(paths);
}

QCoro::Task<bool> TaskDao::applyDeletedTombstone(QString kind, qint64 id, RemoteTime deletedAt)
{
    if (kind != kTaskKind && kind != kAttachmentKind && !syncKeyOfKind(kind))
        co_return false;
    // None when the row stays; else the files of the attachments that went with it.
    auto work
        = _db.transaction([kind, id, deletedAt](Connection &c) { return applyTombstoneRows(c, kind, id, deletedAt); });
    const std::optional<QStringList> removed = co_await work;
    if (!removed)
        co_return false;
    removeFiles(*removed);
    co_return true;
}
