/*
 * Follows shared files from the host's raw payload to the stored inbox. The payload is parsed into
 * incoming entries, ShareInStore::absorb filters and saves them, and the resulting items are kept
 * as JSON text in the preferences, from which removeIds takes them out again. The store works on
 * real files in the test folder and an in-memory preferences store, with a replaceable saving
 * function and clock where a test needs failures or exact ids.
 */
#include "core/logic/attachments/external_file_filter.h"
#include "core/files/owned_folders.h"
#include "core/logic/cabinet/share_in.h"

#include "core/qt_print.h"
#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Sources lie in a folder of their own, so that counting the files in the share-in folder counts
// stored copies only.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QStringLiteral("/offered/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QString writeSized(const QString &name, qint64 size)
{
    const QString path = writeFile(name, {});
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.resize(size);
    return path;
}

ShareInIncoming offered(const QString &name, const QByteArray &bytes = "data")
{
    return {QStringLiteral("id-") + name, writeFile(name, bytes), name, QStringLiteral("application/octet-stream")};
}

// The paths point at nothing on disk; they only fill the inbox to a given length.
QList<ShareInItem> inboxOf(int n)
{
    QList<ShareInItem> items;
    for (int i = 0; i < n; ++i)
        items.append({QStringLiteral("old%1").arg(i), QStringLiteral("f%1.txt").arg(i), QStringLiteral("/x/f%1").arg(i),
            {}, 1, 1});
    return items;
}

// The marker separates a key that was never written from one holding an empty text.
QString storedText(const plugins::PreferencesStore &prefs)
{
    return prefs.getString(QString::fromLatin1(kShareInItemsKey)).value_or(QStringLiteral("<absent>"));
}

} // namespace

TEST(ExternalFileFilter, RefusesProgramsAndHiddenOrBlankNames)
{
    // The ending is compared without regard to case, and names that are empty or only blanks are
    // refused too.
    for (const char *refused : {"setup.EXE", ".hidden", "run.sh", "  ", "", "Tool.AppImage", "lib.dylib"})
        EXPECT_FALSE(externalFileAllowed(QString::fromUtf8(refused))) << refused;
    // A name without an ending, or with nothing after its last dot, is allowed, as is one with
    // blanks around it.
    for (const char *allowed : {"README", "报告.", "合同.pdf", "archive.tar.gz", " 说明.docx "})
        EXPECT_TRUE(externalFileAllowed(QString::fromUtf8(allowed))) << allowed;
}

TEST(ShareInPayload, ReadsPathsNamesIdsAndTypes)
{
    async::ManualClock clock(QDateTime::fromMSecsSinceEpoch(1700000000123));
    async::ScopedClock scoped(&clock);
    // An entry needs a map with a path whose last part can serve as a name, so "/tmp/a/" drops
    // out. The given name is trimmed, and a missing one is taken from the path. Made-up ids join
    // the time in microseconds, 1700000000123 × 1000, with the number of entries accepted so far:
    // the second raw entry gets _0 and the fourth _1. A mime that is not a text becomes empty.
    const QVariantList raw {
        QVariantMap {{"name", "nopath.pdf"}},
        QVariantMap {{"path", "/tmp/a/报告.docx"}},
        QStringLiteral("/tmp/not-a-map.pdf"),
        QVariantMap {{"path", "/tmp/a/b.pdf"}, {"name", " 合同.pdf "}, {"mime", "application/pdf"}},
        QVariantMap {{"path", "/tmp/a/c.pdf"}, {"id", "host-7"}, {"mime", qint64(3)}},
        QVariantMap {{"path", "/tmp/a/"}},
    };
    const auto parsed = parseShareInPayload(raw);
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[0], (ShareInIncoming {"in1700000000123000_0", "/tmp/a/报告.docx", "报告.docx", ""}));
    EXPECT_EQ(parsed[1], (ShareInIncoming {"in1700000000123000_1", "/tmp/a/b.pdf", "合同.pdf", "application/pdf"}));
    EXPECT_EQ(parsed[2], (ShareInIncoming {"host-7", "/tmp/a/c.pdf", "c.pdf", ""}));
    EXPECT_TRUE(parseShareInPayload(QVariantMap {{"path", "/tmp/a.pdf"}}).isEmpty());
}

