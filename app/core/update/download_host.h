// Where new versions are published: one fixed origin holds the update manifest, the download page
// and the packages the manifest names by relative path. Tests point it at a loopback server.
#pragma once

#include <QString>
#include <QUrl>

inline constexpr const char *kDownloadBaseUrl = "https://download.tolvane.com";

// The origin (scheme and host, no trailing slash): kDownloadBaseUrl, or the test override.
QString downloadBaseUrl();

// The manifest address with "?ts=" and the current epoch milliseconds, so no cache can answer it.
QUrl manifestUrl();
// The page a user downloads packages from by hand.
QString downloadPageUrl();

// An absolute http(s) address unchanged; anything else is a path below the download origin.
QString resolveDownloadUrl(const QString &url);

// Whether an update may be fetched from url: https only, except plain http to a loopback address
// while a test has pointed the download host elsewhere. A package decides what runs next on this
// machine, so it never travels over a connection anybody on the way could rewrite.
bool isAllowedUpdateUrl(const QUrl &url);

// TEST ONLY: makes downloadBaseUrl() answer url (an empty text restores kDownloadBaseUrl).
void setDownloadBaseUrlForTesting(const QString &url);

class ScopedDownloadBaseUrlForTesting
{
public:
    explicit ScopedDownloadBaseUrlForTesting(const QString &url) { setDownloadBaseUrlForTesting(url); }
    ~ScopedDownloadBaseUrlForTesting() { setDownloadBaseUrlForTesting(QString()); }
    ScopedDownloadBaseUrlForTesting(const ScopedDownloadBaseUrlForTesting &) = delete;
    ScopedDownloadBaseUrlForTesting &operator=(const ScopedDownloadBaseUrlForTesting &) = delete;
};
