// The backup file as bytes: what the writer puts into the archive, every check of the reader with its
// message, in order, and the limits that refuse hostile archives.

#include "backup_test_support.h"

#include "core/backup/backup_codec.h"
#include "core/local_time.h"
#include "support/await_task.h"

#include "platform/async/clock.h"

#include "support/child_rss.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace backuptest;

namespace {

const QByteArray kMinimalDoc = R"({"formatVersion":1,"schemaVersion":10,"data":{}})";

// Format refusals alone are caught. Another exception leaves the helper and fails the test, so a
// wrong exception type cannot pass for a refusal.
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
    // "10" occurs once, in schemaVersion, so the copy stays valid JSON of the same length and the
    // checksum alone can give it away.
    const QByteArray changed = QByteArray(kMinimalDoc).replace("10", "11");
    struct Case
    {
        const char *what;
        QByteArray archive;
        QString message;
    };
    // An archive here is built to get past the checks before the one it should fail. The signature
    // plus 18 zero bytes, for example, is the 22-byte end record of an empty ZIP: it opens, then
    // lacks backup.json. The document with formatVersion 2 has a matching checksum and no data, so
    // its version is judged first. The 100,000 levels have to end in a refusal, not in an
    // exhausted stack.
    const Case cases[] = {
        {"an empty file", QByteArray(), backupmsg::notZip},
        {"not a ZIP", QByteArray("PK\x03\x04 but nothing more of a zip"), backupmsg::notZip},
        {"a ZIP without entries", QByteArray("PK\x05\x06").append(18, '\0'), backupmsg::noDocument},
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
        {"formatVersion beyond 64 bits", archiveOf(R"({"formatVersion":1e300})"), backupmsg::notAnObject},
        {"a document nested 100,000 deep",
            archiveOf(R"({"formatVersion":1,"data":)" + QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000)
                + "}"),
            backupmsg::notAnObject},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusalOf(c.archive), c.message) << c.what;

    // A file entry whose bytes were damaged after writing fails its CRC: the data section is refused.
    QByteArray damaged
        = zipOf({{QStringLiteral("backup.json"), kMinimalDoc}, {QStringLiteral("checksum.txt"), sha256Hex(kMinimalDoc)},
                    {QStringLiteral("files/1"), QByteArray(4096, 'z')}},
            /*store=*/true);
    // The entry is stored and not deflated, so its 4096 bytes lie in the archive as they are and
    // can be found. The byte changed below is well inside the run, which leaves the headers intact
    // and only the CRC to fail.
    const qsizetype run = damaged.indexOf(QByteArray(4096, 'z'));
    // A miss gives -1, and run + 100 would then damage byte 99, something else entirely.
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
    // The number 5 in the document arrives as the text "5", since the values of kv are strings.
    EXPECT_EQ(b.kv.value(QStringLiteral("sync_kv_n")), QStringLiteral("5"));
    // The prefix "files/" is cut off and the rest kept, subfolders included. The bare folder entry
    // and "other.txt" yield no file and cause no refusal.
    EXPECT_EQ(b.files.keys(), (QStringList {QStringLiteral("12"), QStringLiteral("a/b.txt")}));
    EXPECT_EQ(b.files.value(QStringLiteral("12")), QByteArray("twelve"));

    // A present formatVersion that is no number is a plain type error, not a format refusal.
    try {
        parseBackup(archiveOf(R"({"formatVersion":"1"})"));
        ADD_FAILURE() << "accepted a text version";
    } catch (const BackupFormatException &) {
        // This handler has to stand before the one for AppError: the first match wins, and a
        // format refusal that is also an AppError would otherwise go unnoticed.
        ADD_FAILURE() << "a type error is not a format refusal";
    } catch (const AppError &) {
    }
}

