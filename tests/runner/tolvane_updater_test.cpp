/*
 * Installs small packages over a temporary bundle folder and checks what is on disk afterwards.
 * The first tests call applyUpdate directly: it unpacks, looks for a startable bundle, moves the
 * running one aside and the new one in, and a failure at any of these steps must leave the old
 * version in place. Failures are compared as the text the user reads. The later tests send the
 * same work through the "veldo/updater" channel, where the reply comes first and the end of the
 * process follows on a clock the test moves by hand.
 */
#include "bundle_fixture.h"

#include "platform/async/clock.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"
#include "platform/ui_test_helpers.h"

#include "support/await_task.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Runs f and turns whatever it throws into the user's message. If nothing is thrown it returns a
// text that matches none of the expected messages, so an install that wrongly succeeds fails the
// comparison with a readable reason.
QString failureText(const std::function<void()> &f)
{
    try {
        f();
    } catch (...) {
        // std::current_exception is only set while the handler runs, so the conversion has to
        // happen inside the catch block.
        return TolvaneUpdater::message(std::current_exception());
    }
    return QStringLiteral("no failure");
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits: 0100755 gives 0755.
mode_t modeOf(const QString &path)
{
    // The empty braces zero the struct, so a path that does not exist yields mode 0, which equals
    // none of the modes expected below.
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST_F(BundleTest, InstallsTheNewBundleUnderTheRunningNameAndRelaunchesIt)
{
    const QString zip = savePackage(package());
    const TolvaneUpdater::Environment env = environment();

    const QString installed = TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env);

    EXPECT_EQ(installed, bundle);
    EXPECT_EQ(version(), QStringLiteral("new"));
    const QStringList entries = rootEntries();
    // The indexes below rely on name order: '-' (0x2D) comes before '.' (0x2E), so the bundle kept
    // aside is entry 0 and the installed one entry 1.
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tolvane-old-\\d+\\.app$")).match(entries[0]).hasMatch());
    EXPECT_EQ(testsupport::readFile(root + QLatin1Char('/') + entries[0] + QStringLiteral("/version.txt")), "old")
        << "the replaced bundle is kept beside it";
    EXPECT_EQ(entries[1], QStringLiteral("Tolvane.app")) << "no unpack folder is left";
    EXPECT_TRUE(QFileInfo::exists(zip)) << "the package belongs to the app and stays";

    EXPECT_FALSE(QFileInfo::exists(marker)) << "the new version waits until this process has ended";
    ASSERT_TRUE(waitForRelaunch());
    EXPECT_EQ(testsupport::readFile(marker).trimmed(), QFile::encodeName(bundle + QStringLiteral("/tolvane")));
    EXPECT_TRUE(exits.isEmpty()) << "applyUpdate itself does not end the process";
}

TEST_F(BundleTest, ADamagedOrMissingPackageLeavesTheBundleUntouched)
{
    const TolvaneUpdater::Environment env = environment();
    // The number in the text tells the two cases apart: 9 for a package that is not there, 19 for
    // a file that is no zip archive.
    EXPECT_EQ(failureText([&] {
        TolvaneUpdater::applyUpdate(testsupport::testDir() + QStringLiteral("/none.zip"), std::nullopt, false, env);
    }),
        QStringLiteral("安装包解压失败（ditto 退出码 9，包可能已损坏）"));
    const QString junk = savePackage("this is no zip archive", QStringLiteral("junk.zip"));
    EXPECT_EQ(failureText([&] { TolvaneUpdater::applyUpdate(junk, std::nullopt, false, env); }),
        QStringLiteral("安装包解压失败（ditto 退出码 19，包可能已损坏）"));
    EXPECT_EQ(version(), QStringLiteral("old"));
    EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
}

TEST_F(BundleTest, APackageWithoutABundleAtItsTopIsRefused)
{
    // Two near misses: "Tolvane/" is a folder without the .app suffix, and "readme.app" has the
    // suffix but is a plain file. A bundle has to be both a folder and named .app.
    const QString zip
        = savePackage(testsupport::writePackageZip({testsupport::PackageEntry::dir(QStringLiteral("Tolvane/")),
            {QStringLiteral("Tolvane/version.txt"), "new"}, {QStringLiteral("readme.app"), "a file, not a folder"}}));
    const TolvaneUpdater::Environment env = environment();
    EXPECT_EQ(failureText([&] { TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env); }),
        QStringLiteral("安装包内未找到 .app"));
    EXPECT_EQ(version(), QStringLiteral("old"));
    EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
}

