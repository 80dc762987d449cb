// Pictures of the desktop shell in both themes and of the account menu, for review.
#include "shell_fixture.h"

#include "providers/theme_controllers.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"

using namespace shelltest;
using testsupport::waitUntil;

namespace {

// Saves pictures of the desktop shell in chosen states, with checks that the state was reached.
// The first test fills the database, starts as a guest, sets an available update and a selection,
// and goes from light to dark, to the collapsed side and to the statistics pane, each picture
// building on the state before it. The second opens the real account menu and closes it with
// Escape.
struct ShellScreens : ShellFixture
{
    void fill()
    {
        // One moment serves all four tasks, so their deadlines keep fixed distances: two days
        // past, an hour ahead, four days ahead and one day past.
        const QDateTime now = QDateTime::currentDateTime();
        addTask(QStringLiteral("起草季度工作总结"), TaskStatus::overdue, now.addDays(-2));
        addTask(QStringLiteral("核对参会人员名单"), TaskStatus::progress, now.addSecs(3600));
        addTask(QStringLiteral("报送安全检查材料"), TaskStatus::progress, now.addDays(4));
        addTask(QStringLiteral("整理用章登记台账"), TaskStatus::done, now.addDays(-1));
    }
    void pickRows(int n)
    {
        // Each click rebuilds the rows: take their names first.
        QStringList names;
        for (QWidget *w : app->findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String("tl-row-")) && w->isVisible())
                names << w->objectName();
        // Control adds each row to the selection instead of replacing it. With fewer than n
        // visible rows, mid returns what there is and fewer are clicked, without a failure.
        for (const QString &name : names.mid(0, n))
            clickKey(name, Qt::ControlModifier);
    }
};

TEST_F(ShellScreens, DesktopLightAndDarkWithTheSelectionAndTheUpdatePill)
{
    fill();
    startGuest();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<QWidget *>(QStringLiteral("timeline-view")) != nullptr; }));
    UpdateCheckState check;
    check.phase = UpdateCheckPhase::available;
    UpdateManifest m;
    m.version = QStringLiteral("2.3.0");
    m.build = 120;
    check.manifest = m;
    container().read(updateCheckProvider.notifier()).state = check;
    settle();
    pickRows(2);
    snap(QStringLiteral("desktop-1440x900-light"));

    container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
    // The desktop shell is looked up afresh after the theme change, and the picture waits until
    // the gate shows one.
    ASSERT_TRUE(waitUntil([&] { return desktop() != nullptr; }));
    settle();
    snap(QStringLiteral("desktop-1440x900-dark"));
    clickKey(QStringLiteral("header-side-toggle"));
    snap(QStringLiteral("desktop-side-collapsed-dark"));
    // The second click opens the side again, so the statistics picture has the full layout.
    clickKey(QStringLiteral("header-side-toggle"));
    container().read(desktopSectionProvider.notifier()).set(DesktopSection::dataStats);
    snap(QStringLiteral("desktop-pane-stats-dark"));
}

TEST_F(ShellScreens, TheAccountMenuOpensAboveTheCardAndEscapeClosesIt)
{
    // The steps of startGuest are written out without setDialogService, so the menu opens as a
    // real widget that can be measured and photographed.
    start(QSize(1440, 900));
    testsupport::await(auth().enterAsGuest());
    ASSERT_TRUE(waitUntil([this] { return gateShowsHome(); }));
    settle();
    auto *side = find<DesktopSideNav>(QStringLiteral("side-nav"));
    ASSERT_NE(side, nullptr);
    async::spawn(side->_showAccountMenu(), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("account-menu")); }));
    settle();
    QWidget *logout = find(QStringLiteral("menu-account-menu-logout"));
    ASSERT_NE(logout, nullptr);
    EXPECT_FALSE(has(QStringLiteral("menu-account-menu-delete"))) << "no account deletion for a guest";
    QWidget *card = find(QStringLiteral("side-account-card"));
    // Global coordinates are used because the menu and the card need not share a parent.
    EXPECT_LT(logout->mapToGlobal(QPoint()).y(), card->mapToGlobal(QPoint()).y()) << "the menu sits above the card";
    snap(QStringLiteral("desktop-account-menu"));
    QTest::keyClick(find(QStringLiteral("account-menu")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !has(QStringLiteral("account-menu")); }));
    // Still being signed in shows that Escape closed the menu without choosing its sign-out row.
    EXPECT_TRUE(authState().loggedIn);
}

} // namespace
