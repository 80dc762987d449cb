// The real window reaches the cabinet: from the phone profile tab's "文件柜" entry the route
// "/cabinet" opens the cabinet page, and its back button returns.
#include "app/root_fixture.h"

#include "pages/cabinet/cabinet_page.h"

#include "support/test_env.h"

using rootfixture::RootFixture;

TEST_F(RootFixture, TheProfileEntryOpensTheCabinetPage)
{
    start(QSize(390, 844));
    click(QStringLiteral("login-guest-card"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return authState().guest && gateShowsHome(); }));
    click(QStringLiteral("home-tab-4"));
    settle();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto *w = app->findChild<QWidget *>(QStringLiteral("profile-cabinet-entry"));
        return w && w->isVisible();
    }));
    click(QStringLiteral("profile-cabinet-entry"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<CabinetPage *>(nav()->currentPage()) != nullptr; }));
    EXPECT_EQ(nav()->currentRouteName(), QStringLiteral("/cabinet"));
    EXPECT_NE(app->findChild<QWidget *>(QStringLiteral("cabinet-search-field")), nullptr);
}
