// The backup file as bytes: what the writer puts into the archive, every check of the reader with its
// message, in order, and the limits that refuse hostile archives.

#include "backup_test_support.h"

#include "core/backup/backup_codec.h"
#include "core/local_time.h"
#include "support/await_task.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

using namespace backuptest;

namespace {

const QByteArray kMinimalDoc = R"({"formatVersion":1,"schemaVersion":10,"data":{}})";

QString refusalOf(const QByteArray &bytes, const BackupReadLimits &limits = {})
{
    try {
        parseBackup(bytes, limits);
    } catch (const BackupFormatException &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

} // namespace

TEST(BackupCodec, EveryCheckRefusesWithItsMessageInOrder)
{
    const QByteArray changed = QByteArray(kMinimalDoc).replace("10", "11");
    struct Case
    {
        const char *what;
        QByteArray archive;
        QString message;
    };
    const Case cases[] = {
        {"not a ZIP", QByteArray("PK\x03\x04 but nothing more of a zip"), backupmsg::notZip},
        {"no backup.json", zipOf({{QStringLiteral("checksum.txt"), sha256Hex(kMinimalDoc)}}), backupmsg::noDocument},
        {"backup.json in a folder is not backup.json",
            zipOf({{QStringLiteral("x/backup.json"), kMinimalDoc},
                {QStringLiteral("checksum.txt"), sha256Hex(kMinimalDoc)}}),
            backupmsg::noDocument},
        {"bad UTF-8 in backup.json", archiveOf(QByteArray("{\"a\":\"\xC3\x28\"}")), backupmsg::documentUnreadable},
        {"no checksum", zipOf({{QStringLiteral("backup.json"), kMinimalDoc}}), backupmsg::noChecksum},
        {"bad UTF-8 in the checksum",
            zipOf({{QStringLiteral("backup.json"), kMinimalDoc},
                {QStringLiteral("checksum.txt"), QByteArray("\xFF\xFE")}}),
            backupmsg::checksumUnreadable},
        {"one byte changed, still valid JSON",
            zipOf({{QStringLiteral("backup.json"), changed}, {QStringLiteral("checksum.txt"), sha256Hex(kMinimalDoc)}}),
            backupmsg::checksumMismatch},
        {"a document that is not JSON", archiveOf("{\"formatVersion\":1,"), backupmsg::notAnObject},
        {"a document that is a list", archiveOf("[1,2]"), backupmsg::notAnObject},
        {"formatVersion 2", archiveOf(R"({"formatVersion":2})"), backupmsg::newerFormat(2)},
        {"formatVersion 0", archiveOf(R"({"formatVersion":0})"), backupmsg::olderFormat(0)},
        {"no formatVersion", archiveOf(R"({"data":{}})"), backupmsg::olderFormat(0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusalOf(c.archive), c.message) << c.what;

    // A file entry whose bytes were damaged after writing fails its CRC: the data section is refused.
    QByteArray damaged
        = zipOf({{QStringLiteral("backup.json"), kMinimalDoc}, {QStringLiteral("checksum.txt"), sha256Hex(kMinimalDoc)},
                    {QStringLiteral("files/1"), QByteArray(4096, 'z')}},
            /*store=*/true);
    const qsizetype run = damaged.indexOf(QByteArray(4096, 'z'));
    ASSERT_GT(run, 0);
    damaged[run + 100] = 'y';
    EXPECT_EQ(refusalOf(damaged), backupmsg::dataUnreadable);
    EXPECT_EQ(backupmsg::newerFormat(2),
        QStringLiteral("备份来自更新版本的 App（格式 v2），请先将 App 升级到最新版本再导入"));
    EXPECT_EQ(backupmsg::olderFormat(0),
        QStringLiteral("备份格式版本过旧（v0），当前 App 无法导入，请在原来版本的设备上重新导出"));
}

TEST(BackupCodec, TheChecksumMayBeUpperCaseWithALineBreakAndTheVersionIsTruncated)
{
    const QByteArray doc
        = R"({"formatVersion":1.9,"data":{"taskLogs":[{"id":1}],"kv":{"sync_kv_a":"x","sync_kv_n":5}}})";
    const QByteArray archive = zipOf({{QStringLiteral("backup.json"), doc},
        {QStringLiteral("checksum.txt"), "  " + sha256Hex(doc).toUpper() + "\r\n"},
        {QStringLiteral("files/"), "ignored"}, {QStringLiteral("files/12"), "twelve"},
        {QStringLiteral("files/a/b.txt"), "nested"}, {QStringLiteral("other.txt"), "not a file entry"}});
    const BackupBundle b = parseBackup(archive);
    EXPECT_EQ(b.manifest.formatVersion, 1);
    EXPECT_EQ(b.taskLogs.size(), 1);
    EXPECT_TRUE(b.tasks.isEmpty());
    EXPECT_EQ(b.kv.value(QStringLiteral("sync_kv_n")), QStringLiteral("5"));
    EXPECT_EQ(b.files.keys(), (QStringList {QStringLiteral("12"), QStringLiteral("a/b.txt")}));
    EXPECT_EQ(b.files.value(QStringLiteral("12")), QByteArray("twelve"));

    // A present formatVersion that is no number is a plain type error, not a format refusal.
    try {
        parseBackup(archiveOf(R"({"formatVersion":"1"})"));
        ADD_FAILURE() << "accepted a text version";
    } catch (const BackupFormatException &) {
        ADD_FAILURE() << "a type error is not a format refusal";
    } catch (const AppError &) {
    }
}

TEST(BackupCodec, HostileArchivesAreRefusedBeforeTheyAreInflated)
{
    BackupReadLimits small;
    small.maxInflatedBytes = 1 << 20;
    small.maxEntries = 20;
    // 64 MiB of zeros deflate to some 64 KB: the reader stops at its budget.
    const QByteArray bomb = archiveOf(kMinimalDoc, {{QStringLiteral("files/1"), QByteArray(64 << 20, '\0')}});
    EXPECT_LT(bomb.size(), 1 << 20);
    EXPECT_EQ(refusalOf(bomb, small), backupmsg::tooLarge);
    // The budget is the sum over entries, however the bytes are spread.
    Entries many;
    for (int i = 0; i < 5; ++i)
        many.append({QStringLiteral("files/%1").arg(i), QByteArray(300 << 10, 'q')});
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, many), small), backupmsg::tooLarge);
    Entries crowd;
    for (int i = 0; i < 30; ++i)
        crowd.append({QStringLiteral("files/%1").arg(i), "x"});
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, crowd), small), backupmsg::tooLarge);

    for (const char *name : {"../x", "files/../../x", "/etc/x", "files\\..\\x", "C:/x"})
        EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, {{QString::fromLatin1(name), "x"}})), backupmsg::unsafeName) << name;
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, {{QStringLiteral("files/7"), QByteArray(300 << 10, 'q')}}), small),
        QStringLiteral("(accepted)"));
}

