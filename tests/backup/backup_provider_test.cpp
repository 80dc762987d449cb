// The backup service of the root scope: the account it writes is the one signed in when it is
// asked, and the version is the package's.

#include "backup_test_support.h"

#include "providers/backup_providers.h"
#include "support/await_task.h"

#include "platform/plugins/testing/memory_secure_store.h"

#include <gtest/gtest.h>

using namespace backuptest;
using testsupport::await;

// The service is built by a container whose overrides supply the database, preferences, secure
// store and an engine context with fixed package details. The container comes last because it
// holds raw pointers to the locals above it and so has to be destroyed before them.
TEST(BackupServiceProvider, WritesTheAccountSignedInNowAndThePackageVersion)
{
    AppDatabase db(openAppDatabaseConnectionAt(testsupport::testDir() + QStringLiteral("/p.sqlite3")));
    plugins::MemoryPreferencesStore prefs({{QStringLiteral("auth_guest"), true}});
    plugins::MemorySecureStore secure;
    plugins::PluginRegistry registry;
    registry.add<plugins::PackageInfoSource>(std::make_shared<plugins::FixedPackageInfoSource>(plugins::PackageInfo {
        QStringLiteral("Tolvane"), QStringLiteral("tolvane"), QStringLiteral("2.0.0"), QStringLiteral("31")}));
    ui::EngineContext host;
    host.plugins = &registry;
    state::ProviderContainer scope({dbProvider.overrideWithValue(&db), prefsProvider.overrideWithValue(&prefs),
        secureStoreProvider.overrideWithValue(&secure), engineContextProvider.overrideWithValue(host)});
    // Loaded before the export, so that the auth_guest flag in the preferences is in force when
    // the account is read.
    await(scope.read(tokenStoreProvider)->load());

    const std::shared_ptr<BackupService> service = scope.read(backupServiceProvider);
    const QByteArray archive = await(service->exportAll()).bytes;
    const BackupBundle bundle = parseBackup(archive);
    // Version and build number are joined by a plus sign: 2.0.0 and 31 give 2.0.0+31.
    EXPECT_EQ(bundle.manifest.appVersion, QStringLiteral("2.0.0+31"));
    EXPECT_EQ(bundle.manifest.account, (BackupAccountInfo {QStringLiteral("游客"), 0, true}));
    // No manual clock is installed here, so only the presence of the time can be checked.
    EXPECT_TRUE(prefs.getInt(QStringLiteral("backup.lastExportAt.v1")).has_value());
}
