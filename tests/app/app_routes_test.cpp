// The route table through the root navigator: names with and without arguments, the screens this
// program has and the stand-ins of those it has not yet, and the names that yield no route.
#include "app_root/app_routes.h"
#include "app_root/route_pending_page.h"

#include "root_fixture.h"

#include "platform/async/spawn.h"

using rootfixture::RootFixture;

namespace {

struct RoutesTest : RootFixture
{
    void SetUp() override { start(); }
};

} // namespace

TEST_F(RoutesTest, EveryNameOfTheTableOpensItsScreen)
{
    struct Case
    {
        QString name;
        QVariant argument;
        std::optional<AppRoute> expected; // of a stand-in; none for a screen of its own
        const char *screenClass;
    };
    const Case cases[] = {
        {routes::taskDetail, {}, std::nullopt, "TaskDetailPage"},
        {routes::taskDetail, QVariant(qint64(42)), std::nullopt, "TaskDetailPage"},
        {routes::moduleDetail, {}, std::nullopt, "ModuleDetailPage"},
        {routes::moduleDetail, QVariant(7), std::nullopt, "ModuleDetailPage"},
        {routes::module, QVariant::fromValue(WorkModule::trip), std::nullopt, "ModuleListPage"},
        {routes::profileView, {}, std::nullopt, "ProfileViewPage"},
        {routes::profileEdit, {}, std::nullopt, "ProfileEditPage"},
        {routes::cabinet, {}, std::nullopt, "CabinetPage"},
        {routes::knowledge, {}, std::nullopt, "KnowledgePage"},
        {routes::stats, {}, std::nullopt, "StatsPage"},
        {routes::dutyRoster, {}, std::nullopt, "DutyRosterPage"},
        {routes::shareIn, {}, std::nullopt, "ShareInPage"},
        {routes::recycleBin, {}, std::nullopt, "RecycleBinPage"},
        {routes::login, {}, std::nullopt, "LoginPage"},
        {routes::tasks, {}, std::nullopt, "HomeShell"},
        {routes::calendar, {}, std::nullopt, "HomeShell"},
        {routes::profile, {}, std::nullopt, "HomeShell"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        async::spawn(nav()->pushNamed(c.name, c.argument), QStringLiteral("[test]"));
        settle();
        QWidget *page = nav()->currentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->metaObject()->className(), c.screenClass);
        if (c.expected) {
            auto *stand = qobject_cast<RoutePendingPage *>(page);
            ASSERT_NE(stand, nullptr);
            EXPECT_EQ(stand->route(), *c.expected);
            EXPECT_EQ(stand->routeName(), c.name);
        }
        EXPECT_TRUE(nav()->pop());
        settle();
    }

    // The home shell's routes open it at their tabs; "/login" stands without the gate around it.
    const std::pair<QString, int> tabs[] = {{routes::tasks, 0}, {routes::calendar, 2}, {routes::profile, 4}};
    for (const auto &[name, tab] : tabs) {
        async::spawn(nav()->pushNamed(name), QStringLiteral("[test]"));
        auto *shell = qobject_cast<HomeShell *>(nav()->currentPage());
        ASSERT_NE(shell, nullptr) << name.toStdString();
        EXPECT_EQ(shell->initialTab(), tab);
        nav()->pop();
    }
    async::spawn(nav()->pushNamed(routes::login), QStringLiteral("[test]"));
    EXPECT_NE(qobject_cast<LoginPage *>(nav()->currentPage()), nullptr);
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
    const Case cases[] = {
        {routes::module, {}},
        {routes::module, QVariant(QStringLiteral("trip"))},
        {routes::module, QVariant(2)},
        {QStringLiteral("/nowhere"), {}},
        {QStringLiteral("/Tasks"), {}},
        {QStringLiteral("/task-detail/"), {}},
    };
    const int depth = nav()->depth();
    QWidget *top = nav()->currentPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_THROW(
            async::spawn(nav()->pushNamed(c.name, c.argument), QStringLiteral("[test]")), ui::UnknownRouteError);
        settle();
        EXPECT_EQ(nav()->depth(), depth) << "nothing is shown";
        EXPECT_EQ(nav()->currentPage(), top);
    }
}

TEST_F(RoutesTest, AnIdThatIsNoIntegerIsTheCallersError)
{
    EXPECT_THROW(resolveAppRoute(routes::taskDetail, QVariant(QStringLiteral("12"))), std::invalid_argument);
    EXPECT_THROW(resolveAppRoute(routes::moduleDetail, QVariant(1.5)), std::invalid_argument);
}
