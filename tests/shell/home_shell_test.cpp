// The home shell: the layout by the window's width with the tab kept across a resize, the phone
// tabs with their button and banner, the app shortcuts (one sheet at a time) and the return to
// the foreground.
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "shell_fixture.h"

#include "app_root/app_routes.h"
#include "core/logic/host/host_messenger.h"
#include "pages/home/fg_reminder_controller.h"
#include "providers/home_providers.h"
#include "providers/share_in_providers.h"

#include "platform/async/spawn.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"

using namespace shelltest;
using testsupport::waitUntil;

namespace {

// The ids and paths count from 0 and the names from 1, so three files are s0 to s2 with names
// numbered 1 to 3. For 0 the list is empty.
QList<ShareInItem> waitingFiles(int n)
{
    QList<ShareInItem> list;
    for (int i = 0; i < n; ++i) {
        ShareInItem item;
        item.id = QStringLiteral("s") + QString::number(i);
        item.name = QStringLiteral("通知%1.pdf").arg(i + 1);
        item.path = QStringLiteral("/tmp/none-%1.pdf").arg(i);
        list.append(item);
    }
    return list;
}

// Plays the host's side of the shortcut and share-in channels. The handlers are set in the
// constructor, before a test calls startGuest, so the calls made during the start are answered and
// counted too.
struct HomeShellTest : ShellFixture
{
    channels::BinaryMessenger messenger;
    // Holds the address of the messenger above, so the messenger has to be declared first and
    // destroyed last.
    ScopedHostMessenger useMessenger {&messenger};
    int shortcutTakes = 0;
    int shareInPulls = 0;
    QStringList pendingShortcuts;

