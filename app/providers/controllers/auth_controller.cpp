/*
 * Turns what the device holds about a login into the one published AuthState, and keeps both in
 * step as the login or the profile changes. build answers at once from the preferences and the
 * token store, and a later pass corrects that answer if the tokens were still loading. The
 * operations follow one path: ask the service where one is needed, write the device, then publish,
 * so a reader of the new state finds the stored values already changed. They suspend at each await
 * and may interleave, which is why values are read from the state as late as possible.
 */
#include "providers/controllers/auth_controller.h"

#include "core/auth/auth_service.h"
#include "core/network/token_store.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "providers/auth_providers.h"

#include <QDebug>

namespace {

// The key constants are plain char pointers while the store takes QString, so every lookup passes
// through here; the names must stay within Latin-1.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

const QString kGuestName = QStringLiteral("游客");
const QString kDefaultName = QStringLiteral("用户");

} // namespace

AuthController::~AuthController() = default;

// ---- restore ----------------------------------------------------------------------------------

AuthState AuthController::build()
{
    _prefs = ref().read(prefsProvider);
    _tokens = ref().read(tokenStoreProvider);
    _service = ref().read(authServiceProvider);
    _bus = ref().watch(authEventBusProvider);

    _listener = AuthEventBus::makeListener([this](AuthEvent event) { onAuthEvent(event); });
    _bus->addListener(_listener);
    // The closure holds its own copies of the bus and the listener, so removal does not depend on
    // this controller's members.
    ref().onDispose([bus = _bus, listener = _listener] { bus->removeListener(listener); });

    // build cannot wait for the token store. When that is not loaded yet, the state returned below
    // is provisional and the spawned task publishes a second one.
    if (!_tokens->loaded())
        async::spawn(restoreOnceLoaded(), QStringLiteral("auth"));
    return restored();
}

AuthState AuthController::restored() const
{
    // The guest flag is looked at before the token and wins over it, so each operation that signs
    // a user in must also clear the flag.
    const bool guest = _prefs->getBool(key(kGuestKey)).value_or(false);
    const std::optional<QString> token = _tokens->token();
    const QString storedName = _prefs->getString(key(kNameKey)).value_or(userNameFromPrefs());

    AuthState s;
    if (guest) {
        s.loggedIn = true;
        s.guest = true;
        s.name = profileName(kGuestName);
        s.org = profileText(kProfileOrgKey);
        s.role = profileText(kProfileRoleKey);
        s.avatar = _prefs->getString(key(kProfileAvatarKey)).value_or(QString());
        return s;
    }
    // An empty token counts as no token, whatever user record is still cached.
    if (!token || token->isEmpty())
        return AuthState::signedOut();

    const std::optional<AuthUser> cached = userFromPrefs();
    // The shown name is the first that is not empty: the profile name, then the cached username
    // (or, with no cached user, the stored login name), then the default. With no profile name and
    // no cached user, a stored "ann" is shown as "ann".
    QString fallback = cached ? cached->username : storedName;
    if (fallback.isEmpty())
        fallback = kDefaultName;
    s.loggedIn = true;
    s.name = profileName(fallback);
    s.org = profileText(kProfileOrgKey);
    s.role = profileText(kProfileRoleKey);
    s.avatar = _prefs->getString(key(kProfileAvatarKey)).value_or(QString());
    // A token without a readable user record still signs in, with user id 0 and no phone.
    s.userId = cached ? cached->id : 0;
    s.token = token;
    s.phone = cached ? cached->phone : std::nullopt;
    return s;
}

QCoro::Task<> AuthController::restoreOnceLoaded()
{
    // If this notes 0 and the user enters as guest during the load, the counter is 1 afterwards
    // and the restored state is dropped.
    const quint64 before = _changes;
    auto loading = _tokens->load();
    co_await loading;
    // An operation that has already published knows better than what the device held at start.
    if (_changes == before)
        publish(restored());
}

// Changes after build must come through here. Assigning state directly would leave the counter
// alone, and a pending restore would then overwrite the change.
void AuthController::publish(AuthState next)
{
    ++_changes;
    state = std::move(next);
}

// ---- the expired-login signal -----------------------------------------------------------------

void AuthController::onAuthEvent(AuthEvent event)
{
    if (event != AuthEvent::expired)
        return;
    // An expired signal means nothing to a guest or a signed-out user. Once forceLogout has
    // published, loggedIn is false and further signals are ignored.
    const AuthState &s = state.get();
    if (s.loggedIn && !s.guest)
        async::spawn(forceLogout(), QStringLiteral("auth"));
}

