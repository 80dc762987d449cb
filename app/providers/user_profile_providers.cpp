/*
 * Streams the stored profile through the watched database's task DAO, following a replaced
 * database.
 */
#include "providers/user_profile_providers.h"

const state::StreamProvider<std::optional<UserProfileKv>> userProfileKvProvider = state::StreamProvider<std::optional<UserProfileKv>>(
    [](state::Ref &ref) { return settingsrows::watchUserProfileKv(ref.watch(dbProvider)->taskDao()); });
