/*
 * Builds the backup service from the watched database and preferences, with callbacks that fetch
 * account, attachment folder and app version when called.
 */
#include "providers/backup_providers.h"

const state::Provider<std::shared_ptr<BackupService>> backupServiceProvider = state::Provider<std::shared_ptr<BackupService>>([](state::Ref &ref) {
    AppDatabase *db = ref.watch(dbProvider);
    plugins::PreferencesStore *prefs = ref.watch(prefsProvider);
    // The callback reads the account through the scope instead of watching it here, so signing in
    // or out does not rebuild the service.
    state::ProviderContainer *scope = &ref.container();
    const ui::EngineContext host = ref.read(engineContextProvider);
    plugins::PackageInfoSource *package = host.plugins ? host.plugins->find<plugins::PackageInfoSource>() : nullptr;
    BackupService::Sources sources;
    sources.accountInfo = [scope] {
        const AuthState s = scope->read(authStateProvider);
        return BackupAccountInfo {s.name, s.userId, s.guest};
    };
    sources.attachmentsDir = [] { return resolveBackupAttachmentsDir(); };
    sources.appVersion = [package] { return defaultBackupAppVersion(package); };
    return std::make_shared<BackupService>(*db, *prefs, std::move(sources));
});