// ---- sign-in, registration, guest, sign-out ---------------------------------------------------

QCoro::Task<std::optional<QString>> AuthController::login(QString username, QString password)
{
    auto request = _service->login(username, password);
    AuthResult result = co_await request;
    // The service's own message goes first; the general one is used only when it gave none.
    // Nothing on the device has been changed by this method at this point.
    if (!result.ok())
        co_return result.error.value_or(QStringLiteral("登录失败，请重试"));
    // Success is reported only after adopt has stored and published the login, so the caller finds
    // the signed-in state in place.
    auto adopting = adopt(*result.token, *result.user);
    co_await adopting;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::registerAccount(QString username, QString password)
{
    auto request = _service->registerAccount(username, password);
    AuthResult result = co_await request;
    if (!result.ok())
        co_return result.error.value_or(QStringLiteral("注册失败，请重试"));
    auto adopting = adopt(*result.token, *result.user);
    co_await adopting;
    co_return std::nullopt;
}

QCoro::Task<> AuthController::adopt(QString token, AuthUser user)
{
    // Token and user record are saved first, and the guest flag must be cleared too: restored
    // checks the flag before the token and would bring the user back as a guest.
    auto saving = _tokens->save(token, encodeUser(user));
    co_await saving;
    auto naming = _prefs->setString(key(kNameKey), user.username);
    co_await naming;
    auto flagging = _prefs->setBool(key(kGuestKey), false);
    co_await flagging;

    // The username, not the profile name, until the next start or profile change.
    AuthState s;
    s.loggedIn = true;
    s.name = user.username;
    s.org = profileText(kProfileOrgKey);
    s.role = profileText(kProfileRoleKey);
    s.userId = user.id;
    s.phone = user.phone;
    s.token = token;
    publish(std::move(s));
}

QCoro::Task<> AuthController::enterAsGuest()
{
    auto clearing = _tokens->clear();
    co_await clearing;
    auto flagging = _prefs->setBool(key(kGuestKey), true);
    co_await flagging;
    // Not awaited, because the guest state below takes its name from the profile or the guest
    // default and never from this key.
    async::spawn(_prefs->remove(key(kNameKey)), QStringLiteral("auth"));

    AuthState s;
    s.loggedIn = true;
    s.guest = true;
    s.name = profileName(kGuestName);
    s.org = profileText(kProfileOrgKey);
    s.role = profileText(kProfileRoleKey);
    publish(std::move(s));
}

QCoro::Task<> AuthController::logout()
{
    // The profile keys are left alone on purpose of the sign-out: only the token store, the login
    // name and the guest flag are cleared, and the state goes out last.
    auto clearing = _tokens->clear();
    co_await clearing;
    auto unnaming = _prefs->remove(key(kNameKey));
    co_await unnaming;
    auto unflagging = _prefs->remove(key(kGuestKey));
    co_await unflagging;
    publish(AuthState::signedOut());
}

QCoro::Task<> AuthController::forceLogout()
{
    // Copied before the first await, since another operation may replace the state while this one
    // is suspended.
    const QString kept = state->name;
    auto clearing = _tokens->clear();
    co_await clearing;
    auto unflagging = _prefs->remove(key(kGuestKey));
    co_await unflagging;
    // This is the name that was on show, which can be the profile name rather than the username.
    // An empty one leaves the stored key as it was.
    if (!kept.isEmpty())
        async::spawn(_prefs->setString(key(kNameKey), kept), QStringLiteral("auth"));

    AuthState s;
    // Unlike logout, the published state carries the old name and the expired mark, so a screen
    // can tell the two endings apart.
    s.name = kept;
    s.expired = true;
    publish(std::move(s));
}

// ---- account changes --------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AuthController::deleteAccount()
{
    // Read first: without a way to wipe the device, the account is not deleted on the server either.
    const LocalDataWipe wipe = ref().read(localDataWipeProvider);

    auto request = _service->deleteAccount();
    const std::optional<QString> refused = co_await request;
    // A refusal returns before anything is cleared, so the login and the local data stay as they
    // were.
    if (refused)
        co_return refused;

    auto clearing = _tokens->clear();
    co_await clearing;
    auto unnaming = _prefs->remove(key(kNameKey));
    co_await unnaming;
    auto unflagging = _prefs->remove(key(kGuestKey));
    co_await unflagging;
    // Leaving the signed-in state stops the synchronisation before the data goes.
    publish(AuthState::signedOut());

    auto wiping = wipe();
    co_await wiping;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthController::changePassword(QString oldPassword, QString newPassword)
{
    // No state is published and no preference written here; the service's answer goes to the
    // caller unchanged.
    auto request = _service->changePassword(oldPassword, newPassword);
    co_return co_await request;
}

QCoro::Task<std::optional<QString>> AuthController::setPhone(QString phone)
{
    auto request = _service->setPhone(phone);
    const std::optional<QString> refused = co_await request;
    if (refused)
        co_return refused;

    const QString bound = textutil::trimmed(phone);
    // Only the user record is rewritten, not the token, so that restored finds the new phone at
    // the next start. Without a readable record the number lives in the state alone.
    if (std::optional<AuthUser> cached = userFromPrefs()) {
        cached->phone = bound;
        auto writing = _prefs->setString(key(TokenStore::kUserJsonKey), encodeUser(*cached));
        co_await writing;
    }
    AuthStateChanges changes;
    changes.phone = bound;
    // The copy is made from the state as it is now, after the awaits, so a change published
    // meanwhile is the base and not lost.
    publish(state->copyWith(changes));
    co_return std::nullopt;
}

// ---- profile ----------------------------------------------------------------------------------

QCoro::Task<std::optional<UserProfileKv>> AuthController::updateFullProfile(
    QString name, QString org, QString role, ProfileResume resume)
{
    // One time serves both the stored stamp and the returned profile, so when the same profile
    // comes back from synchronisation it compares as equal, not newer.
    const qint64 now = async::Clock::current().nowMs();
    auto writingName = _prefs->setString(key(kProfileNameKey), textutil::trimmed(name));
    co_await writingName;
    auto writingOrg = _prefs->setString(key(kProfileOrgKey), textutil::trimmed(org));
    co_await writingOrg;
    auto writingRole = _prefs->setString(key(kProfileRoleKey), textutil::trimmed(role));
    co_await writingRole;
    // An empty résumé removes the key instead of storing an empty value.
    if (resume.isEmpty()) {
        auto removing = _prefs->remove(key(kProfileResumeKey));
        co_await removing;
    } else {
        auto writingResume = _prefs->setString(key(kProfileResumeKey), resume.encode());
        co_await writingResume;
    }
    auto stamping = _prefs->setInt(key(kProfileUpdatedAtKey), now);
    co_await stamping;

    // Used only when the name just saved is blank: a guest falls back to the guest name, anyone
    // else to the name already on show.
    const QString fallback = state->guest ? kGuestName : shownNameOr();
    AuthStateChanges changes;
    changes.name = profileName(fallback);
    changes.org = profileText(kProfileOrgKey);
    changes.role = profileText(kProfileRoleKey);
    publish(state->copyWith(changes));
    // This reads the profile back from the preferences, so it has to follow all the writes above.
    co_return syncedProfile(now);
}

QCoro::Task<std::optional<UserProfileKv>> AuthController::updateAvatar(QString avatar)
{
    const qint64 now = async::Clock::current().nowMs();
    auto writingAvatar = _prefs->setString(key(kProfileAvatarKey), avatar);
    co_await writingAvatar;
    auto stamping = _prefs->setInt(key(kProfileUpdatedAtKey), now);
    co_await stamping;

    AuthStateChanges changes;
    changes.avatar = avatar;
    publish(state->copyWith(changes));
    co_return syncedProfile(now);
}

QCoro::Task<> AuthController::applyCloudProfile(UserProfileKv profile)
{
    if (!state->loggedIn || state->guest)
        co_return;

    // A device without a stamp counts as 0, so a cloud profile with a positive stamp is newer.
    // With 1000 stored, a cloud stamp of 2000 replaces the profile, while 1000 goes to the résumé
    // step at the end.
    const qint64 localUpdatedAt = _prefs->getInt(key(kProfileUpdatedAtKey)).value_or(0);
    if (localUpdatedAt < profile.updatedAt) {
        auto writingName = _prefs->setString(key(kProfileNameKey), profile.name);
        co_await writingName;
        auto writingOrg = _prefs->setString(key(kProfileOrgKey), profile.org);
        co_await writingOrg;
        auto writingRole = _prefs->setString(key(kProfileRoleKey), profile.role);
        co_await writingRole;
        // An empty cloud avatar leaves the one on this device.
        if (!profile.avatar.isEmpty()) {
            auto writingAvatar = _prefs->setString(key(kProfileAvatarKey), profile.avatar);
            co_await writingAvatar;
        }
        // Three cases: no résumé in the cloud profile keeps the local one, an empty one deletes
        // it, and a filled one replaces it.
        if (profile.resume) {
            if (profile.resume->isEmpty()) {
                auto removing = _prefs->remove(key(kProfileResumeKey));
                co_await removing;
            } else {
                auto writingResume = _prefs->setString(key(kProfileResumeKey), profile.resume->encode());
                co_await writingResume;
            }
        }
        // The cloud's own stamp is stored, not the current time; a second delivery of the same
        // profile then no longer counts as newer.
        auto stamping = _prefs->setInt(key(kProfileUpdatedAtKey), profile.updatedAt);
        co_await stamping;

        AuthStateChanges changes;
        changes.name = profileName(shownNameOr());
        changes.org = profileText(kProfileOrgKey);
        changes.role = profileText(kProfileRoleKey);
        changes.avatar = _prefs->getString(key(kProfileAvatarKey)).value_or(QString());
        publish(state->copyWith(changes));
        co_return;
    }

    // The device's profile is as new or newer: only a résumé it lacks is taken.
    const std::optional<ProfileResume> local = profileResumeFromPrefs(_prefs);
    // Neither the stamp nor the published state changes here, so the device's profile keeps its
    // age in later comparisons.
    if (profile.resume && !profile.resume->isEmpty() && (!local || local->isEmpty())) {
        auto writingResume = _prefs->setString(key(kProfileResumeKey), profile.resume->encode());
        co_await writingResume;
    }
}

UserProfileKv AuthController::profileKvFromPrefs(plugins::PreferencesStore *prefs, qint64 nowMs) const
{
    auto text = [prefs](const char *name) -> QString {
        return textutil::trimmed(prefs->getString(key(name)).value_or(QString()));
    };
    UserProfileKv p;
    const QString storedName = text(kProfileNameKey);
    // A profile without a name is sent under the name on show, which itself falls back to the
    // default, so the name sent is never empty.
    p.name = storedName.isEmpty() ? shownNameOr() : storedName;
    p.org = text(kProfileOrgKey);
    p.role = text(kProfileRoleKey);
    p.avatar = prefs->getString(key(kProfileAvatarKey)).value_or(QString());
    p.resume = profileResumeFromPrefs(prefs);
    // The caller's time, not the stored stamp; a caller that wants the two to agree must pass the
    // value it stored.
    p.updatedAt = nowMs;
    return p;
}

std::optional<ProfileResume> AuthController::profileResumeFromPrefs(plugins::PreferencesStore *prefs)
{
    return ProfileResume::decode(prefs->getString(key(kProfileResumeKey)).value_or(QString()));
}

// ---- readers over the preferences -------------------------------------------------------------

QString AuthController::profileName(const QString &fallback) const
{
    // The stored name arrives trimmed, so one made only of spaces counts as unset and gives way to
    // the fallback.
    const QString stored = profileText(kProfileNameKey);
    return stored.isEmpty() ? fallback : stored;
}

QString AuthController::profileText(const char *name) const
{
    return textutil::trimmed(_prefs->getString(key(name)).value_or(QString()));
}

// A missing, malformed or incomplete record gives no user instead of an error, so damaged data
// costs the cached identity but does not stop the restore.
std::optional<AuthUser> AuthController::userFromPrefs() const
{
    const QString text = _prefs->getString(key(TokenStore::kUserJsonKey)).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    try {
        return AuthUser::fromJson(*parsed);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString AuthController::userNameFromPrefs() const
{
    // The username in the user record goes before the separately stored login name, which serves
    // when no record can be read.
    if (const auto cached = userFromPrefs())
        return cached->username;
    return _prefs->getString(key(kNameKey)).value_or(QString());
}

QString AuthController::shownNameOr() const
{
    return state->name.isEmpty() ? kDefaultName : state->name;
}

std::optional<UserProfileKv> AuthController::syncedProfile(qint64 nowMs) const
{
    // A guest's profile stays on the device.
    if (!state->loggedIn || state->guest)
        return std::nullopt;
    return profileKvFromPrefs(_prefs, nowMs);
}
