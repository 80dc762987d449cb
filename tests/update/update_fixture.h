// The download host of the update tests: a loopback server the download origin points at, with
// helpers that publish a package and a manifest naming it.
#pragma once

#include "core/update/app_updater.h"
#include "core/update/download_host.h"
#include "core/update/update_cache_dir.h"
#include "core/update/update_manifest.h"

#include "support/loopback_server.h"
#include "support/package_zip.h"

#include <gtest/gtest.h>

#include <memory>

class UpdateHostTest : public ::testing::Test
{
protected:
    void SetUp() override { host = std::make_unique<ScopedDownloadBaseUrlForTesting>(server.baseUrl().toString()); }

    // Serves bytes as the macOS and Android package of version/build and returns a manifest naming
    // them, with the right digests unless told otherwise.
    UpdateManifest publishPackage(const QByteArray &bytes, qint64 build = 108,
        const QString &version = QStringLiteral("2.2.48"), testsupport::ServedFile how = {})
    {
        how.body = bytes;
        const QString path = QStringLiteral("/downloads/tolvane-") + version + QStringLiteral(".zip");
        server.serveFile(path, how);
        UpdateManifest m;
        m.version = version;
        m.build = build;
        m.publishedAt = QStringLiteral("2026-10-10");
        m.mac = path;
        m.apk = path;
        m.macSha256 = testsupport::sha256Hex(bytes);
        m.apkSha256 = m.macSha256;
        m.notes = {QStringLiteral("新增：测试")};
        return m;
    }

    void publishManifest(const UpdateManifest &m)
    {
        server.serveFile(QStringLiteral("/downloads/manifest.json"),
            testsupport::ServedFile {m.toJson().dump().c_str(), "application/json"});
    }

    int packageRequests() const { return server.requestCount(QStringLiteral("/downloads/tolvane-")); }

    testsupport::LoopbackServer server;
    std::unique_ptr<ScopedDownloadBaseUrlForTesting> host;
};

#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "providers/update_providers.h"

// The update state holders in a scope of their own, over a messenger and a registry holding the
// package information (version 2.2.47, build 107 unless a test changes it) and a URL launcher.
class UpdateStateTest : public UpdateHostTest
{
protected:
    void SetUp() override
    {
        UpdateHostTest::SetUp();
        registry.add<plugins::PackageInfoSource>(info);
        registry.add<plugins::UrlLauncher>(launcher);
        std::vector<state::Override> overrides;
        overrides.push_back(
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}));
        scope = std::make_unique<state::ProviderContainer>(std::move(overrides));
    }
    void TearDown() override { scope.reset(); }

    UpdateCheckController &check() { return scope->read(updateCheckProvider.notifier()); }
    UpdateCheckState checkState() { return scope->read(updateCheckProvider); }
    PredownloadController &pre() { return scope->read(predownloadProvider.notifier()); }
    PredownloadState preState() { return scope->read(predownloadProvider); }
    std::shared_ptr<AppUpdater> updater() { return scope->read(appUpdaterProvider); }
    int manifestRequests() const { return server.requestCount(QStringLiteral("/downloads/manifest.json")); }

    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    std::shared_ptr<plugins::FakePackageInfoSource> info
        = std::make_shared<plugins::FakePackageInfoSource>(plugins::PackageInfo {QStringLiteral("Tolvane"),
            QStringLiteral("com.tolvane.app"), QStringLiteral("2.2.47"), QStringLiteral("107")});
    std::shared_ptr<plugins::RecordingUrlLauncher> launcher = std::make_shared<plugins::RecordingUrlLauncher>();
    std::unique_ptr<state::ProviderContainer> scope;
};
