/*
 * Records requests in lists for tests to inspect and answers from public switches, without
 * touching the desktop.
 */
#include "platform/plugins/testing/recording_plugins.h"

#include "platform/channels/channel_errors.h"

namespace plugins {

QCoro::Task<bool> RecordingUrlLauncher::launch(QUrl url, LaunchMode mode)
{
    Q_UNUSED(mode);
    if (!isLaunchable(url))
        co_return false;
    // Refused addresses never get here. An accepted one is recorded even when succeed is false, so
    // a test can see the attempt behind a failed launch.
    launched.append(url);
    co_return succeed;
}

QCoro::Task<> RecordingShareSheet::share(ShareRequest request)
{
    if (fail)
        throw channels::PlatformException(QStringLiteral("share_failed"), QStringLiteral("无法调起分享"));
    shared.append(request);
    co_return;
}

QCoro::Task<PackageInfo> FakePackageInfoSource::packageInfo()
{
    if (unavailable)
        throw channels::PlatformException(QStringLiteral("unavailable"), QStringLiteral("无法读取应用信息"));
    co_return PackageInfo(info); // a copy, or QCoro would move the member out
}

} // namespace plugins
