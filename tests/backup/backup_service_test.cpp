// Export, preview and import against real database files: a backup of one of everything goes out
// through the save dialog and comes back by each strategy; restored files get fresh names; refused
// and rolled-back imports leave nothing behind.

#include "backup_test_support.h"

#include "boot/boot_app.h"
#include "core/auth/auth_state.h"
#include "core/backup/backup_staging.h"
#include "core/local_time.h"
#include "core/files/owned_folders.h"
#include "core/sync/kv_push_requester.h"
#include "support/await_task.h"
#include "support/child_rss.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace backuptest;
using testsupport::await;

namespace {

// A file that cannot be opened yields a marker text instead of empty bytes, so a missing file
// never compares equal to an empty one and the failure message shows what happened.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Every entry under a folder, hidden ones and those of sub-folders included, relative to it.
QStringList everythingIn(const QString &folder)
{
    QStringList out;
    // Folders are listed as well as files, and hidden entries too, so that even an empty leftover
    // staging folder, whose name starts with a dot, shows up in a comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // Directory iteration promises no order, and callers compare the lists with operator==.
    out.sort();
    return out;
}

// The assertion returns from this helper only: the calling test is marked as failed but runs on.
// The file is flushed and closed when f goes out of scope, so callers can read it back at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Parses the backup.json entry out of an archive. An archive without that entry gives a null
// value, on which the callers' comparisons then fail.
Json documentOf(const QByteArray &archive)
{
    for (const EntryInfo &e : entriesOf(archive)) {
        if (e.name == QLatin1String("backup.json"))
            return Json::parse(e.bytes.toStdString());
    }
    return {};
}

// Keys come in the object's own iteration order, unsorted, because the tests also fix the order in
// which the export writes its fields.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// The records a table holds, compared as the whole rows.
template<class T> QList<T> rowsOf(AppDatabase &db, const T &)
{
    // The unnamed argument only selects the table at compile time. A type not named in a branch
    // falls through to the module items, so a further record type needs its own branch before the
    // last one. Each query sorts by id or name, which lets rows from two databases be compared
    // position by position.
    if constexpr (std::is_same_v<T, TaskLog>)
        return await(db.run([](sql::Connection &c) { return taskLogsTable.select(c, QStringLiteral("ORDER BY id")); }));
    else if constexpr (std::is_same_v<T, CabinetTag>)
        return await(
            db.run([](sql::Connection &c) { return cabinetTagsTable.select(c, QStringLiteral("ORDER BY name")); }));
    else if constexpr (std::is_same_v<T, DeletedRecord>)
        return await(
            db.run([](sql::Connection &c) { return deletedRecordsTable.select(c, QStringLiteral("ORDER BY id")); }));
    else
        return await(
            db.run([](sql::Connection &c) { return moduleItemsTable.select(c, QStringLiteral("ORDER BY id")); }));
}

// Stops the clock at noon on 1 May 2026, so file names and recorded times can be checked exactly.
// The members' order matters: scoped points at clock, so it is declared second and destroyed
// first.
class BackupServiceTest : public ::testing::Test
{
protected:
    async::ManualClock clock {at(2026, 5, 1, 12, 0)};
    async::ScopedClock scoped {&clock};
};

// Takes the place of the sync engine and notes the requested items in order, so a test can check
// what an import asks to have pushed.
struct RecordingRequester final : KvPushRequester
{
    QStringList items;
    void requestKvPush(const QString &item) override { items << item; }
};

} // namespace

