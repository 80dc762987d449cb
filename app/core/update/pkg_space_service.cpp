/*
 * Finds stored installer packages in one folder, sizes them up and deletes chosen ones. scan() and
 * deleteFiles() both ask the lookup for the folder afresh and both let parseInstallerName decide
 * which files count. A scan hands out absolute paths that can go straight back to deleteFiles(),
 * which checks every path again because the folder may have changed in between. The service keeps
 * no state besides the lookup.
 */
#include "core/update/pkg_space_service.h"

#include "core/update/update_cache_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

// The stricter pattern must run first. The second one also matches "tolvane-mac-v2.2.47-b107.zip",
// but would take "mac-v2.2.47-b107" as the version and leave the build unset.
std::optional<InstallerPkg> parseInstallerName(const QString &fileName)
{
    static const QRegularExpression predownloaded(
        QStringLiteral(R"(^tolvane-(?:update|mac)-v([\d.]+)-b(\d+)\.(apk|zip|dmg)(\.part)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // The lazy group leaves an optional "-macos" out of the version: "tolvane-2.2.40-macos.dmg"
    // gives "2.2.40".
    static const QRegularExpression byHand(
        QStringLiteral(R"(^tolvane-(.+?)(?:-macos)?\.(apk|zip|dmg)$)"), QRegularExpression::CaseInsensitiveOption);

    InstallerPkg pkg;
    pkg.fileName = fileName;
    pkg.modified = QDateTime::fromMSecsSinceEpoch(0);
    if (const auto m = predownloaded.match(fileName); m.hasMatch()) {
        pkg.version = m.captured(1);
        bool ok = false;
        const qint64 build = m.captured(2).toLongLong(&ok);
        // A run of digits too long for qint64 leaves the build unset, so the label shows the
        // version alone.
        if (ok)
            pkg.build = build;
        pkg.isPartial = !m.captured(4).isEmpty();
        return pkg;
    }
    if (const auto m = byHand.match(fileName); m.hasMatch()) {
        pkg.version = m.captured(1);
        return pkg;
    }
    return std::nullopt;
}

QString InstallerPkg::versionLabel() const
{
    if (!version)
        return QStringLiteral("未知版本");
    if (!build)
        return QStringLiteral("v") + *version;
    return QStringLiteral("v") + *version + QStringLiteral(" (b") + QString::number(*build) + QLatin1Char(')');
}

QString formatBytes(qint64 bytes)
{
    constexpr double kb = 1024.0;
    constexpr double mb = kb * 1024.0;
    constexpr double gb = mb * 1024.0;
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / kb, 'f', 1) + QStringLiteral("KB");
    if (bytes < qint64(1024) * 1048576)
        return QString::number(double(bytes) / mb, 'f', 1) + QStringLiteral("MB");
    return QString::number(double(bytes) / gb, 'f', 2) + QStringLiteral("GB");
}

// An empty function is replaced here, so _directory can be called without a test.
PkgSpaceService::PkgSpaceService(DirectoryLookup directory)
    : _directory(directory ? std::move(directory) : DirectoryLookup(&updatePackageDirectory))
{
}

QString PkgSpaceService::directory() const
{
    try {
        return _directory();
    } catch (...) {
        return {};
    }
}

PkgScanResult PkgSpaceService::scan() const
{
    PkgScanResult result;
    const QString dir = directory();
    // QDir takes an empty path as the current directory, which must not be scanned.
    if (dir.isEmpty())
        return result;
    const QFileInfoList entries
        = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        // isFile() follows links, so a link to a file has to be ruled out separately.
        if (info.isSymLink() || !info.isFile())
            continue;
        auto pkg = parseInstallerName(info.fileName());
        if (!pkg)
            continue;
        pkg->path = info.absoluteFilePath();
        pkg->bytes = info.size();
        pkg->modified = info.lastModified();
        result.totalBytes += pkg->bytes;
        result.packages.append(*pkg);
    }
    std::stable_sort(result.packages.begin(), result.packages.end(),
        [](const InstallerPkg &a, const InstallerPkg &b) { return a.modified > b.modified; });
    return result;
}

int PkgSpaceService::deleteFiles(const QStringList &paths) const
{
    const QString dir = directory();
    if (dir.isEmpty())
        return 0;
    // Canonical paths on both sides make a folder reached through a link or ".." compare equal.
    const QString root = QFileInfo(dir).canonicalFilePath();
    int deleted = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile() || !parseInstallerName(info.fileName()))
            continue;
        // Only a package in the package folder itself: a path handed in is never trusted blindly.
        if (QFileInfo(info.absolutePath()).canonicalFilePath() != root)
            continue;
        // A path listed twice counts once: the second time it is no longer a file.
        if (QFile::remove(info.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}
