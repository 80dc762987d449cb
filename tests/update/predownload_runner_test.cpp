/*
 * Runs the background fetch of an update package end to end against a loopback server and checks
 * the result and the files left on disk. A test publishes bytes with a manifest naming them, the
 * runner works in the real package folder, and the outcome comes back as a phase with a path or a
 * message. Request counts tell a reused package from a new transfer, and folder listings show what
 * was swept or cleaned up. Listings are compared whole, so these tests need a folder without
 * leftovers from earlier ones.
 */
#include "core/update/predownload_runner.h"
#include "core/update/update_package.h"

#include "update_fixture.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

class PredownloadRunnerTest : public UpdateHostTest
{
protected:
    // The flag picks both the download function and the runner's own mode, so file name, address
    // and digest belong to the same platform. The lambda uses the fixture's updater through this,
    // so a runner must not outlive the fixture.
    PredownloadRunner runner(bool mac = true)
    {
        auto download = [this, mac](UpdateManifest m, QString dest, DownloadProgress p, CancelToken c) {
            return mac ? updater.downloadMacZip(std::move(m), std::move(dest), std::move(p), std::move(c))
                       : updater.downloadApk(std::move(m), std::move(dest), std::move(p), std::move(c));
        };
        return PredownloadRunner(&updatePackageDirectory, download, mac);
    }
    PredownloadResult run(const UpdateManifest &m, CancelToken cancel = {}, DownloadProgress progress = {})
    {
        // The temporary runner lives until the end of this full expression, which covers the
        // await. Storing the task and awaiting it in a later statement would destroy the runner
        // while its run is still going.
        return testsupport::await(runner().run(m, cancel, progress), 20000);
    }
    QString dir() const { return updatePackageDirectory(); }
    // Lists plain files only, so folders need a check of their own. The order is case-sensitive,
    // which puts names with a capital first.
    QStringList files() const { return QDir(dir()).entryList(QDir::Files, QDir::Name); }
    // A failed assertion here leaves only this helper; the test is marked failed but runs on.
    void touch(const QString &name) { ASSERT_TRUE(testsupport::writeFile(dir() + QLatin1Char('/') + name, "x")); }

    AppUpdater updater {nullptr, nullptr};
};