TEST_F(BackupServiceTest, ExportHoldsEverythingAndIsSavedThroughTheDialog)
{
    Device src(QStringLiteral("src.sqlite3"));
    const Seeded s = seed(*src.db);

    const ExportOutcome out = await(src.service->exportAll());
    // The name is built from the stopped clock: 1 May 2026, 12:00 becomes 20260501-1200.
    EXPECT_EQ(out.fileName, QStringLiteral("Tolvane备份-20260501-1200.tvbak"));
    EXPECT_EQ(src.prefs.getInt(QStringLiteral("backup.lastExportAt.v1")), clock.nowMs());

    QStringList names;
    for (const EntryInfo &e : entriesOf(out.bytes))
        names << e.name;
    // Sorted as texts, the missing file has no entry.
    QStringList files {QStringLiteral("files/%1").arg(s.taskFileId), QStringLiteral("files/%1").arg(s.cabinetFileId)};
    // Text order is not number order: with ids 9 and 10, files/10 would come before files/9.
    // Sorting the expected names the same way keeps the check independent of the ids the seed
    // received.
    files.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("backup.json"), QStringLiteral("checksum.txt")}) + files);

    const Json doc = documentOf(out.bytes);
    // The order is part of the expectation, since keysOf does not sort.
    EXPECT_EQ(keysOf(doc),
        (QStringList {"formatVersion", "schemaVersion", "appVersion", "createdAt", "account", "counts", "data"}));
    EXPECT_EQ(doc["appVersion"], "1.5.1+22");
    EXPECT_EQ(doc["createdAt"], "2026-05-01T12:00:00.000");
    EXPECT_EQ(doc["account"].dump(), R"({"name":"张三","userId":7,"guest":false})");
    // Three attachments but two files: the counts describe rows and archive entries separately,
    // and the attachment whose file is gone still has its row.
    EXPECT_EQ(doc["counts"].dump(),
        R"({"tasks":2,"moduleItems":1,"attachments":3,"cabinetTags":2,"taskLogs":2,"deletedRecords":1,"kv":2,"files":2})");
    EXPECT_EQ(keysOf(doc["data"]),
        (QStringList {"tasks", "moduleItems", "attachments", "cabinetTags", "taskLogs", "deletedRecords", "kv"}));
    // Each key-value row is exported as the text it is stored as. That is why the inner JSON
    // appears with escaped quotes and not as a nested object.
    EXPECT_EQ(doc["data"]["kv"].dump(),
        R"({"sync_kv_departments":"{\"v\":1,\"items\":[\"办公室\"]}","sync_kv_task_stages":"{}"})");
    EXPECT_EQ(doc["data"]["cabinetTags"].dump(),
        R"([{"name":"制度","createdAt":"2026-02-02T00:00:00.000"},{"name":"合同","createdAt":"2026-02-02T00:00:00.000"}])");
    EXPECT_EQ(doc["data"]["taskLogs"][1].dump(),
        QStringLiteral(R"({"id":2,"taskId":%1,"timestamp":"2026-03-02T11:00:00.000","type":"plan","content":""})")
            .arg(s.taskId)
            .toStdString());
    const Json &gone = doc["data"]["attachments"][2];
    EXPECT_EQ(keysOf(gone).last(), QStringLiteral("localFile"));
    EXPECT_EQ(gone["localFile"], "a3-gone.png") << "listed although its file is gone";

    // Saved where the dialog says, always written: a same-sized file already there is replaced.
    plugins::ScriptedFileSelector dialog;
    const QString target = testsupport::testDir() + QStringLiteral("/saved.tvbak");
    {
        // The inner block closes the file, so its filler bytes are on disk before the save runs.
        // They match the archive's length exactly, so a save that skipped files of equal size
        // would leave them there and fail the content check below.
        QFile stale(target);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(out.bytes.size(), 'x'));
    }
    dialog.answers.enqueue({target});
    EXPECT_EQ(await(saveBackupBytes(dialog, out.bytes, out.fileName)), target);
    EXPECT_EQ(readFile(target), out.bytes);
    ASSERT_EQ(dialog.saveRequests.size(), 1);
    EXPECT_EQ(dialog.saveRequests[0].suggestedName, out.fileName);
    EXPECT_EQ(dialog.saveRequests[0].acceptedTypes[0].mimeTypes, QStringList {QStringLiteral("application/zip")});

    // An empty answer plays the user dismissing the dialog, which is a normal result without a
    // path. A path that cannot be written, as in the next case, is an error and throws.
    dialog.answers.enqueue({});
    EXPECT_EQ(await(saveBackupBytes(dialog, out.bytes, out.fileName)), std::nullopt) << "cancelled";
    dialog.answers.enqueue({testsupport::testDir() + QStringLiteral("/no/such/folder/x.tvbak")});
    EXPECT_THROW(await(saveBackupBytes(dialog, out.bytes, out.fileName)), AppError);
}

TEST_F(BackupServiceTest, TheExportActionSaysHowItEnded)
{
    Device src(QStringLiteral("src.sqlite3"));
    plugins::ScriptedFileSelector dialog;

    // The archive is made before the dialog opens, so even a cancelled save has already recorded
    // the export time.
    dialog.answers.enqueue({});
    BackupExportNotice n = await(exportAndSaveBackup(*src.service, dialog));
    EXPECT_EQ(n.kind, BackupExportNotice::Kind::cancelled);
    EXPECT_EQ(n.text, QStringLiteral("已取消导出"));
    EXPECT_EQ(src.prefs.getInt(QStringLiteral("backup.lastExportAt.v1")), clock.nowMs()) << "noted before the dialog";

    const QString target = testsupport::testDir() + QStringLiteral("/out.tvbak");
    dialog.answers.enqueue({target});
    n = await(exportAndSaveBackup(*src.service, dialog));
    EXPECT_EQ(n.kind, BackupExportNotice::Kind::saved);
    EXPECT_EQ(n.text, QStringLiteral("已导出：") + target);
    EXPECT_NO_THROW(parseBackup(readFile(target)));

    // The export now fails while recording its time, which happens before the dialog, so no dialog
    // answer is queued for this call. The error comes back as a notice and is not thrown.
    src.prefs.failWrites = true;
    n = await(exportAndSaveBackup(*src.service, dialog));
    EXPECT_EQ(n.kind, BackupExportNotice::Kind::failed);
    EXPECT_TRUE(n.text.startsWith(QStringLiteral("导出失败："))) << n.text.toStdString();
    // The prefix alone is five characters long, so a longer text proves that a reason follows it.
    EXPECT_GT(n.text.size(), 5);
}

