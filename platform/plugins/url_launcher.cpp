/*
 * Judges an address by its form alone, without asking the system; canLaunch just wraps that
 * synchronous check in a coroutine.
 */
#include "platform/plugins/url_launcher.h"

namespace plugins {

bool UrlLauncher::isLaunchable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address keeps its recipient in the path, not the host, so "mailto:?subject=x" is
    // refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<bool> UrlLauncher::canLaunch(QUrl url)
{
    co_return isLaunchable(url);
}

} // namespace plugins