TEST_F(PredownloadRunnerTest, ClearsThePackagesOfOtherBuildsAndTouchesNothingElse)
{
    const QByteArray bytes(4096, 'p');
    const UpdateManifest m = publishPackage(bytes, 107, QStringLiteral("2.2.47"));
    // Four of these seven must go: the older mac zip, the Android partial file (although this is a
    // mac run), the short version v9, and the partial file of the very build being fetched. The
    // capitalised name, the .dmg and other.zip must stay, so matching is case-sensitive and looks
    // at the whole name.
    for (const char *name : {"tolvane-mac-v2.2.46-b106.zip", "tolvane-update-v2.2.40-b100.apk.part",
             "tolvane-mac-v9-b7.zip", "tolvane-mac-v2.2.47-b107.zip.part", "Tolvane-mac-v2.2.46-b106.zip",
             "tolvane-mac-v2.2.46-b106.dmg", "other.zip"})
        touch(QString::fromLatin1(name));
    // The name fits the sweep's pattern, so only its being a folder keeps it.
    QDir(dir()).mkdir(QStringLiteral("tolvane-mac-v1-b1.zip"));

    const PredownloadResult r = run(m);

    EXPECT_EQ(r.phase, PredownloadPhase::ready);
    // The local name is built from the manifest's version and build, 2.2.47 and 107, and not from
    // the served address, which ends in tolvane-2.2.47.zip.
    EXPECT_EQ(r.filePath, dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(files(),
        (QStringList {QStringLiteral("Tolvane-mac-v2.2.46-b106.zip"), QStringLiteral("other.zip"),
            QStringLiteral("tolvane-mac-v2.2.46-b106.dmg"), QStringLiteral("tolvane-mac-v2.2.47-b107.zip")}))
        << "older builds and the stale partial file went; foreign names stayed";
    EXPECT_TRUE(QFileInfo(dir() + QStringLiteral("/tolvane-mac-v1-b1.zip")).isDir()) << "folders are skipped";
    // The old partial file held the single byte "x"; resuming from it would have left that byte at
    // the front.
    EXPECT_EQ(testsupport::readFile(*r.filePath), bytes) << "the partial file was fetched afresh";
    EXPECT_EQ(packageRequests(), 1);
}

TEST_F(PredownloadRunnerTest, AVerifiedPackageAlreadyThereIsReadyWithoutARequest)
{
    const QByteArray bytes(1000, 'v');
    const UpdateManifest m = publishPackage(bytes, 107, QStringLiteral("2.2.47"));
    // The file must carry exactly the name the runner builds and the bytes the manifest's digest
    // was taken from; otherwise a download would follow.
    ASSERT_TRUE(testsupport::writeFile(dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"), bytes));

    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::ready);
    EXPECT_EQ(r.filePath, dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"));
    EXPECT_EQ(packageRequests(), 0);
}

TEST_F(PredownloadRunnerTest, APackageThereWithTheWrongDigestIsFetchedAgain)
{
    const QByteArray bytes(1000, 'v');
    const UpdateManifest m = publishPackage(bytes, 107, QStringLiteral("2.2.47"));
    const QString final = dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip");
    // The right name alone does not make a package ready: its content is hashed first, and on a
    // mismatch the download replaces it under the same path.
    ASSERT_TRUE(testsupport::writeFile(final, "planted"));

    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::ready);
    EXPECT_EQ(testsupport::readFile(final), bytes);
    EXPECT_EQ(packageRequests(), 1);
}

TEST_F(PredownloadRunnerTest, APackageWithoutItsDigestIsDeletedAndNeverReady)
{
    UpdateManifest m = publishPackage(QByteArray(2000, 'd'));
    // A missing digest is treated like a wrong one, with the same message, and does not mean that
    // the check is skipped.
    m.macSha256.reset();
    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::failed);
    EXPECT_EQ(r.error, QStringLiteral("安装包完整性校验未通过"));
    EXPECT_FALSE(r.filePath);
    EXPECT_EQ(packageRequests(), 1) << "downloaded, then refused";
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PredownloadRunnerTest, APackageWithAnotherDigestIsDeleted)
{
    UpdateManifest m = publishPackage(QByteArray(2000, 'd'));
    // A well-formed digest of other content, so the refusal comes from the comparison and not from
    // the format. The empty listing afterwards covers the partial file as well as the final one.
    m.macSha256 = testsupport::sha256Hex("something else");
    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::failed);
    EXPECT_EQ(r.error, QStringLiteral("安装包完整性校验未通过"));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PredownloadRunnerTest, TheAndroidPackageIsCheckedAgainstItsOwnDigest)
{
    UpdateManifest m = publishPackage(QByteArray(500, 'a'));
    // Only the mac digest is spoiled. The Android one still matches, so reaching ready shows which
    // of the two was compared.
    m.macSha256 = QStringLiteral("not this one");
    const PredownloadResult r = testsupport::await(runner(false).run(m, {}, {}));
    EXPECT_EQ(r.phase, PredownloadPhase::ready);
    EXPECT_EQ(r.filePath, dir() + QStringLiteral("/tolvane-update-v2.2.48-b108.apk"));
}

