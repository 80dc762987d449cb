/*
 * Compares a backup with the local database and counts, table by table, what an import would meet.
 * Both public entry points wrap their input in a Source and hand it to one coroutine, which opens
 * the reader, inflates the files to size them, reads the local rows and then diffs the two sides
 * in memory. Tables with an update time are matched by id and time, the others by the mere
 * presence of a key. The SQL here only selects.
 */
#include "core/backup/backup_preview.h"

#include "core/backup/backup_service.h"
#include "core/backup/backup_threads.h"
#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"

#include <QTimeZone>

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kModuleItems = QStringLiteral("moduleItems");
const QString kAttachments = QStringLiteral("attachments");
const QString kCabinetTags = QStringLiteral("cabinetTags");
const QString kTaskLogs = QStringLiteral("taskLogs");
const QString kDeletedRecords = QStringLiteral("deletedRecords");

// The text form of each record's "id", records without one left out.
QSet<QString> idTexts(const QList<Json> &records)
{
    // Being a set, it counts a repeated id once; ids are kept as text so they can be matched with
    // what firstColumnTexts returns.
    QSet<QString> out;
    for (const Json &r : records) {
        if (auto id = backupjson::textOf(backupjson::member(r, "id")))
            out.insert(*id);
    }
    return out;
}

// Filled inside one database job and returned by value, so the diffs need no connection.
struct LocalState
{
    QHash<qint64, QDateTime> tasks;
    QHash<qint64, QDateTime> moduleItems;
    QHash<qint64, QDateTime> attachments;
    QSet<QString> tags;
    QSet<QString> logs;
    QSet<QString> deletions;
};

QHash<qint64, QDateTime> updateTimes(sql::Connection &c, const QString &table)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    QHash<qint64, QDateTime> out;
    // The table name is pasted into the SQL text, so pass only fixed names, as the calls in
    // _analyze do. The column holds whole seconds, not milliseconds.
    c.forEachCursor(QStringLiteral("SELECT id, updated_at FROM ") + table, {}, [&](const sql::RowCursor &row) {
        out.insert(row.integer(0), QDateTime::fromSecsSinceEpoch(row.integer(1), zone));
    });
    return out;
}

QSet<QString> firstColumnTexts(sql::Connection &c, const QString &sqlText)
{
    QSet<QString> out;
    c.forEachCursor(sqlText, {}, [&](const sql::RowCursor &row) {
        // Integer columns become decimal text, so a row with id 42 is found under "42".
        out.insert(row.isInteger(0) ? QString::number(row.integer(0)) : row.text(0));
    });
    return out;
}

} // namespace

const QStringList &backupTableKeys()
{
    static const QStringList keys {kTasks, kModuleItems, kAttachments, kCabinetTags, kTaskLogs, kDeletedRecords};
    return keys;
}

TableDiff ImportPreview::table(const QString &key) const
{
    for (const auto &[k, diff] : tables) {
        if (k == key)
            return diff;
    }
    // An unknown key gives all zeros, which looks the same as a table empty on both sides.
    return {};
}

QHash<qint64, QDateTime> backupTimes(const QList<Json> &records)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QHash<qint64, QDateTime> out;
    for (const Json &r : records) {
        const std::optional<qint64> id = backupjson::requiredNumber(r, "id");
        if (!id)
            continue;
        const std::optional<QString> text = backupjson::textOf(backupjson::member(r, "updatedAt"));
        // A repeated id keeps the time of its last record. With the epoch fallback, a record whose
        // local row is dated after 1970 counts as same, not as an update.
        out.insert(*id, synccodec::parseDate(text.value_or(QString())).value_or(epoch));
    }
    return out;
}

TableDiff diffByUpdatedAt(const QHash<qint64, QDateTime> &local, const QHash<qint64, QDateTime> &backup)
{
    // Example: local {1: 10 s, 2: 20 s, 3: 30 s} against backup {2: 25 s, 3: 30 s, 4: 5 s} gives 4
    // as new, 2 as update, 3 as same and 1 as local only.
    TableDiff d;
    for (auto it = backup.cbegin(); it != backup.cend(); ++it) {
        // Only a strictly newer backup time is an update; a tie, or a newer local row, counts as
        // same.
        const auto here = local.constFind(it.key());
        if (here == local.cend())
            ++d.newCount;
        else if (*here < it.value())
            ++d.updateCount;
        else
            ++d.sameCount;
    }
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        if (!backup.contains(it.key()))
            ++d.localOnlyCount;
    }
    return d;
}

TableDiff diffByKeys(const QSet<QString> &local, const QSet<QString> &backup)
{
    // Keys carry no time, so updateCount stays 0 here.
    TableDiff d;
    for (const QString &k : backup) {
        if (local.contains(k))
            ++d.sameCount;
        else
            ++d.newCount;
    }
    for (const QString &k : local) {
        if (!backup.contains(k))
            ++d.localOnlyCount;
    }
    return d;
}

