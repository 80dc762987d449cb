/*
 * Exercises AppUpdater from fetching a manifest, through downloading a package, to handing it to
 * the host app, the browser or an opener callback. The fixture's server supplies manifests and
 * packages and can be told to fail, while the messenger carries install calls to a handler that
 * the install tests register. The operations are tasks, so the tests await them before looking at
 * results. A failed manifest fetch comes back as an empty optional, a failed download as an
 * exception, and a failed install or launch as a message, with nullopt meaning success.
 */
#include "update_fixture.h"

#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"
#include "platform/plugins/testing/recording_plugins.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QPoint>

namespace {

// The test framework builds a new fixture object per test, so recorded launches and registered
// handlers do not carry over from one test to the next.
class AppUpdaterTest : public UpdateHostTest
{
protected:
    // Updaters and channels receive this object's address. They are locals of the test bodies, so
    // a fixture member outlives them.
    channels::BinaryMessenger messenger;
    std::shared_ptr<plugins::RecordingUrlLauncher> launcher = std::make_shared<plugins::RecordingUrlLauncher>();
};

// Two fetches must give two requests, so a manifest held from the first call may not answer the
// second.
TEST_F(AppUpdaterTest, FetchesTheManifestWithAFreshQueryEachTime)
{
    const UpdateManifest published = publishPackage("pkg");
    publishManifest(published);
    AppUpdater updater(&messenger, launcher);

    const auto first = testsupport::await(updater.fetchManifest());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, published);
    EXPECT_EQ(first->macSha256, published.macSha256);
    // Only the request this causes is of interest, so the result is dropped.
    testsupport::await(updater.fetchManifest());

    const auto &reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].path, QStringLiteral("/downloads/manifest.json"));
    EXPECT_FALSE(reqs[0].queryValue(QStringLiteral("ts")).isEmpty());
    // The manifest request must go out without credentials.
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
}

// The failures look alike to the caller, so the text streamed into each check is what tells them
// apart in a test log. One updater serves all the steps, which also shows that a failed fetch
// leaves nothing behind that spoils a later one.
TEST_F(AppUpdaterTest, AnyFailureGivesNoManifestAndNoMessage)
{
    AppUpdater updater(&messenger, launcher);
    EXPECT_FALSE(testsupport::await(updater.fetchManifest())) << "nothing published (404)";

    // This body is well-formed JSON but holds only a version and a build, and it has to be refused
    // just like a missing file.
    server.serveFile(
        QStringLiteral("/downloads/manifest.json"), {"{\"version\":\"2\",\"build\":1}", "application/json"});
    EXPECT_FALSE(testsupport::await(updater.fetchManifest())) << "a failed condition";
    server.serveFile(QStringLiteral("/downloads/manifest.json"), {"", "application/json"});
    EXPECT_FALSE(testsupport::await(updater.fetchManifest())) << "an empty body";

    // A good manifest is in place from here on, so the next two failures can only come from the
    // status and the connection.
    publishManifest(publishPackage("pkg"));
    server.failWith(QStringLiteral("/downloads/manifest.json"), 503, std::nullopt, 1);
    EXPECT_FALSE(testsupport::await(updater.fetchManifest())) << "a status outside 200 to 299";
    testsupport::ServerFault drop;
    drop.closeConnection = true;
    server.addFault(QStringLiteral("/downloads/manifest.json"), drop);
    EXPECT_FALSE(testsupport::await(updater.fetchManifest())) << "a dropped connection";
    // With the faults gone, the same updater must succeed on the manifest published above.
    server.clearFaults();
    EXPECT_TRUE(testsupport::await(updater.fetchManifest()));
}