TEST_F(BundleTest, ABundleWithoutTheProgramToStartIsRefused)
{
    // The folder and the program's name are right here, but the program entry keeps the default
    // mode and cannot be started. The answer is the same text as for no bundle at all, and the
    // running bundle is still in place afterwards.
    const QString zip
        = savePackage(testsupport::writePackageZip({testsupport::PackageEntry::dir(QStringLiteral("New.app/")),
            {QStringLiteral("New.app/tolvane"), "not executable"}, {QStringLiteral("New.app/version.txt"), "new"}}));
    const TolvaneUpdater::Environment env = environment();
    EXPECT_EQ(failureText([&] { TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env); }),
        QStringLiteral("安装包内未找到 .app"));
    EXPECT_EQ(version(), QStringLiteral("old"));
    EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
}

// Each case adds its entries to an otherwise good package, so the refusal can only come from them.
TEST_F(BundleTest, NothingThatCouldLandOutsideIsEverInstalled)
{
    using testsupport::PackageEntry;
    const QString n = QStringLiteral("Tolvane 2.app");
    // In the chain, sub/up points to the bundle itself. Read as text, sub/up/../.. cancels out to
    // the bundle; followed on disk, it goes from the bundle to the unpack folder and then one
    // level above it. Judging each link by its text alone would let it pass. The link "l" never
    // leaves the bundle, since l/evil would land in Contents, yet writing through a link is
    // refused as well.
    const std::pair<const char *, QList<PackageEntry>> cases[] = {
        {"a name climbing out", {{QStringLiteral("../evil"), "x"}}},
        {"a name climbing out from inside", {{n + QStringLiteral("/../../evil"), "x"}}},
        {"an absolute name", {{testsupport::testDir() + QStringLiteral("/evil"), "x"}}},
        {"a backslash", {{n + QStringLiteral("\\..\\evil"), "x"}}},
        {"an absolute link",
            {PackageEntry::symlink(n + QStringLiteral("/evil"), QFile::encodeName(testsupport::testDir()))}},
        {"a link climbing out", {PackageEntry::symlink(n + QStringLiteral("/evil"), "../../..")}},
        {"a chain of links climbing out",
            {PackageEntry::dir(n + QStringLiteral("/sub/")), PackageEntry::symlink(n + QStringLiteral("/sub/up"), ".."),
                PackageEntry::symlink(n + QStringLiteral("/evil"), "sub/up/../..")}},
        {"a file written through a link",
            {PackageEntry::symlink(n + QStringLiteral("/l"), "Contents"), {n + QStringLiteral("/l/evil"), "x"}}},
        {"a special file", {{n + QStringLiteral("/fifo"), {}, PackageEntry::file, 0644 | S_IFIFO}}},
    };
    for (const auto &[what, extra] : cases) {
        const QString zip = savePackage(package(n, extra));
        const TolvaneUpdater::Environment env = environment();
        const QString text = failureText([&] { TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("安装包解压失败"))) << what << ": " << text.toStdString();
        EXPECT_EQ(version(), QStringLiteral("old")) << what;
        EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")}) << what;
        // The names climb by different amounts and from different places, so a stray file is
        // looked for beside the bundle, in the test folder and one level above it.
        for (const QString &where :
            QStringList {testsupport::testDir(), root, testsupport::testDir() + QStringLiteral("/..")})
            EXPECT_FALSE(QFileInfo::exists(where + QStringLiteral("/evil"))) << what;
    }
}

TEST_F(BundleTest, ModesComeFromTheArchiveWithoutSetIdOrWritesByOthers)
{
    using testsupport::PackageEntry;
    const QString n = QStringLiteral("New.app");
    // The stored modes are trimmed, not copied. 06777 loses the setuid and setgid bits and the
    // write bits of group and others, leaving 0755; 0664 becomes 0644 in the same way. The folder
    // stored as 0555 gains the owner's write bit and comes out as 0755.
    const QString zip = savePackage(package(n,
        {{n + QStringLiteral("/suid"), "x", PackageEntry::file, 06777},
            {n + QStringLiteral("/group"), "x", PackageEntry::file, 0664},
            PackageEntry::dir(n + QStringLiteral("/Contents/"), 0555), {n + QStringLiteral("/Contents/data"), "d"},
            PackageEntry::symlink(n + QStringLiteral("/Current"), "Contents")}));
    TolvaneUpdater::applyUpdate(zip, std::nullopt, false, environment());
    EXPECT_EQ(modeOf(bundle + QStringLiteral("/suid")), mode_t(0755));
    EXPECT_EQ(modeOf(bundle + QStringLiteral("/group")), mode_t(0644));
    EXPECT_EQ(modeOf(bundle + QStringLiteral("/tolvane")), mode_t(0755));
    EXPECT_EQ(modeOf(bundle + QStringLiteral("/Contents")), mode_t(0755));
    EXPECT_EQ(testsupport::readFile(bundle + QStringLiteral("/Current/data")), "d")
        << "a link inside its bundle is kept";
}