TEST_F(BackupServiceTest, ARoundTripThroughEveryStrategy)
{
    Device src(QStringLiteral("src.sqlite3"));
    const Seeded s = seed(*src.db);
    const QByteArray backup = await(src.service->exportAll()).bytes;

    // The same device: everything the same.
    const ImportPreview same = await(src.service->analyze(backup));
    // The expected row counts of the seed. Because nothing has changed since the export, each
    // table should report all its rows as the same.
    const std::pair<const char *, int> sizes[] = {{"tasks", 2}, {"moduleItems", 1}, {"attachments", 3},
        {"cabinetTags", 2}, {"taskLogs", 2}, {"deletedRecords", 1}};
    // The four numbers of a TableDiff are, in order: rows only in the backup, rows newer in the
    // backup, rows that stay as they are, and rows only on this device.
    for (const auto &[key, n] : sizes)
        EXPECT_EQ(same.table(QLatin1String(key)), (TableDiff {0, 0, n, 0})) << key;
    EXPECT_EQ(same.kvTotal, 2);
    EXPECT_EQ(same.kvChanged, 0);
    EXPECT_EQ(same.fileCount, 2);
    EXPECT_EQ(same.fileBytes, s.taskFileBytes.size() + s.cabinetFileBytes.size());
    EXPECT_FALSE(same.accountMismatch);
    EXPECT_FALSE(same.schemaNewer);

    // Overwrite into an empty database, whose own settings row goes and whose folders stay.
    Device dst(QStringLiteral("dst.sqlite3"));
    // Two local rows with different fates: settings are replaced by an overwrite, so sync_meta_v1
    // must vanish, while the backup carries no folders table, so the folder must remain.
    await(dst.db->run([](sql::Connection &c) {
        appSettingsTable.insert(c, AppSettingsCompanion::insert(QStringLiteral("sync_meta_v1"), QStringLiteral("{}")));
        foldersTable.insert(c, FoldersCompanion::insert(QStringLiteral("fl-x"), QStringLiteral("本机"), 1, 1));
    }));
    // Taken before the import so that later checks can look at growth: three attachment rows of
    // which two have a file must add exactly two files.
    const QStringList before = attachmentFolderFiles();
    const ImportResult over = await(dst.service->apply(backup, ImportStrategy::overwrite));
    // A TableChange counts rows inserted, rows updated and rows skipped, in that order.
    EXPECT_EQ(over.change(QStringLiteral("tasks")), (TableChange {2, 0, 0}));
    EXPECT_EQ(over.change(QStringLiteral("attachments")), (TableChange {3, 0, 0}));
    EXPECT_EQ(over.change(QStringLiteral("cabinetTags")), (TableChange {2, 0, 0}));
    EXPECT_EQ(over.kvKeys, (QStringList {"sync_kv_departments", "sync_kv_task_stages"}));
    EXPECT_EQ(over.filesRestored, 2);
    EXPECT_EQ(dst.prefs.getInt(QStringLiteral("backup.lastImportAt.v1")), clock.nowMs());

    // The expected rows are the source's rows adjusted for what a backup deliberately does not
    // carry or writes differently; whole rows are then compared, so a field lost on the way fails
    // the test.
    QList<Task> expectedTasks = tasks(*src.db);
    for (Task &t : expectedTasks) {
        t.repeatRule.reset(); // repetition stays on the device that set it
        t.repeatCount.reset();
        // The task record writes no checklist as the empty text, and reads it back so.
        if (!t.checklist)
            t.checklist = QString();
    }
    EXPECT_EQ(tasks(*dst.db), expectedTasks);
    EXPECT_EQ(rowsOf(*dst.db, ModuleItem {}), rowsOf(*src.db, ModuleItem {}));
    EXPECT_EQ(rowsOf(*dst.db, TaskLog {}), rowsOf(*src.db, TaskLog {}));
    EXPECT_EQ(rowsOf(*dst.db, CabinetTag {}), rowsOf(*src.db, CabinetTag {}));
    EXPECT_EQ(rowsOf(*dst.db, DeletedRecord {}), rowsOf(*src.db, DeletedRecord {}));
    EXPECT_EQ(settings(*dst.db),
        (QList<AppSetting> {{"sync_kv_departments", R"({"v":1,"items":["办公室"]})"}, {"sync_kv_task_stages", "{}"}}));
    EXPECT_EQ(rowCount(*dst.db, QStringLiteral("folders")), 2);

    const QList<Attachment> mine = attachments(*src.db);
    const QList<Attachment> theirs = attachments(*dst.db);
    ASSERT_EQ(theirs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // A restored file gets a new name, so the path cannot match the source. Copying the actual
        // path into the expected row takes it out of this comparison while every other field is
        // still compared; the paths are checked on their own below.
        Attachment expected = mine[i];
        expected.path = theirs[i].path;
        EXPECT_EQ(theirs[i], expected) << i;
    }
    EXPECT_EQ(readFile(theirs[0].path), s.taskFileBytes);
    EXPECT_EQ(readFile(theirs[1].path), s.cabinetFileBytes);
    EXPECT_TRUE(theirs[0].path.startsWith(ownedfs::attachmentsDir() + QLatin1Char('/')));
    EXPECT_TRUE(theirs[1].path.endsWith(QStringLiteral(".BIN")))
        << "the stored name keeps the display name's extension";
    EXPECT_EQ(theirs[2].path, QString()) << "no file came with it";
    EXPECT_EQ(readFile(mine[0].path), s.taskFileBytes) << "the source's own files are untouched";
    EXPECT_EQ(attachmentFolderFiles().size(), before.size() + 2);

    // Merge: one task is newer in the backup. A repetition set here survives the replacement.
    await(dst.db->run([id = s.taskId](sql::Connection &c) {
        // Only the repetition is set and updated_at stays as it was, so this local edit does not
        // affect which side counts as newer.
        c.execute(QStringLiteral("UPDATE tasks SET repeat_rule = 'monthly', repeat_count = 5 WHERE id = ?"), {id});
    }));
    await(src.db->run([id = s.taskId](sql::Connection &c) {
        // Raising updated_at is what makes the backup's copy win. The other task keeps an equal
        // time, and equal counts as the same, which gives the one newer and one unchanged row
        // expected below.
        c.execute(
            QStringLiteral("UPDATE tasks SET name = '整理年度材料（定稿）', updated_at = updated_at + 60 WHERE id = ?"),
            {id});
    }));
    const QByteArray newer = await(src.service->exportAll()).bytes;
    const ImportPreview preview = await(dst.service->analyze(newer));
    EXPECT_EQ(preview.table(QStringLiteral("tasks")), (TableDiff {0, 1, 1, 0}));
    const ImportResult merged = await(dst.service->apply(newer, ImportStrategy::merge));
    // Merge writes only the newer task: none inserted, one updated, one skipped.
    EXPECT_EQ(merged.change(QStringLiteral("tasks")), (TableChange {0, 1, 1}));
    EXPECT_EQ(merged.change(QStringLiteral("attachments")), (TableChange {0, 0, 3}));
    EXPECT_EQ(merged.change(QStringLiteral("taskLogs")), (TableChange {0, 0, 2}));
    // The earlier overwrite already brought in both key-value rows with these values, so there is
    // nothing to write.
    EXPECT_EQ(merged.kvWritten, 0);
    EXPECT_EQ(merged.filesRestored, 0);
    const Task replaced = tasks(*dst.db).first();
    EXPECT_EQ(replaced.name, QStringLiteral("整理年度材料（定稿）"));
    EXPECT_EQ(replaced.repeatRule, QStringLiteral("monthly"));
    EXPECT_EQ(replaced.repeatCount, 5);
    EXPECT_EQ(attachmentFolderFiles().size(), before.size() + 2) << "no file for rows that were not written";

    // Skip-new into an empty database takes the rows and writes no key-value row.
    Device fresh(QStringLiteral("fresh.sqlite3"));
    const ImportResult skipped = await(fresh.service->apply(newer, ImportStrategy::skipNew));
    EXPECT_EQ(skipped.change(QStringLiteral("tasks")), (TableChange {2, 0, 0}));
    EXPECT_EQ(skipped.kvWritten, 0);
    EXPECT_TRUE(skipped.kvKeys.isEmpty());
    EXPECT_TRUE(settings(*fresh.db).isEmpty());
    // A signed-in, registered user would be allowed to push, so the empty result must come from
    // the import having written no key-value rows.
    AuthState user;
    user.loggedIn = true;
    user.userId = 7;
    EXPECT_TRUE(importKvPushItems(skipped, user).isEmpty());
}

