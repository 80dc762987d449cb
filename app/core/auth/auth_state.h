// Who is using the application: signed in or not, as a guest or not, and the user's shown name,
// organisation, role, avatar, server id, phone and bearer token; `expired` marks the state a forced
// sign-out leaves, so the sign-in page can say why and keep the name.
#pragma once

#include <QString>

#include <optional>

struct AuthStateChanges
{
    std::optional<QString> avatar;
    std::optional<QString> name;
    std::optional<QString> org;
    std::optional<QString> phone;
    std::optional<QString> role;
};

struct AuthState
{
    bool loggedIn = false; // true for a signed-in user and for a guest
    bool guest = false;
    QString name;
    QString org;
    QString role;
    QString avatar; // Base64 JPEG, or ""
    qint64 userId = 0;
    std::optional<QString> token;
    std::optional<QString> phone;
    bool expired = false;

    bool operator==(const AuthState &) const = default;

    static AuthState signedOut() { return {}; }

    // The given texts replace the old ones; the flags, the id and the token always stay.
    AuthState copyWith(const AuthStateChanges &changes) const;

    // Organisation and role (trimmed, each only when not blank), then "游客" or "负责人", joined by " · ".
    QString subtitle() const;
};
