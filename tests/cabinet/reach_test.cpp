// The real window reaches the cabinet: from the phone profile tab's "文件柜" entry the route
// "/cabinet" opens the cabinet page, and its back button returns.
#include "app/root_fixture.h"

#include "pages/cabinet/cabinet_page.h"

#include "support/test_env.h"
#include "support/widget_keys.h"

#include <QAccessible>
#include <QApplication>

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

// The two pages of the profile tab that stand on their own route go back with their back button,
// which says "返回" to a screen reader, and with Escape.
TEST_F(RootFixture, TheCabinetAndKnowledgePagesGoBackWithTheirButtonAndWithEscape)
{
    start(QSize(390, 844));
    click(QStringLiteral("login-guest-card"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return authState().guest && gateShowsHome(); }));
    struct Case
    {
        const char *entry;
        const char *route;
        bool escape; // else the back button
    };
    const Case cases[] = {
        {"profile-cabinet-entry", "/cabinet", true},
        {"profile-knowledge-entry", "/knowledge", true},
        {"profile-cabinet-entry", "/cabinet", false},
        {"profile-knowledge-entry", "/knowledge", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.route << (c.escape ? " escape" : " button"));
        const QString base = nav()->currentRouteName();
        // The profile tab, again after a page has come and gone.
        QWidget *tab = testsupport::findShownFirst<QWidget>(app, QStringLiteral("home-tab-4"));
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        settle();
        QWidget *entry = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            entry = testsupport::findShownFirst<QWidget>(app, QString::fromLatin1(c.entry));
            return entry && entry->isVisible();
        }));
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->currentRouteName() == QLatin1String(c.route); }));
        settle();
        QWidget *page = nav()->currentPage();
        ASSERT_NE(page, nullptr);
        QWidget *back = page->findChild<QWidget *>(QStringLiteral("topbar-back-btn"));
        ASSERT_NE(back, nullptr);
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(back);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("返回"));
        EXPECT_EQ(spoken->role(), QAccessible::Button);
        if (c.escape) {
            // Offscreen, building a page can leave no window active; a user's window is.
            scope->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(focus == page || page->isAncestorOf(focus));
            QTest::keyClick(focus, Qt::Key_Escape);
        } else {
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->currentRouteName() == base; }));
        settle();
    }
}