TEST_F(BundleTest, WhenTheNewBundleCannotMoveInTheOldOneIsMovedBack)
{
    const QString zip = savePackage(package());
    TolvaneUpdater::Environment env = environment();
    // The real move is copied out before env.move is replaced; a lambda that called env.move would
    // end up calling itself.
    const auto realMove = env.move;
    // Fails only for a source inside the unpack folder. Moving the running bundle aside and moving
    // it back both go through the real move, so the rollback under test really happens on disk.
    env.move = [realMove](const QString &from, const QString &to, QString *error) {
        if (from.contains(QStringLiteral("/tolvane-extract-"))) {
            *error = QStringLiteral("Read-only file system");
            return false;
        }
        return realMove(from, to, error);
    };
    EXPECT_EQ(failureText([&] { TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env); }),
        QStringLiteral("新版本写入失败（Read-only file system），已回滚保持当前版本"));
    EXPECT_EQ(version(), QStringLiteral("old"));
    EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
    // A fixed wait of 1500 ms, as the predicate never holds: a relaunch started by mistake gets
    // time to write its marker.
    testsupport::waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "nothing is relaunched";
}

TEST_F(BundleTest, WhenTheRunningBundleCannotMoveAsideNothingChanges)
{
    const QString zip = savePackage(package());
    TolvaneUpdater::Environment env = environment();
    // Every move fails, so the install stops at the first one, which sets the running bundle
    // aside. There is nothing to roll back, and the text points to a manual download instead.
    env.move = [](const QString &, const QString &, QString *error) {
        *error = QStringLiteral("Permission denied");
        return false;
    };
    EXPECT_EQ(failureText([&] { TolvaneUpdater::applyUpdate(zip, std::nullopt, false, env); }),
        QStringLiteral("当前应用目录不可写（Permission denied），请改用浏览器下载手动替换"));
    EXPECT_EQ(version(), QStringLiteral("old"));
    EXPECT_EQ(rootEntries(), QStringList {QStringLiteral("Tolvane.app")});
}

TEST(TolvaneUpdater, MessagesOfEveryFailure)
{
    // The auto parameter keeps each error's own type in the exception pointer, which message()
    // needs to tell an update error from a general one such as the runtime_error at the end.
    const auto text = [](auto error) { return TolvaneUpdater::message(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(UpdateError::unzipFailed(3)), QStringLiteral("安装包解压失败（ditto 退出码 3，包可能已损坏）"));
    EXPECT_EQ(text(UpdateError::currentDirNotWritable(QStringLiteral("D"))),
        QStringLiteral("当前应用目录不可写（D），请改用浏览器下载手动替换"));
    EXPECT_EQ(text(UpdateError::moveInFailed(QStringLiteral("D"))),
        QStringLiteral("新版本写入失败（D），已回滚保持当前版本"));
    EXPECT_EQ(text(UpdateError::relaunchFailed(QStringLiteral("D"))), QStringLiteral("启动新版本失败（D）"));
    EXPECT_EQ(text(UpdateError::noAppBundle()), QStringLiteral("安装包内未找到 .app"));
    EXPECT_EQ(text(std::runtime_error("No space left on device")), QStringLiteral("更新失败：No space left on device"));
}

// Puts the served host and a calling app side on one messenger, so a call runs the real install on
// the temporary bundle and its reply or error comes back as the app would get it.
class UpdaterChannelTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        TolvaneUpdater::serve(host, environment());
    }
    // Waits for the reply and throws a stored error again in the test's own frame, so that errorOf
    // and EXPECT_THROW can catch it. A reply without a value becomes an invalid QVariant.
    QVariant call(const QString &method, const QVariant &args = {})
    {
        auto reply = uitest::watch(app.invokeMethod(method, args));
        EXPECT_TRUE(uitest::settle(reply));
        if (reply->error)
            std::rethrow_exception(reply->error);
        return reply->value.value_or(QVariant());
    }
    // Gives the code and message of a PlatformException, or two empty strings when the call
    // succeeds. Any other exception passes through and fails the test.
    std::pair<QString, QString> errorOf(const QString &method, const QVariant &args = {})
    {
        try {
            call(method, args);
        } catch (const channels::PlatformException &e) {
            return {e.code(), e.message()};
        }
        return {};
    }

    // Declared before both channels, which hold its address, so it is constructed first and
    // destroyed last.
    channels::BinaryMessenger messenger;
    channels::MethodChannel host {QStringLiteral("veldo/updater"), &messenger, channels::Side::Host};
    channels::MethodChannel app {QStringLiteral("veldo/updater"), &messenger};
};

