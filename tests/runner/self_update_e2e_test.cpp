// The whole road of an update on this machine: the manifest and the package come from the
// loopback download host, the app side checks, downloads and verifies, hands the package to the
// host over "veldo/updater", and the host swaps a temporary bundle folder and relaunches the new
// program once this "process" (a stand-in child) has ended.
#include "bundle_fixture.h"

#include "update/update_fixture.h"

#include "platform/async/clock.h"
#include "platform/channels/method_channel.h"

#include "support/await_task.h"

#include <QFileInfo>

namespace {

// Runs both ends of the update in one process: the base fixture supplies the app side and the
// messenger, bundleSide supplies the folder that gets replaced. Only a test that serves or handles
// host calls has anybody answering on the far end.
class SelfUpdateTest : public UpdateStateTest
{
protected:
    void SetUp() override
    {
        UpdateStateTest::SetUp();
        bundleSide.setUp();
    }
    // Undone in the reverse order of SetUp, so the bundle folder goes while the base fixture still
    // stands.
    void TearDown() override
    {
        bundleSide.tearDown();
        UpdateStateTest::TearDown();
    }

    TemporaryBundle bundleSide;

    // Built on the messenger of the base class, which C++ constructs before this member and
    // destroys after it, so the pointer stays valid for the channel's whole life.
    channels::MethodChannel host {QStringLiteral("veldo/updater"), &messenger, channels::Side::Host};
};

TEST_F(SelfUpdateTest, DownloadsVerifiesHandsOverSwapsAndRelaunches)
{
    TolvaneUpdater::serve(host, bundleSide.environment());
    const UpdateManifest published = publishPackage(bundleSide.package(), 108, QStringLiteral("2.2.48"));
    publishManifest(published);

    ASSERT_EQ(testsupport::await(check().checkNow(updater())), UpdateCheckPhase::available);
    const UpdateManifest manifest = *checkState().manifest;
    testsupport::await(pre().maybeStart(manifest));
    ASSERT_EQ(preState().phase, PredownloadPhase::ready);
    const QString package = *preState().filePath;

    EXPECT_EQ(testsupport::await(updater()->applyMacUpdate(package, manifest.macSha256)), std::nullopt);

    EXPECT_EQ(bundleSide.version(), QStringLiteral("new"));
    EXPECT_EQ(bundleSide.rootEntries().size(), 2) << "the new bundle and the one kept aside";
    EXPECT_TRUE(QFileInfo::exists(package)) << "the host installs from the package in place";
    // The exit is not part of the reply: the host asks for it a moment later, so the list may
    // still be empty when applyMacUpdate returns.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bundleSide.exits.isEmpty(); }, 2000));
    EXPECT_EQ(bundleSide.exits, QList<int> {0});
    ASSERT_TRUE(bundleSide.waitForRelaunch());
    EXPECT_EQ(testsupport::readFile(bundleSide.marker).trimmed(),
        QFile::encodeName(bundleSide.bundle + QStringLiteral("/tolvane")))
        << "the program started is the new one, at the running bundle's place";
}

TEST_F(SelfUpdateTest, APackageWithTheWrongDigestNeverReachesTheHost)
{
    // A counting handler stands where the real service would, so a call that slips past the app's
    // own check shows up as a number instead of an install.
    int hostCalls = 0;
    host.setMethodCallHandler([&](channels::MethodCall) -> QVariant {
        ++hostCalls;
        return QVariant();
    });
    UpdateManifest published = publishPackage(bundleSide.package(), 108, QStringLiteral("2.2.48"));
    // Only the digest is wrong: the package bytes, build and version stay as published, so the
    // update is still offered and the failure can come from nothing but the comparison after the
    // download.
    published.macSha256 = testsupport::sha256Hex("another package");
    publishManifest(published);

    ASSERT_EQ(testsupport::await(check().checkNow(updater())), UpdateCheckPhase::available);
    testsupport::await(pre().maybeStart(*checkState().manifest));
    EXPECT_EQ(preState().phase, PredownloadPhase::failed);
    EXPECT_EQ(preState().error, QStringLiteral("安装包完整性校验未通过"));
    EXPECT_FALSE(preState().filePath);

    // Even a path handed over by hand is checked once more before the host sees it.
    const QString planted = updatePackageDirectory() + QStringLiteral("/tolvane-mac-v2.2.48-b108.zip");
    ASSERT_TRUE(testsupport::writeFile(planted, bundleSide.package()));
    EXPECT_EQ(testsupport::await(updater()->applyMacUpdate(planted, published.macSha256)),
        QStringLiteral("安装包完整性校验未通过"));
    EXPECT_EQ(hostCalls, 0);
    EXPECT_EQ(bundleSide.version(), QStringLiteral("old"));
}

TEST_F(SelfUpdateTest, APackageClimbingOutOfItsFolderIsRefusedByTheHost)
{
    TolvaneUpdater::serve(host, bundleSide.environment());
    // The manifest is published from these very bytes, so the app side finds the digest correct
    // and passes the package on.
    const QByteArray evil = bundleSide.package(QStringLiteral("Tolvane.app"), {{QStringLiteral("../evil"), "x"}});
    const UpdateManifest published = publishPackage(evil, 108, QStringLiteral("2.2.48"));
    publishManifest(published);

    ASSERT_EQ(testsupport::await(check().checkNow(updater())), UpdateCheckPhase::available);
    testsupport::await(pre().maybeStart(*checkState().manifest));
    ASSERT_EQ(preState().phase, PredownloadPhase::ready) << "its digest is right: the host is the one that refuses";

    const auto message = testsupport::await(updater()->applyMacUpdate(*preState().filePath, published.macSha256));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("安装包解压失败"))) << message->toStdString();
    EXPECT_EQ(bundleSide.version(), QStringLiteral("old"));
    // A single entry means that neither an unpack folder nor a bundle moved aside is left behind.
    EXPECT_EQ(bundleSide.rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
    EXPECT_FALSE(QFileInfo::exists(testsupport::testDir() + QStringLiteral("/evil")));
    // The predicate is never true, which makes this a fixed wait of 400 ms. A successful install
    // ends the process 300 ms after its reply, so an exit scheduled by mistake would be in the
    // list by now.
    testsupport::waitUntil([] { return false; }, 400);
    EXPECT_TRUE(bundleSide.exits.isEmpty());
}

} // namespace
