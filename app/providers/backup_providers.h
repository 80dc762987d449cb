// The backup service of the root state scope, over the one database and the preferences store; it
// asks the account state who is signed in at the moment it needs to know.
#pragma once

#include "core/backup/backup_service.h"
#include "platform/plugins/package_info.h"
#include "platform/plugins/plugin_registry.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/host_providers.h"

#include <memory>

inline const auto backupServiceProvider = state::Provider<std::shared_ptr<BackupService>>([](state::Ref &ref) {
    AppDatabase *db = ref.watch(dbProvider);
    plugins::PreferencesStore *prefs = ref.watch(prefsProvider);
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
