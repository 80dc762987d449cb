// The ways to screens a user takes in the real window: the desktop data page's backup import, the
// set-up of an empty duty roster, and a walk over the whole route table that meets no stand-in.
#include "shell_fixture.h"

#include "app_root/app_routes.h"
#include "core/db/module_items.h"
#include "core/logic/records/module_schemas.h"
#include "core/models/task_enums.h"
#include "pages/capture/recording_sheets.h"
#include "pages/capture/recording_player_sheet.h"
#include "pages/modules/module_detail.h"
#include "pages/modules/module_list.h"
#include "providers/home_providers.h"
#include "providers/theme_controllers.h"
#include "providers/controllers/predownload_controller.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>

namespace {

using shelltest::ShellFixture;
using testsupport::waitUntil;

// Walks a started app the way a user would and checks that each step lands on a finished screen. A
// test starts the window as a guest, moves by clicks, by setting the section or tab provider, or
// by pushing a named route, and then waits for a widget name, a route name or a stack depth.
// Dialogs go to the scripted service unless a test first lets one through by name with
// openForReal. Fixture flags, preferences and database rows that the start depends on are set
// before startGuest. Pictures are taken in both themes along the way, and the light theme is put
// back after each pair.
struct ScreensReachTest : ShellFixture
{
    // The window as it is now, in the light and the dark theme.
    void snapThemes(const QString &name)
    {
        // The first picture takes the theme as it stands and merely calls it light, so the window
        // has to be in the light theme on entry.
        snap(name + QStringLiteral("-light"));
        container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
        settle();
        snap(name + QStringLiteral("-dark"));
        // Going back to light keeps the rule for the next call and lets the rest of the test run
        // in the theme it began with.
        container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::light);
        settle();
    }
    // Every widget of the window and of the overlays above it, by name.
    QStringList standInNames() const
    {
        QStringList names;
        // Dialogs and menus can be top-level widgets of their own, so a search from the app widget
        // alone could miss them. The search goes through all depths and counts hidden widgets too,
        // but not the top-level widget itself.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>())
                if (w->objectName().startsWith(QLatin1String("pending-")) || w->objectName() == QLatin1String("route-pending"))
                    names << w->objectName();
        return names;
    }
};

} // namespace

TEST_F(ScreensReachTest, TheDesktopDataPageImportsABackupInItsOwnDialog)
{
    startGuest();
    // Both dialogs must be let through before the click that asks for them, because the checks
    // below measure the real frame and not a recorded request. This comes after startGuest, which
    // hands the scripted service to the navigator.
    dialogs->openForReal(QStringLiteral("settings-page-dialog"), nav());
    dialogs->openForReal(QStringLiteral("backup-import-dialog"), nav());
    container().read(desktopSectionProvider.notifier()).set(DesktopSection::profile);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("settings-group-data")); }));
    clickKey(QStringLiteral("settings-group-data"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("desktop-import-entry")); }));
    EXPECT_TRUE(has(QStringLiteral("desktop-import-section")));
    EXPECT_TRUE(standInNames().isEmpty()) << standInNames().join(u' ').toStdString();
    snapThemes(QStringLiteral("data-page-import-desktop"));
    clickKey(QStringLiteral("desktop-import-entry"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("backup-import-page")); }));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("bk-pick")); }));
    QWidget *frame = find(QStringLiteral("backup-import-dialog-frame"));
    ASSERT_NE(frame, nullptr);
    // Finding the page by name would also succeed if it had opened in the detail pane; being
    // inside the frame proves that it sits in the dialog.
    ASSERT_TRUE(frame->isAncestorOf(find(QStringLiteral("backup-import-page"))));
    EXPECT_LE(frame->width(), 560);
    EXPECT_LE(frame->height(), 720);
    EXPECT_TRUE(has(QStringLiteral("backup-import-dialog")));
    // At 1440 × 900 the frame takes its whole 560 × 720, centred in the window.
    EXPECT_EQ(scope->size(), QSize(1440, 900));
    EXPECT_EQ(frame->size(), QSize(560, 720));
    // The frame's corner is mapped into window coordinates so that the two centres compare. With
    // 1440 × 900 the frame starts at (440, 90) and ends at (999, 809), and both centres come to
    // (719, 449) in whole pixels.
    const QRect placed(frame->mapTo(scope.get(), QPoint(0, 0)), frame->size());
    EXPECT_EQ(placed.center(), QRect(QPoint(0, 0), scope->size()).center());
    snapThemes(QStringLiteral("data-page-import-dialog-desktop"));
    // A lower window keeps the frame inside it: 90 % of its height at most.
    resizeWindow(1280, 700);
    settle();
    EXPECT_EQ(frame->width(), 560);
    // 90 % of 700 is 630, below the full 720, so here the height limit decides; the width of 1280
    // still leaves room for 560. The frame pointer is the one from before the resize, so the
    // dialog must stay open throughout.
    EXPECT_LE(frame->height(), 630);
}