TEST_F(AppUpdaterTest, StreamsThePackageWithProgressUpToTheAnnouncedSize)
{
    // 3 << 20 is 3145728 bytes, which at 256 KiB a chunk makes 12 chunks. The delay spreads them
    // out so that the transfer does not arrive in one piece.
    const QByteArray bytes(3 << 20, 's');
    testsupport::ServedFile paced;
    paced.chunkBytes = 256 * 1024;
    paced.chunkDelayMs = 2;
    const UpdateManifest m = publishPackage(bytes, 108, QStringLiteral("2.2.48"), paced);
    AppUpdater updater(&messenger, launcher);
    QList<std::pair<qint64, qint64>> seen;
    const QString dest = testsupport::testDir() + QStringLiteral("/pkg.zip.part");
    const QString got = testsupport::await(updater.downloadMacZip(
        m, dest,
        [&](qint64 r, qint64 t) {
            seen.append({r, t});
        },
        CancelToken()));
    EXPECT_EQ(got, dest);
    EXPECT_EQ(testsupport::readFile(dest), bytes);
    ASSERT_FALSE(seen.isEmpty());
    // Only the last report is pinned, at 3145728 of 3145728. How many reports come before it
    // depends on how the bytes arrive.
    EXPECT_EQ(seen.last(), std::make_pair(qint64(bytes.size()), qint64(bytes.size())));
}

// The total comes from the announced length and not from the bytes counted: 100000 bytes arrive
// here, and each report still carries -1.
TEST_F(AppUpdaterTest, APackageOfUnannouncedSizeReportsMinusOneAsItsTotal)
{
    testsupport::ServedFile unannounced;
    unannounced.announceLength = false;
    const UpdateManifest m = publishPackage(QByteArray(100000, 'u'), 108, QStringLiteral("2.2.48"), unannounced);
    AppUpdater updater(&messenger, launcher);
    QList<qint64> totals;
    const QString dest = testsupport::testDir() + QStringLiteral("/pkg.zip.part");
    testsupport::await(updater.downloadMacZip(
        m, dest, [&](qint64, qint64 t) { totals.append(t); }, CancelToken()));
    EXPECT_EQ(testsupport::readFile(dest).size(), 100000);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(totals.isEmpty());
    for (qint64 t : totals)
        EXPECT_EQ(t, -1) << "not even at the end, when the size is known";
}

TEST_F(AppUpdaterTest, AFailedTransferDeletesTheDestination)
{
    const UpdateManifest m = publishPackage("pkg");
    // The fault is set for the folder path, so the test need not know the name under which the
    // package was published.
    server.failWith(QStringLiteral("/downloads/"), 404);
    AppUpdater updater(&messenger, launcher);
    const QString dest = testsupport::testDir() + QStringLiteral("/pkg.zip.part");
    // Unlike a manifest fetch, a failed download throws. By then no file may remain at the
    // destination, or a caller could take a leftover for a package.
    EXPECT_THROW(testsupport::await(updater.downloadMacZip(m, dest, {}, CancelToken())), DownloadFailed);
    EXPECT_FALSE(QFile::exists(dest));
}

// The file is hashed when it is applied, and the host is called only if the result matches the
// given digest.
TEST_F(AppUpdaterTest, HandsTheVerifiedPackageToTheHost)
{
    const QByteArray bytes = "zip bytes";
    const QString zip = testsupport::testDir() + QStringLiteral("/tolvane-mac-v2.2.48-b108.zip");
    ASSERT_TRUE(testsupport::writeFile(zip, bytes));
    // Host and updater meet through the same messenger and channel name, so this end must have its
    // handler before applyMacUpdate is called.
    channels::MethodChannel host(AppUpdater::kChannel, &messenger, channels::Side::Host);
    QList<channels::MethodCall> calls;
    host.setMethodCallHandler([&](channels::MethodCall call) -> QVariant {
        calls.append(call);
        return QStringLiteral("/Applications/Tolvane.app");
    });
    AppUpdater updater(&messenger, launcher);

    // The digest is passed in upper case to show that letter case does not matter in the
    // comparison. The path the host replies with is not passed on: success is nullopt.
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, testsupport::sha256Hex(bytes).toUpper())), std::nullopt);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("applyUpdate"));
    // Comparing the whole map also shows that the digest is not sent along.
    EXPECT_EQ(calls[0].arguments.toMap(), (QVariantMap {{QStringLiteral("zipPath"), zip}}));

    // Changed since it was verified, or never verified: it does not reach the host.
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, testsupport::sha256Hex("other"))),
        QStringLiteral("安装包完整性校验未通过"));
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, std::nullopt)), QStringLiteral("安装包完整性校验未通过"));
    // Still one call, so neither the wrong digest nor the absent one got as far as the host.
    EXPECT_EQ(calls.size(), 1);
}