TEST(ShareInItems, TheStoredListIsReadTolerantly)
{
    const ShareInItem item {"in1_0_17", "合同.pdf", "/docs/share_in/in1.pdf", "application/pdf", 12, 1700000000123};
    // The text is compared exactly, which fixes the order of the keys as well as their names.
    EXPECT_EQ(encodeShareInItems({item}),
        QStringLiteral(
            R"([{"id":"in1_0_17","name":"合同.pdf","path":"/docs/share_in/in1.pdf","mime":"application/pdf",)"
            R"("size":12,"receivedAt":1700000000123}])"));
    EXPECT_EQ(decodeShareInItems(encodeShareInItems({item})), QList<ShareInItem> {item});

    // Wrong types in the optional fields fall back to empty or 0, so the size "12" and the size
    // 2.5 both read as 0. An entry with an empty or missing id is dropped, as is the bare 7,
    // without losing its neighbours.
    const QString mixed = QStringLiteral(R"([{"id":"a","name":"n","path":"/p","mime":5,"size":"12","receivedAt":3},)"
                                         R"({"id":"","name":"n","path":"/p"},{"name":"n","path":"/p"},7,)"
                                         R"({"id":"b","name":"m","path":"/q","size":2.5}])");
    EXPECT_EQ(decodeShareInItems(mixed), (QList<ShareInItem> {{"a", "n", "/p", "", 0, 3}, {"b", "m", "/q", "", 0, 0}}));
    for (const char *bad : {"", "{}", "not json", "[", "null"})
        EXPECT_TRUE(decodeShareInItems(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(ShareInStore, TakesTheFirstTenAcceptableFilesIntoItsOwnFolder)
{
    plugins::MemoryPreferencesStore prefs;
    // Without a saving function the store writes real copies into its own folder.
    ShareInStore store(&prefs);
    QList<ShareInIncoming> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(offered(QStringLiteral("f%1.pdf").arg(i), "pdf-" + QByteArray::number(i)));
    testsupport::await(store.absorb(twelve));

    const auto items = store.items();
    ASSERT_EQ(items.size(), 10) << "the last two are over the batch limit";
    // Stored files get generated names, digits after "in" and perhaps a second number, and keep
    // just the ending of the offered name.
    const QRegularExpression storedName(QStringLiteral("^in\\d+(-\\d+)?\\.pdf$"));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[i].name, QStringLiteral("f%1.pdf").arg(i));
        EXPECT_EQ(items[i].mime, QStringLiteral("application/octet-stream"));
        EXPECT_TRUE(ownedfs::isInsideOwnedFolder(items[i].path));
        EXPECT_TRUE(storedName.match(QFileInfo(items[i].path).fileName()).hasMatch()) << items[i].path.toStdString();
        QFile f(items[i].path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "pdf-" + QByteArray::number(i));
        EXPECT_EQ(items[i].size, f.size());
    }
    EXPECT_EQ(QDir(ownedfs::shareInDir()).entryList(QDir::Files).size(), 10) << "every stored name is its own";
}

TEST(ShareInStore, TheInboxHoldsAtMostAHundred)
{
    // With 98 items there is room for two of the five. The first two are appended and the others
    // dropped; older items are not pushed out.
    plugins::MemoryPreferencesStore prefs({{kShareInItemsKey, encodeShareInItems(inboxOf(98))}});
    ShareInStore store(&prefs);
    QList<ShareInIncoming> five;
    for (int i = 0; i < 5; ++i)
        five.append(offered(QStringLiteral("g%1.txt").arg(i)));
    testsupport::await(store.absorb(five));
    const auto items = store.items();
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(items[98].name, QStringLiteral("g0.txt"));
    EXPECT_EQ(items[99].name, QStringLiteral("g1.txt"));
}

TEST(ShareInStore, RefusedEmptyMissingAndTooLargeFilesAreSkipped)
{
    plugins::MemoryPreferencesStore prefs;
    QStringList storedNames;
    // Stands in for saving and notes each name it is given, which shows what passed the checks
    // before it. The size in the returned path comes from the bytes received.
    ShareInStore store(&prefs, [&](QByteArray bytes, QString name) -> QCoro::Task<QString> {
        storedNames.append(name);
        if (name == QLatin1String("broken.txt"))
            throw AppError(QStringLiteral("磁盘已满"));
        co_return QStringLiteral("/docs/share_in/in%1").arg(bytes.size());
    });
    // The first five fail for different reasons: name, no content, no file, size, and an error
    // while saving. The good file comes last, so it is stored only if none of these ends the
    // batch.
    const QList<ShareInIncoming> batch {
        offered(QStringLiteral("setup.exe")),
        offered(QStringLiteral("empty.txt"), {}),
        {QStringLiteral("m"), testsupport::testDir() + QStringLiteral("/gone.txt"), QStringLiteral("gone.txt"), {}},
        {QStringLiteral("big"), writeSized(QStringLiteral("big.bin"), kExternalFileMaxBytes + 1), "big.bin", {}},
        offered(QStringLiteral("broken.txt")),
        {QStringLiteral("exact"), writeSized(QStringLiteral("exact.bin"), kExternalFileMaxBytes), "exact.bin", {}},
    };
    testsupport::await(store.absorb(batch));
    EXPECT_EQ(storedNames, (QStringList {"broken.txt", "exact.bin"})) << "only these were read and handed on";
    const auto items = store.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].name, QStringLiteral("exact.bin"));
    EXPECT_EQ(items[0].size, kExternalFileMaxBytes);
}