TEST_F(ScreensReachTest, AnEmptyRosterWithDutyOnLeadsToTheRosterPage)
{
    struct Case
    {
        QSize size;
        bool dutyOn;
    };
    // The first case has duty off, so the later ones also show that the set-up entry appears in an
    // app that was already running when the preference changed.
    const Case cases[] = {{QSize(1440, 900), false}, {QSize(1440, 900), true}, {QSize(390, 844), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " duty " << c.dutyOn);
        testsupport::await(prefs.setBool(QStringLiteral("calendar_duty_enabled"), c.dutyOn));
        // One app serves all the cases: the first finds none and starts it, the others resize it.
        // The preference is written above this, so the first start already reads it.
        if (!app)
            startGuest(c.size);
        else
            resizeWindow(c.size.width(), c.size.height());
        settle();
        if (!c.dutyOn) {
            // The wait is meant to run out: it gives a late entry time to appear, which a single
            // look right after settle would miss. The limit of 300 keeps this case short.
            EXPECT_FALSE(waitUntil([&] { return has(QStringLiteral("duty-today-setup")); }, 300))
                << "with duty off an empty roster takes no room";
            continue;
        }
        // The switch changed behind the shell: the bar follows when it is shown again.
        QWidget *bar = find(QStringLiteral("home-duty-bar"));
        if (bar) {
            bar->hide();
            bar->show();
        }
        ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("duty-today-setup")); }));
        // The threshold just tells the case sizes apart for the file name: 1440 gives the desktop
        // name, 390 the phone name.
        snapThemes(c.size.width() > 420 ? QStringLiteral("duty-empty-roster-desktop") : QStringLiteral("duty-empty-roster-phone"));
        clickKey(QStringLiteral("duty-today-setup"));
        ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::dutyRoster; }));
        // The roster page is popped so that the next case begins at home and not beneath a page
        // left open.
        nav()->pop();
        settle();
    }
}

TEST_F(ScreensReachTest, NoWidgetOrRouteIsAStandInAfterEveryRoute)
{
    startGuest();
    for (const QString &name : appRouteNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.startsWith(QLatin1String("/pending")));
        // The root route has its name checked above but is not pushed; the walk pushes the other
        // routes on top of the stack it starts with.
        if (name == routes::root)
            continue;
        // The module route is given a module to show; the other routes are pushed with an empty
        // QVariant, so a new route that needs an argument needs a case here too.
        const QVariant argument
            = name == routes::module ? QVariant::fromValue(WorkModule::meeting) : QVariant();
        // The depth is read before each push, so the checks are relative: one more after the push,
        // the same again after the pop. Waiting for both keeps one route's page from being judged
        // as the next one's.
        const int depth = nav()->depth();
        // The push is spawned and not awaited, because this same function has to go on, look at
        // the page and pop it.
        async::spawn(nav()->pushNamed(name, argument), QStringLiteral("[test]"));
        ASSERT_TRUE(waitUntil([&] { return nav()->depth() == depth + 1; }));
        QTest::qWait(50);
        settle();
        EXPECT_TRUE(standInNames().isEmpty()) << standInNames().join(u' ').toStdString();
        nav()->pop();
        ASSERT_TRUE(waitUntil([&] { return nav()->depth() == depth; }));
    }
    // The desktop's sections are screens too.
    for (int i = 0; i < int(EnumInfo<DesktopSection>::entries.size()); ++i) {
        // The cast relies on the values of DesktopSection running from 0 to size − 1 without gaps;
        // a section given some other number would be left out of the walk.
        const auto section = static_cast<DesktopSection>(i);
        container().read(desktopSectionProvider.notifier()).set(section);
        QTest::qWait(80);
        settle();
        EXPECT_TRUE(standInNames().isEmpty()) << int(section) << standInNames().join(u' ').toStdString();
    }
}

