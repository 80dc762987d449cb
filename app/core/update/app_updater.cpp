/*
 * Fetches the update manifest, streams a package to disk and passes it on for installation. The
 * manifest supplies the package addresses: on the desktop the ZIP goes through the hash check to
 * the host's channel, with the browser as the other route, while the APK goes to the injected file
 * opener. Manifest and package requests share one network manager. Failures surface in three ways:
 * an empty manifest, an exception out of a download, or a message returned by the install and
 * browser calls, where an empty optional means success.
 */
#include "core/update/app_updater.h"

#include "core/network/network_transport.h"
#include "core/update/download_host.h"
#include "core/update/update_package.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"
#include "platform/plugins/url_launcher.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkAccessManager>

OpenFileWithSystem defaultOpenFileWithSystem()
{
    return [](QString path) -> QCoro::Task<OpenFileOutcome> {
        // A missing path or a directory is refused here, before the system is asked. A true result
        // further down means the open request was accepted, not that an installation finished.
        if (!QFileInfo(path).isFile())
            co_return OpenFileOutcome {false, QStringLiteral("文件不存在")};
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        co_return OpenFileOutcome {opened, opened ? QString() : QStringLiteral("没有可打开此文件的应用")};
    };
}

AppUpdater::AppUpdater(
    channels::BinaryMessenger *messenger, std::shared_ptr<plugins::UrlLauncher> launcher, OpenFileWithSystem openFile)
    : _nam(std::make_unique<QNetworkAccessManager>())
    , _messenger(messenger)
    , _launcher(std::move(launcher))
    , _openFile(std::move(openFile))
{
    // No cache, no cookies of anybody else's: every manifest read goes to the host.
    _nam->setCache(nullptr);
}

AppUpdater::~AppUpdater() = default;

QCoro::Task<std::optional<UpdateManifest>> AppUpdater::fetchManifest()
{
    const QUrl url = manifestUrl();
    // The address is checked before a request exists, and a refusal looks to the caller just like
    // a network failure.
    if (!isAllowedUpdateUrl(url))
        co_return std::nullopt;
    TransportRequest request;
    request.url = url;
    request.headers = {{"Cache-Control", "no-cache"}, {"Accept", "application/json"}};
    // A GET has no body, so the send phase is over as soon as it starts: no separate limit.
    request.timeouts = TransportTimeouts {kTimeouts.connectMs, kTimeouts.receiveMs, kTimeouts.receiveMs};
    try {
        auto pending = sendTransportRequest(_nam.get(), std::move(request));
        const TransportResult result = co_await pending;
        if (!result.ok() || !result.reply || result.reply->raw.isEmpty())
            co_return std::nullopt;
        co_return parseUpdateManifest(QString::fromUtf8(result.reply->raw));
    } catch (const std::exception &e) {
        qDebug() << "[selfupdate] manifest fetch failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<QString> AppUpdater::download(QString url, QString destPath, DownloadProgress progress, CancelToken cancel)
{
    // The transfer borrows the updater's network manager, so the updater must stay alive until the
    // awaited download ends. Exceptions pass through to the caller unchanged.
    auto pending = downloadToFile(_nam.get(), QUrl(url), destPath, std::move(progress), cancel, kTimeouts);
    co_return co_await pending;
}

QCoro::Task<QString> AppUpdater::downloadMacZip(
    UpdateManifest manifest, QString destPath, DownloadProgress progress, CancelToken cancel)
{
    auto pending = download(manifest.macUrl(), std::move(destPath), std::move(progress), std::move(cancel));
    co_return co_await pending;
}

QCoro::Task<QString> AppUpdater::downloadApk(
    UpdateManifest manifest, QString destPath, DownloadProgress progress, CancelToken cancel)
{
    auto pending = download(manifest.apkUrl(), std::move(destPath), std::move(progress), std::move(cancel));
    co_return co_await pending;
}

QCoro::Task<std::optional<QString>> AppUpdater::applyMacUpdate(QString zipPath, std::optional<QString> expectedSha256)
{
    try {
        auto check = fileSha256Matches(expectedSha256, zipPath);
        // The hash is awaited before the channel is even built, so a mismatch returns its message
        // without the host being called.
        if (!co_await check)
            co_return QStringLiteral("安装包完整性校验未通过");
        // The messenger is read after the hash check has suspended and resumed; if it was
        // destroyed in between, the QPointer yields null here rather than a dangling pointer.
        channels::MethodChannel channel(kChannel, _messenger);
        auto reply
            = channel.invokeMethod(QStringLiteral("applyUpdate"), QVariantMap {{QStringLiteral("zipPath"), zipPath}});
        co_await reply;
        // The reply's value is not looked at: a call that completes without throwing counts as
        // success.
        co_return std::nullopt;
    } catch (const channels::PlatformException &e) {
        // The host's own wording is shown to the user, with a fixed text when it is empty. Other
        // exceptions below are only logged, and the user sees a general message.
        co_return e.message().isEmpty() ? QStringLiteral("更新失败") : e.message();
    } catch (const channels::MissingPluginException &) {
        co_return QStringLiteral("当前构建不支持自动更新，请手动下载安装包");
    } catch (const std::exception &e) {
        qDebug() << "[selfupdate] applyUpdate failed:" << e.what();
        co_return QStringLiteral("更新失败，请重试或手动下载");
    }
}

QCoro::Task<std::optional<QString>> AppUpdater::openMacDownload(UpdateManifest manifest)
{
    const QString failure = QStringLiteral("无法打开浏览器，请手动访问 ") + downloadPageUrl();
    const QUrl url(manifest.macUrl());
    // The address comes out of the downloaded manifest, so it has to pass the same host check as
    // the manifest's own address before it reaches the browser.
    if (!_launcher || !isAllowedUpdateUrl(url))
        co_return failure;
    try {
        auto can = _launcher->canLaunch(url);
        if (!co_await can)
            co_return failure;
        auto launched = _launcher->launch(url, plugins::LaunchMode::ExternalApplication);
        if (!co_await launched)
            co_return failure;
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qDebug() << "[selfupdate] browser fallback failed:" << e.what();
        co_return failure;
    }
}

QCoro::Task<std::optional<QString>> AppUpdater::installApk(QString apkPath)
{
    OpenFileOutcome outcome;
    try {
        auto opening = _openFile(apkPath);
        outcome = co_await opening;
    } catch (const std::exception &e) {
        // An exception becomes an ordinary failed outcome, so both kinds of failure share the
        // message below, for example "无法打开安装包：文件不存在" when the file is gone.
        outcome = OpenFileOutcome {false, QString::fromUtf8(e.what())};
    }
    if (outcome.opened)
        co_return std::nullopt;
    co_return QStringLiteral("无法打开安装包：") + outcome.message;
}
