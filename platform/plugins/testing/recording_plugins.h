// Doubles that record what they were asked to do: the URL launcher, the share sheet and the
// package information, each with a switch to fail.
#pragma once

#include "platform/plugins/package_info.h"
#include "platform/plugins/share_sheet.h"
#include "platform/plugins/url_launcher.h"

#include <QList>
#include <QUrl>

namespace plugins {

class RecordingUrlLauncher final : public UrlLauncher
{
public:
    QList<QUrl> launched;
    // What launch() answers for an address the launcher accepts.
    bool succeed = true;

    QCoro::Task<bool> launch(QUrl url, LaunchMode mode = LaunchMode::ExternalApplication) override;
};

class RecordingShareSheet final : public ShareSheet
{
public:
    QList<ShareRequest> shared;
    // When set, share() throws PlatformException("share_failed") and records nothing.
    bool fail = false;

    QCoro::Task<> share(ShareRequest request) override;
};

class FakePackageInfoSource final : public PackageInfoSource
{
public:
    explicit FakePackageInfoSource(PackageInfo info = {})
        : info(std::move(info))
    {
    }

    PackageInfo info;
    // When set, packageInfo() throws PlatformException("unavailable").
    bool unavailable = false;

    QCoro::Task<PackageInfo> packageInfo() override;
};

} // namespace plugins
