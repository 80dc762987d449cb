/*
 * Keeps a login token in memory in front of two stores, so that token() answers without waiting
 * while load(), save() and clear() do the slow work. _loaded marks the memory value as decided:
 * load() sets it after reading, save() and clear() set it before their first wait, and a load()
 * still under way then leaves their value alone. Exceptions from the credential store are caught
 * and logged, and one that reports it unavailable turns persistent() off, so later calls skip it.
 */
#include "core/network/token_store.h"

#include "platform/plugins/preferences_store.h"
#include "platform/plugins/secure_store.h"

#include <QDebug>

TokenStore::TokenStore(plugins::PreferencesStore *prefs, plugins::SecureStore *secure)
    : _prefs(prefs)
    , _secure(secure)
{
    if (!_secure)
        noteStoreMissing("at start");
}

std::optional<QString> TokenStore::token() const
{
    // An empty result is an answer too: after clear() the legacy preference is no longer
    // consulted.
    if (_loaded)
        return _token;
    return legacyToken();
}

std::optional<QString> TokenStore::legacyToken() const
{
    if (!_prefs)
        return std::nullopt;
    auto t = _prefs->getString(QString::fromLatin1(kTokenKey));
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

void TokenStore::noteStoreMissing(const char *when)
{
    if (!_storeMissing)
        qDebug() << "[auth] no credential store" << when << "- the login is kept for this session only";
    // Nothing sets this back, so one unavailable store ends all later reads, writes and removals
    // for this object.
    _storeMissing = true;
}

QCoro::Task<std::optional<QString>> TokenStore::load()
{
    // A copy: QCoro's return_value moves from whatever lvalue it is given, a member included.
    if (_loaded)
        co_return std::optional<QString>(_token);

    std::optional<QString> stored;
    if (persistent()) {
        try {
            stored = co_await _secure->read(QString::fromLatin1(kTokenKey));
        } catch (const plugins::SecureStoreUnavailable &) {
            noteStoreMissing("when reading the token");
        } catch (const std::exception &) {
            qDebug() << "[auth] the stored token could not be read";
        }
    }
    // save() with an empty token writes an empty string, which must read back as no token.
    if (stored && stored->isEmpty())
        stored.reset();

    // A token left in the preferences by an earlier installation moves into the credential store;
    // in the preferences it would lie in clear, so it goes from there whatever happens.
    const std::optional<QString> legacy = legacyToken();
    if (_prefs && _prefs->containsKey(QString::fromLatin1(kTokenKey))) {
        // A token already in the credential store wins; the legacy one is then just removed.
        if (legacy && !stored) {
            stored = legacy;
            if (persistent()) {
                try {
                    co_await _secure->write(QString::fromLatin1(kTokenKey), *legacy);
                } catch (const plugins::SecureStoreUnavailable &) {
                    noteStoreMissing("when moving the old token");
                } catch (const std::exception &) {
                    qDebug() << "[auth] the old token could not be moved; it is kept for this session only";
                }
            }
        }
        // Removed only after the write, so a stop between the two leaves the token in both places
        // and the next load() keeps the stored one.
        co_await _prefs->remove(QString::fromLatin1(kTokenKey));
    }

    // A save or clear that ran while we read wins over what was stored.
    if (!_loaded) {
        _token = stored;
        _loaded = true;
    }
    co_return std::optional<QString>(_token);
}

QCoro::Task<> TokenStore::save(QString token, QString userJson)
{
    _token = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    _loaded = true;
    if (persistent()) {
        try {
            co_await _secure->write(QString::fromLatin1(kTokenKey), token);
        } catch (const plugins::SecureStoreUnavailable &) {
            noteStoreMissing("when saving the token");
        } catch (const std::exception &) {
            qDebug() << "[auth] the token could not be stored; it is kept for this session only";
        }
    }
    if (_prefs)
        co_await _prefs->setString(QString::fromLatin1(kUserJsonKey), userJson);
}

QCoro::Task<> TokenStore::clear()
{
    _token.reset();
    _loaded = true;
    if (persistent()) {
        try {
            co_await _secure->remove(QString::fromLatin1(kTokenKey));
        } catch (const plugins::SecureStoreUnavailable &) {
            noteStoreMissing("when removing the token");
        } catch (const std::exception &) {
            qDebug() << "[auth] the stored token could not be removed";
        }
    }
    if (_prefs) {
        // load() may never have run, and a legacy token left here would sign the user in again at
        // the next start.
        if (_prefs->containsKey(QString::fromLatin1(kTokenKey)))
            co_await _prefs->remove(QString::fromLatin1(kTokenKey));
        co_await _prefs->remove(QString::fromLatin1(kUserJsonKey));
    }
}
