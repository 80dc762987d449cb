// The names downloaded packages are stored under, which package this platform installs, and the
// digest check every package passes before it counts as ready.
#pragma once

#include "core/update/update_manifest.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The desktop host installs the ZIP archive that holds the application bundle (the manifest's
// "mac" package) on macOS and on Linux alike; everywhere else the package is the Android one.
#if defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
inline constexpr bool kUpdaterUsesMacPackage = true;
#else
inline constexpr bool kUpdaterUsesMacPackage = false;
#endif

// tolvane-mac-v<version>-b<build>.zip
QString predownloadMacZipName(const UpdateManifest &manifest);
// tolvane-update-v<version>-b<build>.apk
QString predownloadApkName(const UpdateManifest &manifest);

// The digest this platform's package must have.
std::optional<QString> expectedPackageSha256(const UpdateManifest &manifest, bool usesMacPackage);

// True only for a present, non-blank expected digest equal (letter case and surrounding blanks
// aside) to the SHA-256 of bytes.
bool sha256Matches(const std::optional<QString> &expected, const QByteArray &bytes);

// The same check over a file, read in pieces on a worker thread; false when it cannot be read.
QCoro::Task<bool> fileSha256Matches(std::optional<QString> expected, QString path);