// The digest is right in each step, so the integrity check passes and the outcome depends on the
// channel alone.
TEST_F(AppUpdaterTest, TurnsEveryInstallFailureIntoItsMessage)
{
    const QByteArray bytes = "zip bytes";
    const QString zip = testsupport::testDir() + QStringLiteral("/p.zip");
    ASSERT_TRUE(testsupport::writeFile(zip, bytes));
    const QString digest = testsupport::sha256Hex(bytes);
    AppUpdater updater(&messenger, launcher);

    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, digest)),
        QStringLiteral("当前构建不支持自动更新，请手动下载安装包"))
        << "no handler for the channel";

    channels::MethodChannel host(AppUpdater::kChannel, &messenger, channels::Side::Host);
    host.setMethodCallHandler([](channels::MethodCall) -> QVariant {
        throw channels::PlatformException(QStringLiteral("UPDATE_FAILED"), QStringLiteral("安装包内未找到 .app"));
    });
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, digest)), QStringLiteral("安装包内未找到 .app"));

    // This handler takes the place of the previous one. With no text in the exception, a default
    // message must stand in so the user does not get an empty one.
    host.setMethodCallHandler([](channels::MethodCall) -> QVariant {
        throw channels::PlatformException(QStringLiteral("UPDATE_FAILED"), QString());
    });
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, digest)), QStringLiteral("更新失败"));

    // The handler itself returns normally here. The failure arises from its reply, and it has a
    // message different from the one for an exception without text.
    host.setMethodCallHandler([](channels::MethodCall) -> QVariant { return QVariant(QPoint(1, 2)); });
    EXPECT_EQ(testsupport::await(updater.applyMacUpdate(zip, digest)), QStringLiteral("更新失败，请重试或手动下载"))
        << "a reply that cannot cross the channel";
}

TEST_F(AppUpdaterTest, FallsBackToTheBrowserWithThePackageAddress)
{
    const UpdateManifest m = publishPackage("pkg");
    AppUpdater updater(&messenger, launcher);
    EXPECT_EQ(testsupport::await(updater.openMacDownload(m)), std::nullopt);
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched[0].toString(), m.macUrl());

    // The failure message points to the downloads folder, not to the package address that was
    // tried.
    const QString failure
        = QStringLiteral("无法打开浏览器，请手动访问 ") + downloadBaseUrl() + QStringLiteral("/downloads/");
    launcher->succeed = false;
    EXPECT_EQ(testsupport::await(updater.openMacDownload(m)), failure);
    // Having no launcher at all must end in the same message as a launcher that reports failure.
    AppUpdater noLauncher(&messenger, nullptr);
    EXPECT_EQ(testsupport::await(noLauncher.openMacDownload(m)), failure);
}

TEST_F(AppUpdaterTest, HandsAnAndroidPackageToTheSystemInstaller)
{
    QStringList opened;
    bool succeed = true;
    // The path is taken by value so that it lives in the coroutine's own frame. The flag is
    // captured by reference and read on each call, so changing it below alters the next outcome.
    AppUpdater updater(&messenger, launcher, [&](QString path) -> QCoro::Task<OpenFileOutcome> {
        opened.append(path);
        co_return OpenFileOutcome {succeed, succeed ? QString() : QStringLiteral("没有可打开此文件的应用")};
    });
    EXPECT_EQ(testsupport::await(updater.installApk(QStringLiteral("/tmp/a.apk"))), std::nullopt);
    succeed = false;
    EXPECT_EQ(testsupport::await(updater.installApk(QStringLiteral("/tmp/a.apk"))),
        QStringLiteral("无法打开安装包：没有可打开此文件的应用"));
    // Opening the same path twice reaches the opener twice, so an earlier success is not
    // remembered.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