TEST(ShareInStore, NewIdsCarryTheTimeAndTheInboxLength)
{
    async::ManualClock clock(QDateTime::fromMSecsSinceEpoch(1700000000123));
    async::ScopedClock scoped(&clock);
    plugins::MemoryPreferencesStore prefs({{kShareInItemsKey, encodeShareInItems(inboxOf(3))}});
    ShareInStore store(
        &prefs, [](QByteArray, QString) -> QCoro::Task<QString> { co_return QStringLiteral("/s/in1.txt"); });
    testsupport::await(store.absorb({{QStringLiteral("in1_0"), writeFile("a.txt", "a"), QStringLiteral("a.txt"), {}}}));
    const auto items = store.items();
    ASSERT_EQ(items.size(), 4);
    // The new id is the incoming id, an underscore, the time in milliseconds and the inbox length
    // before adding, written together: in1_0_, 1700000000123 and 3.
    EXPECT_EQ(items[3], (ShareInItem {"in1_0_17000000001233", "a.txt", "/s/in1.txt", "", 1, 1700000000123}));
}

TEST(ShareInStore, ABatchThatAddsNothingLeavesEvenADamagedTextAsItWas)
{
    plugins::MemoryPreferencesStore prefs({{kShareInItemsKey, QStringLiteral("{damaged")}});
    ShareInStore store(&prefs);
    testsupport::await(store.absorb({offered(QStringLiteral("x.exe")), offered(QStringLiteral("e.txt"), {})}));
    // Both files are refused, so nothing may be written. Storing an unchanged list would replace
    // the damaged text with an empty one and lose what it still held.
    EXPECT_EQ(storedText(prefs), QStringLiteral("{damaged"));
    EXPECT_EQ(prefs.writeCount, 0);

    // A damaged text reads as empty and the next added file overwrites it.
    testsupport::await(store.absorb({offered(QStringLiteral("ok.txt"))}));
    EXPECT_EQ(store.items().size(), 1);
}

TEST(ShareInStore, RemovingDeletesTheStoredFilesAndAlwaysRewritesTheList)
{
    plugins::MemoryPreferencesStore prefs;
    ShareInStore store(&prefs);
    testsupport::await(store.absorb({offered(QStringLiteral("a.txt")), offered(QStringLiteral("b.txt"))}));
    const auto items = store.items();
    ASSERT_EQ(items.size(), 2);

    testsupport::await(store.removeIds({}));
    // Counted after the empty removal, so whatever that call writes does not affect the comparison
    // below.
    const int writes = prefs.writeCount;
    testsupport::await(store.removeIds({QStringLiteral("no-such-id")}));
    EXPECT_EQ(prefs.writeCount, writes + 1) << "an id that matches nothing still rewrites the list";
    EXPECT_EQ(store.items(), items);

    // Removing an item deletes its stored copy as well as its entry, and leaves the other item's
    // file alone.
    testsupport::await(store.removeIds({items[0].id}));
    EXPECT_FALSE(QFileInfo::exists(items[0].path));
    EXPECT_TRUE(QFileInfo::exists(items[1].path));
    EXPECT_EQ(store.items(), QList<ShareInItem> {items[1]});
}

TEST(ShareInStore, AFailedWriteOfTheListIsSwallowed)
{
    plugins::MemoryPreferencesStore prefs;
    // Set before the store is used, so saving the new list fails although the offered file itself
    // is fine. The caller of absorb gets no error from it.
    prefs.failWrites = true;
    ShareInStore store(&prefs);
    EXPECT_NO_THROW(testsupport::await(store.absorb({offered(QStringLiteral("a.txt"))})));
}