TEST(BackupCodec, HostileArchivesAreRefusedBeforeTheyAreInflated)
{
    BackupReadLimits small;
    // 1 MiB in all and 20 entries, chosen so that the archives below break one limit at a time.
    small.maxInflatedBytes = 1 << 20;
    small.maxEntries = 20;
    // 64 MiB of zeros deflate to some 64 KB: the reader stops at its budget.
    const QByteArray bomb = archiveOf(kMinimalDoc, {{QStringLiteral("files/1"), QByteArray(64 << 20, '\0')}});
    // The archive itself is smaller than the limit, so the refusal must rest on the inflated size.
    EXPECT_LT(bomb.size(), 1 << 20);
    EXPECT_EQ(refusalOf(bomb, small), backupmsg::tooLarge);
    // The budget is the sum over entries, however the bytes are spread.
    Entries many;
    // 5 × 300 KiB = 1500 KiB, over the 1024 KiB allowed, though one such entry alone fits.
    for (int i = 0; i < 5; ++i)
        many.append({QStringLiteral("files/%1").arg(i), QByteArray(300 << 10, 'q')});
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, many), small), backupmsg::tooLarge);
    Entries crowd;
    for (int i = 0; i < 30; ++i)
        crowd.append({QStringLiteral("files/%1").arg(i), "x"});
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, crowd), small), backupmsg::tooLarge);

    // The default limits apply, so the name is the reason for the refusal: parent steps, an
    // absolute path, backslashes or a drive letter. One such name refuses the whole archive, even
    // outside "files/".
    for (const char *name : {"../x", "files/../../x", "/etc/x", "files\\..\\x", "C:/x"})
        EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, {{QString::fromLatin1(name), "x"}})), backupmsg::unsafeName) << name;
    // The counter-check: 300 KiB passes under the same small limits, so these do not simply refuse
    // everything.
    EXPECT_EQ(refusalOf(archiveOf(kMinimalDoc, {{QStringLiteral("files/7"), QByteArray(300 << 10, 'q')}}), small),
        QStringLiteral("(accepted)"));
}

TEST(BackupCodec, PackingWritesTheLayoutAndTheChecksumOfTheExactDocumentBytes)
{
    // Non-ASCII characters take several bytes in UTF-8, so a checksum or entry made from anything
    // but the UTF-8 bytes would show.
    const QString doc = QStringLiteral(R"({"formatVersion":1,"名":"值"})");
    const QByteArray packed = packBackupZip(doc, {{QStringLiteral("9"), "nine"}, {QStringLiteral("10"), "ten"}});
    const QList<EntryInfo> entries = entriesOf(packed);
    QStringList names;
    for (const EntryInfo &e : entries) {
        names << e.name;
        EXPECT_EQ(e.mode, 0644u) << e.name.toStdString();
        EXPECT_TRUE(e.deflated) << e.name.toStdString();
    }
    // "9" was given before "10", yet "files/10" comes first: the names are ordered as text, where
    // "1" sorts before "9".
    EXPECT_EQ(names, (QStringList {"backup.json", "checksum.txt", "files/10", "files/9"}));
    EXPECT_EQ(entries[0].bytes, doc.toUtf8());
    EXPECT_EQ(entries[1].bytes, sha256Hex(doc.toUtf8()));
    EXPECT_EQ(entries[1].bytes.size(), 64);
}

