// Keeps the user's profile in step between the preferences store and its synchronised copy, the
// settings row "sync_kv_user_profile": the copy with the later time of change wins. The root runs
// pushLocalProfileIfNewer when a user who is not a guest signs in, and hands every stored profile
// that arrives to the account controller, which adopts it only when it is newer.
#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace state {
class ProviderContainer;
}

// When a user who is not a guest is signed in and the preferences hold a profile time ("profile.
// updatedAt.v1", epoch ms) later than the stored synchronised profile's (or there is none), stores
// the preferences' profile with that time and asks the sync engine to push "user_profile". Never
// fails; stops quietly once owner (whose scope it reads) is gone.
QCoro::Task<> pushLocalProfileIfNewer(state::ProviderContainer *scope, QPointer<QObject> owner);
