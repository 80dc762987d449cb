/*
 * Provides the update hooks by calling builtStartupUpdateHooks() in the provider's builder.
 */
#include "pages/settings/update_hooks.h"

const state::Provider<StartupUpdateHooks> startupUpdateHooksProvider = state::Provider<StartupUpdateHooks>([](state::Ref &) { return builtStartupUpdateHooks(); });
