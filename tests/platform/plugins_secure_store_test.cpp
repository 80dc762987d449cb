/*
 * Checks the secret stores: the system keychain, which may be missing on the machine running the
 * tests, and the one in memory that stands in for it. The keychain test therefore accepts two
 * outcomes, a full round trip or a prompt SecureStoreUnavailable.
 */
#include "platform/plugins/qt/keychain_secure_store.h"
#include "platform/plugins/testing/memory_secure_store.h"

#include "channels_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace plugins;
using channelstest::awaitTask;
using channelstest::awaitVoid;

TEST(KeychainSecureStore, WorksOrReportsUnavailableWithoutHanging)
{
    KeychainSecureStore store(QStringLiteral("tolvane-test"), 3000);
    // The process id keeps two test runs on one machine from touching each other's entry.
    const QString key = QStringLiteral("probe-") + QString::number(QCoreApplication::applicationPid());
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        // Waits longer than the store's own limit of 3000 ms, so a stuck keychain should end in
        // the store's exception and not in this wait running out.
        awaitVoid(store.write(key, QStringLiteral("s3cret")), 10000);
        EXPECT_EQ(awaitTask(store.read(key), 10000), QStringLiteral("s3cret"));
        awaitVoid(store.remove(key), 10000);
        EXPECT_EQ(awaitTask(store.read(key), 10000), std::nullopt);
    } catch (const SecureStoreUnavailable &e) {
        EXPECT_FALSE(e.message().isEmpty());
        // Either the service is missing (fails at once) or the time limit cut the wait short.
        EXPECT_LT(elapsed.elapsed(), 8000);
    }
}

TEST(MemorySecureStore, KeepsSecretsAndCanPlayAMachineWithoutAKeychain)
{
    MemorySecureStore store;
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("auth_token"))), std::nullopt);
    awaitVoid(store.write(QStringLiteral("auth_token"), QStringLiteral("t-1")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("auth_token"))), QStringLiteral("t-1"));
    awaitVoid(store.remove(QStringLiteral("auth_token")));
    // Removing a key that is already gone is no error.
    awaitVoid(store.remove(QStringLiteral("auth_token")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("auth_token"))), std::nullopt);

    store.unavailable = true;
    EXPECT_THROW((void)awaitTask(store.read(QStringLiteral("auth_token"))), SecureStoreUnavailable);
    EXPECT_THROW(awaitVoid(store.write(QStringLiteral("auth_token"), QStringLiteral("t"))), SecureStoreUnavailable);
    // The refused write stored nothing.
    EXPECT_TRUE(store.entries.isEmpty());
}