TEST_F(PredownloadRunnerTest, ATransferFailureLeavesNoFile)
{
    const UpdateManifest m = publishPackage(QByteArray(500, 'f'));
    // The server answers 500 for the package path. The message differs from the one for a digest
    // mismatch, so the two failures can be told apart.
    server.failWith(QStringLiteral("/downloads/"), 500);
    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::failed);
    EXPECT_EQ(r.error, QStringLiteral("下载失败"));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PredownloadRunnerTest, APlainHttpPackageAddressIsRefused)
{
    UpdateManifest m = publishPackage(QByteArray(500, 'f'));
    // Plain http passes for loopback while the fixture overrides the host, so this address has to
    // lie outside loopback to be refused. The refusal is reported like a failed transfer.
    m.mac = QStringLiteral("http://10.255.255.1/tolvane.zip");
    const PredownloadResult r = run(m);
    EXPECT_EQ(r.phase, PredownloadPhase::failed);
    EXPECT_EQ(r.error, QStringLiteral("下载失败"));
}

TEST_F(PredownloadRunnerTest, CancellingDuringTheTransferLeavesNoPartialFileAndNoMessage)
{
    // Slows the transfer so that the cancel lands in the middle: 4 MiB in chunks of 16 KiB makes
    // 256 chunks, at 20 ms each about 5 s.
    testsupport::ServedFile slow;
    slow.chunkBytes = 16 * 1024;
    slow.chunkDelayMs = 20;
    const UpdateManifest m = publishPackage(QByteArray(4 << 20, 'c'), 108, QStringLiteral("2.2.48"), slow);
    CancelToken cancel;
    bool sawBytes = false;
    DownloadProgress progress = [&](qint64 received, qint64) {
        if (received > 0 && !sawBytes) {
            sawBytes = true;
            // Cancels from the event loop rather than inside the progress callback, and only once
            // because of sawBytes. The token is copied into the timer and into the run, so copies
            // must share one state.
            QTimer::singleShot(0, [cancel] { cancel.cancel(); });
        }
    };
    const PredownloadResult r = run(m, cancel, progress);
    EXPECT_TRUE(sawBytes);
    // Cancelling goes back to idle and is not a failure, so neither a message nor a path is set.
    EXPECT_EQ(r.phase, PredownloadPhase::idle);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.filePath);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PredownloadRunnerTest, WithoutAPackageFolderTheRunFails)
{
    const UpdateManifest m = publishPackage(QByteArray(10, 'x'));
    // An empty path and a thrown AppError end in the same message, and the error's own text is not
    // passed on. The download function is left empty, so the folder has to be settled before any
    // download is tried.
    PredownloadRunner noDir([] { return QString(); }, {}, true);
    EXPECT_EQ(testsupport::await(noDir.run(m, {}, {})).error, QStringLiteral("存储目录不可用"));
    PredownloadRunner throwing([]() -> QString { throw AppError(QStringLiteral("x")); }, {}, true);
    EXPECT_EQ(testsupport::await(throwing.run(m, {}, {})).error, QStringLiteral("存储目录不可用"));
}

TEST(PredownloadRunner, SafeDeleteIgnoresWhatIsNotThere)
{
    const QString path = testsupport::testDir() + QStringLiteral("/gone.zip");
    // Passes by returning without an exception, as the file does not exist yet; the second call
    // has a real file to remove.
    PredownloadRunner::_safeDelete(path);
    ASSERT_TRUE(testsupport::writeFile(path, "x"));
    PredownloadRunner::_safeDelete(path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(UpdatePackageDirectory, IsPrivateToThisUser)
{
    const QString dir = updatePackageDirectory();
    EXPECT_TRUE(dir.startsWith(testsupport::testDir()));
    // Masks out the owner's bits and expects nothing to remain, so mode 0700 passes while 0750
    // would leave group bits and fail.
    EXPECT_EQ(QFile::permissions(dir)
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::WriteOther | QFileDevice::ExeOther),
        QFileDevice::Permissions());
    // A link planted in its place is not taken for the folder.
    QDir(dir).removeRecursively();
    // The link leads to a real folder, so a check that follows links would accept it. The old
    // folder has to be removed first, because a link cannot be made over an existing path.
    ASSERT_TRUE(QFile::link(testsupport::testDir(), dir));
    EXPECT_THROW(updatePackageDirectory(), AppError);
}

} // namespace