TEST_F(ScreensReachTest, ThePhonesPersonalPageLeadsToEveryModulesListAndARecordsDetail)
{
    // The record is stored before the window starts, and its id is kept because the list names its
    // row after it.
    ModuleItemsCompanion meeting = ModuleItemsCompanion::insert(
        WorkModule::meeting, QStringLiteral("周例会"), QDateTime::currentDateTime(), TaskStatus::progress);
    meeting.detail = QStringLiteral(R"({"place":"三楼会议室"})");
    const qint64 id = testsupport::await(dao().insertModuleItem(meeting));
    startGuest(QSize(390, 844));
    container().read(tabIndexProvider.notifier()).set(4);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("profile-page")); }));
    const QList<WorkModule> modules = kModuleSchemas().keys();
    // The walk below follows the schema keys by itself, so a new module is visited without a
    // change there; this count fails first and makes the addition a deliberate one.
    EXPECT_EQ(modules.size(), 7);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("profile-module-meeting")); }));
    // The duty row is scrolled into view so that the picture shows that part of the list on a
    // screen 844 high.
    find<QScrollArea>(QStringLiteral("profile-page-list"))->ensureWidgetVisible(find(QStringLiteral("profile-module-duty")));
    snapThemes(QStringLiteral("profile-module-rows-phone"));
    for (WorkModule module : modules) {
        SCOPED_TRACE(enumName(module).toStdString());
        const QString key = QStringLiteral("profile-module-") + enumName(module);
        ASSERT_TRUE(waitUntil([&] { return has(key); }));
        clickKey(key);
        ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::module; }));
        // The route name is the same for every module, so the page's own type and module are what
        // prove that the row led to the right list.
        auto *page = qobject_cast<ModuleListPage *>(nav()->currentPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->view()->module(), module);
        // Meeting is the one module given a record above, so the way on to a detail page is
        // followed just here. Its pop returns to the list, and the pop after this block leaves the
        // list.
        if (module == WorkModule::meeting) {
            snapThemes(QStringLiteral("module-list-from-profile-phone"));
            const QString row = QStringLiteral("module-row-") + QString::number(id);
            ASSERT_TRUE(waitUntil([&] { return has(row); }));
            clickKey(row);
            ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::moduleDetail; }));
            EXPECT_NE(qobject_cast<ModuleDetailPage *>(nav()->currentPage()), nullptr);
            nav()->pop();
            ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::module; }));
        }
        nav()->pop();
        // The next row is clicked only when the list is off the stack as well; the depth is
        // checked because the name search also finds widgets that are covered.
        ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("profile-page")) && nav()->depth() == 1; }));
    }
}

