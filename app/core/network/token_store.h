// The persistent holder of the login: the bearer token in the system's credential store (never in
// the preferences file or a log) and the cached user record in the preferences under
// "auth_user_json". The token is read at the start of every request, so the current value is also
// kept in memory and token() answers from there at once.
//
// A token an earlier installation left in the preferences under "auth_token" is moved into the
// credential store, and the preference removed, the first time the token is loaded. Without a
// credential store the token lives for this session only.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class PreferencesStore;
class SecureStore;
} // namespace plugins

class TokenStore
{
public:
    static constexpr const char *kTokenKey = "auth_token";
    static constexpr const char *kUserJsonKey = "auth_user_json";

    // secure may be null: then the token is kept for the session only.
    TokenStore(plugins::PreferencesStore *prefs, plugins::SecureStore *secure);

    // The token held now. Before load() has finished that is a legacy preference token, if any.
    std::optional<QString> token() const;

    // Whether the stored token has been read (or a save or clear has decided it since).
    bool loaded() const { return _loaded; }

    // Reads the stored token once (later calls answer the value in memory). Never fails: a
    // missing or unreadable item reads as nothing.
    QCoro::Task<std::optional<QString>> load();

    // Stores the token, then the user record's JSON text; each write finishes before the next.
    QCoro::Task<> save(QString token, QString userJson);
    // Removes the token, then the user record.
    QCoro::Task<> clear();

    // False once the credential store has proved missing: the token is then for this session only.
    bool persistent() const { return _secure != nullptr && !_storeMissing; }

private:
    std::optional<QString> legacyToken() const;
    void noteStoreMissing(const char *when);

    plugins::PreferencesStore *_prefs;
    plugins::SecureStore *_secure;
    std::optional<QString> _token;
    bool _loaded = false;
    bool _storeMissing = false;
};