TEST(BackupCodec, PackingWritesTheLayoutAndTheChecksumOfTheExactDocumentBytes)
{
    const QString doc = QStringLiteral(R"({"formatVersion":1,"名":"值"})");
    const QByteArray packed = packBackupZip(doc, {{QStringLiteral("9"), "nine"}, {QStringLiteral("10"), "ten"}});
    const QList<EntryInfo> entries = entriesOf(packed);
    QStringList names;
    for (const EntryInfo &e : entries) {
        names << e.name;
        EXPECT_EQ(e.mode, 0644u) << e.name.toStdString();
        EXPECT_TRUE(e.deflated) << e.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList {"backup.json", "checksum.txt", "files/10", "files/9"}));
    EXPECT_EQ(entries[0].bytes, doc.toUtf8());
    EXPECT_EQ(entries[1].bytes, sha256Hex(doc.toUtf8()));
    EXPECT_EQ(entries[1].bytes.size(), 64);
}

TEST(BackupCodec, TheOwnRecordKindsDecodeTolerantlyAndRefuseWrongNumbers)
{
    async::ManualClock clock(at(2026, 5, 1, 12));
    async::ScopedClock scoped(&clock);
    const auto j = [](const char *text) { return Json::parse(text); };

    const auto log = decodeTaskLogCompanion(
        j(R"({"id":3,"taskId":1.7,"timestamp":"2026-03-02T10:00:00.000","type":"odd","content":""})"));
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->id.value(), 3);
    EXPECT_EQ(log->taskId.value(), 1);
    EXPECT_EQ(log->type.value(), LogType::did);
    EXPECT_EQ(log->timestamp.value(), at(2026, 3, 2, 10));
    EXPECT_FALSE(decodeTaskLogCompanion(j(R"({"id":3,"taskId":1,"type":"did","content":"x"})")).has_value())
        << "a log without a time is dropped";
    EXPECT_FALSE(decodeTaskLogCompanion(j(R"({"id":3,"taskId":1,"timestamp":"2026-03-02","content":5})")).has_value());
    EXPECT_THROW(decodeTaskLogCompanion(j(R"({"id":3,"taskId":"1","timestamp":"2026-03-02","content":""})")), AppError);

    const auto tag = decodeCabinetTagCompanion(j(R"({"name":"合同","createdAt":"not a date"})"));
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->createdAt.value(), clock.now());
    EXPECT_FALSE(decodeCabinetTagCompanion(j(R"({"name":""})")).has_value());

    const auto del = decodeDeletedRecordCompanion(j(R"({"id":1,"kind":"task","remoteId":8})"));
    ASSERT_TRUE(del.has_value());
    EXPECT_EQ(del->deletedAt.value(), clock.now());
    EXPECT_FALSE(decodeDeletedRecordCompanion(j(R"({"id":1,"kind":"","remoteId":8})")).has_value());
    EXPECT_THROW(decodeDeletedRecordCompanion(j(R"({"id":1,"kind":"task","remoteId":"8"})")), AppError);
}

TEST(BackupFormat, FileNameAndBriefErrorText)
{
    EXPECT_EQ(suggestedBackupFileName(at(2026, 10, 9, 15, 4)), QStringLiteral("Tolvane备份-20261009-1504.tvbak"));
    EXPECT_EQ(briefErrorText(QStringLiteral("FormatException: 文件坏了 ")), QStringLiteral("文件坏了"));
    EXPECT_EQ(briefErrorText(QStringLiteral("StateError：出错")), QStringLiteral("出错"));
    EXPECT_EQ(briefErrorText(QStringLiteral("  ")), QStringLiteral("未知错误"));
    EXPECT_EQ(briefErrorText(QStringLiteral("说明 Exception: 不在开头")), QStringLiteral("说明 Exception: 不在开头"));
    const QString hundred(100, QLatin1Char('a'));
    EXPECT_EQ(briefErrorText(hundred), QString(60, QLatin1Char('a')) + QStringLiteral("…"));
    const QString sixty(60, QLatin1Char('b'));
    EXPECT_EQ(briefErrorText(sixty), sixty);
}
