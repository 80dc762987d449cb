/*
 * Carries one pre-download from the folder lookup to a verified file. The run first clears out
 * other builds, then accepts a stored package if its digest matches, and otherwise downloads to a
 * ".part" file, checks that and renames it. The final name is given only after the check, so the
 * order of these steps matters. Outcomes are returned as a PredownloadResult, and a cancelled run
 * returns the default one, whose phase is idle.
 */
#include "core/update/predownload_runner.h"

#include "core/update/update_package.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

const QString kStorageUnavailable = QStringLiteral("存储目录不可用");
const QString kDigestMismatch = QStringLiteral("安装包完整性校验未通过");
const QString kDownloadFailed = QStringLiteral("下载失败");

PredownloadResult failed(const QString &error)
{
    return PredownloadResult {PredownloadPhase::failed, std::nullopt, error};
}

// Regular files only, one level deep; throws std::filesystem_error when the folder cannot be read.
QStringList regularFileNames(const QString &dir)
{
    namespace fs = std::filesystem;
    // The names are gathered in full before the caller deletes anything, so the folder does not
    // change under the iterator.
    QStringList names;
    for (const fs::directory_entry &entry : fs::directory_iterator(fs::path(QFile::encodeName(dir).toStdString()))) {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link to a regular file is left out.
        if (entry.symlink_status(ec).type() == fs::file_type::regular && !ec)
            names.append(QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string())));
    }
    return names;
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

} // namespace

PredownloadRunner::PredownloadRunner(DirectoryLookup directory, DownloadFunction download, bool usesMacPackage)
    : _directory(std::move(directory))
    , _download(std::move(download))
    , _usesMacPackage(usesMacPackage)
{
}

// exists() follows links and is false for a dangling one, hence the second test. Removing a link
// leaves its target alone.
void PredownloadRunner::_safeDelete(const QString &path)
{
    try {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            QFile::remove(path);
    } catch (...) {
    }
}

// The build is the number directly before the extension: "tolvane-mac-v2.2.47-b107.zip.part" gives
// 107. A name that does not match, a ".dmg" for instance, gives nothing, and run() then leaves
// that file in place.
std::optional<qint64> PredownloadRunner::packageBuildOf(const QString &fileName)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^tolvane-(?:update|mac)-v.*-b(\d+)\.(?:apk|zip)(?:\.part)?$)"));
    const auto m = re.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 build = m.captured(1).toLongLong(&ok);
    // Too long to be a number: certainly not the build asked for.
    return ok ? build : -1;
}

// The arguments are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<PredownloadResult> PredownloadRunner::run(
    UpdateManifest manifest, CancelToken cancel, DownloadProgress progress)
{
    QString dir;
    try {
        dir = _directory ? _directory() : QString();
    } catch (const std::exception &e) {
        qDebug() << "[selfupdate] package folder unavailable:" << e.what();
    }
    if (dir.isEmpty() || !QDir().mkpath(dir))
        co_return failed(kStorageUnavailable);

    // Packages of other builds go; complete and partial packages of this build stay, and names
    // that are not package names are never touched. A listing failure reaches the caller.
    for (const QString &name : regularFileNames(dir)) {
        const auto build = packageBuildOf(name);
        // With build 107 in the manifest, a "-b106.apk" goes and a "-b107.apk" is kept for the
        // digest check below.
        if (build && *build != manifest.build)
            _safeDelete(dir + QLatin1Char('/') + name);
    }

    const QString name = _usesMacPackage ? predownloadMacZipName(manifest) : predownloadApkName(manifest);
    const QString finalPath = dir + QLatin1Char('/') + name;
    // The partial file lies beside the final one, so the closing rename stays within one folder.
    const QString partPath = finalPath + QStringLiteral(".part");
    // Without a digest in the manifest the run cannot end in ready, since both checks below answer
    // false for an absent one.
    const std::optional<QString> expected = expectedPackageSha256(manifest, _usesMacPackage);

    if (isRegularFile(finalPath)) {
        auto check = fileSha256Matches(expected, finalPath);
        if (co_await check)
            co_return PredownloadResult {PredownloadPhase::ready, finalPath, std::nullopt};
        // Not the package the manifest describes (changed, cut short, or the manifest was
        // republished): it is fetched again rather than trusted by its name.
        qDebug() << "[selfupdate] stored package fails its digest, downloading again";
    }
    // QFile::rename does not replace an existing file, so the final name has to be free before the
    // download is moved there. The old partial file goes too, and the download starts from
    // nothing.
    _safeDelete(finalPath);
    _safeDelete(partPath);

    try {
        auto downloading = _download(manifest, partPath, progress, cancel);
        co_await downloading;
    } catch (const DownloadCancelled &) {
        _safeDelete(partPath);
        co_return PredownloadResult {};
    } catch (const std::exception &e) {
        _safeDelete(partPath);
        // A cancel may also surface as an ordinary error, such as a broken transfer. The token
        // decides, so the user sees no failure for a download they stopped.
        if (cancel.isCancelled())
            co_return PredownloadResult {};
        qDebug() << "[selfupdate] download failed:" << e.what();
        co_return failed(kDownloadFailed);
    }

    // From here on the token is no longer consulted: a cancel that arrives after the transfer does
    // not stop the check or the rename.
    auto check = fileSha256Matches(expected, partPath);
    const bool matches = co_await check;
    if (!matches) {
        _safeDelete(partPath);
        co_return failed(kDigestMismatch);
    }
    if (!QFile::rename(partPath, finalPath)) {
        _safeDelete(partPath);
        co_return failed(kDownloadFailed);
    }
    co_return PredownloadResult {PredownloadPhase::ready, finalPath, std::nullopt};
}
