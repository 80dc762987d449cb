// Per-account write and push marks and the deletion-log watermark.
#include "core/sync/sync_meta_store.h"

#include "core/local_time.h"
#include "sync_fixture.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

struct SyncMetaStoreTest : ::testing::Test
{
    async::ManualClock clock {at(2025, 5, 9, 18, 0, 5, 123)};
    async::ScopedClock scoped {&clock};
    std::unique_ptr<AppDatabase> db = synctest::openDb(QStringLiteral("meta"));
    SyncMetaStore store {db.get(), QStringLiteral("alice")};
};

} // namespace

TEST_F(SyncMetaStoreTest, AKeyWrittenAfterItsPushIsPending)
{
    const QString key = QStringLiteral("work_tasks_data");
    await(store.markWrite(key));
    EXPECT_EQ(await(store.pendingKeys()), QStringList {key});
    await(store.markPushed({key}));
    EXPECT_TRUE(await(store.pendingKeys()).isEmpty());
    // Within the same millisecond of the clock, a later mark is still later.
    await(store.markWrite(key));
    EXPECT_TRUE(SyncMetaStore::isKeyPending(await(store.load()), key));
    EXPECT_FALSE(SyncMetaStore::isKeyPending(await(store.load()), QStringLiteral("task_stages")));
}

TEST_F(SyncMetaStoreTest, MarksOfOneNamespaceRequestedTogetherAreAllKept)
{
    // Not awaited one by one: each mark reads, changes and writes the row in one job.
    const QStringList keys {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // QCoro tasks start when called, so all four marks are under way before the first is awaited.
    // If reading and writing were separate jobs, each could start from the same old row and the
    // last would erase the others' keys.
    std::vector<QCoro::Task<>> marks;
    for (const QString &k : keys)
        marks.push_back(store.markWrite(k));
    for (auto &m : marks)
        await(std::move(m));
    EXPECT_EQ(await(store.pendingKeys()), keys);
}

TEST_F(SyncMetaStoreTest, ThePushOfAKeyNeverWrittenIsNotPending)
{
    await(store.markPushed({QStringLiteral("departments")}));
    const SyncMeta meta = await(store.load());
    const SyncMetaEntry e = meta.entries.value(QStringLiteral("departments"));
    EXPECT_EQ(e.t, e.p);
    // Two absent marks would also compare equal above, so this makes sure that the push really set
    // one, and guards the dereference that follows.
    ASSERT_TRUE(e.t);
    // Only the part down to the millisecond is compared; what the store may append to keep marks
    // in order is left open.
    EXPECT_TRUE(e.t->startsWith(QStringLiteral("2025-05-09T18:00:05.123"))) << e.t->toStdString();
    EXPECT_FALSE(SyncMetaStore::isKeyPending(meta, QStringLiteral("departments")));
}

TEST_F(SyncMetaStoreTest, APushMarkThatSortsAfterTheWriteLeavesTheKeyNotPending)
{
    // Written straight into the row, because the store's own calls under a fixed clock wouldn't
    // give a push mark a day after the write.
    synctest::setSetting(*db, store.settingKey(),
        QStringLiteral(R"({"k":{"t":"2025-05-09T10:00:00.000","p":"2025-05-10T10:00:00.000"}})"));
    EXPECT_TRUE(await(store.pendingKeys()).isEmpty());
}

TEST_F(SyncMetaStoreTest, NamespacesAreKeptApartAndDamagedRowsReadAsEmpty)
{
    SyncMetaStore guest(db.get(), QStringLiteral("guest"));
    await(guest.markWrite(QStringLiteral("k")));
    EXPECT_TRUE(await(store.pendingKeys()).isEmpty());
    EXPECT_EQ(await(guest.pendingKeys()), QStringList {QStringLiteral("k")});
    EXPECT_TRUE(synctest::setting(*db, QStringLiteral("sync_meta_guest")).has_value());

    // From no text at all to valid JSON of the wrong shape, down to a mark that is a number. Each
    // reads as no marks instead of failing.
    for (const char *bad : {"", "not json", "[]", R"({"k":"x"})", R"({"k":{"t":5}})"}) {
        synctest::setSetting(*db, store.settingKey(), QString::fromUtf8(bad));
        EXPECT_TRUE(await(store.load()).isEmpty()) << bad;
    }
}

TEST_F(SyncMetaStoreTest, TheWatermark)
{
    EXPECT_EQ(await(store.deletedLogWatermark()), std::nullopt);
    await(store.saveDeletedLogWatermark(1746784805123));
    EXPECT_EQ(synctest::setting(*db, QStringLiteral("sync_deleted_log_wm_alice")),
        std::optional<QString>(QStringLiteral("1746784805123")));
    EXPECT_EQ(await(store.deletedLogWatermark()), std::optional<qint64>(1746784805123));
    // The whole text has to be an integer: "12x" isn't read as 12, nor "1.5" as 1. A damaged
    // watermark counts as none saved.
    for (const char *bad : {"", "12x", "1.5"}) {
        synctest::setSetting(*db, store.watermarkSettingKey(), QString::fromUtf8(bad));
        EXPECT_EQ(await(store.deletedLogWatermark()), std::nullopt) << bad;
    }
}
