// The updater client: reads the update manifest from the download host, streams a package to
// disk, hands a verified desktop package to the host program over "veldo/updater", opens the
// package in the browser when the host cannot install it, and hands an Android package to the
// system installer. One instance lives as long as the application, with its own HTTP client.
#pragma once

#include "core/update/cancel_token.h"
#include "core/update/package_download.h"
#include "core/update/update_manifest.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace channels {
class BinaryMessenger;
}
namespace plugins {
class UrlLauncher;
}

// Hands a file to the application the system opens it with; the answer says whether that
// happened and, if not, the system's own words.
struct OpenFileOutcome
{
    bool opened = false;
    QString message;
};
using OpenFileWithSystem = std::function<QCoro::Task<OpenFileOutcome>(QString path)>;
// The system's default: QDesktopServices over a local-file address.
OpenFileWithSystem defaultOpenFileWithSystem();

class AppUpdater
{
public:
    static inline const QString kChannel = QStringLiteral("veldo/updater");

    // messenger carries the channel to the host; launcher opens the browser. Both belong to the
    // host and outlive the updater; either may be missing, which reads as "not available".
    AppUpdater(channels::BinaryMessenger *messenger, std::shared_ptr<plugins::UrlLauncher> launcher,
        OpenFileWithSystem openFile = defaultOpenFileWithSystem());
    ~AppUpdater();
    AppUpdater(const AppUpdater &) = delete;
    AppUpdater &operator=(const AppUpdater &) = delete;

    // The published manifest, or nothing on any failure; never a message.
    QCoro::Task<std::optional<UpdateManifest>> fetchManifest();

    // Stream the package into destPath; return destPath or throw DownloadCancelled/DownloadFailed.
    QCoro::Task<QString> downloadMacZip(
        UpdateManifest manifest, QString destPath, DownloadProgress progress, CancelToken cancel);
    QCoro::Task<QString> downloadApk(
        UpdateManifest manifest, QString destPath, DownloadProgress progress, CancelToken cancel);

    // Asks the host to install the ZIP package at zipPath. The package is checked against
    // expectedSha256 once more first, so a file changed since it was verified is never handed
    // over. Nothing on success (the host then ends this process), else the user-facing message.
    QCoro::Task<std::optional<QString>> applyMacUpdate(QString zipPath, std::optional<QString> expectedSha256);
    // The package address in the browser; nothing on success, else the user-facing message.
    QCoro::Task<std::optional<QString>> openMacDownload(UpdateManifest manifest);
    // The Android package to the system installer; nothing on success, else the message.
    QCoro::Task<std::optional<QString>> installApk(QString apkPath);

    static constexpr PackageTransferTimeouts kTimeouts {10000, 600000};

private:
    QCoro::Task<QString> download(QString url, QString destPath, DownloadProgress progress, CancelToken cancel);

    std::unique_ptr<QNetworkAccessManager> _nam;
    QPointer<channels::BinaryMessenger> _messenger;
    std::shared_ptr<plugins::UrlLauncher> _launcher;
    OpenFileWithSystem _openFile;
};
