// The stored synchronised profile: the settings row "sync_kv_user_profile" read as a UserProfileKv,
// none while the row is absent or unreadable, delivered again after every write to the row.
#pragma once

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/profile/user_profile_kv.h"
#include "providers/core_providers.h"

#include "platform/state/state.h"
#include "core/logic/settings/settings_rows.h"

extern const state::StreamProvider<std::optional<UserProfileKv>> userProfileKvProvider;