bool backupAccountsDiffer(const BackupAccountInfo &current, const BackupAccountInfo &backup)
{
    // A guest and a signed-in user always differ, whatever their ids.
    if (current.guest != backup.guest)
        return true;
    if (current.guest)
        return false;
    // An id below 1 is treated as unknown and raises no mismatch: 0 against 7 is false, 5 against
    // 7 is true.
    if (current.userId < 1 || backup.userId < 1)
        return false;
    return current.userId != backup.userId;
}

QCoro::Task<ImportPreview> BackupService::analyze(QByteArray bytes)
{
    return _analyze(Source {std::move(bytes), {}});
}

QCoro::Task<ImportPreview> BackupService::analyzeFile(QString path)
{
    return _analyze(Source {{}, std::move(path)});
}

QCoro::Task<ImportPreview> BackupService::_analyze(Source source)
{
    auto opening = _open(std::move(source));
    const std::shared_ptr<BackupReader> reader = co_await opening;
    // The files are inflated to be counted (a bomb is refused here, before anything is written),
    // chunk by chunk and into nothing.
    struct Files
    {
        int count = 0;
        qint64 bytes = 0;
    };
    // The lambda holds its own shared pointer, so the reader outlives the work done on the other
    // thread.
    auto counting = backupdetail::offThread([reader] {
        Files f;
        for (const QString &name : reader->fileNames()) {
            f.bytes += reader->inflateFile(name, nullptr);
            ++f.count;
        }
        return f;
    });
    const Files files = co_await counting;
    // The reader lives in this frame until the end: the reference stays valid across the awaits.
    const BackupBundle &bundle = reader->records();

    auto reading = _db.run([](sql::Connection &c) {
        LocalState s;
        s.tasks = updateTimes(c, QStringLiteral("tasks"));
        s.moduleItems = updateTimes(c, QStringLiteral("module_items"));
        s.attachments = updateTimes(c, QStringLiteral("attachments"));
        // Tags are matched by name, so the same name under another id counts as same.
        s.tags = firstColumnTexts(c, QStringLiteral("SELECT name FROM cabinet_tags"));
        s.logs = firstColumnTexts(c, QStringLiteral("SELECT id FROM task_logs"));
        s.deletions = firstColumnTexts(c, QStringLiteral("SELECT id FROM deleted_records"));
        return s;
    });
    const LocalState local = co_await reading;

    ImportPreview p;
    p.manifest = bundle.manifest;
    QSet<QString> backupTags;
    for (const Json &t : bundle.cabinetTags) {
        const Json *name = backupjson::member(t, "name");
        // Tags without a string name are left out, so the tag counts can be lower than the number
        // of records.
        if (name && name->is_string())
            backupTags.insert(QString::fromStdString(name->get<std::string>()));
    }
    // Keep this order in step with backupTableKeys(). A non-numeric id in the first three tables
    // throws from backupTimes and ends the preview.
    p.tables = {{kTasks, diffByUpdatedAt(local.tasks, backupTimes(bundle.tasks))},
        {kModuleItems, diffByUpdatedAt(local.moduleItems, backupTimes(bundle.moduleItems))},
        {kAttachments, diffByUpdatedAt(local.attachments, backupTimes(bundle.attachments))},
        {kCabinetTags, diffByKeys(local.tags, backupTags)},
        {kTaskLogs, diffByKeys(local.logs, idTexts(bundle.taskLogs))},
        {kDeletedRecords, diffByKeys(local.deletions, idTexts(bundle.deletedRecords))}};

    auto readingKv = _userKv();
    const QMap<QString, QString> localKv = co_await readingKv;
    // The total includes rows the loop skips: of 5 rows, with 2 under other prefixes and 1 equal
    // to the local value, kvTotal is 5 and kvChanged 2.
    p.kvTotal = int(bundle.kv.size());
    for (auto it = bundle.kv.cbegin(); it != bundle.kv.cend(); ++it) {
        // Only "sync_kv_" rows are ever written by an import, so only they can change anything.
        if (!it.key().startsWith(QLatin1String(kKvRowPrefix)))
            continue;
        const auto here = localKv.constFind(it.key());
        if (here == localKv.cend() || *here != it.value())
            ++p.kvChanged;
    }
    p.fileCount = files.count;
    p.fileBytes = files.bytes;

    // The account callback may be unset; a default-constructed account is then compared.
    const BackupAccountInfo current = _sources.accountInfo ? _sources.accountInfo() : BackupAccountInfo {};
    p.accountMismatch = backupAccountsDiffer(current, bundle.manifest.account);
    // An equal or older schema raises no flag, and a newer one is only reported, with the counts
    // still returned.
    p.schemaNewer = bundle.manifest.schemaVersion > AppDatabase::schemaVersion;
    co_return p;
}
