/*
 * Checks the state behind the update notice, covering a manual check and a silent one. Both
 * compare the local build with the published manifest, but the manual check reports each step and
 * counts the notice as seen, while the silent one runs once and changes the state only for a newer
 * build. Tests set the local build through the fake package information, publish a manifest, and
 * then read or listen to the provider's state.
 */
#include "update_fixture.h"

#include "support/await_task.h"

namespace {

class UpdateCheckTest : public UpdateStateTest
{
};

TEST_F(UpdateCheckTest, ComparesTheLocalBuildReducedBelowAThousand)
{
    // The local build is taken modulo 1000 before comparing: 1107 becomes 107, which is below 108,
    // so an update is available. 2000 becomes 0 and "abc" also counts as 0; zero means an unknown
    // build, so nothing is offered although 108 is larger.
    struct Case
    {
        const char *localBuild;
        qint64 remoteBuild;
        UpdateCheckPhase phase;
    } cases[] = {
        {"1107", 108, UpdateCheckPhase::available},
        {"107", 107, UpdateCheckPhase::upToDate},
        {"107", 106, UpdateCheckPhase::upToDate},
        {"106", 107, UpdateCheckPhase::available},
        {"2000", 108, UpdateCheckPhase::upToDate},
        {"abc", 108, UpdateCheckPhase::upToDate},
    };
    for (const Case &c : cases) {
        // Changed between checks in one scope, so the build number must be read anew at each
        // manual check.
        info->info.buildNumber = QString::fromLatin1(c.localBuild);
        const UpdateManifest m = publishPackage("pkg", c.remoteBuild);
        publishManifest(m);
        EXPECT_EQ(testsupport::await(check().checkNow(updater())), c.phase) << c.localBuild << " vs " << c.remoteBuild;
        EXPECT_EQ(checkState().phase, c.phase);
        // Manifests are equal when version and build match, so this does not compare addresses or
        // digests. The manifest is kept even when the build is up to date.
        EXPECT_EQ(checkState().manifest, m);
        EXPECT_TRUE(checkState().dismissed) << "after a manual check the notice counts as seen";
        EXPECT_FALSE(checkState().showsNotice());
    }
}

TEST_F(UpdateCheckTest, AManualCheckWithoutAManifestEndsInError)
{
    QList<UpdateCheckPhase> phases;
    // The subscription has to stay in scope during the check. It reports changes only, not the
    // state at the time of listening, so the list starts with checking.
    auto sub = scope->listen(updateCheckProvider, [&](const UpdateCheckState &s) { phases.append(s.phase); });
    EXPECT_EQ(testsupport::await(check().checkNow(updater())), UpdateCheckPhase::error);
    EXPECT_EQ(phases, (QList<UpdateCheckPhase> {UpdateCheckPhase::checking, UpdateCheckPhase::error}));
    EXPECT_EQ(checkState().error, QStringLiteral("检查失败，请稍后重试"));
    EXPECT_FALSE(checkState().manifest);
}

TEST_F(UpdateCheckTest, TheSilentCheckRunsOnceAndAnnouncesANewerBuild)
{
    info->info.buildNumber = QStringLiteral("1107");
    const UpdateManifest m = publishPackage("pkg", 108);
    publishManifest(m);

    // Both checks start before either is awaited, so the once-only guard must be set when the
    // first begins, not when it ends. The third call shows that it still holds afterwards.
    auto first = check().silentCheck(updater());
    auto second = check().silentCheck(updater());
    testsupport::await(std::move(first));
    testsupport::await(std::move(second));
    testsupport::await(check().silentCheck(updater()));

    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_EQ(checkState().phase, UpdateCheckPhase::available);
    EXPECT_EQ(checkState().manifest, m);
    EXPECT_FALSE(checkState().dismissed);
    EXPECT_TRUE(checkState().showsNotice());

    // Dismissing hides the notice only; the newer version stays known, so it can still be
    // installed.
    check().dismissDot();
    EXPECT_FALSE(checkState().showsNotice());
    EXPECT_EQ(checkState().phase, UpdateCheckPhase::available);
}

TEST_F(UpdateCheckTest, TheSilentCheckMakesNoRequestWithoutALocalBuild)
{
    // Text without a number gives build 0, and the silent check then stops before asking the
    // server. A manual check with such a build still fetches the manifest.
    info->info.buildNumber = QStringLiteral("dev");
    publishManifest(publishPackage("pkg", 108));
    testsupport::await(check().silentCheck(updater()));
    EXPECT_EQ(manifestRequests(), 0);
    EXPECT_EQ(checkState(), UpdateCheckState());
}

TEST_F(UpdateCheckTest, TheSilentCheckLeavesTheStateAloneWhenNothingNewerIsFound)
{
    QList<UpdateCheckState> seen;
    auto sub = scope->listen(updateCheckProvider, [&](const UpdateCheckState &s) { seen.append(s); });
    // Equal to the fixture's local build 107, so a request is made but listeners hear nothing, not
    // even the checking phase.
    publishManifest(publishPackage("pkg", 107));
    testsupport::await(check().silentCheck(updater()));
    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(UpdateCheckTest, WithoutPackageInformationTheLocalBuildIsZero)
{
    info->unavailable = true;
    EXPECT_EQ(testsupport::await(check()._currentBuild()), 0);
    // The second answer shows that a failed lookup is not remembered.
    info->unavailable = false;
    EXPECT_EQ(testsupport::await(check()._currentBuild()), 107);
}

TEST_F(UpdateCheckTest, DismissingTwiceTellsNobodyTheSecondTime)
{
    int changes = 0;
    auto sub = scope->listen(updateCheckProvider, [&](const UpdateCheckState &) { ++changes; });
    check().dismissDot();
    check().dismissDot();
    // The second call finds the notice already dismissed and must not publish an equal state
    // again.
    EXPECT_EQ(changes, 1);
}

TEST(UpdateCheckState, CopyWithReplacesButNeverClears)
{
    UpdateCheckState s;
    s.error = QStringLiteral("x");
    // An argument left out keeps the old value, so the error text survives a change of phase.
    // Removing an error therefore takes a fresh state rather than copyWith.
    const UpdateCheckState t = s.copyWith(UpdateCheckPhase::checking);
    EXPECT_EQ(t.phase, UpdateCheckPhase::checking);
    EXPECT_EQ(t.error, QStringLiteral("x"));
    EXPECT_FALSE(t.dismissed);
    EXPECT_TRUE(s.copyWith(std::nullopt, std::nullopt, std::nullopt, true).dismissed);
}

} // namespace
