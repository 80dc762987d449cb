// The owner of the one AuthState: restores it from the device at start, changes it on sign-in,
// registration, guest entry, sign-out, forced sign-out (a 401 reply while a user who is not a guest
// is signed in) and account deletion, and keeps the user's profile in the preferences, where it
// survives every change of login. Each operation publishes its new state once, at its end; none is
// serialised against another.
#pragma once

#include "core/auth/auth_state.h"
#include "core/auth/auth_user.h"
#include "core/logic/profile/user_profile_kv.h"
#include "core/network/auth_event_bus.h"
#include "platform/state/notifier_provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AuthService;
class TokenStore;

namespace plugins {
class PreferencesStore;
}

class AuthController : public state::Notifier<AuthState>
{
public:
    AuthController() = default;
    ~AuthController() override;

    AuthState build();

    // Nothing on success, else the message for the user.
    QCoro::Task<std::optional<QString>> login(QString username, QString password);
    QCoro::Task<std::optional<QString>> registerAccount(QString username, QString password);
    QCoro::Task<> enterAsGuest();
    QCoro::Task<> logout();
    // Ends the login, keeping the shown name and marking the state expired.
    QCoro::Task<> forceLogout();
    // On the server's consent: clears the login, leaves the signed-in state (which stops the
    // synchronisation), then wipes every local row and attachment file.
    QCoro::Task<std::optional<QString>> deleteAccount();
    QCoro::Task<std::optional<QString>> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<std::optional<QString>> setPhone(QString phone);

    // Each answers the profile to synchronise, or nothing for a guest (whose profile stays here).
    QCoro::Task<std::optional<UserProfileKv>> updateFullProfile(
        QString name, QString org, QString role, ProfileResume resume);
    QCoro::Task<std::optional<UserProfileKv>> updateAvatar(QString avatar);
    // Takes a newer synchronised profile; an older one only fills in a missing résumé.
    QCoro::Task<> applyCloudProfile(UserProfileKv profile);

    UserProfileKv profileKvFromPrefs(plugins::PreferencesStore *prefs, qint64 nowMs) const;
    static std::optional<ProfileResume> profileResumeFromPrefs(plugins::PreferencesStore *prefs);

    // Preference keys.
    static constexpr const char *kGuestKey = "auth_guest";
    static constexpr const char *kNameKey = "auth_name";
    static constexpr const char *kProfileNameKey = "profile.name.v1";
    static constexpr const char *kProfileOrgKey = "profile.org.v1";
    static constexpr const char *kProfileRoleKey = "profile.role.v1";
    static constexpr const char *kProfileAvatarKey = "profile.avatar.v1";
    static constexpr const char *kProfileResumeKey = "profile.resume.v1";
    static constexpr const char *kProfileUpdatedAtKey = "profile.updatedAt.v1";

private:
    AuthState restored() const;
    QCoro::Task<> restoreOnceLoaded();
    void onAuthEvent(AuthEvent event);
    QCoro::Task<> adopt(QString token, AuthUser user);
    void publish(AuthState next);

    QString profileName(const QString &fallback) const;
    QString profileText(const char *key) const;
    std::optional<AuthUser> userFromPrefs() const;
    QString userNameFromPrefs() const;
    // The state's name when it is not empty, else "用户".
    QString shownNameOr() const;
    std::optional<UserProfileKv> syncedProfile(qint64 nowMs) const;

    plugins::PreferencesStore *_prefs = nullptr;
    std::shared_ptr<TokenStore> _tokens;
    std::shared_ptr<AuthService> _service;
    std::shared_ptr<AuthEventBus> _bus;
    AuthEventBus::Listener _listener;
    // Bumped by every published change, so a restore that finishes late never undoes an operation.
    quint64 _changes = 0;
};
