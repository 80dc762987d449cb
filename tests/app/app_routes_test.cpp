// The route table through the root navigator: names with and without arguments, the screen of
// each, and the names that yield no route.
#include "app_root/app_routes.h"

#include "root_fixture.h"

#include "platform/async/spawn.h"

using rootfixture::RootFixture;

namespace {

struct RoutesTest : RootFixture
{
    // Starts the whole app for each test, so the root navigator is ready before any route is
    // pushed.
    void SetUp() override { start(); }
};

} // namespace

TEST_F(RoutesTest, EveryNameOfTheTableOpensItsScreen)
{
    // An empty argument means the route is pushed without one. The class name is compared exactly,
    // so a subclass of the expected page would fail.
    struct Case
    {
        QString name;
        QVariant argument;
        const char *screenClass;
    };
    // Detail pages open both with and without an id, and the id may be a qint64 or an int. The
    // module list is given a WorkModule value, since it has no screen without one.
    const Case cases[] = {
        {routes::taskDetail, {}, "TaskDetailPage"},
        {routes::taskDetail, QVariant(qint64(42)), "TaskDetailPage"},
        {routes::moduleDetail, {}, "ModuleDetailPage"},
        {routes::moduleDetail, QVariant(7), "ModuleDetailPage"},
        {routes::module, QVariant::fromValue(WorkModule::trip), "ModuleListPage"},
        {routes::profileView, {}, "ProfileViewPage"},
        {routes::profileEdit, {}, "ProfileEditPage"},
        {routes::cabinet, {}, "CabinetPage"},
        {routes::knowledge, {}, "KnowledgePage"},
        {routes::stats, {}, "StatsPage"},
        {routes::dutyRoster, {}, "DutyRosterPage"},
        {routes::shareIn, {}, "ShareInPage"},
        {routes::recycleBin, {}, "RecycleBinPage"},
        {routes::login, {}, "LoginPage"},
        {routes::tasks, {}, "HomeShell"},
        {routes::calendar, {}, "HomeShell"},
        {routes::profile, {}, "HomeShell"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The push is spawned rather than awaited, so the test can go on to inspect the page and
        // pop it while the route is open.
        async::spawn(nav()->pushNamed(c.name, c.argument), QStringLiteral("[test]"));
        settle();
        QWidget *page = nav()->currentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->metaObject()->className(), c.screenClass);
        // Popping returns to the starting page, so no case builds on the one before; a false
        // result would mean nothing was there to pop.
        EXPECT_TRUE(nav()->pop());
        settle();
    }

    // The home shell's routes open it at their tabs; "/login" stands without the gate around it.
    const std::pair<QString, int> tabs[] = {{routes::tasks, 0}, {routes::calendar, 2}, {routes::profile, 4}};
    for (const auto &[name, tab] : tabs) {
        async::spawn(nav()->pushNamed(name), QStringLiteral("[test]"));
        // Read without settling first, so the shell has to be the current page as soon as
        // pushNamed has been started.
        auto *shell = qobject_cast<HomeShell *>(nav()->currentPage());
        ASSERT_NE(shell, nullptr) << name.toStdString();
        EXPECT_EQ(shell->initialTab(), tab);
        nav()->pop();
    }
    async::spawn(nav()->pushNamed(routes::login), QStringLiteral("[test]"));
    EXPECT_NE(qobject_cast<LoginPage *>(nav()->currentPage()), nullptr);
    // The gate is looked for both below the login page and as its direct parent, since it could
    // wrap the page from either side.
    EXPECT_EQ(nav()->currentPage()->findChild<AuthGate *>(), nullptr);
    EXPECT_EQ(qobject_cast<AuthGate *>(nav()->currentPage()->parentWidget()), nullptr);
}

TEST_F(RoutesTest, AModuleListWithoutAModuleAndUnknownNamesYieldNoRoute)
{
    struct Case
    {
        QString name;
        QVariant argument;
    };
    // The module argument must hold a WorkModule: the text "trip" and the number 2 are not
    // converted. Names match exactly, so a capital letter or a trailing slash makes them unknown.
    const Case cases[] = {
        {routes::module, {}},
        {routes::module, QVariant(QStringLiteral("trip"))},
        {routes::module, QVariant(2)},
        {QStringLiteral("/nowhere"), {}},
        {QStringLiteral("/Tasks"), {}},
        {QStringLiteral("/task-detail/"), {}},
    };
    // Depth and top page are taken once before the loop, so a page left behind by any case fails
    // that case and those after it.
    const int depth = nav()->depth();
    QWidget *top = nav()->currentPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The error must come out of the spawn call itself, not later through the event loop.
        EXPECT_THROW(
            async::spawn(nav()->pushNamed(c.name, c.argument), QStringLiteral("[test]")), ui::UnknownRouteError);
        settle();
        EXPECT_EQ(nav()->depth(), depth) << "nothing is shown";
        EXPECT_EQ(nav()->currentPage(), top);
    }
}

// Ids are not coerced: "12" is refused although it reads as a number, and 1.5 is refused rather
// than cut to 1. The resolver is called directly, so the navigator plays no part in the error.
TEST_F(RoutesTest, AnIdThatIsNoIntegerIsTheCallersError)
{
    EXPECT_THROW(resolveAppRoute(routes::taskDetail, QVariant(QStringLiteral("12"))), std::invalid_argument);
    EXPECT_THROW(resolveAppRoute(routes::moduleDetail, QVariant(1.5)), std::invalid_argument);
}
