/*
 * Downloads an update package, one run at a time, and publishes its progress and outcome as one
 * state. maybeStart publishes the downloading phase, gives a runner the download function for the
 * platform's package kind, and closes with the runner's result or a failure. Meanwhile onProgress
 * adds byte counts to that state, and cancel signals the token maybeStart has stored.
 */
#include "providers/controllers/predownload_controller.h"

#include "core/update/app_updater.h"
#include "core/update/predownload_runner.h"
#include "core/update/update_cache_dir.h"
#include "providers/update_providers.h"

#include <QDebug>

QCoro::Task<> PredownloadController::maybeStart(UpdateManifest manifest)
{
    // A call during a run is dropped, even when it brings a different manifest.
    if (_running)
        co_return;
    const PredownloadState &now = state.get();
    // A finished package is reused only for the same build and with a known file path; otherwise
    // the download starts again.
    if (now.phase == PredownloadPhase::ready && now.manifest && now.manifest->build == manifest.build && now.filePath)
        co_return;

    _running = true;
    const CancelToken token;
    _cancel = token;
    PredownloadState downloading;
    downloading.phase = PredownloadPhase::downloading;
    downloading.manifest = manifest;
    state = downloading;
    _lastPercent = -1;

    try {
        std::shared_ptr<AppUpdater> updater = ref().read(appUpdaterProvider);
        PredownloadRunner::DownloadFunction download;
        if (_usesMacPackage)
            download = [updater](UpdateManifest m, QString dest, DownloadProgress p, CancelToken c) {
                return updater->downloadMacZip(std::move(m), std::move(dest), std::move(p), std::move(c));
            };
        else
            download = [updater](UpdateManifest m, QString dest, DownloadProgress p, CancelToken c) {
                return updater->downloadApk(std::move(m), std::move(dest), std::move(p), std::move(c));
            };
        PredownloadRunner runner(&updatePackageDirectory, std::move(download), _usesMacPackage);
        DownloadProgress progress = [this](qint64 received, qint64 total) { onProgress(received, total); };
        auto running = runner.run(manifest, token, std::move(progress));
        const PredownloadResult result = co_await running;

        QString line = QStringLiteral("[selfupdate] predownload 终态: PredownloadPhase.")
            + QString::fromLatin1(predownloadPhaseName(result.phase));
        if (result.filePath)
            line += QStringLiteral(" → ") + *result.filePath;
        if (result.error)
            line += QStringLiteral("（") + *result.error + QStringLiteral("）");
        qDebug().noquote() << line;

        PredownloadState end;
        end.phase = result.phase;
        end.manifest = manifest;
        end.filePath = result.filePath;
        end.error = result.error;
        state = end;
    } catch (const std::exception &e) {
        // The exception text goes to the log only; the state carries a general message.
        qDebug() << "[selfupdate] predownload failed:" << e.what();
        PredownloadState end;
        end.phase = PredownloadPhase::failed;
        end.manifest = manifest;
        end.error = QStringLiteral("下载失败");
        state = end;
    }
    // Reached after a result and after a caught failure alike, so a later call can try again.
    _running = false;
    _cancel.reset();
}

void PredownloadController::onProgress(qint64 received, qint64 total)
{
    // Whole percents limit how often the state is published: 512 of 2048 bytes gives 25, and
    // nothing more goes out until 26. An unknown total gives -1, the value each run starts with.
    const qint64 percent = total >= 1 ? received * 100 / total : -1;
    if (percent == _lastPercent)
        return;
    _lastPercent = percent;
    state = state.get().copyWith(received, total >= 1 ? std::optional<qint64>(total) : std::nullopt);
}

void PredownloadController::cancel()
{
    // Only signals the token. The closing state still comes from maybeStart, and until then a new
    // start is refused.
    if (_running && _cancel)
        _cancel->cancel();
}