// A backup written straight to a file holds what the one in memory holds; picked as a file it is read
// from disk as needed, with the same preview and the same import as from its bytes, and a pipe
// picked by mistake is refused at once.
TEST_F(BackupServiceTest, ABackupFileIsWrittenPreviewedAndImportedOnDisk)
{
    Device src(QStringLiteral("src.sqlite3"));
    const Seeded s = seed(*src.db);
    const QByteArray backup = await(src.service->exportAll()).bytes;
    const QString path = testsupport::testDir() + QStringLiteral("/picked.tvbak");
    await(src.service->exportToFile(path));
    const QList<EntryInfo> inMemory = entriesOf(backup);
    const QList<EntryInfo> onDisk = entriesOf(readFile(path));
    // An assertion and not an expectation, because the loop indexes both lists by the size of one.
    ASSERT_EQ(onDisk.size(), inMemory.size());
    for (qsizetype i = 0; i < onDisk.size(); ++i) {
        EXPECT_EQ(onDisk[i].name, inMemory[i].name);
        EXPECT_EQ(onDisk[i].mode, inMemory[i].mode);
        // Entries are compared after unpacking, so the two ways of writing must agree on names,
        // modes and contents, and the file version must also compress each entry.
        EXPECT_TRUE(onDisk[i].deflated);
        EXPECT_EQ(onDisk[i].bytes, inMemory[i].bytes) << onDisk[i].name.toStdString();
    }
    Device dst(QStringLiteral("dst.sqlite3"));
    const ImportPreview fromBytes = await(dst.service->analyze(backup));
    const ImportPreview fromFile = await(dst.service->analyzeFile(path));
    EXPECT_EQ(fromFile.tables, fromBytes.tables);
    EXPECT_EQ(fromFile.manifest, fromBytes.manifest);
    EXPECT_EQ(fromFile.fileCount, 2);
    EXPECT_EQ(fromFile.fileBytes, s.taskFileBytes.size() + s.cabinetFileBytes.size());

    // The file is read again for the import; the preview before it leaves nothing that this call
    // has to be given.
    const ImportResult r = await(dst.service->applyFile(path, ImportStrategy::overwrite));
    EXPECT_EQ(r.change(QStringLiteral("attachments")), (TableChange {3, 0, 0}));
    EXPECT_EQ(r.filesRestored, 2);
    const QList<Attachment> theirs = attachments(*dst.db);
    ASSERT_EQ(theirs.size(), 3);
    EXPECT_EQ(readFile(theirs[0].path), s.taskFileBytes);
    EXPECT_EQ(readFile(theirs[1].path), s.cabinetFileBytes);

    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. The refusal must therefore come without waiting, or the test would hang.
    const QString fifo = testsupport::testDir() + QStringLiteral("/pipe.tvbak");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A try block is used instead of EXPECT_THROW because the message matters too: the user should
    // be told that this is not a zip file.
    try {
        await(dst.service->analyzeFile(fifo));
        ADD_FAILURE() << "a pipe was read";
    } catch (const BackupFormatException &e) {
        EXPECT_EQ(e.message(), backupmsg::notZip);
    }
}

