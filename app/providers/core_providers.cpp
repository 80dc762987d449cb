/*
 * Both root holders have no value of their own; each message names the provider that start-up must
 * override.
 */
#include "providers/core_providers.h"

const state::Provider<AppDatabase *> dbProvider = state::Provider<AppDatabase *>::mustOverride(QStringLiteral("dbProvider 必须在启动时 override 注入"));

const state::Provider<plugins::PreferencesStore *> prefsProvider = state::Provider<plugins::PreferencesStore *>::mustOverride(
    QStringLiteral("prefsProvider 必须在启动时 override 注入"));
