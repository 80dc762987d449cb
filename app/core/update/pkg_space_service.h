// The installer-package cache: the update packages in the package folder, listed with their
// version, size and date, and deleted one by one or all at once. Only files whose names follow
// the installer naming are ever listed or deleted.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct InstallerPkg
{
    QString fileName;
    QString path;
    qint64 bytes = 0;
    QDateTime modified;
    bool isPartial = false;
    std::optional<QString> version;
    std::optional<qint64> build;

    // "v2.2.47 (b107)", "v2.2.40" without a build, "未知版本" without a version.
    QString versionLabel() const;

    bool operator==(const InstallerPkg &) const = default;
};

struct PkgScanResult
{
    QList<InstallerPkg> packages; // newest first
    qint64 totalBytes = 0;

    bool isEmpty() const { return packages.isEmpty(); }
    bool operator==(const PkgScanResult &) const = default;
};

// The installer fields a name carries (path empty, size 0, modified at the epoch), or nothing
// when the name is not an installer's.
std::optional<InstallerPkg> parseInstallerName(const QString &fileName);

// 1023B, 1.0KB, 12.6MB, 2.00GB (powers of 1024, no blank before the unit).
QString formatBytes(qint64 bytes);

class PkgSpaceService
{
public:
    // The package folder; throws or answers an empty text when there is none.
    using DirectoryLookup = std::function<QString()>;

    // By default the folder the pre-download writes to.
    explicit PkgSpaceService(DirectoryLookup directory = {});

    // Never fails: an unavailable folder is an empty cache.
    PkgScanResult scan() const;
    // How many of the files were deleted; a path that is gone, outside the package folder, not an
    // installer name or not a regular file is skipped.
    int deleteFiles(const QStringList &paths) const;

private:
    QString directory() const;

    DirectoryLookup _directory;
};