TEST_F(BackupServiceTest, ThePreviewComparesByUpdateTimeAndWarns)
{
    Device here(QStringLiteral("here.sqlite3"), {QStringLiteral("李四"), 7, false});
    const Seeded s = seed(*here.db);
    // The device's own export is the starting point, so each edit below is the only difference
    // between the file and the database.
    Json doc = documentOf(await(here.service->exportAll()).bytes);
    Json &data = doc["data"];
    data["tasks"][0]["updatedAt"] = "2030-01-01T00:00:00.000"; // newer in the file only
    // A record without an update time can never be newer than the local row, so it counts as the
    // same.
    data["tasks"][1].erase("updatedAt"); // the oldest possible: the same
    data["tasks"].push_back(data["tasks"][1]); // a second copy of an id counts once
    // With no module items in the file, the one seeded here is reported as existing only on this
    // device.
    data["moduleItems"] = Json::array();
    // A tag is matched by its name and may come without a creation time.
    data["cabinetTags"].push_back(Json::parse(R"({"name":"新标签"})"));
    data["kv"]["sync_kv_departments"] = "{}";
    data["kv"]["sync_kv_work_categories"] = "{}";
    data["kv"]["device_only"] = "x";
    doc["schemaVersion"] = 11;
    doc["account"] = Json::parse(R"({"name":"游客","userId":0,"guest":true})");

    const ImportPreview p = await(here.service->analyze(archiveOf(QByteArray::fromStdString(doc.dump()))));
    // The first task is newer and the second the same. The file lists three task records, but the
    // repeated id is not counted again, so the numbers add up to two.
    EXPECT_EQ(p.table(QStringLiteral("tasks")), (TableDiff {0, 1, 1, 0}));
    EXPECT_EQ(p.table(QStringLiteral("moduleItems")), (TableDiff {0, 0, 0, 1}));
    EXPECT_EQ(p.table(QStringLiteral("cabinetTags")), (TableDiff {1, 0, 2, 0}));
    // The total counts all four keys in the file: departments, task stages, work categories and
    // device_only. Only two of them would change anything, since the task stages are untouched and
    // device_only is not synchronised.
    EXPECT_EQ(p.kvTotal, 4);
    EXPECT_EQ(p.kvChanged, 2) << "a changed and a new synchronised row; the device-only key is never written";
    EXPECT_TRUE(p.schemaNewer);
    EXPECT_TRUE(p.accountMismatch);
    EXPECT_EQ(p.manifest.account.name, QStringLiteral("游客"));
    Q_UNUSED(s);

    // The quotes alone make the difference: the text "1" is refused although its digits would form
    // a valid id.
    doc["data"]["tasks"][0]["id"] = "1";
    EXPECT_THROW(await(here.service->analyze(archiveOf(QByteArray::fromStdString(doc.dump())))), AppError)
        << "an id that is not a number fails the preview";

    struct Case
    {
        BackupAccountInfo current, backup;
        bool differ;
    };
    const Case cases[] = {
        {{"", 7, false}, {"", 0, true}, true}, // a guest's file, a registered user
        {{"甲", 7, false}, {"乙", 7, false}, false}, // names never count
        {{"", 7, false}, {"", 8, false}, true}, {{"", 7, false}, {"", 0, false}, false}, // no account in the file
        {{"", 0, true}, {"", 5, true}, false}, // two guests
    };
    // A guest and a registered user always differ, and two guests never do, even with ids 0 and 5.
    // Two registered users differ by id, as 7 and 8 do, unless the file's id is 0.
    for (const Case &c : cases)
        EXPECT_EQ(backupAccountsDiffer(c.current, c.backup), c.differ) << c.current.userId << " " << c.backup.userId;
}

// A newer record updates the local row field by field and does not replace it whole. The local row
// is from 1 January and the record from 1 February, so merge takes the record, and each field then
// shows its own rule for a value that is empty, null, absent or lower than the local one.
TEST_F(BackupServiceTest, MergingANewerAttachmentKeepsWhatBelongsToThisDevice)
{
    Device dst(QStringLiteral("dst.sqlite3"));
    const QString ownFile = ownedfs::attachmentsDir() + QStringLiteral("/a-own.pdf");
    await(dst.db->run([ownFile](sql::Connection &c) {
        AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("旧名.pdf"), ownFile);
        // A fixed id, so that the record below, which carries the same one, is matched to this
        // row.
        a.id = 40;
        a.remoteUrl = std::optional<QString>(QStringLiteral("srv-40.pdf"));
        a.folderId = std::optional<QString>(QStringLiteral("fl-old"));
        a.starFlag = true;
        a.opens = 5;
        a.lastOpenAt = std::optional<QDateTime>(at(2026, 4, 1, 9));
        a.updatedAt = at(2026, 1, 1);
        attachmentsTable.insert(c, a);
        // A device-side path inside a data: text is no file name to keep.
        AttachmentsCompanion inline_
            = AttachmentsCompanion::insert(QStringLiteral("内嵌.png"), QStringLiteral("data:image/png;base64,AAAA"));
        inline_.id = 41;
        attachmentsTable.insert(c, inline_);
    }));
    // The empty remoteUrl must not erase the known one, whereas the null folderId must clear the
    // folder. The star flag is left out on purpose, and red is given so that one flag does change.
    const Json doc = Json::parse(R"({"formatVersion":1,"data":{"attachments":[{"id":40,"name":"新名.pdf",
        "updatedAt":"2026-02-01T00:00:00.000","remoteUrl":"","folderId":null,"opens":2,"lastOpenAt":"2026-03-01T00:00:00.000",
        "red":true}]}})");
    // The archive does bring a file for row 40, which shows that leaving it out is a decision and
    // not a lack of data.
    const ImportResult r = await(
        dst.service->apply(archiveOf(QByteArray::fromStdString(doc.dump()), {{QStringLiteral("files/40"), "theirs"}}),
            ImportStrategy::merge));
    EXPECT_EQ(r.change(QStringLiteral("attachments")), (TableChange {0, 1, 0}));
    EXPECT_EQ(r.filesRestored, 0) << "the row keeps its own file, so none is restored for it";
    const Attachment a = attachments(*dst.db).first();
    EXPECT_EQ(a.name, QStringLiteral("新名.pdf"));
    EXPECT_EQ(a.path, ownFile);
    EXPECT_EQ(a.remoteUrl, QStringLiteral("srv-40.pdf"));
    EXPECT_EQ(a.folderId, std::nullopt) << "a folder given as null clears it";
    EXPECT_TRUE(a.starFlag) << "a flag the record does not carry stays";
    EXPECT_TRUE(a.redFlag);
    // The local values stay, 5 opens against 2 in the file and 1 April against 1 March, so
    // importing an older usage record does not turn the counters back.
    EXPECT_EQ(a.opens, 5);
    EXPECT_EQ(a.lastOpenAt, at(2026, 4, 1, 9));

    const Json exported = documentOf(await(dst.service->exportAll()).bytes);
    // Only the last part of the path is exported, since the folder means nothing on another
    // device.
    EXPECT_EQ(exported["data"]["attachments"][0]["localFile"], "a-own.pdf");
    // The inline text contains a slash, so simply cutting at the last one would have produced
    // "png;base64,AAAA" as a file name.
    EXPECT_EQ(exported["data"]["attachments"][1]["localFile"], "");
}

