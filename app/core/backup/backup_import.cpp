/*
 * Applies a backup to the local database under one of three strategies and restores its attachment
 * files. The import opens the archive, compares its attachments with the local rows to choose
 * which files are needed, and inflates those into staging folders. It then writes the rows in one
 * transaction. Only after that has ended are the staged files moved into place or dropped, judged
 * by the paths that written rows really hold. The remaining functions report the result, request a
 * push of changed settings and clear staging left by an interrupted import.
 */
#include "core/backup/backup_import.h"

#include "core/auth/auth_state.h"
#include "core/backup/backup_service.h"
#include "core/backup/backup_staging.h"
#include "core/backup/backup_threads.h"
#include "core/db/app_database.h"
#include "core/files/owned_folders.h"
#include "core/sync/kv_push_requester.h"
#include "core/sync/sync_codecs.h"

#include "platform/async/clock.h"
#include "platform/plugins/preferences_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimeZone>

#include <algorithm>
#include <limits>

// ---- records -------------------------------------------------------------------------------------

QString importStrategyLabel(ImportStrategy strategy)
{
    switch (strategy) {
    case ImportStrategy::merge:
        return QStringLiteral("合并（新者胜）");
    case ImportStrategy::overwrite:
        return QStringLiteral("覆盖（以备份为准）");
    case ImportStrategy::skipNew:
        return QStringLiteral("仅新增（不动已有）");
    }
    // Reached only by a value that none of the cases covers; the label is then empty.
    return {};
}

// Searches the list by the keys that resultOf writes, such as "moduleItems". An unknown key yields
// a default TableChange instead of an error.
TableChange ImportResult::change(const QString &key) const
{
    for (const auto &[k, c] : changes) {
        if (k == key)
            return c;
    }
    return {};
}

// Names the settings to push after an import. The list is empty for a guest or a logged-out user,
// and when the import changed no setting.
QStringList importKvPushItems(const ImportResult &result, const AuthState &auth)
{
    if (result.kvKeys.isEmpty() || !auth.loggedIn || auth.guest)
        return {};
    const QString prefix = QLatin1String(kKvRowPrefix);
    QStringList items;
    // The push wants the bare name, so the row prefix is cut: "sync_kv_theme" becomes "theme". A
    // key without the prefix passes unchanged.
    for (const QString &key : result.kvKeys)
        items << (key.startsWith(prefix) ? key.mid(prefix.size()) : key);
    return items;
}

// Each request has its own try block, so one that throws is logged and the remaining items are
// still requested. The rows are already imported by then, so no failure reaches the caller.
void requestImportKvPush(const ImportResult &result, const AuthState &auth, KvPushRequester &engine)
{
    for (const QString &item : importKvPushItems(result, auth)) {
        try {
            engine.requestKvPush(item);
        } catch (const std::exception &e) {
            qDebug() << "[backup] push request failed:" << e.what();
        }
    }
}

// ---- writing the tables (on the database worker, inside the import's transaction) ----------------

