// One pre-download: clears the packages of other builds from the package folder, downloads the
// package of the manifest's build into a ".part" file, checks its SHA-256 and only then gives it
// its final name. A package already there counts only after its digest has been checked again.
#pragma once

#include "core/update/cancel_token.h"
#include "core/update/package_download.h"
#include "core/update/predownload_state.h"

#include <functional>

class PredownloadRunner
{
public:
    // The package folder; throws (or answers an empty text) when there is none.
    using DirectoryLookup = std::function<QString()>;
    // (manifest, destination, progress, cancel) -> destination; throws DownloadCancelled on a cancel.
    using DownloadFunction
        = std::function<QCoro::Task<QString>(UpdateManifest, QString, DownloadProgress, CancelToken)>;

    PredownloadRunner(DirectoryLookup directory, DownloadFunction download, bool usesMacPackage);

    // Download and digest failures come back as results; only a failure to list the folder throws.
    QCoro::Task<PredownloadResult> run(UpdateManifest manifest, CancelToken cancel, DownloadProgress progress);

    // Deletes the file when it exists; every error is ignored.
    static void _safeDelete(const QString &path);

    // Names of complete and partial packages and the build they belong to.
    static std::optional<qint64> packageBuildOf(const QString &fileName);

private:
    DirectoryLookup _directory;
    DownloadFunction _download;
    bool _usesMacPackage;
};