// The backup's localFile values are treated as untrusted hints: one collides with an existing
// file, one climbs out of the folder and one is just two dots. None of them may decide where a
// restored file is written.
TEST_F(BackupServiceTest, RestoredFilesGetFreshNamesAndNeverLeaveTheAttachmentsFolder)
{
    Device dst(QStringLiteral("dst.sqlite3"));
    // A file of this device under the very name the backup asks for.
    const QString existing = ownedfs::attachmentsDir() + QStringLiteral("/a1.png");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const Json doc = Json::parse(R"({"formatVersion":1,"data":{"attachments":[
        {"id":1,"name":"图.png","localFile":"a1.png","updatedAt":"2026-01-01T00:00:00.000"},
        {"id":2,"name":"x.png","localFile":"../x.png","updatedAt":"2026-01-01T00:00:00.000"},
        {"id":3,"name":"包.tar.gz","localFile":"..","updatedAt":"2026-01-01T00:00:00.000"},
        {"id":4,"name":"长.abcdefghijk","updatedAt":"2026-01-01T00:00:00.000"}]}})");
    // Entries are tied to rows by the id in their name. The fifth, files/x, has no numeric id and
    // is ignored without failing the import, which leaves four files restored.
    const QByteArray archive = archiveOf(QByteArray::fromStdString(doc.dump()),
        {{QStringLiteral("files/1"), "one"}, {QStringLiteral("files/2"), "two"}, {QStringLiteral("files/3"), "three"},
            {QStringLiteral("files/4"), "four"}, {QStringLiteral("files/x"), "not an id"}});

    const ImportResult r = await(dst.service->apply(archive, ImportStrategy::overwrite));
    EXPECT_EQ(r.filesRestored, 4);
    EXPECT_EQ(readFile(existing), QByteArray("mine")) << "an existing file is never replaced";
    EXPECT_FALSE(QFile::exists(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("../x.png"))));
    const QList<Attachment> rows = attachments(*dst.db);
    ASSERT_EQ(rows.size(), 4);
    const QByteArray contents[] = {"one", "two", "three", "four"};
    // The extension comes from the display name: only the last part of .tar.gz is kept, and the
    // eleven-letter one of the fourth row is dropped.
    const char *extensions[] = {".png", ".png", ".gz", ""};
    QSet<QString> paths;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QFileInfo(rows[i].path).absolutePath(), ownedfs::attachmentsDir());
        EXPECT_TRUE(QFileInfo(rows[i].path).fileName().startsWith(QLatin1Char('a')));
        // Every text ends with the empty text, so for the fourth row the endsWith check below
        // proves nothing. This line is what shows that its file has no extension.
        EXPECT_EQ(QFileInfo(rows[i].path).completeSuffix().isEmpty(), QByteArray(extensions[i]).isEmpty()) << i;
        EXPECT_TRUE(rows[i].path.endsWith(QLatin1String(extensions[i]))) << rows[i].path.toStdString();
        EXPECT_EQ(readFile(rows[i].path), contents[i]);
        paths.insert(rows[i].path);
    }
    // Four distinct paths, so no restored file overwrote another.
    EXPECT_EQ(paths.size(), 4);
    EXPECT_FALSE(paths.contains(existing));

    // Skip-new: the rows exist now, so no file is restored for them at all.
    const QStringList before = attachmentFolderFiles();
    const ImportResult again = await(dst.service->apply(archive, ImportStrategy::skipNew));
    EXPECT_EQ(again.filesRestored, 0);
    EXPECT_EQ(again.change(QStringLiteral("attachments")), (TableChange {0, 0, 4}));
    EXPECT_EQ(attachmentFolderFiles(), before);
}

// The database is seeded first, because an overwrite that is undone must also bring back the rows
// it had already replaced; an empty database could not show that.
TEST_F(BackupServiceTest, ARefusedOrRolledBackImportLeavesNothingBehind)
{
    Device dst(QStringLiteral("dst.sqlite3"));
    const Seeded s = seed(*dst.db);
    const QList<Task> tasksBefore = tasks(*dst.db);
    const QList<Attachment> attachmentsBefore = attachments(*dst.db);
    const QStringList filesBefore = attachmentFolderFiles();
    const QStringList entriesBefore = everythingIn(ownedfs::attachmentsDir());
    // Compares rows, files and the recorded import time with the state before the first attempt.
    // It runs after each refusal, so the argument names the attempt that left something behind.
    const auto unchanged = [&](const char *what) {
        EXPECT_EQ(tasks(*dst.db), tasksBefore) << what;
        EXPECT_EQ(attachments(*dst.db), attachmentsBefore) << what;
        EXPECT_EQ(attachmentFolderFiles(), filesBefore) << what;
        EXPECT_EQ(everythingIn(ownedfs::attachmentsDir()), entriesBefore) << what << ": no staging left";
        EXPECT_FALSE(dst.prefs.containsKey(QStringLiteral("backup.lastImportAt.v1"))) << what;
    };

    // A restored file, then a record the transaction refuses: the rows roll back and the file goes.
    const Json bad = Json::parse(R"({"formatVersion":1,"data":{
        "attachments":[{"id":500,"name":"新.pdf","updatedAt":"2026-01-01T00:00:00.000"}],
        "tasks":[{"id":"abc","name":"坏","deadline":"2026-01-01"}]}})");
    const QByteArray rolledBack
        = archiveOf(QByteArray::fromStdString(bad.dump()), {{QStringLiteral("files/500"), "pdf"}});
    // The attachment in this backup is valid and has a file, while the task's id is a text. One
    // bad record is enough to undo the whole import, valid rows included.
    EXPECT_THROW(await(dst.service->apply(rolledBack, ImportStrategy::overwrite)), AppError);
    unchanged("rolled back");

    // A bomb and a name that climbs out are refused before anything is written.
    BackupReadLimits small;
    // The limit is 1 MiB once unpacked. The entry below is 32 MiB of zeros, which compresses to
    // very little, so only counting the unpacked bytes can catch it.
    small.maxInflatedBytes = 1 << 20;
    BackupService::Sources sources;
    sources.attachmentsDir = [] { return resolveBackupAttachmentsDir(); };
    // A second service over the same database and preferences, so the unchanged check applies to
    // it as well.
    BackupService limited(*dst.db, dst.prefs, sources, small);
    const QByteArray doc = R"({"formatVersion":1,"data":{"attachments":[{"id":1,"name":"z"}]}})";
    const QByteArray bomb = archiveOf(doc, {{QStringLiteral("files/1"), QByteArray(32 << 20, '\0')}});
    try {
        await(limited.apply(bomb, ImportStrategy::overwrite));
        ADD_FAILURE() << "the bomb was taken";
    } catch (const BackupFormatException &e) {
        EXPECT_EQ(e.message(), backupmsg::tooLarge);
    }
    unchanged("bomb");
    try {
        await(dst.service->apply(archiveOf(doc, {{QStringLiteral("../x"), "x"}}), ImportStrategy::overwrite));
        ADD_FAILURE() << "the climbing name was taken";
    } catch (const BackupFormatException &e) {
        EXPECT_EQ(e.message(), backupmsg::unsafeName);
    }
    unchanged("../x");
    // Looked for separately, since the folder listing used by the check covers only what is inside
    // the attachments folder.
    EXPECT_FALSE(QFile::exists(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("../x"))));
    Q_UNUSED(s);
}

