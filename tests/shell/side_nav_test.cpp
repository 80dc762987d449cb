// The side navigation: every entry chooses its section, the records group, the workbench badge,
// the update pill's text and look, the sync badge with the version, the account card and its menu
// with the sign-out that leaves only the sign-in page.
#include "shell_fixture.h"

#include "app_root/app_routes.h"
#include "design_system/components/app_text.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"

using namespace shelltest;
using testsupport::waitUntil;
using Kind = ui::ScriptedDialogService::Kind;

namespace {

// Checks the desktop side navigation, first its two text functions with plain values and then the
// widget in a running window. The small builders here make update and pre-download states, which
// the label table passes straight to the function and the pill test puts into the provider. The
// window tests click entries by name and compare providers, preferences and the names that widgets
// expose. Menus and confirmations are answered by script: the answers are queued before the click
// that asks for them, and the recorded requests are read afterwards.
UpdateManifest manifest(QString version, qint64 build)
{
    UpdateManifest m;
    m.version = std::move(version);
    m.build = build;
    return m;
}

// The default build of 120 is the one the label table uses for its matching pre-download, so a
// case has to name another build to be a mismatch.
UpdateCheckState available(QString version, qint64 build = 120)
{
    UpdateCheckState s;
    s.phase = UpdateCheckPhase::available;
    s.manifest = manifest(std::move(version), build);
    return s;
}

// Both the manifest and the total may be absent, as before a download is known or its size is; the
// table has a case for each.
PredownloadState predownload(PredownloadPhase phase, std::optional<UpdateManifest> m, qint64 received = 0,
    std::optional<qint64> total = std::nullopt)
{
    PredownloadState p;
    p.phase = phase;
    p.manifest = std::move(m);
    p.receivedBytes = received;
    p.totalBytes = total;
    return p;
}

TEST(DesktopUpdateButtonLabel, FollowsThePreDownloadOfTheSameBuild)
{
    const UpdateManifest same = manifest(QStringLiteral("2.3.0"), 120);
    struct Case
    {
        const char *what;
        UpdateCheckState check;
        PredownloadState pre;
        QString label;
    };
    // A pre-download changes the label only when its manifest has the build of the update found:
    // build 119 being ready leaves the plain text for 120. While downloading, 426 of 1000 bytes is
    // 42.6 % and shows as 43 %, and an unknown total shows as preparing. An empty version drops
    // the "v" along with the number.
    const Case cases[] = {
        {"idle", available(QStringLiteral("2.3.0")), predownload(PredownloadPhase::idle, same),
            QStringLiteral("发现新版本 v2.3.0 · 更新")},
        {"no progress yet", available(QStringLiteral("2.3.0")), predownload(PredownloadPhase::downloading, same),
            QStringLiteral("发现新版本 v2.3.0 · 更新（准备中）")},
        {"42.6 %", available(QStringLiteral("2.3.0")),
            predownload(PredownloadPhase::downloading, same, 426, 1000), QStringLiteral("发现新版本 v2.3.0 · 更新（43%）")},
        {"ready", available(QStringLiteral("2.3.0")), predownload(PredownloadPhase::ready, same),
            QStringLiteral("新版 v2.3.0 已就绪 · 点击安装")},
        {"failed", available(QStringLiteral("2.3.0")), predownload(PredownloadPhase::failed, same),
            QStringLiteral("发现新版本 v2.3.0 · 更新（下载失败）")},
        {"other build", available(QStringLiteral("2.3.0")),
            predownload(PredownloadPhase::ready, manifest(QStringLiteral("2.2.9"), 119)),
            QStringLiteral("发现新版本 v2.3.0 · 更新")},
        {"no pre-download manifest", available(QStringLiteral("2.3.0")),
            predownload(PredownloadPhase::downloading, std::nullopt, 5, 10), QStringLiteral("发现新版本 v2.3.0 · 更新")},
        {"empty version", available(QString()), predownload(PredownloadPhase::idle, manifest(QString(), 120)),
            QStringLiteral("发现新版本 · 更新")},
        {"empty version ready", available(QString()), predownload(PredownloadPhase::ready, manifest(QString(), 120)),
            QStringLiteral("新版已就绪 · 点击安装")},
        {"no manifests", UpdateCheckState {}, PredownloadState {}, QStringLiteral("发现新版本 · 更新")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktopUpdateButtonLabel(c.check, c.pre), c.label) << c.what;
}

TEST(AccountDisplayName, IsTheTrimmedNameOrGuest)
{
    EXPECT_EQ(accountDisplayName(QStringLiteral("  张敏 ")), QStringLiteral("张敏"));
    // A name of nothing but white space counts as no name, the same as a null string.
    EXPECT_EQ(accountDisplayName(QStringLiteral(" \t ")), QStringLiteral("游客"));
    EXPECT_EQ(accountDisplayName(QString()), QStringLiteral("游客"));
}

struct SideNavTest : ShellFixture
{
    QString accountName() { return find<AppText>(QStringLiteral("side-account-name"))->text(); }
};

TEST_F(SideNavTest, EveryEntryChoosesItsSectionAndTheRecordsGroupHidesTheModules)
{
    startGuest();
    // Neighbouring rows name different sections, so from the second click on each one has to
    // change the section; an entry that did nothing would be caught by the value left from the row
    // before.
    const std::pair<const char *, DesktopSection> entries[] = {
        {"calendar", DesktopSection::calendar},
        {"records", DesktopSection::records},
        {"moduleMeeting", DesktopSection::moduleMeeting},
        {"moduleDocument", DesktopSection::moduleDocument},
        {"moduleTrip", DesktopSection::moduleTrip},
        {"moduleSeal", DesktopSection::moduleSeal},
        {"moduleSupply", DesktopSection::moduleSupply},
        {"moduleSchedule", DesktopSection::moduleSchedule},
        {"cabinet", DesktopSection::cabinet},
        {"knowledge", DesktopSection::knowledge},
        {"dataStats", DesktopSection::dataStats},
        {"dataWeekly", DesktopSection::dataWeekly},
        {"profile", DesktopSection::profile},
        {"workbench", DesktopSection::workbench},
    };
    for (const auto &[name, section] : entries) {
        clickKey(QStringLiteral("side-entry-") + QLatin1String(name));
        EXPECT_EQ(container().read(desktopSectionProvider), section) << name;
        // The provider alone would not show that the pane follows it, so the section that the pane
        // holds is compared as well.
        EXPECT_EQ(find<DesktopDetailPane>(QStringLiteral("detail-pane"))->section(), section) << name;
    }
    EXPECT_TRUE(find(QStringLiteral("side-entry-moduleMeeting"))->isVisible());
    clickKey(QStringLiteral("side-records-toggle"));
    // The stored value is optional, so comparing with false also proves that the choice was
    // written and not merely missing.
    EXPECT_EQ(prefs.getBool(desktopprefs::recordsExpanded), false);
    // The entries are hidden and not removed: find must still return each of them, or the call to
    // isVisible would have no widget to ask.
    for (const char *m : {"moduleMeeting", "moduleDocument", "moduleTrip", "moduleSeal", "moduleSupply", "moduleSchedule"})
        EXPECT_FALSE(find(QStringLiteral("side-entry-") + QLatin1String(m))->isVisible()) << m;
    EXPECT_TRUE(find(QStringLiteral("side-entry-cabinet"))->isVisible());

    // The gear goes to the settings section.
    clickKey(QStringLiteral("side-account-gear"));
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::profile);
}

TEST_F(SideNavTest, TheWorkbenchBadgeCountsTasksNotDone)
{
    startGuest();
    EXPECT_FALSE(has(QStringLiteral("side-workbench-badge"))) << "no tasks, no badge";
    const qint64 a = addTask(QStringLiteral("报送月报"));
    addTask(QStringLiteral("整理台账"), TaskStatus::overdue);
    addTask(QStringLiteral("已办完"), TaskStatus::done);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("side-workbench-badge")); }));
    // Two of the three tasks count: the one in progress and the overdue one. The finished task is
    // left out.
    EXPECT_EQ(find(QStringLiteral("side-workbench-badge"))->accessibleName(), QStringLiteral("2"));
    testsupport::await(dao().updateStatus(a, TaskStatus::done));
    // The badge is looked up again on every poll, so the check holds even if the badge is rebuilt
    // with its new number.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("side-workbench-badge"))->accessibleName() == "1"; }));
}

