/*
 * Shares by filling the clipboard and opening a folder, in that order, so the text stays on the
 * clipboard even when the folder step throws.
 */
#include "platform/plugins/qt/qt_share_sheet.h"

#include "platform/channels/channel_errors.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace plugins {

QCoro::Task<> QtShareSheet::share(ShareRequest request)
{
    if (!request.text.isEmpty())
        QGuiApplication::clipboard()->setText(request.text);
    if (request.files.isEmpty())
        co_return;
    // Only the first file is checked, and only its folder is opened.
    const QFileInfo firstFile(request.files.first().path);
    if (!firstFile.exists() || !QDesktopServices::openUrl(QUrl::fromLocalFile(firstFile.absolutePath())))
        throw channels::PlatformException(QStringLiteral("share_failed"), QStringLiteral("无法调起分享"));
}

} // namespace plugins
