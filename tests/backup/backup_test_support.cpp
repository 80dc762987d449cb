/*
 * Builds ZIP archives in memory with libzip, reads them back, and fills a database with known rows
 * and files for the backup tests to compare against. archiveOf wraps a document and its checksum
 * and passes them to zipOf; entriesOf goes the other way and lists what an archive holds. A Device
 * ties a database, preferences and an account to one BackupService. seed writes attachment files
 * first and then inserts the rows that point at them in one transaction, returning ids and file
 * bytes. The remaining functions read tables or the attachment folder back in a fixed order, so
 * that states before and after can be compared.
 */
#include "backup_test_support.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "core/files/owned_folders.h"

#include <QDir>
#include <QFile>

#include <zip.h>

namespace backuptest {

using testsupport::await;

QByteArray zipOf(const Entries &entries, bool store)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's own reference to the source. This extra one keeps the
    // buffer alive so that the finished bytes can still be read below.
    zip_source_keep(out);
    zip_t *archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    for (const auto &[name, bytes] : entries) {
        // The last argument 0 means libzip neither frees nor copies the bytes. They are read when
        // zip_close runs, so entries has to stay unchanged until then.
        zip_source_t *src = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t i = zip_file_add(archive, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(i), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen here; until this call the buffer holds no archive, so its
    // size is taken afterwards.
    zip_close(archive);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(out, &st);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_source_open(out);
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    // Drops the reference taken by zip_source_keep, and the buffer with it.
    zip_source_free(out);
    return bytes;
}

QList<EntryInfo> entriesOf(const QByteArray &zip)
{
    QList<EntryInfo> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t *archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    // Bytes that libzip cannot open as an archive give an empty list, the same result as an
    // archive without entries.
    if (!archive)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        EntryInfo e;
        e.name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &opsys, &attributes);
        // For entries made on Unix the upper 16 bits of the attributes hold the file mode. The
        // mask drops the file type and keeps the permissions: 0100644 in the upper half becomes
        // 0644. Entries from other systems report 0.
        e.mode = opsys == ZIP_OPSYS_UNIX ? (attributes >> 16) & 07777 : 0;
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        e.deflated = st.comp_method == ZIP_CM_DEFLATE;
        zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // st.size is the inflated size, which is also what zip_fread delivers, so bytes holds the
        // content and not its packed form.
        e.bytes.resize(qsizetype(st.size));
        zip_fread(f, e.bytes.data(), st.size);
        zip_fclose(f);
        out << e;
    }
    // Closes the archive without writing anything, which suits one opened just for reading.
    zip_discard(archive);
    return out;
}

QByteArray archiveOf(const QByteArray &document, const Entries &extra)
{
    // The document and its checksum come first, in this order, and the extra entries follow in the
    // order given.
    Entries entries {{QStringLiteral("backup.json"), document}, {QStringLiteral("checksum.txt"), sha256Hex(document)}};
    entries << extra;
    return zipOf(entries);
}

// The members are built in declaration order, so db and prefs exist before the service that is
// given them. The service is declared last and therefore destroyed first.
Device::Device(const QString &name, BackupAccountInfo who)
    : db(std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(testsupport::testDir() + QLatin1Char('/') + name)))
    , account(std::move(who))
{
    BackupService::Sources sources;
    // The account is read at each call, so a test can change device.account later and the service
    // sees the new value. Capturing this binds the service to this object's address.
    sources.accountInfo = [this] { return account; };
    sources.attachmentsDir = [] { return resolveBackupAttachmentsDir(); };
    sources.appVersion = [] { return defaultBackupAppVersion(nullptr); };
    service = std::make_unique<BackupService>(*db, prefs, sources);
}