TEST_F(SideNavTest, TheUpdatePillShowsWhileTheNoticeIsDueAndTheFooterShowsSyncAndVersion)
{
    startGuest();
    EXPECT_FALSE(has(QStringLiteral("side-update-pill")));
    EXPECT_EQ(find(QStringLiteral("side-sync-badge"))->accessibleName(), QStringLiteral("本地模式"));
    EXPECT_EQ(find<AppText>(QStringLiteral("side-version"))->text(), QStringLiteral("v2.2.47 (107)"))
        << "without package information the one version form";

    // The notifier is kept by reference because it is used twice: its state is set to bring the
    // pill up, and dismissDot takes the pill away again.
    auto &check = container().read(updateCheckProvider.notifier());
    check.state = available(QStringLiteral("2.3.0"));
    settle();
    auto *pill = find(QStringLiteral("side-update-pill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("发现新版本 v2.3.0 · 更新"));
    auto *side = find<DesktopSideNav>(QStringLiteral("side-nav"));
    // The opacity is read twice, 300 ms apart; a difference shows that the animation is running,
    // without fixing its curve or its period.
    const double first = side->pillDotOpacity();
    QTest::qWait(300);
    EXPECT_NE(side->pillDotOpacity(), first) << "the dot breathes";
    snap(QStringLiteral("desktop-update-pill"));

    check.dismissDot();
    settle();
    EXPECT_FALSE(has(QStringLiteral("side-update-pill")));
}

TEST_F(SideNavTest, AGuestsMenuHasOneRowAndACancelledSignOutStays)
{
    startGuest();
    EXPECT_EQ(accountName(), QStringLiteral("游客"));
    // Answers are queued in the order of the questions: the menu first, then the confirmation that
    // its sign-out row leads to.
    dialogs->answerMenu(QStringLiteral("account-menu-logout"));
    dialogs->answerConfirm(false);
    clickKey(QStringLiteral("side-account-entry"));
    // No answers left means that both questions were asked, so the request lists below are
    // complete.
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    settle();
    const auto menus = requestsOf(Kind::Menu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].name, QStringLiteral("account-menu"));
    // A guest is offered sign-out alone; the row for deleting the account appears just in the
    // signed-in test below.
    EXPECT_EQ(menus[0].actionIds, QStringList {QStringLiteral("account-menu-logout")});
    ASSERT_EQ(requestsOf(Kind::Confirm).size(), 1);
    EXPECT_EQ(requestsOf(Kind::Confirm)[0].title, QStringLiteral("退出登录"));
    EXPECT_TRUE(authState().loggedIn);
    EXPECT_TRUE(gateShowsHome());
}

TEST_F(SideNavTest, AConfirmedSignOutLeavesOnlyTheSignInPage)
{
    startGuest();
    async::spawn(nav()->pushNamed(routes::calendar), QStringLiteral("[test]"));
    settle();
    // The calendar route brings a second home shell above the root, which gives the sign-out
    // something to clear away.
    ASSERT_EQ(nav()->depth(), 2);
    // The menu of the shell pushed above the root.
    auto *shell = qobject_cast<HomeShell *>(nav()->currentPage());
    ASSERT_NE(shell, nullptr);
    // Searched from the pushed shell, because find looks through the whole app and might return
    // the entry of the shell underneath.
    QWidget *entry = shell->findChild<QWidget *>(QStringLiteral("side-account-entry"));
    ASSERT_NE(entry, nullptr);
    dialogs->answerMenu(QStringLiteral("account-menu-logout"));
    dialogs->answerConfirm(true);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    // Signing out has to do two things, end the session and take the pushed shell off the stack,
    // and the wait covers both as they need not happen together.
    ASSERT_TRUE(waitUntil([&] { return !authState().loggedIn && nav()->depth() == 1; }));
    settle();
    EXPECT_EQ(nav()->currentRouteName(), routes::login);
    // The guest mark must be gone from the preferences, not stored as false: an absent key reads
    // as nullopt.
    EXPECT_EQ(prefs.getBool(QString::fromLatin1(AuthController::kGuestKey)), std::nullopt);
}

TEST_F(SideNavTest, ASignedInUserWithABlankNameIsAGuestByNameAndMayDeleteTheAccount)
{
    start(QSize(1440, 900));
    // Done by hand here, since startGuest would enter as a guest and this test needs an account.
    nav()->setDialogService(dialogs);
    signIn();
    ASSERT_TRUE(waitUntil([this] { return gateShowsHome(); }));
    settle();
    // Compared through the display function, so the check does not depend on the name that signIn
    // gives.
    EXPECT_EQ(accountName(), accountDisplayName(authState().name));
    // An empty answer stands for closing the menu without a choice, so no confirmation needs to be
    // queued.
    dialogs->answerMenu(std::nullopt);
    clickKey(QStringLiteral("side-account-entry"));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    const auto menus = requestsOf(Kind::Menu);
    ASSERT_EQ(menus.size(), 1);
    // The list stands in parentheses because the macro would otherwise take the comma between its
    // items as the start of another argument.
    EXPECT_EQ(menus[0].actionIds,
        (QStringList {QStringLiteral("account-menu-logout"), QStringLiteral("account-menu-delete")}));
    EXPECT_TRUE(authState().loggedIn) << "dismissing the menu does nothing";

    // A blank name shows as the guest.
    AuthController &controller = auth();
    // Starts from a copy of the current state and changes the name alone, so the user stays signed
    // in and the guest label can come only from the blank name.
    AuthState blank = authState();
    blank.name = QStringLiteral("   ");
    controller.state = blank;
    settle();
    EXPECT_EQ(accountName(), QStringLiteral("游客"));
}

} // namespace
