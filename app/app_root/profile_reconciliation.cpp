/*
 * Compares the time of change kept in the preferences with that of the stored row and replaces the
 * row only when the local one is later. Both waits are followed by a check of owner, because scope
 * is a plain pointer that may be used only while owner lives.
 */
#include "app_root/profile_reconciliation.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/models/sync_keys.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/kv_push_providers.h"

#include "platform/async/app_error.h"
#include "platform/plugins/preferences_store.h"
#include "core/logic/settings/settings_rows.h"

#include <QDebug>

QCoro::Task<> pushLocalProfileIfNewer(state::ProviderContainer *scope, QPointer<QObject> owner)
{
    try {
        if (!owner || !scope)
            co_return;
        const AuthState auth = scope->read(authStateProvider);
        if (!auth.loggedIn || auth.guest)
            co_return;
        plugins::PreferencesStore *prefs = scope->read(prefsProvider);
        const qint64 localAt = prefs->getInt(QString::fromLatin1(AuthController::kProfileUpdatedAtKey)).value_or(0);
        // A missing time reads as 0, so a profile with no recorded local change stops here.
        if (localAt < 1)
            co_return;
        AppDatabase *db = scope->read(dbProvider);
        std::shared_ptr<KvPushRequester> engine = scope->read(kvPushRequesterProvider);

        auto reading = settingsrows::getUserProfileKv(db->taskDao());
        const std::optional<UserProfileKv> stored = co_await reading;
        if (!owner)
            co_return;
        // Equal times count as in step: 500 against 500 writes nothing, 501 against 500 replaces
        // the row.
        if (stored && stored->updatedAt >= localAt)
            co_return;

        const UserProfileKv local = scope->read(authStateProvider.notifier()).profileKvFromPrefs(prefs, localAt);
        auto saving = settingsrows::saveUserProfileKv(db->taskDao(), local);
        co_await saving;
        if (!owner)
            co_return;
        // Asked for only after the save has finished, so the row already holds the new profile.
        requestKvPush(engine, QString::fromLatin1(synckeys::userProfile));
    } catch (const AppError &e) {
        qDebug() << "[profile] the local profile was not pushed:" << e.message();
    } catch (const std::exception &e) {
        qDebug() << "[profile] the local profile was not pushed:" << e.what();
    }
}
