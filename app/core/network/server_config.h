// Where the system's own server lives. The origin is compiled in; there is no setting for it.
// Tests point the whole program at a loopback server through the test-only override below.
#pragma once

#include <QUrl>

inline constexpr const char *kServerBaseUrl = "https://api.tolvane.com";

// The origin every server path is relative to: kServerBaseUrl, or the test override when one is set.
QUrl serverBaseUrl();

// TEST ONLY: makes serverBaseUrl() answer url (an empty URL restores kServerBaseUrl).
void setServerBaseUrlForTesting(const QUrl &url);

// TEST ONLY: sets the override for the life of the guard.
class ScopedServerBaseUrlForTesting
{
public:
    explicit ScopedServerBaseUrlForTesting(const QUrl &url) { setServerBaseUrlForTesting(url); }
    ~ScopedServerBaseUrlForTesting() { setServerBaseUrlForTesting(QUrl()); }
    ScopedServerBaseUrlForTesting(const ScopedServerBaseUrlForTesting &) = delete;
    ScopedServerBaseUrlForTesting &operator=(const ScopedServerBaseUrlForTesting &) = delete;
};