TEST(BackupCodec, TheOwnRecordKindsDecodeTolerantlyAndRefuseWrongNumbers)
{
    // A fixed time makes the fallback visible: where a record may lack a usable date, the decoded
    // value has to equal clock.now().
    async::ManualClock clock(at(2026, 5, 1, 12));
    async::ScopedClock scoped(&clock);
    const auto j = [](const char *text) { return Json::parse(text); };

    // Three things are tolerated at once: taskId 1.7 is cut to 1, the unknown type "odd" becomes
    // did, and an empty content is still a log.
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
    // The kind of field decides: a number where the content text belongs drops the record, as in
    // the check above, while text where a number belongs throws.
    EXPECT_THROW(decodeTaskLogCompanion(j(R"({"id":3,"taskId":"1","timestamp":"2026-03-02","content":""})")), AppError);

    // Unlike a log, a tag survives an unusable date and gets the current time instead. An empty
    // name does drop it.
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
    // The leading type name goes together with its colon, ASCII or full-width, and blanks are
    // trimmed. Further into the text, "Exception:" is left alone.
    EXPECT_EQ(briefErrorText(QStringLiteral("FormatException: 文件坏了 ")), QStringLiteral("文件坏了"));
    EXPECT_EQ(briefErrorText(QStringLiteral("StateError：出错")), QStringLiteral("出错"));
    EXPECT_EQ(briefErrorText(QStringLiteral("  ")), QStringLiteral("未知错误"));
    EXPECT_EQ(briefErrorText(QStringLiteral("说明 Exception: 不在开头")), QStringLiteral("说明 Exception: 不在开头"));
    const QString hundred(100, QLatin1Char('a'));
    // 100 characters become the first 60 plus the ellipsis, 61 in all, while a text of exactly 60
    // is not cut.
    EXPECT_EQ(briefErrorText(hundred), QString(60, QLatin1Char('a')) + QStringLiteral("…"));
    const QString sixty(60, QLatin1Char('b'));
    EXPECT_EQ(briefErrorText(sixty), sixty);
}

TEST(BackupCodec, TheDocumentIsHeldOnlyUpToItsCap)
{
    BackupReadLimits limits;
    limits.maxDocumentBytes = 1 << 20;
    QByteArray big = R"({"formatVersion":1,"appVersion":")" + QByteArray(2 << 20, 'x') + R"("})";
    // The text of 2 MiB breaks the document's own cap of 1 MiB, and that is reported as an
    // unreadable document, not as an archive that is too large.
    EXPECT_EQ(refusalOf(archiveOf(big), limits), backupmsg::documentUnreadable);
    // The cut at 512 KiB lands inside the run of x and takes the closing quote and brace with it.
    // The next line puts them back, so the document is valid JSON again and under the cap.
    big.truncate(1 << 19);
    big += "\"}";
    EXPECT_EQ(refusalOf(archiveOf(big), limits), QStringLiteral("(accepted)"));
    // A checksum entry far longer than a digest cannot match and is not held.
    const QByteArray doc = R"({"formatVersion":1})";
    // The digest is right and blanks around one are otherwise accepted, so the length alone is
    // what refuses this entry.
    EXPECT_EQ(refusalOf(zipOf({{QStringLiteral("backup.json"), doc},
                  {QStringLiteral("checksum.txt"), sha256Hex(doc) + QByteArray(1 << 20, ' ')}})),
        backupmsg::checksumMismatch);
}

TEST(BackupReader, ReadsAFileOnDiskAsItsBytesAndRefusesWhatIsNoRegularFile)
{
    const QByteArray archive
        = archiveOf(R"({"formatVersion":1,"data":{"taskLogs":[{"id":1}]}})", {{QStringLiteral("files/3"), "three"}});
    const QString path = testsupport::testDir() + QStringLiteral("/a.tvbak");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archive);
    f.close();
    const std::unique_ptr<BackupReader> reader = BackupReader::openFile(path);
    EXPECT_EQ(reader->records().taskLogs.size(), 1);
    EXPECT_EQ(reader->fileNames(), QStringList {QStringLiteral("3")});
    QByteArray three;
    // The content may come in several pieces, so the callback appends; returning true asks for
    // more. The result is the number of bytes inflated, 5 for "three".
    EXPECT_EQ(reader->inflateFile(QStringLiteral("3"),
                  [&](const char *d, qint64 n) {
                      three.append(d, qsizetype(n));
                      return true;
                  }),
        5);
    EXPECT_EQ(three, QByteArray("three"));

    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that opened it like a plain file would hang.
    const QString fifo = testsupport::testDir() + QStringLiteral("/pipe.tvbak");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString empty = testsupport::testDir() + QStringLiteral("/empty.tvbak");
    QFile(empty).open(QIODevice::WriteOnly);
    const QStringList refused {fifo, empty, testsupport::testDir(), testsupport::testDir() + QStringLiteral("/none")};
    for (const QString &p : refused) {
        QElapsedTimer timer;
        timer.start();
        try {
            BackupReader::openFile(p);
            ADD_FAILURE() << "opened " << p.toStdString();
        } catch (const BackupFormatException &e) {
            EXPECT_EQ(e.message(), backupmsg::notZip) << p.toStdString();
        }
        EXPECT_LT(timer.elapsed(), 100) << "never waits on " << p.toStdString();
    }
}

