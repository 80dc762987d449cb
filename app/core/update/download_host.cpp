/*
 * Builds the update addresses from one base, either the built-in origin or a process-wide
 * override, and decides which addresses may be fetched. The same override also opens the plain
 * http exception.
 */
#include "core/update/download_host.h"

#include "platform/async/clock.h"

#include <QHostAddress>

namespace {
QString &overrideBase()
{
    static QString base;
    return base;
}
} // namespace

QString downloadBaseUrl()
{
    const QString &o = overrideBase();
    return o.isEmpty() ? QString::fromLatin1(kDownloadBaseUrl) : o;
}

QUrl manifestUrl()
{
    return QUrl(downloadBaseUrl() + QStringLiteral("/downloads/manifest.json?ts=")
        + QString::number(async::Clock::current().nowMs()));
}

QString downloadPageUrl()
{
    return downloadBaseUrl() + QStringLiteral("/downloads/");
}

QString resolveDownloadUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return url;
    return downloadBaseUrl() + url;
}

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || overrideBase().isEmpty())
        return false;
    // Only a literal IP address parses here; a host name such as localhost gives a null address
    // and is refused.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

void setDownloadBaseUrlForTesting(const QString &url)
{
    QString base = url;
    // Paths starting with a slash are appended to the base, so a trailing one would be doubled.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    overrideBase() = base;
}
