// Unpacks an update package (a ZIP archive holding the application bundle) into a folder of our
// own, refusing anything that could land outside it: absolute names, ".." segments, backslashes,
// links that point outside their bundle, special files, and archives past the size limits. File
// modes come from the archive, masked to 0755: nothing set-id, nothing writable by others.
#pragma once

#include <QString>

#include <stdexcept>

class ZipUnpackError : public std::runtime_error
{
public:
    // status: libzip's error code when libzip failed, 1 when the archive's content was refused.
    ZipUnpackError(int status, const QString &reason)
        : std::runtime_error(reason.toStdString())
        , _status(status)
    {
    }
    int status() const { return _status; }

private:
    int _status;
};

struct ZipUnpackLimits
{
    qint64 maxEntries = 200000;
    qint64 maxTotalBytes = qint64(8) << 30;
};

// Unpacks every entry of zipPath below destination, an existing empty folder. Throws
// ZipUnpackError; what was written before the failure stays for the caller to remove.
void unpackZipArchive(const QString &zipPath, const QString &destination, ZipUnpackLimits limits = {});
