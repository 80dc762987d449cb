#include "platform/plugins/package_info.h"

namespace plugins {

QCoro::Task<PackageInfo> FixedPackageInfoSource::packageInfo()
{
    // A copy: QCoro's return_value moves from whatever lvalue it is given, a member included.
    co_return PackageInfo(_info);
}

} // namespace plugins
