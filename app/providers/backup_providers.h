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

extern const state::Provider<std::shared_ptr<BackupService>> backupServiceProvider;
