/*
 * Keeps one process-wide override URL and answers the compiled-in origin whenever that override is
 * empty.
 */
#include "core/network/server_config.h"

namespace {
QUrl &overrideUrl()
{
    static QUrl url;
    return url;
}
} // namespace

QUrl serverBaseUrl()
{
    const QUrl &o = overrideUrl();
    return o.isEmpty() ? QUrl(QString::fromLatin1(kServerBaseUrl)) : o;
}

void setServerBaseUrlForTesting(const QUrl &url)
{
    overrideUrl() = url;
}