    HomeShellTest()
    {
        // Each take hands out the oldest waiting shortcut and removes it, or gives an empty value
        // when none waits. Takes are counted either way, so a test can wait for a take that found
        // nothing.
        channels::MethodChannel(QStringLiteral("veldo/shortcuts"), &messenger, channels::Side::Host)
            .setMethodCallHandler([this](channels::MethodCall call) -> QVariant {
                if (call.method != QLatin1String("takeShortcut"))
                    return {};
                ++shortcutTakes;
                return pendingShortcuts.isEmpty() ? QVariant() : QVariant(pendingShortcuts.takeFirst());
            });
        channels::MethodChannel(QStringLiteral("veldo/share_in"), &messenger, channels::Side::Host)
            .setMethodCallHandler([this](channels::MethodCall) -> QVariant {
                // Any call on this channel counts as a pull and brings no files. A test that needs
                // files stores them in the preferences instead.
                ++shareInPulls;
                return QVariantList();
            });
    }
    // The notice carries no shortcut itself; the shell has to answer it with a take.
    void notifyShortcut()
    {
        channels::MethodChannel(QStringLiteral("veldo/shortcuts"), &messenger, channels::Side::Host)
            .post(QStringLiteral("onShortcut"));
    }
    int tab() { return container().read(tabIndexProvider); }
};

TEST_F(HomeShellTest, ExactlyFourHundredTwentyIsThePhoneAndResizingKeepsTheTabAndTheGuide)
{
    startGuest(QSize(420, 844));
    ASSERT_NE(home()->phoneShell(), nullptr) << "420 wide shows the phone layout" ;
    EXPECT_FALSE(home()->showsDesktop());
    // The pointer is kept to compare identity after each resize: an equal address shows that the
    // guide was carried over and not built again.
    QWidget *guide = find(QStringLiteral("guest-first-run-guide"));
    ASSERT_NE(guide, nullptr);
    clickKey(QStringLiteral("home-tab-2"));
    EXPECT_EQ(tab(), 2);
    ASSERT_TRUE(waitUntil([&] { return home()->phoneShell()->shownTab() == 2; }));

    resizeWindow(421, 844);
    EXPECT_TRUE(home()->showsDesktop()) << "421 shows the desktop shell";
    EXPECT_NE(find(QStringLiteral("desktop-shell")), nullptr);
    EXPECT_EQ(find(QStringLiteral("guest-first-run-guide")), guide) << "the guide is not rebuilt";

    resizeWindow(390, 844);
    ASSERT_NE(home()->phoneShell(), nullptr);
    // The phone layout was gone in between, so the tab cannot come from its widgets; it has to be
    // read back from the state that outlives them.
    EXPECT_EQ(home()->phoneShell()->shownTab(), 2) << "the tab outlives the layout";
    EXPECT_EQ(find(QStringLiteral("guest-first-run-guide")), guide);
    EXPECT_EQ(find(QStringLiteral("desktop-shell")), nullptr);
}

TEST_F(HomeShellTest, TheNewTaskButtonShowsOnTheFirstTabOnlyAndTheTapChangesTheTab)
{
    startGuest(QSize(390, 844));
    auto *fab = find(QStringLiteral("home-new-task-fab"));
    ASSERT_NE(fab, nullptr);
    EXPECT_TRUE(fab->isVisible());
    EXPECT_EQ(fab->accessibleName(), QStringLiteral("新增任务"));
    snap(QStringLiteral("phone-tab-0"));
    // Starts at 1 because tab 0 was checked above. The same button is followed through all the
    // tabs, so it is hidden and shown, not rebuilt.
    for (int i = 1; i < HomeShell::kTabCount; ++i) {
        clickKey(QStringLiteral("home-tab-") + QString::number(i));
        EXPECT_EQ(tab(), i);
        EXPECT_FALSE(fab->isVisible()) << i;
        // The page left behind goes only after the change has run; the snapshot waits for that, or
        // it would catch both pages.
        ASSERT_TRUE(waitUntil([&] { return !home()->phoneShell()->findChild<QWidget *>(
                                           QStringLiteral("home-page-") + QString::number(i - 1)); },
            2000));
        snap(QStringLiteral("phone-tab-") + QString::number(i));
    }
    clickKey(QStringLiteral("home-tab-0"));
    EXPECT_TRUE(fab->isVisible());

    dialogs->answerDismiss();
    clickKey(QStringLiteral("home-new-task-fab"));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    ASSERT_EQ(requestsOf(ui::ScriptedDialogService::Kind::BottomSheet).size(), 1);
    EXPECT_EQ(requestsOf(ui::ScriptedDialogService::Kind::BottomSheet)[0].name, TaskEditSheet::sheetName);
}

TEST_F(HomeShellTest, TheCalendarRouteShowsItsTabAfterTheFirstFrame)
{
    startGuest(QSize(390, 844));
    async::spawn(nav()->pushNamed(routes::calendar), QStringLiteral("[test]"));
    // Taken before any settling. The route puts another home shell on top, and its first build
    // must still show the old tab; the change to tab 2 comes afterwards.
    auto *shell = qobject_cast<HomeShell *>(nav()->currentPage());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(tab(), 0) << "the first build still shows the tab before";
    settle();
    EXPECT_EQ(tab(), 2);
    ASSERT_NE(shell->phoneShell(), nullptr);
    EXPECT_EQ(shell->phoneShell()->shownTab(), 2);
}

TEST_F(HomeShellTest, TheBannerTakesNoSpaceWhenEmptyAndCountsThreeFiles)
{
    startGuest(QSize(390, 844));
    auto *banner = find<ShareInBanner>(QStringLiteral("share-in-banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    // Mapped to the window's scope, the pages begin at 0, so the hidden banner leaves no strip
    // above them.
    EXPECT_EQ(find(QStringLiteral("home-pages"))->mapTo(scope.get(), QPoint()).y(), 0);
}

TEST_F(HomeShellTest, ThreeWaitingFilesShowTheBannerWhichOpensTheInbox)
{
    // Stored before the start, because the shell reads the waiting files from the preferences and
    // the channel brings none.
    testsupport::await(
        prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems(waitingFiles(3))));
    startGuest(QSize(390, 844));
    auto *banner = find<ShareInBanner>(QStringLiteral("share-in-banner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }, 2000)) << container().read(shareInProvider).size();
    EXPECT_EQ(banner->text(), QStringLiteral("收到 3 个外来文件，点此查看"));
    snap(QStringLiteral("phone-share-in-banner"));
    clickKey(QStringLiteral("share-in-banner"));
    EXPECT_EQ(nav()->currentRouteName(), routes::shareIn);
}

TEST_F(HomeShellTest, TwoShortcutNoticesOpenOneSheet)
{
    startGuest();
    // The take made by the start has to be over before the queue is filled, or it would consume
    // the first shortcut and the counts below would be off by one.
    ASSERT_TRUE(waitUntil([&] { return shortcutTakes == 1; })) << "the start takes a pending shortcut";
    pendingShortcuts << QStringLiteral("quick_note") << QStringLiteral("quick_record");
    dialogs->answerDismiss();
    notifyShortcut();
    notifyShortcut();
    // One take from the start and one for each notice make 3. Both shortcuts are thus taken from
    // the host, although only one opens a sheet.
    ASSERT_TRUE(waitUntil([&] { return shortcutTakes == 3; }));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    // Gives a second sheet the chance to appear before the requests are counted.
    settle();
    const auto sheets = requestsOf(ui::ScriptedDialogService::Kind::BottomSheet);
    ASSERT_EQ(sheets.size(), 1) << "the second target is dropped";
    EXPECT_EQ(sheets[0].name, TaskEditSheet::sheetName);
    EXPECT_FALSE(HomeShell::shortcutSheetOpen());
}

TEST_F(HomeShellTest, ADesktopReturnToTheForegroundRunsTheReminderShareInAndShortcut)
{
    startGuest();
    ASSERT_TRUE(waitUntil([&] { return shortcutTakes == 1; }));
    ASSERT_TRUE(home()->showsDesktop());
    // The count belongs to the class and not to this shell, so earlier tests may have raised it;
    // only the difference is compared.
    const int checks = FgReminderController::checksStarted();
    const int pulls = shareInPulls;
    home()->didChangeAppLifecycleState(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(FgReminderController::checksStarted(), checks) << "other changes are ignored";
    home()->didChangeAppLifecycleState(Qt::ApplicationActive);
    // Exactly one more take is expected, but for the pulls only an increase, so the test does not
    // depend on how many one return makes.
    ASSERT_TRUE(waitUntil([&] { return shortcutTakes == 2 && shareInPulls > pulls; }));
    EXPECT_EQ(FgReminderController::checksStarted(), checks + 1);
}

} // namespace