// Archives of a few megabytes that inflate to far more than they may: refused, and reading one (or a
// large real one) takes memory that does not grow with what it holds. Measured in a child process;
// bench_backup does the same at full scale.
TEST(BackupReader, MemoryStaysFlatWhateverTheArchiveInflatesTo)
{
    const QByteArray doc = R"({"formatVersion":1,"data":{}})";
    const qint64 mib = qint64(1) << 20;
    const QString claims = testsupport::testDir() + QStringLiteral("/claims.tvbak");
    // 17 entries hold 1 MiB each but declare 256 MiB: 17 × 256 = 4352 MiB. The real content is
    // small, so the claim alone has to lead to the refusal.
    writeZeroBombFile(claims, doc, 17, mib, quint32(256 * mib)); // says 4.25 GiB
    const QString liar = testsupport::testDir() + QStringLiteral("/liar.tvbak");
    writeZeroBombFile(liar, doc, 4, 64 * mib, 1024); // 256 MiB, saying 4 KiB
    const QString large = testsupport::testDir() + QStringLiteral("/large.tvbak");
    // The same content as the lying archive, but without a false size, so this one has to be read
    // to the end.
    writeZeroBombFile(large, doc, 4, 64 * mib); // within the bounds: read whole
    ASSERT_LT(QFileInfo(liar).size(), 1 << 20);

    QElapsedTimer timer;
    timer.start();
    const QString out = testsupport::testDir() + QStringLiteral("/restored");
    // The child reports by exit code, because a failed GoogleTest check inside it would not reach
    // the parent. The codes 2 to 7 tell which step went wrong, and _exit skips the exit handlers
    // inherited from the parent.
    const auto run = testsupport::runInChild([&] {
        // Refused before a byte is inflated: the headers already say too much.
        try {
            BackupReader::openFile(claims);
            _exit(2);
        } catch (const BackupFormatException &e) {
            if (e.message() != backupmsg::tooLarge)
                _exit(3);
        }
        // Headers that lie: refused as soon as an entry inflates past what it declares, as the
        // preview counts the files.
        try {
            // Opening should succeed here, as 4 × 1024 declared bytes are far below the limits.
            // The lie comes out in the loop, where the null callback lets the data be inflated
            // without being kept.
            const std::unique_ptr<BackupReader> reader = BackupReader::openFile(liar);
            for (const QString &name : reader->fileNames())
                reader->inflateFile(name, nullptr);
            _exit(4);
        } catch (const BackupFormatException &e) {
            if (e.message() != backupmsg::dataUnreadable)
                _exit(5);
        }
        // Files inflated straight to disk, as the import restores them.
        const std::unique_ptr<BackupReader> reader = BackupReader::openFile(large);
        for (const QString &name : reader->fileNames()) {
            QFile file(out);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                _exit(6);
            const qint64 size
                = reader->inflateFile(name, [&](const char *d, qint64 n) { return file.write(d, n) == n; });
            if (size != 64 * mib || file.size() != size)
                _exit(7);
        }
    });
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->exited);
    // One file holds 64 MiB, so keeping even a single one whole in memory would go past 32.
    EXPECT_LT(run->growthMiB, 32) << "memory grew with the archive";
    EXPECT_LT(timer.elapsed(), 3000);
}