// A backup may list any key, but only synchronised ones are written. Here two of four are taken,
// while auth_token and category_rules are counted as skipped, so a file cannot plant a sign-in
// token.
TEST_F(BackupServiceTest, OnlySynchronisedRowsAreTakenAndPushedAfterwards)
{
    Device dst(QStringLiteral("dst.sqlite3"));
    const QByteArray doc = R"({"formatVersion":1,"data":{"kv":{
        "sync_kv_departments":"{\"v\":1,\"items\":[\"科\"]}","sync_kv_user_profile":"{}","auth_token":"stolen","category_rules":"{}"}}})";
    const ImportResult r = await(dst.service->apply(archiveOf(doc), ImportStrategy::merge));
    EXPECT_EQ(r.kvWritten, 2);
    EXPECT_EQ(r.kvSkipped, 2);
    EXPECT_EQ(r.kvKeys, (QStringList {"sync_kv_departments", "sync_kv_user_profile"}));
    EXPECT_EQ(settings(*dst.db).size(), 2);

    AuthState user;
    user.loggedIn = true;
    user.userId = 3;
    RecordingRequester engine;
    requestImportKvPush(r, user, engine);
    // The push uses item names without the sync_kv_ prefix, in the order of the written keys.
    EXPECT_EQ(engine.items, (QStringList {"departments", "user_profile"}));
    // The copy is still logged in, so it is the guest flag alone that stops the push.
    AuthState guest = user;
    guest.guest = true;
    EXPECT_TRUE(importKvPushItems(r, guest).isEmpty());
    EXPECT_TRUE(importKvPushItems(r, AuthState::signedOut()).isEmpty());

    // The same rows again change nothing and ask for nothing.
    const ImportResult again = await(dst.service->apply(archiveOf(doc), ImportStrategy::merge));
    // A row whose value is already there is not counted as written, and because the push list is
    // made from written keys, repeating an import causes no sync traffic.
    EXPECT_EQ(again.kvWritten, 0);
    EXPECT_TRUE(importKvPushItems(again, user).isEmpty());
    EXPECT_EQ(importStrategyLabel(ImportStrategy::skipNew), QStringLiteral("仅新增（不动已有）"));
}

