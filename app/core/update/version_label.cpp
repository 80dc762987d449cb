/*
 * Builds the label from the package information in three steps: parse the build text, reduce it to
 * its short form, then join it to the version.
 */
#include "core/update/version_label.h"

std::optional<qint64> parseDecimalInteger(const QString &text)
{
    const QString t = text.trimmed();
    int i = (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= t.size())
        return std::nullopt;
    // Only ASCII digits pass here, so toLongLong below can fail only on a number beyond 64 bits.
    for (; i < t.size(); ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

qint64 buildNumberOf(const plugins::PackageInfo &info)
{
    return parseDecimalInteger(info.buildNumber).value_or(0);
}

qint64 reducedBuildNumber(qint64 build)
{
    // 2107 gives 107; 2000 gives 0, which versionLabel shows as the version alone.
    return build > 999 ? build % 1000 : build;
}

QString versionLabel(const std::optional<plugins::PackageInfo> &info)
{
    if (!info || info->version.isEmpty())
        return kFallbackVersionLabel;
    const qint64 build = reducedBuildNumber(buildNumberOf(*info));
    if (build < 1)
        return info->version;
    return info->version + QStringLiteral(" (") + QString::number(build) + QLatin1Char(')');
}
