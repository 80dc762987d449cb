#include "platform/plugins/package_info.h"

namespace plugins {

QCoro::Task<PackageInfo> FixedPackageInfoSource::packageInfo()
{
    co_return _info;
}

} // namespace plugins