TEST_F(ScreensReachTest, TheKnowledgePageHasAWayBack)
{
    startGuest(QSize(390, 844));
    container().read(tabIndexProvider.notifier()).set(4);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("profile-knowledge-entry")); }));
    clickKey(QStringLiteral("profile-knowledge-entry"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::knowledge; }));
    QWidget *page = nav()->currentPage();
    // The search starts at the current page, since a search through the whole app could return a
    // button of the same name on another page.
    QWidget *back = page->findChild<QWidget *>(QStringLiteral("topbar-back-btn"));
    ASSERT_NE(back, nullptr);
    snapThemes(QStringLiteral("knowledge-page-back-phone"));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(waitUntil([&] { return nav()->depth() == 1; }));
    EXPECT_TRUE(has(QStringLiteral("profile-page")));
}

TEST_F(ScreensReachTest, TheUpdateReadyPromptShowsOnThePhoneWithSettingsPushed)
{
    // Set before startGuest, because the fixture builds the app with it.
    updateReadyPrompt = true;
    startGuest(QSize(390, 844));
    async::spawn(nav()->pushNamed(routes::settings), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::settings; }));
    // The prompt's widget exists but is hidden under the pushed page. Without this check the test
    // could pass with the prompt in plain view and prove nothing about the covered case.
    ASSERT_FALSE(find(QStringLiteral("update-ready-auto-prompt"))->isVisible()) << "the pushed page hides the gate";
    PredownloadState ready;
    ready.phase = PredownloadPhase::ready;
    UpdateManifest manifest;
    manifest.version = QStringLiteral("2.2.48");
    manifest.build = 108;
    ready.manifest = manifest;
    ready.filePath = testsupport::testDir() + QStringLiteral("/tolvane-108.zip");
    // Setting the state directly takes the place of a download: phase, manifest and path are
    // filled in, and no file is written at that path here.
    container().read(predownloadProvider.notifier()).state = ready;
    ASSERT_TRUE(waitUntil([&] {
        // The update dialog is not let through with openForReal, so it is looked for among the
        // recorded requests and not among the widgets.
        for (const auto &r : dialogs->requests())
            if (r.name == QStringLiteral("update-dialog"))
                return true;
        return false;
    })) << "the ready package is announced above the pushed page";
}

TEST_F(ScreensReachTest, TheTabBarAndTheFirstRunGuideGiveWayToThePlayerSheet)
{
    // Must be set before startGuest, so that the guide is shown at all and there is something for
    // the sheet to cover.
    guideSeen = false;
    startGuest(QSize(390, 844));
    auto *guide = find<GuestFirstRunGuide>(QStringLiteral("guest-first-run-guide"));
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(waitUntil([&] { return guide->card() && guide->card()->isVisible(); }));
    auto *shell = find<PhoneTabShell>(QStringLiteral("phone-tab-shell"));
    // Looks by type when the shell cannot be found by its object name.
    if (!shell)
        shell = app->findChild<PhoneTabShell *>();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(shell->tabBar()->isVisible());
    const QString path = testsupport::testDir() + QStringLiteral("/录音.m4a");
    {
        // Three bytes are enough for a file that exists; they are not playable audio. The inner
        // block closes the file, and so writes it out, before the sheet is given its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("m4a");
    }
    dialogs->openForReal(RecordingPlayerSheet::sheetName, nav());
    // Spawned, so that the sheet can stay open while the test looks at what lies beneath it and
    // then closes it.
    async::spawn(showRecordingPlayerSheet(shell, QStringLiteral("录音.m4a"), path), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return nav()->hasModal(); }));
    settle();
    EXPECT_FALSE(shell->tabBar()->isVisible()) << "nothing of the bar shows through the sheet's controls";
    EXPECT_FALSE(guide->card()->isVisible()) << "the guide waits under the sheet's barrier";
    snapThemes(QStringLiteral("player-sheet-over-tabs-phone"));
    nav()->pop();
    ASSERT_TRUE(waitUntil([&] { return !nav()->hasModal(); }));
    // Both were seen visible before the sheet opened, so these two checks show a return to the
    // earlier state and not a first appearance.
    EXPECT_TRUE(shell->tabBar()->isVisible());
    EXPECT_TRUE(guide->card()->isVisible()) << "the guide comes back once the sheet has closed";
}
