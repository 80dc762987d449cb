// The application's version in the one form it is shown everywhere ("2.2.47 (107)"), made from
// the package information, and the build number the update check compares.
#pragma once

#include "platform/plugins/package_info.h"

#include <QString>

#include <optional>

inline const QString kFallbackVersionLabel = QStringLiteral("2.2.47 (107)");

// A decimal integer with an optional sign (surrounding blanks allowed); nothing otherwise.
std::optional<qint64> parseDecimalInteger(const QString &text);

// The build-number text as a decimal integer, 0 when it is not one.
qint64 buildNumberOf(const plugins::PackageInfo &info);

// Build numbers of 1000 and above carry a platform prefix; the last three digits are the build.
qint64 reducedBuildNumber(qint64 build);

// "<version> (<build>)", the version alone when the build is below 1, the fallback without
// package information or with an empty version.
QString versionLabel(const std::optional<plugins::PackageInfo> &info);
