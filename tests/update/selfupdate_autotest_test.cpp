/*
 * Checks the self-update autotest, a polling timer switched on by an environment variable that
 * installs a downloaded package by itself. The timer reads the check and pre-download states from
 * the scope, and once a newer version is known and its package is ready it calls the host over the
 * update channel. A fake host records the path from each call, and a manual clock drives the
 * polling. The start is guarded once per process, so that guard must be reset between tests.
 */
#include "providers/controllers/selfupdate_autotest.h"

#include "update_fixture.h"

#include "platform/async/clock.h"
#include "platform/channels/method_channel.h"

#include "support/await_task.h"
#include "support/test_env.h"

namespace {

class SelfupdateAutotestTest : public UpdateStateTest
{
protected:
    void SetUp() override
    {
        UpdateStateTest::SetUp();
        // Stands in for the native side: it notes the zip path it was given and answers with a
        // path, as an installer would.
        host.setMethodCallHandler([this](channels::MethodCall call) -> QVariant {
            installs.append(call.arguments.toMap().value(QStringLiteral("zipPath")).toString());
            return QStringLiteral("/Applications/Tolvane.app");
        });
    }
    void TearDown() override
    {
        // The timer goes on polling after the start call has returned, so it is stopped before the
        // base class destroys the scope it was given.
        resetSelfupdateAutotestForTesting();
        qunsetenv("B19_SELFUPDATE_AUTOTEST");
        UpdateStateTest::TearDown();
    }

    async::ManualClock clock;
    // Must be declared after clock, whose address it takes; members are destroyed in reverse
    // order, so the clock outlives its use.
    async::ScopedClock scopedClock {&clock};
    // Hides the base fixture's host, which holds the download address override and is still set up
    // by the base SetUp.
    channels::MethodChannel host {AppUpdater::kChannel, &messenger, channels::Side::Host};
    QStringList installs;
};

TEST_F(SelfupdateAutotestTest, StartsOnlyForExactlyOneAndOncePerProcess)
{
    // The value is compared as text: "01" would equal 1 as a number but does not start the timer.
    // These refused calls do not use up the single start either, since "1" still works afterwards.
    for (const char *value : {"true", "01", ""}) {
        qputenv("B19_SELFUPDATE_AUTOTEST", value);
        maybeStartSelfupdateAutotest(*scope);
        EXPECT_EQ(clock.pendingTimers(), 0) << value;
    }
    qputenv("B19_SELFUPDATE_AUTOTEST", "1");
    maybeStartSelfupdateAutotest(*scope);
    EXPECT_EQ(clock.pendingTimers(), 1);
    maybeStartSelfupdateAutotest(*scope);
    EXPECT_EQ(clock.pendingTimers(), 1) << "a rebuilt root does not start a second timer";
}

TEST_F(SelfupdateAutotestTest, InstallsTheReadyPackageOnlyOnceANewerVersionIsKnown)
{
    const UpdateManifest m = publishPackage(QByteArray(5000, 'z'));
    publishManifest(m);
    testsupport::await(pre().maybeStart(m));
    ASSERT_EQ(preState().phase, PredownloadPhase::ready);

    qputenv("B19_SELFUPDATE_AUTOTEST", "1");
    maybeStartSelfupdateAutotest(*scope);
    clock.advance(2000);
    clock.advance(2000);
    // The condition never holds, so this only runs the event loop for the whole limit and gives a
    // wrongly started install the chance to show up.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(installs.isEmpty()) << "a ready package alone is not enough";

    ASSERT_EQ(testsupport::await(check().checkNow(updater())), UpdateCheckPhase::available);
    // The clock stands at 4000 after two fruitless looks. 1999 more gives 5999, just short of the
    // third, and the last millisecond reaches 6000 and sets it off.
    clock.advance(1999);
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(installs.isEmpty()) << "it looks every 2 s";
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !installs.isEmpty(); }));
    EXPECT_EQ(installs, QStringList {*preState().filePath});

    // Would cover five more periods of 2000 if the timer were still running.
    clock.advance(10000);
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(installs.size(), 1) << "the timer stops once the package is handed over";
}

} // namespace
