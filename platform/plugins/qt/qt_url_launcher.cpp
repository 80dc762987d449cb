#include "platform/plugins/qt/qt_url_launcher.h"

#include <QDebug>
#include <QDesktopServices>

namespace plugins {

QCoro::Task<bool> QtUrlLauncher::launch(QUrl url, LaunchMode mode)
{
    Q_UNUSED(mode); // a desktop always opens addresses in the user's own program
    if (!isLaunchable(url)) {
        // Only the scheme: an address may carry a token.
        qDebug().noquote() << "[url] refused an address with the scheme" << url.scheme();
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

} // namespace plugins
