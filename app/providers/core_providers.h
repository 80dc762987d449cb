// The root state holders of the application: what the start-up opens and hands to everything
// below the root state scope.
#pragma once

#include "platform/state/state.h"

class AppDatabase;

namespace plugins {
class PreferencesStore;
}

// The one database; the start-up overrides it, and a read without that fails.
inline const auto dbProvider
    = state::Provider<AppDatabase *>::mustOverride(QStringLiteral("dbProvider 必须在启动时 override 注入"));

// The opened preferences store; the start-up overrides it, and a read without that fails.
inline const auto prefsProvider = state::Provider<plugins::PreferencesStore *>::mustOverride(
    QStringLiteral("prefsProvider 必须在启动时 override 注入"));