Seeded seed(AppDatabase &db)
{
    Seeded s;
    s.taskFileBytes = QByteArray("%PDF-1.4 任务附件\n") + QByteArray(5000, 'x');
    s.cabinetFileBytes = QByteArray(3000, '\x01') + QByteArray("文件柜");
    const QString taskPath = ownedfs::createUniqueFile(
        ownedfs::attachmentsDir(), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral(".pdf"));
    const QString cabinetPath = ownedfs::createUniqueFile(
        ownedfs::attachmentsDir(), QStringLiteral("a"), QStringLiteral("2"), QStringLiteral(".bin"));
    for (const auto &[path, bytes] :
        {std::pair(taskPath, s.taskFileBytes), std::pair(cabinetPath, s.cabinetFileBytes)}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Just a path is composed here and no file is written, so the third attachment row points at
    // nothing on disk.
    const QString gonePath = ownedfs::attachmentsDir() + QStringLiteral("/a3-gone.png");

    const auto ids = await(db.transaction([&](sql::Connection &c) {
        Seeded out;
        TasksCompanion t = TasksCompanion::insert(QStringLiteral("整理年度材料"), TaskSource::document,
            at(2026, 3, 1, 9), at(2026, 3, 20, 23, 59, 59), TaskStatus::progress, TaskPriority::high);
        t.category = QStringLiteral("公文");
        t.department = QStringLiteral("办公室");
        t.partners = QStringLiteral(R"([{"name":"财务科"}])");
        t.checklist = QStringLiteral(R"([{"text":"初稿","done":true}])");
        // The line break, tab and double quotes need escaping in JSON, so this remark shows
        // whether text survives the round trip exactly.
        t.remark = QStringLiteral("备注\n第二行\t\"引号\"");
        t.progress = 40;
        t.repeatRule = QStringLiteral("weekly");
        t.repeatCount = 2;
        t.createdAt = at(2026, 3, 1, 9);
        t.updatedAt = at(2026, 3, 2, 10);
        // The returned id is needed further down, where an attachment and both logs refer to this
        // task.
        out.taskId = tasksTable.insert(c, t);
        TasksCompanion binned = TasksCompanion::insert(QStringLiteral("旧事项"), TaskSource::oral, at(2026, 1, 5),
            at(2026, 1, 6, 18), TaskStatus::done, TaskPriority::low);
        binned.deletedAt = std::optional<QDateTime>(at(2026, 2, 1, 8));
        binned.completedAt = std::optional<QDateTime>(at(2026, 1, 6, 17));
        binned.createdAt = at(2026, 1, 5);
        binned.updatedAt = at(2026, 2, 1, 8);
        out.binnedTaskId = tasksTable.insert(c, binned);

        ModuleItemsCompanion m = ModuleItemsCompanion::insert(
            WorkModule::meeting, QStringLiteral("周例会"), at(2026, 3, 3, 14), TaskStatus::progress);
        m.detail = QStringLiteral(R"({"place":"三楼会议室"})");
        m.createdAt = at(2026, 3, 1);
        m.updatedAt = at(2026, 3, 1, 12);
        out.moduleId = moduleItemsTable.insert(c, m);

        // Each of the three attachments hangs on a different owner: this one on a task, the next
        // on a folder id, the last on the module record.
        AttachmentsCompanion a1 = AttachmentsCompanion::insert(QStringLiteral("方案.pdf"), taskPath);
        a1.taskId = std::optional<qint64>(out.taskId);
        a1.tags = QStringLiteral(R"(["重要"])");
        a1.remoteUrl = std::optional<QString>(QStringLiteral("srv-1.pdf"));
        a1.createdAt = at(2026, 3, 2);
        a1.updatedAt = at(2026, 3, 2, 11);
        out.taskFileId = attachmentsTable.insert(c, a1);
        AttachmentsCompanion a2 = AttachmentsCompanion::insert(QStringLiteral("制度汇编.BIN"), cabinetPath);
        a2.folderId = std::optional<QString>(QStringLiteral("cabinet-root"));
        a2.dueDate = std::optional<QDateTime>(at(2026, 4, 1, 17));
        a2.starFlag = true;
        a2.opens = 3;
        a2.lastOpenAt = std::optional<QDateTime>(at(2026, 3, 5, 8));
        a2.createdAt = at(2026, 3, 3);
        a2.updatedAt = at(2026, 3, 4);
        out.cabinetFileId = attachmentsTable.insert(c, a2);
        AttachmentsCompanion a3 = AttachmentsCompanion::insert(QStringLiteral("现场.png"), gonePath);
        a3.moduleItemId = std::optional<qint64>(out.moduleId);
        a3.isImage = true;
        a3.createdAt = at(2026, 3, 3);
        a3.updatedAt = at(2026, 3, 3);
        out.missingFileId = attachmentsTable.insert(c, a3);

        for (const char *tag : {"合同", "制度"}) {
            CabinetTagsCompanion tc;
            tc.name = QString::fromUtf8(tag);
            tc.createdAt = at(2026, 2, 2);
            cabinetTagsTable.insert(c, tc);
        }
        TaskLogsCompanion l1 = TaskLogsCompanion::insert(out.taskId, LogType::feedback, QStringLiteral("已反馈"));
        l1.timestamp = at(2026, 3, 2, 10);
        taskLogsTable.insert(c, l1);
        // A log with empty text, beside the one above that has some.
        TaskLogsCompanion l2 = TaskLogsCompanion::insert(out.taskId, LogType::plan, QString());
        l2.timestamp = at(2026, 3, 2, 11);
        taskLogsTable.insert(c, l2);
        DeletedRecordsCompanion d = DeletedRecordsCompanion::insert(QStringLiteral("attachment"), 99);
        d.deletedAt = at(2026, 3, 1, 7);
        deletedRecordsTable.insert(c, d);
        appSettingsTable.insert(c,
            AppSettingsCompanion::insert(
                QStringLiteral("sync_kv_departments"), QStringLiteral(R"({"v":1,"items":["办公室"]})")));
        appSettingsTable.insert(
            c, AppSettingsCompanion::insert(QStringLiteral("sync_kv_task_stages"), QStringLiteral("{}")));
        appSettingsTable.insert(
            c, AppSettingsCompanion::insert(QStringLiteral("category_rules"), QStringLiteral(R"({"v":1,"rules":[]})")));
        return out;
    }));
    // The ids are copied one by one because the record returned by the transaction has empty byte
    // arrays. Assigning it whole would wipe the file contents stored in s above.
    s.taskId = ids.taskId;
    s.binnedTaskId = ids.binnedTaskId;
    s.moduleId = ids.moduleId;
    s.taskFileId = ids.taskFileId;
    s.cabinetFileId = ids.cabinetFileId;
    s.missingFileId = ids.missingFileId;
    return s;
}

QList<Task> tasks(AppDatabase &db)
{
    // Ordering by id lets a test compare two lists position by position.
    return await(db.run([](sql::Connection &c) { return tasksTable.select(c, QStringLiteral("ORDER BY id")); }));
}

QList<Attachment> attachments(AppDatabase &db)
{
    return await(db.run([](sql::Connection &c) { return attachmentsTable.select(c, QStringLiteral("ORDER BY id")); }));
}

QList<AppSetting> settings(AppDatabase &db)
{
    return await(db.run([](sql::Connection &c) { return appSettingsTable.select(c, QStringLiteral("ORDER BY key")); }));
}

int rowCount(AppDatabase &db, const QString &table)
{
    // A table name cannot be bound as a parameter, so it is joined into the statement and must be
    // a plain table name. count(*) yields a row even for an empty table, so there is a first row
    // to read.
    return await(db.run([table](sql::Connection &c) {
        return int(c.selectFirst(QStringLiteral("SELECT count(*) FROM ") + table)->at(0).toInteger());
    }));
}

QStringList attachmentFolderFiles()
{
    // Lists plain file names without their path, sorted by name; subfolders are left out.
    return QDir(ownedfs::attachmentsDir()).entryList(QDir::Files, QDir::Name);
}

} // namespace backuptest
