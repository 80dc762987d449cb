// The application's name, version and build number as the package reports them.
#pragma once

#include "platform/plugins/plugin.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace plugins {

struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    bool operator==(const PackageInfo &) const = default;
};

class PackageInfoSource : public Plugin
{
public:
    static constexpr const char *kName = "package_info";

    // Throws channels::PlatformException when the information cannot be read.
    virtual QCoro::Task<PackageInfo> packageInfo() = 0;
};

// The information fixed when the program was built; the host passes the version and build number
// from its build configuration.
class FixedPackageInfoSource final : public PackageInfoSource
{
public:
    explicit FixedPackageInfoSource(PackageInfo info)
        : _info(std::move(info))
    {
    }
    QCoro::Task<PackageInfo> packageInfo() override;

private:
    PackageInfo _info;
};

} // namespace plugins