namespace {

const QString kRowById = QStringLiteral("WHERE id = ?");

// The counters a strategy increments while it runs; frozen turns them into the TableChange of the
// result.
struct MutableChange
{
    int added = 0;
    int updated = 0;
    int skipped = 0;
    TableChange frozen() const { return {added, updated, skipped}; }
};

// The keys that were in the tables before the import wrote anything. Rows the import adds are not
// entered here, so a strategy can still tell an update from an addition after writing.
struct LocalKeys
{
    QSet<qint64> tasks;
    QSet<qint64> moduleItems;
    QSet<qint64> attachments;
    QSet<qint64> logs;
    QSet<qint64> deletions;
    QSet<QString> tags;
};

// What a strategy hands back from the transaction: the counts and setting keys for the result, and
// the paths that decide which staged files stay.
struct Applied
{
    MutableChange tasks, moduleItems, attachments, taskLogs, deletedRecords, cabinetTags;
    int kvWritten = 0;
    int kvSkipped = 0;
    QStringList kvKeys;
    QSet<QString> pathsUsed; // restored files that a written row now points to
};

// The table name is joined into the SQL text, since a name cannot be a bound parameter. Pass only
// fixed names, as collectLocalKeys does.
QSet<qint64> ids(sql::Connection &c, const QString &table)
{
    QSet<qint64> out;
    c.forEachCursor(
        QStringLiteral("SELECT id FROM ") + table, {}, [&](const sql::RowCursor &row) { out.insert(row.integer(0)); });
    return out;
}

LocalKeys collectLocalKeys(sql::Connection &c)
{
    LocalKeys k;
    k.tasks = ids(c, QStringLiteral("tasks"));
    k.moduleItems = ids(c, QStringLiteral("module_items"));
    k.attachments = ids(c, QStringLiteral("attachments"));
    k.logs = ids(c, QStringLiteral("task_logs"));
    k.deletions = ids(c, QStringLiteral("deleted_records"));
    // Tags are matched by name, unlike the other tables, which are matched by id.
    c.forEachCursor(QStringLiteral("SELECT name FROM cabinet_tags"), {},
        [&](const sql::RowCursor &row) { k.tags.insert(row.text(0)); });
    return k;
}

// The newer side wins; equal times keep the local row. The row is replaced whole.
template<class TableT, class Companion>
bool upsertNewer(sql::Connection &c, const TableT &table, const Companion &row, qint64 id, const QDateTime &remoteTime)
{
    // Read inside the transaction, so it also sees rows this import has just written: when a
    // backup repeats an id, the later record must be newer than the earlier one to replace it.
    const auto local = table.selectOne(c, kRowById, {id});
    if (local && !(remoteTime > local->updatedAt))
        return false;
    table.insert(c, row, InsertMode::orReplace);
    return true;
}

// A task record carries no repetition, so a newer copy keeps the local rule and count.
bool upsertTask(sql::Connection &c, TasksCompanion row, qint64 id, const QDateTime &remoteTime)
{
    const std::optional<Task> local = tasksTable.selectOne(c, kRowById, {id});
    if (local && !(remoteTime > local->updatedAt))
        return false;
    // The replacing insert writes a whole new row, so both values have to be copied over first or
    // they would be lost.
    if (local) {
        row.repeatRule = local->repeatRule;
        row.repeatCount = local->repeatCount;
    }
    tasksTable.insert(c, row, InsertMode::orReplace);
    return true;
}

// An incoming attachment over the local row: this device keeps its own file, the server's file name
// once known, the link to a work-module record and the count and time of its own openings; names,
// tags, folders, due dates and flags follow the incoming side.
AttachmentsCompanion mergedAttachment(const AttachmentsCompanion &in, const std::optional<Attachment> &local)
{
    AttachmentsCompanion out = in;
    if (!local)
        return out;
    // The local path wins even over a file restored from this backup. The written row then does
    // not name the staged file, and noteUsedPath leaves that file out of the ones to keep.
    if (!local->path.isEmpty())
        out.path = local->path;
    // For the server's name and the module link an explicit null counts like an absent field:
    // neither erases a value this device already knows.
    if (local->remoteUrl && (!in.remoteUrl.present() || !in.remoteUrl.value()))
        out.remoteUrl = local->remoteUrl;
    if (local->moduleItemId && (!in.moduleItemId.present() || !in.moduleItemId.value()))
        out.moduleItemId = local->moduleItemId;
    // For the folder, the due date and the flags only an absent field falls back to the local
    // value. A field that is present wins whatever it holds.
    if (!in.folderId.present())
        out.folderId = local->folderId;
    if (!in.dueDate.present())
        out.dueDate = local->dueDate;
    if (!in.starFlag.present())
        out.starFlag = local->starFlag;
    if (!in.redFlag.present())
        out.redFlag = local->redFlag;
    if (!in.doneFlag.present())
        out.doneFlag = local->doneFlag;
    if (!in.ignoreFlag.present())
        out.ignoreFlag = local->ignoreFlag;
    // The larger count wins, so an import never lowers it: local 5 and incoming 3 give 5, local 5
    // and incoming 8 give 8. Without an incoming count the local one stays.
    out.opens = in.opens.present() ? std::max(in.opens.value(), local->opens) : local->opens;
    if (in.lastOpenAt.present()) {
        const std::optional<QDateTime> mine = local->lastOpenAt;
        const std::optional<QDateTime> theirs = in.lastOpenAt.value();
        // The later opening wins. An incoming null does not erase a local time, and an incoming
        // time stands when there is no local one.
        if (!theirs)
            out.lastOpenAt = mine;
        else if (mine && *mine > *theirs)
            out.lastOpenAt = mine;
    } else {
        out.lastOpenAt = local->lastOpenAt;
    }
    return out;
}

// Returns false and leaves writtenPath untouched when the local row is as new or newer. On true,
// writtenPath is the path after merging, which may be the local file's and not the restored one.
bool upsertAttachment(
    sql::Connection &c, const AttachmentsCompanion &in, qint64 id, const QDateTime &remoteTime, QString *writtenPath)
{
    const std::optional<Attachment> local = attachmentsTable.selectOne(c, kRowById, {id});
    if (local && !(remoteTime > local->updatedAt))
        return false;
    const AttachmentsCompanion row = mergedAttachment(in, local);
    attachmentsTable.insert(c, row, InsertMode::orReplace);
    *writtenPath = row.path.value();
    return true;
}

// Points the row to its restored file, if there is one. Without one the decoded path is kept. This
// has to happen before the row is written or merged, since the final path is fixed there.
AttachmentsCompanion withRestoredPath(AttachmentsCompanion row, const QHash<qint64, QString> &restored)
{
    const auto it = restored.constFind(row.id.value());
    if (it != restored.cend())
        row.path = *it;
    return row;
}

// Records a restored file as used only if the written row really holds its path. Staged files
// missing from this set are not kept at commit, so each place that writes an attachment row must
// call this.
void noteUsedPath(Applied &a, const QString &path, const QHash<qint64, QString> &restored, qint64 id)
{
    const auto it = restored.constFind(id);
    if (it != restored.cend() && *it == path)
        a.pathsUsed.insert(path);
}

void putSetting(sql::Connection &c, const QString &key, const QString &value)
{
    appSettingsTable.insert(c, AppSettingsCompanion::insert(key, value), InsertMode::orReplace);
}

// The settings table also holds rows that are not the user's key-value data; the prefix tells them
// apart.
QMap<QString, QString> userKvOn(sql::Connection &c)
{
    QMap<QString, QString> kv;
    for (const AppSetting &s : appSettingsTable.select(c)) {
        if (s.key.startsWith(QLatin1String(kKvRowPrefix)))
            kv.insert(s.key, s.value);
    }
    return kv;
}

// Applied to the keys of a backup before they are written. Without it a backup could replace
// app_settings rows that serve other purposes.
bool isUserKvKey(const QString &key)
{
    return key.startsWith(QLatin1String(kKvRowPrefix));
}

// Task logs, deletion records and tags: added when usable and not here yet, otherwise skipped.
void addMissingOwnRecords(sql::Connection &c, const BackupBundle &b, const LocalKeys &local, Applied &a)
{
    // One routine for three record kinds: decode turns a JSON item into a row or nothing, and
    // keyOf gives the value looked up among the local keys.
    auto addMissing
        = [&c](const auto &items, auto decode, const auto &table, const auto &have, auto keyOf, auto &count) {
              for (const Json &item : items) {
                  const auto row = decode(item);
                  if (row && !have.contains(keyOf(*row))) {
                      // The key set dates from before the import, so a key repeated within the
                      // backup gets this far; orIgnore keeps such a conflict from failing the
                      // whole transaction.
                      table.insert(c, *row, InsertMode::orIgnore);
                      ++count.added;
                  } else {
                      ++count.skipped;
                  }
              }
          };
    addMissing(
        b.taskLogs, decodeTaskLogCompanion, taskLogsTable, local.logs,
        [](const TaskLogsCompanion &r) { return r.id.value(); }, a.taskLogs);
    addMissing(
        b.deletedRecords, decodeDeletedRecordCompanion, deletedRecordsTable, local.deletions,
        [](const DeletedRecordsCompanion &r) { return r.id.value(); }, a.deletedRecords);
    addMissing(
        b.cabinetTags, decodeCabinetTagCompanion, cabinetTagsTable, local.tags,
        [](const CabinetTagsCompanion &r) { return r.name.value(); }, a.cabinetTags);
}

// Tasks, module items and attachments go by the newer time, settings follow the backup wherever
// they differ, and logs, deletion records and tags are only added.
Applied applyMerge(sql::Connection &c, const BackupBundle &b, const QHash<qint64, QString> &restored)
{
    Applied a;
    // Has to come before the first insert: taken later, it would contain the imported rows and new
    // ones would count as updated.
    const LocalKeys local = collectLocalKeys(c);
    for (const Json &item : b.tasks) {
        const auto row = decodeTaskCompanion(item);
        // An unusable record is counted and passed over. A decoder that throws is different: the
        // exception leaves this function and fails the whole import.
        if (!row) {
            ++a.tasks.skipped;
            continue;
        }
        const qint64 id = row->id.value();
        if (!upsertTask(c, *row, id, row->updatedAt.value()))
            ++a.tasks.skipped;
        else if (local.tasks.contains(id))
            ++a.tasks.updated;
        else
            ++a.tasks.added;
    }
    for (const Json &item : b.moduleItems) {
        const auto row = decodeModuleItemCompanion(item);
        if (!row) {
            ++a.moduleItems.skipped;
            continue;
        }
        const qint64 id = row->id.value();
        if (!upsertNewer(c, moduleItemsTable, *row, id, row->updatedAt.value()))
            ++a.moduleItems.skipped;
        else if (local.moduleItems.contains(id))
            ++a.moduleItems.updated;
        else
            ++a.moduleItems.added;
    }
    for (const Json &item : b.attachments) {
        const auto decoded = decodeAttachmentCompanion(item);
        if (!decoded) {
            ++a.attachments.skipped;
            continue;
        }
        // The restored path is put in before the merge, so that mergedAttachment can weigh it
        // against the local path.
        const AttachmentsCompanion row = withRestoredPath(*decoded, restored);
        const qint64 id = row.id.value();
        QString written;
        if (!upsertAttachment(c, row, id, row.updatedAt.value(), &written)) {
            ++a.attachments.skipped;
            continue;
        }
        noteUsedPath(a, written, restored, id);
        if (local.attachments.contains(id))
            ++a.attachments.updated;
        else
            ++a.attachments.added;
    }
    // Settings are compared by value, with no time involved: where the two sides differ, the
    // backup's value replaces the local one.
    const QMap<QString, QString> localKv = userKvOn(c);
    for (auto it = b.kv.cbegin(); it != b.kv.cend(); ++it) {
        if (!isUserKvKey(it.key())) {
            ++a.kvSkipped;
            continue;
        }
        const auto here = localKv.constFind(it.key());
        // An equal value counts neither as written nor as skipped and is not listed for a push.
        // With one equal key, one changed key and one without the prefix, the result is 1 written
        // and 1 skipped.
        if (here != localKv.cend() && *here == it.value())
            continue;
        putSetting(c, it.key(), it.value());
        ++a.kvWritten;
        a.kvKeys << it.key();
    }
    addMissingOwnRecords(c, b, local, a);
    return a;
}

// Empties the tables and fills them from the backup. As no local row is left to compare with,
// records count as added or skipped and never as updated. The deletes share the transaction with
// the inserts, so a failure further on brings the old rows back.
Applied applyOverwrite(sql::Connection &c, const BackupBundle &b, const QHash<qint64, QString> &restored)
{
    Applied a;
    // Every settings row goes too (bookkeeping, queues, rules): the device becomes the backup. The
    // folders stay, and so do the old attachment files on disk.
    for (const char *table :
        {"tasks", "task_logs", "attachments", "cabinet_tags", "module_items", "deleted_records", "app_settings"})
        c.execute(QStringLiteral("DELETE FROM ") + dbdetail::quoted(table));
    for (const Json &item : b.tasks) {
        if (const auto row = decodeTaskCompanion(item)) {
            // With orReplace the last record wins when a backup repeats an id. The other tables
            // below are filled by the same rule.
            tasksTable.insert(c, *row, InsertMode::orReplace);
            ++a.tasks.added;
        } else {
            ++a.tasks.skipped;
        }
    }
    for (const Json &item : b.moduleItems) {
        if (const auto row = decodeModuleItemCompanion(item)) {
            moduleItemsTable.insert(c, *row, InsertMode::orReplace);
            ++a.moduleItems.added;
        } else {
            ++a.moduleItems.skipped;
        }
    }
    for (const Json &item : b.attachments) {
        const auto decoded = decodeAttachmentCompanion(item);
        if (!decoded) {
            ++a.attachments.skipped;
            continue;
        }
        // No local row competes for the path here, so the restored file is used whenever there is
        // one.
        const AttachmentsCompanion row = withRestoredPath(*decoded, restored);
        attachmentsTable.insert(c, row, InsertMode::orReplace);
        noteUsedPath(a, row.path.value(), restored, row.id.value());
        ++a.attachments.added;
    }
    for (auto it = b.kv.cbegin(); it != b.kv.cend(); ++it) {
        // The prefix rule holds here too, although the table has just been emptied: other settings
        // rows are removed but never taken from the backup.
        if (!isUserKvKey(it.key())) {
            ++a.kvSkipped;
            continue;
        }
        putSetting(c, it.key(), it.value());
        ++a.kvWritten;
        a.kvKeys << it.key();
    }
    for (const Json &item : b.taskLogs) {
        if (const auto row = decodeTaskLogCompanion(item)) {
            taskLogsTable.insert(c, *row, InsertMode::orReplace);
            ++a.taskLogs.added;
        } else {
            ++a.taskLogs.skipped;
        }
    }
    for (const Json &item : b.deletedRecords) {
        if (const auto row = decodeDeletedRecordCompanion(item)) {
            deletedRecordsTable.insert(c, *row, InsertMode::orReplace);
            ++a.deletedRecords.added;
        } else {
            ++a.deletedRecords.skipped;
        }
    }
    for (const Json &item : b.cabinetTags) {
        if (const auto row = decodeCabinetTagCompanion(item)) {
            cabinetTagsTable.insert(c, *row, InsertMode::orReplace);
            ++a.cabinetTags.added;
        } else {
            ++a.cabinetTags.skipped;
        }
    }
    return a;
}

// Adds only what the device lacks and leaves existing rows as they are, even when the backup's
// copy is newer.
Applied applySkipNew(sql::Connection &c, const BackupBundle &b, const QHash<qint64, QString> &restored)
{
    Applied a;
    const LocalKeys local = collectLocalKeys(c);
    for (const Json &item : b.tasks) {
        const auto row = decodeTaskCompanion(item);
        // Unusable records and ids already here are counted together as skipped.
        if (!row || local.tasks.contains(row->id.value())) {
            ++a.tasks.skipped;
            continue;
        }
        tasksTable.insert(c, *row, InsertMode::orIgnore);
        ++a.tasks.added;
    }
    for (const Json &item : b.moduleItems) {
        const auto row = decodeModuleItemCompanion(item);
        if (!row || local.moduleItems.contains(row->id.value())) {
            ++a.moduleItems.skipped;
            continue;
        }
        moduleItemsTable.insert(c, *row, InsertMode::orIgnore);
        ++a.moduleItems.added;
    }
    for (const Json &item : b.attachments) {
        const auto decoded = decodeAttachmentCompanion(item);
        if (!decoded || local.attachments.contains(decoded->id.value())) {
            ++a.attachments.skipped;
            continue;
        }
        const AttachmentsCompanion row = withRestoredPath(*decoded, restored);
        attachmentsTable.insert(c, row, InsertMode::orIgnore);
        // orIgnore may have written nothing, for example when the backup repeats an id. Only a row
        // that was really inserted may claim its staged file.
        if (c.changes() > 0)
            noteUsedPath(a, row.path.value(), restored, row.id.value());
        ++a.attachments.added;
    }
    // This strategy writes no settings, not even keys the device lacks; it only counts the foreign
    // ones. kvKeys therefore stays empty and no push follows.
    for (auto it = b.kv.cbegin(); it != b.kv.cend(); ++it) {
        if (!isUserKvKey(it.key()))
            ++a.kvSkipped;
    }
    addMissingOwnRecords(c, b, local, a);
    return a;
}

// ---- which rows take a restored file -------------------------------------------------------------

struct LocalAttachment
{
    QDateTime updatedAt;
    // True when the row stores a non-empty path; whether that file still exists is not checked.
    bool hasPath = false;
};

// The attachment ids whose row the strategy will write with the restored file's path: only for
// those is a file put on disk.
QSet<qint64> idsTakingFiles(const BackupBundle &b, ImportStrategy strategy, const QHash<qint64, LocalAttachment> &local)
{
    QSet<qint64> out;
    for (const Json &item : b.attachments) {
        std::optional<AttachmentsCompanion> row;
        try {
            row = decodeAttachmentCompanion(item);
        } catch (const std::exception &) {
            continue; // the transaction refuses this record; no file for it
        }
        if (!row)
            continue;
        const qint64 id = row->id.value();
        const auto here = local.constFind(id);
        switch (strategy) {
        // The local rows will be deleted, so each record that decodes takes its file.
        case ImportStrategy::overwrite:
            out.insert(id);
            break;
        case ImportStrategy::skipNew:
            if (here == local.cend())
                out.insert(id);
            break;
        case ImportStrategy::merge:
            // Mirrors the time test of upsertAttachment and the path rule of mergedAttachment, and
            // must change with them. With a local row from 10:00 and a backup row from 11:00, the
            // file is needed only if the local row has no path; otherwise the row is updated and
            // keeps its own file.
            if (here == local.cend() || (row->updatedAt.value() > here->updatedAt && !here->hasPath))
                out.insert(id);
            break;
        }
    }
    return out;
}

// The display name of each attachment id: "name" when it is a non-empty text, else "attachment-"
// and the id. The first record of an id names it.
QHash<qint64, QString> displayNamesOf(const BackupBundle &b)
{
    QHash<qint64, QString> out;
    for (const Json &item : b.attachments) {
        // numberOf gives nothing for an id of another type instead of throwing, so a malformed
        // record is passed over here.
        const std::optional<qint64> id = backupjson::numberOf(backupjson::member(item, "id"));
        if (!id || out.contains(*id))
            continue;
        const Json *name = backupjson::member(item, "name");
        out.insert(*id,
            name && name->is_string() && !name->get<std::string>().empty()
                ? QString::fromStdString(name->get<std::string>())
                : QStringLiteral("attachment-%1").arg(*id));
    }
    return out;
}

// Inflates one file entry straight into a new staged file under a stored name of the attachment
// store ("a", the time, a number, the name's safe extension), created exclusively: no existing file
// is ever replaced and the entry is never held whole. Returns the file's final path, empty when it
// cannot be written; a refused or unreadable entry throws what the reader throws, leaving nothing
// behind.
QString inflateToStaging(
    BackupReader &reader, const QString &entry, backupstaging::ImportStaging &staging, const QString &displayName)
{
    // The first path is the staged file to write now, the second its final place. The second one
    // is what the caller stores in the row and what staging uses to identify the file.
    std::pair<QString, QString> paths;
    try {
        paths = staging.newFile(QString::number(async::Clock::current().nowMs()), ownedfs::safeExtension(displayName));
    } catch (const std::exception &) {
        return {};
    }
    QFile f(paths.first);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        staging.drop(paths.second);
        return {};
    }
    // inflateFile throws the same exception for a failing sink and for an unreadable entry. This
    // flag tells them apart: a failed write lets the caller try another folder, a damaged entry
    // ends the import.
    bool writeFailed = false;
    try {
        reader.inflateFile(entry, [&](const char *data, qint64 n) {
            // A short write counts as a failure too; returning false stops the inflating.
            writeFailed = f.write(data, n) != n;
            return !writeFailed;
        });
    } catch (const BackupFormatException &) {
        // Closed before it is dropped, because some platforms refuse to remove a file that is
        // still open.
        f.close();
        staging.drop(paths.second);
        if (writeFailed)
            return {};
        throw;
    }
    // QFile buffers its writes, so a full disk may show only here. Without this check a truncated
    // file could pass as restored.
    if (!f.flush()) {
        f.close();
        staging.drop(paths.second);
        return {};
    }
    f.close();
    return paths.second;
}

