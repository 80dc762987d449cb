// The root state holders of the application: what the start-up opens and hands to everything
// below the root state scope.
#pragma once

#include "platform/state/state.h"

class AppDatabase;

namespace plugins {
class PreferencesStore;
}

// The one database; the start-up overrides it, and a read without that fails.
extern const state::Provider<AppDatabase *> dbProvider;

// The opened preferences store; the start-up overrides it, and a read without that fails.
extern const state::Provider<plugins::PreferencesStore *> prefsProvider;