TEST_F(BackupServiceTest, AnImportThatNeverEndedLeavesOnlyItsStagingWhichTheNextStartClears)
{
    const QString folder = ownedfs::attachmentsDir();
    Device dst(QStringLiteral("dst.sqlite3"));
    writeFile(folder + QStringLiteral("/mine.pdf"), "the user's own");

    // A copy of the program killed in the middle of an import: between its commit and the move of
    // the file its row points to, with a second file no row took.
    QString committed, unreferenced;
    // The import runs in a child process because a real kill is needed: no destructor may run, or
    // the staging would clean up after itself. Variables set in the child do not reach this
    // process, so the file names are found again on disk afterwards.
    const auto killed = testsupport::runInChild([&] {
        auto staging = backupstaging::ImportStaging::create(folder);
        // Leaves with an ordinary exit, which the check on killed->exited below tells apart from
        // the intended kill.
        if (!staging)
            _exit(3);
        // Each call returns two paths: where the file is written now and where it goes once the
        // import is committed.
        const auto [stagedA, finalA] = staging->newFile(QStringLiteral("1700000000000"), QStringLiteral(".pdf"));
        const auto [stagedB, finalB] = staging->newFile(QStringLiteral("1700000000000"), QStringLiteral(".png"));
        QFile a(stagedA), b(stagedB);
        a.open(QIODevice::WriteOnly);
        a.write("committed");
        // Closing flushes the buffer; bytes still held by QFile would be lost with the process.
        a.close();
        b.open(QIODevice::WriteOnly);
        b.write("never taken");
        b.close();
        ::kill(::getpid(), SIGKILL); // nothing of the process runs after this
    });
    ASSERT_TRUE(killed.has_value());
    EXPECT_FALSE(killed->exited);
    // What the killed import left, found as the next start finds it.
    QStringList staged;
    for (const QString &entry : everythingIn(folder)) {
        // Lock files and folders are left out, so that only the two staged attachments remain.
        if (entry.startsWith(QLatin1String(".import-staging/")) && !entry.endsWith(QLatin1String(".lock"))
            && QFileInfo(folder + QLatin1Char('/') + entry).isFile())
            staged << entry;
    }
    ASSERT_EQ(staged.size(), 2);
    for (const QString &entry : staged) {
        // A staged file already bears its final name, so the final path is the attachments folder
        // plus that name. The extension tells the file whose row will exist from the one no row
        // took.
        const QString name = QFileInfo(entry).fileName();
        (name.endsWith(QLatin1String(".pdf")) ? committed : unreferenced) = folder + QLatin1Char('/') + name;
    }
    // Plays the database commit the killed import had reached. The row points at the final path,
    // where no file exists yet.
    await(dst.db->run([committed](sql::Connection &c) {
        attachmentsTable.insert(c, AttachmentsCompanion::insert(QStringLiteral("合同.pdf"), committed));
        return 0;
    }));
    // An import under way in another copy keeps its staging.
    auto running = backupstaging::ImportStaging::create(folder);
    // This staging stays open during the cleanup, so the cleanup has to tell a live import's
    // folder from an abandoned one.
    ASSERT_NE(running, nullptr);
    const auto [runningStaged, runningFinal] = running->newFile(QStringLiteral("1700000000001"), QString());
    writeFile(runningStaged, "in flight");

    const BootSteps steps = defaultBootSteps(nullptr, nullptr, {});
    // Runs the maintenance step of the default start sequence, so the test also proves that the
    // cleanup is wired into it.
    await(steps.maintain(*dst.db));

    EXPECT_EQ(readFile(committed), QByteArray("committed")) << "the committed row's file is moved into place";
    // No row refers to this file, so it is discarded and not moved.
    EXPECT_FALSE(QFileInfo::exists(unreferenced));
    EXPECT_EQ(readFile(folder + QStringLiteral("/mine.pdf")), QByteArray("the user's own"));
    EXPECT_EQ(readFile(runningStaged), QByteArray("in flight"));
    // The live import's file is neither deleted nor moved into place early.
    EXPECT_FALSE(QFileInfo::exists(runningFinal));

    // The running import ends without taking its file: nothing of either import is left.
    running->commit({});
    running.reset();
    EXPECT_EQ(everythingIn(folder),
        (QStringList {QFileInfo(committed).fileName(), QStringLiteral("mine.pdf")}));
}

TEST_F(BackupServiceTest, AnImportRefusesWhenTheDiskCannotTakeTheFilesItDeclares)
{
    const QByteArray doc = R"({"formatVersion":1,"data":{"attachments":[
        {"id":1,"name":"一.pdf","updatedAt":"2026-01-01T00:00:00.000"},
        {"id":2,"name":"二.pdf","updatedAt":"2026-01-01T00:00:00.000"}]}})";
    // The two files take 1500 + 1572864 = 1574364 bytes unpacked, the figure the cases are built
    // around.
    const QByteArray archive
        = archiveOf(doc, {{QStringLiteral("files/1"), QByteArray(1500, 'a')}, {QStringLiteral("files/2"), QByteArray(1572864, 'b')}});
    struct Case
    {
        qint64 free;
        QString refusal; // empty: imported
    };
    // Exactly enough space is accepted and one byte less is refused. In that second case both
    // amounts round to 1.5 MB in the message, because the comparison uses bytes and only the text
    // is rounded.
    const Case cases[] = {
        {1574364, {}}, // exactly what the two files take
        {1574363, QStringLiteral("附件所在磁盘空间不足：需要 1.5 MB，可用 1.5 MB，未导入任何数据")},
        {1000, QStringLiteral("附件所在磁盘空间不足：需要 1.5 MB，可用 1000 B，未导入任何数据")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.free);
        // Each case gets its own database, so the rows imported by the first cannot affect the
        // later ones.
        Device dst(QStringLiteral("dst-%1.sqlite3").arg(c.free));
        const QStringList before = everythingIn(ownedfs::attachmentsDir());
        BackupService::Sources sources;
        sources.attachmentsDir = [] { return resolveBackupAttachmentsDir(); };
        QStringList asked;
        // Replaces the real disk query with the case's figure and notes which folder was asked
        // about.
        sources.freeBytes = [&asked, free = c.free](const QString &folder) {
            asked << folder;
            return std::optional<qint64>(free);
        };
        BackupService service(*dst.db, dst.prefs, sources);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(await(service.apply(archive, ImportStrategy::merge)).filesRestored, 2);
            EXPECT_EQ(attachments(*dst.db).size(), 2);
        } else {
            try {
                await(service.apply(archive, ImportStrategy::merge));
                ADD_FAILURE() << "imported";
            } catch (const AppError &e) {
                EXPECT_EQ(e.message(), c.refusal);
            }
            // The refusal comes before any row or file is written, and not even a staging folder
            // remains.
            EXPECT_EQ(attachments(*dst.db).size(), 0);
            EXPECT_EQ(everythingIn(ownedfs::attachmentsDir()), before);
        }
        // The space is asked for once per import, on the disk that holds the attachments folder,
        // whether the import goes ahead or not.
        EXPECT_EQ(asked, QStringList {ownedfs::attachmentsDir()});
        for (const Attachment &a : attachments(*dst.db))
            QFile::remove(a.path);
    }
    // Units change at 1024: 1023 is still shown in whole bytes, while larger units carry one
    // decimal. The cast to qint64 is needed because 3 << 30 does not fit in a 32-bit int.
    EXPECT_EQ(backupBytesText(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(backupBytesText(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(backupBytesText(qint64(3) << 30), QStringLiteral("3.0 GB"));
}