// Nothing means that the free space is unknown; the caller then goes on without the space check.
std::optional<qint64> diskFreeBytes(const QString &folder)
{
    const QStorageInfo disk(folder);
    if (!disk.isValid() || !disk.isReady())
        return std::nullopt;
    return disk.bytesAvailable();
}

// These key texts are what ImportResult::change searches for, so renaming one here makes that
// lookup return a default change.
ImportResult resultOf(ImportStrategy strategy, const Applied &a, int filesRestored)
{
    ImportResult r;
    r.strategy = strategy;
    r.changes = {{QStringLiteral("tasks"), a.tasks.frozen()}, {QStringLiteral("moduleItems"), a.moduleItems.frozen()},
        {QStringLiteral("attachments"), a.attachments.frozen()}, {QStringLiteral("taskLogs"), a.taskLogs.frozen()},
        {QStringLiteral("deletedRecords"), a.deletedRecords.frozen()},
        {QStringLiteral("cabinetTags"), a.cabinetTags.frozen()}};
    r.kvWritten = a.kvWritten;
    r.kvSkipped = a.kvSkipped;
    r.kvKeys = a.kvKeys;
    r.filesRestored = filesRestored;
    return r;
}

} // namespace

// ---- the service ---------------------------------------------------------------------------------

QString backupBytesText(qint64 bytes)
{
    // Below 1024 the number is shown whole, so 1023 gives "1023 B". From there on one decimal is
    // kept: 1536 gives "1.5 KB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // The first division is already done, so unit 0 means KB. For 5368709120 bytes the value goes
    // 5242880, 5120, 5 and the text is "5.0 GB". The limit of 3 keeps the index inside the array;
    // anything larger stays in TB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// The files of one import while it runs: their final paths by attachment id and the staging folders
// that hold them until the commit. Used from one thread at a time.
struct RestoredFiles
{
    QHash<qint64, QString> paths;
    std::vector<std::unique_ptr<backupstaging::ImportStaging>> stagings;

    // The staging folder for restoring into folder, made on first use; nothing when it cannot be.
    backupstaging::ImportStaging *stagingFor(const QString &folder)
    {
        for (const auto &s : stagings) {
            if (s->folder() == folder)
                return s.get();
        }
        std::unique_ptr<backupstaging::ImportStaging> made = backupstaging::ImportStaging::create(folder);
        // A failure is not remembered, so the next file tries to create the folder's staging
        // again.
        if (!made)
            return nullptr;
        stagings.push_back(std::move(made));
        return stagings.back().get();
    }
    // The files rows now point to go into place; the rest go.
    void commit(const QSet<QString> &keep)
    {
        // Every staging gets the full set of used paths. Clearing the list afterwards makes a
        // second commit or discard do nothing.
        for (const auto &s : stagings)
            s->commit(keep);
        stagings.clear();
    }
    void discard()
    {
        for (const auto &s : stagings)
            s->discard();
        stagings.clear();
        // The paths go as well, since they would name files that were never put into place.
        paths.clear();
    }
};

// Stages the wanted files and returns their final paths. Nothing is in place yet: the caller must
// commit or discard the result. A file that no folder can take is only logged, while a refused
// archive discards everything staged so far and throws.
QCoro::Task<std::shared_ptr<RestoredFiles>> BackupService::_restoreAttachmentFiles(
    std::shared_ptr<BackupReader> reader, QSet<qint64> wanted)
{
    auto restored = std::make_shared<RestoredFiles>();
    const QStringList entries = reader->fileNames();
    if (entries.isEmpty() || wanted.isEmpty())
        co_return restored;
    std::optional<QString> dir;
    if (_sources.attachmentsDir) {
        auto resolving = _sources.attachmentsDir();
        dir = co_await resolving;
    }
    // Without the chosen folder, or when it cannot be written, the attachment store's own.
    QStringList folders;
    if (dir)
        folders << *dir;
    // The store's own folder comes second and is not listed twice. The list thus has at least one
    // entry, which folders.first() relies on.
    if (!folders.contains(ownedfs::attachmentsDir()))
        folders << ownedfs::attachmentsDir();
    const QHash<qint64, QString> names = displayNamesOf(reader->records());
    // Digits only: toLongLong on its own would also accept a sign, as in "+5".
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    QList<std::pair<qint64, QString>> toRestore;
    QSet<qint64> taken;
    qint64 declared = 0;
    for (const QString &entry : entries) {
        if (!decimal.match(entry).hasMatch())
            continue;
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        // ok is false for a number beyond 64 bits. Different names can mean the same id, such as
        // "007" and "7"; names arrive in ascending order, so "007" is taken and "7" is passed
        // over.
        if (!ok || !wanted.contains(id) || taken.contains(id))
            continue;
        taken.insert(id);
        toRestore.append({id, entry});
        const qint64 size = reader->declaredFileSize(entry);
        // The sum stops at the largest qint64 instead of overflowing. A wrapped, negative total
        // would pass the space check below.
        declared = size > std::numeric_limits<qint64>::max() - declared ? std::numeric_limits<qint64>::max()
                                                                         : declared + size;
    }
    if (toRestore.isEmpty())
        co_return restored;

    // A small archive may inflate to gigabytes: refused before the first byte is written when the
    // disk cannot take what its entries declare.
    const std::optional<qint64> free
        = _sources.freeBytes ? _sources.freeBytes(folders.first()) : diskFreeBytes(folders.first());
    // An exact fit passes. The comparison covers the first folder only, and it comes before any
    // staging is created or row written, which is what lets the message say that nothing was
    // imported.
    if (free && declared > *free)
        throw AppError(QStringLiteral("附件所在磁盘空间不足：需要 %1，可用 %2，未导入任何数据")
                           .arg(backupBytesText(declared), backupBytesText(*free)));

    std::exception_ptr failure;
    for (const auto &item : toRestore) {
        const qint64 id = item.first;
        const QString entry = item.second;
        const QString name = names.value(id, QStringLiteral("attachment-%1").arg(id));
        QString path;
        try {
            // The job holds shared pointers to the reader and the result, so both outlive it.
            // Neither may be used by two threads at once; awaiting each job before starting the
            // next keeps that rule.
            auto writing = backupdetail::offThread([reader, restored, entry, folders, name] {
                for (const QString &folder : folders) {
                    backupstaging::ImportStaging *staging = restored->stagingFor(folder);
                    if (!staging)
                        continue;
                    const QString written = inflateToStaging(*reader, entry, *staging, name);
                    // An empty path means that this folder could not take the file; the loop then
                    // inflates the entry again into the next one.
                    if (!written.isEmpty())
                        return written;
                }
                return QString();
            });
            path = co_await writing;
        } catch (...) {
            failure = std::current_exception();
            // The first refused entry ends the loop, since the files already staged will be
            // discarded as well.
            break;
        }
        // The import goes on without this file, and its row keeps the path that was decoded from
        // the backup.
        if (path.isEmpty())
            qDebug() << "[backup] a file could not be restored";
        else
            restored->paths.insert(id, path);
    }
    if (failure) {
        // A refused archive leaves none of its files behind.
        restored->discard();
        std::rethrow_exception(failure);
    }
    co_return restored;
}

// Finishes an import that was interrupted between its transaction and the move of its files. A
// staged file belongs in place if an attachment row holds its final path. Errors are logged and
// not passed on.
QCoro::Task<> cleanUpImportStaging(AppDatabase &db)
{
    const QString folder = ownedfs::attachmentsDir();
    // With no staging folder present the database is not asked at all.
    if (!backupstaging::hasStaging(folder))
        co_return;
    try {
        // On the worker: the rows are asked one staged file at a time while the files move.
        auto cleaning = db.run([folder](sql::Connection &c) {
            return backupstaging::recoverLeftOverStaging(folder, [&c](const QString &finalPath) {
                bool found = false;
                c.forEachCursor(QStringLiteral("SELECT 1 FROM attachments WHERE path = ? LIMIT 1"), {finalPath},
                    [&](const sql::RowCursor &) { found = true; });
                return found;
            });
        });
        const int moved = co_await cleaning;
        qDebug() << "[backup] left-over import staging cleared;" << moved << "committed files moved into place";
    } catch (const std::exception &e) {
        qWarning() << "[backup] left-over import staging could not be cleared:" << e.what();
    }
}

// Not a coroutine itself: it wraps the bytes in a Source and returns the task of _apply, so both
// entry points share everything from opening onwards.
QCoro::Task<ImportResult> BackupService::apply(QByteArray bytes, ImportStrategy strategy)
{
    return _apply(Source {std::move(bytes), {}}, strategy);
}

QCoro::Task<ImportResult> BackupService::applyFile(QString path, ImportStrategy strategy)
{
    return _apply(Source {{}, std::move(path)}, strategy);
}

// The core of both entry points. An error up to the end of the transaction reaches the caller
// after any staged files have been dropped; a failure to store the import time is only logged.
QCoro::Task<ImportResult> BackupService::_apply(Source source, ImportStrategy strategy)
{
    auto opening = _open(std::move(source));
    const std::shared_ptr<BackupReader> reader = co_await opening;
    // The reader lives in this frame until the end: the reference stays valid across the awaits.
    const BackupBundle &bundle = reader->records();

    // A first look outside the transaction, just to avoid inflating files no row will take. Rows
    // may change before the transaction, which therefore compares them again and has the final
    // say.
    auto readingLocal = _db.run([](sql::Connection &c) {
        static const QTimeZone zone = QTimeZone::systemTimeZone();
        QHash<qint64, LocalAttachment> out;
        c.forEachCursor(
            QStringLiteral("SELECT id, updated_at, path FROM attachments"), {}, [&](const sql::RowCursor &row) {
                out.insert(
                    row.integer(0), {QDateTime::fromSecsSinceEpoch(row.integer(1), zone), !row.text(2).isEmpty()});
            });
        return out;
    });
    const QHash<qint64, LocalAttachment> localAttachments = co_await readingLocal;
    const QSet<qint64> wanted = idsTakingFiles(bundle, strategy, localAttachments);
    auto restoring = _restoreAttachmentFiles(reader, wanted);
    const std::shared_ptr<RestoredFiles> files = co_await restoring;
    // Copied so that the worker's lambda owns its map and does not share RestoredFiles with this
    // coroutine.
    const QHash<qint64, QString> restored = files->paths;

    // The file entries are on disk now; the transaction needs only the records.
    BackupBundle records = bundle;
    records.files.clear();
    // Every row of the strategy in this one transaction on the worker; records without a readable
    // time take this moment, not a clock read there.
    auto writing = _db.transaction([records, restored, strategy, now = async::Clock::current().now()](
                                       sql::Connection &c) {
        const synccodec::ScopedDecodeNow decodeNow(now);
        switch (strategy) {
        case ImportStrategy::overwrite:
            return applyOverwrite(c, records, restored);
        case ImportStrategy::skipNew:
            return applySkipNew(c, records, restored);
        case ImportStrategy::merge:
            // Merge leaves the switch for the return below it, so the lambda returns a value on
            // every path.
            break;
        }
        return applyMerge(c, records, restored);
    });
    std::optional<Applied> applied;
    std::exception_ptr failure;
    try {
        applied = co_await writing;
    } catch (...) {
        // Held back instead of passed on at once: the staged files have to be discarded before the
        // error leaves this function.
        failure = std::current_exception();
    }
    // The files committed rows point to go into place; the others never reach the attachments
    // folder: all of them after a rollback, and any whose row changed between the restore and the
    // transaction.
    if (applied)
        files->commit(applied->pathsUsed);
    else
        files->discard();
    // Past this line applied is known to hold a value, which the return below depends on.
    if (failure)
        std::rethrow_exception(failure);

    // Stored only after rows and files are done, so a failed import leaves the previous time. If
    // storing fails, the import still counts as successful.
    auto stamp = _prefs.setInt(QLatin1String(kBackupLastImportAtKey), async::Clock::current().nowMs());
    if (!co_await stamp)
        qDebug() << "[backup] the import time could not be stored:" << _prefs.lastError();
    // The file count is the number of distinct restored paths that rows now hold, not the number
    // staged: with 5 files staged and 2 no longer taken by a row, it reports 3.
    co_return resultOf(strategy, *applied, int(applied->pathsUsed.size()));
}