TEST_F(UpdaterChannelTest, RefusesCallsWithoutAPackagePath)
{
    // One answer covers arguments that are missing, are not a map, or are a map without a usable
    // path. The number 7 is not turned into the path "7".
    const std::pair<QString, QString> bad {QStringLiteral("BAD_ARGS"), QStringLiteral("缺少 zipPath")};
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate")), bad);
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate"), QStringLiteral("/tmp/p.zip")), bad);
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate"), QVariantMap {}), bad);
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate"), QVariantMap {{QStringLiteral("zipPath"), 7}}), bad);
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate"), QVariantMap {{QStringLiteral("zipPath"), QString()}}), bad);
    EXPECT_EQ(version(), QStringLiteral("old"));
}

TEST_F(UpdaterChannelTest, AnswersTheBundlePathAndNothingItDoesNotServe)
{
    EXPECT_EQ(call(QStringLiteral("getBundlePath")).toString(), bundle);
    EXPECT_THROW(call(QStringLiteral("ping")), channels::MissingPluginException);
}

TEST_F(UpdaterChannelTest, RepliesTheInstalledPathThenEndsTheProcessAMomentLater)
{
    async::ManualClock clock;
    // Installed before the call, so that the delayed exit is timed by the manual clock. It is
    // declared after the clock and therefore lets go of it before the clock is destroyed.
    async::ScopedClock scoped(&clock);
    const QString zip = savePackage(package());
    EXPECT_EQ(call(QStringLiteral("applyUpdate"), QVariantMap {{QStringLiteral("zipPath"), zip}}).toString(), bundle);
    EXPECT_EQ(version(), QStringLiteral("new"));
    EXPECT_TRUE(exits.isEmpty());
    // Pins the delay to exactly 300 ms: nothing at 299, the exit with code 0 one millisecond
    // later. An exit straight away could cut off the reply.
    clock.advance(299);
    EXPECT_TRUE(exits.isEmpty());
    clock.advance(1);
    EXPECT_EQ(exits, QList<int> {0});
}

TEST_F(UpdaterChannelTest, AFailureRepliesItsMessageAndTheProcessGoesOn)
{
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    EXPECT_EQ(errorOf(QStringLiteral("applyUpdate"),
                  QVariantMap {{QStringLiteral("zipPath"), QStringLiteral("/nonexistent.zip")}}),
        std::make_pair(
            QStringLiteral("UPDATE_FAILED"), QStringLiteral("安装包解压失败（ditto 退出码 9，包可能已损坏）")));
    // Far beyond the 300 ms of a successful install, so no exit was scheduled at all.
    clock.advance(10000);
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(UpdaterChannelTest, ASecondInstallWhileOneRunsIsRefused)
{
    const QString zip = savePackage(package());
    const QVariantMap args {{QStringLiteral("zipPath"), zip}};
    // Both calls are sent before either is waited for, so the second arrives while the first is
    // unfinished. It is refused, not queued: run later, it would have set a second bundle aside.
    auto first = uitest::watch(app.invokeMethod(QStringLiteral("applyUpdate"), args));
    auto second = uitest::watch(app.invokeMethod(QStringLiteral("applyUpdate"), args));
    ASSERT_TRUE(uitest::settle(first));
    ASSERT_TRUE(uitest::settle(second));
    EXPECT_FALSE(first->error);
    ASSERT_TRUE(second->error);
    try {
        std::rethrow_exception(second->error);
    } catch (const channels::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("UPDATE_FAILED"));
    }
    EXPECT_EQ(version(), QStringLiteral("new"));
    EXPECT_EQ(rootEntries().size(), 2) << "one bundle kept aside, one installed";
}

} // namespace
