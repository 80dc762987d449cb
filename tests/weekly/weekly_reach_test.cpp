// The real window reaches the weekly-report writer: on the phone from the profile tab's "周报生成"
// row (the route "/weekly"), on the desktop from the side navigation's weekly section; and the
// model dialog from the general settings page's "AI 润色模型" row.
#include "app/root_fixture.h"

#include "pages/weekly/weekly_view.h"

#include "support/test_env.h"


using rootfixture::RootFixture;

namespace {

// Adds helpers that look only at visible widgets, since the complete window can hold several with
// the same key.
struct WeeklyReach : RootFixture
{
    // Takes the first visible match among all widgets with this name, or null when each one is
    // hidden or none exists.
    QWidget *shown(const QString &key) const
    {
        for (QWidget *w : app->findChildren<QWidget *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Waits for both the guest state and the home screen before settling, because a click made
    // earlier could still land on the login page.
    void enterAsGuest()
    {
        click(QStringLiteral("login-guest-card"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return authState().guest && gateShowsHome(); }));
        settle();
    }
    // The target may appear only after a page has been built, so it is awaited first. A failed
    // assertion leaves this helper, not the calling test.
    void clickShown(const QString &key)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown(key) != nullptr; })) << key.toStdString();
        QWidget *w = shown(key);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
};

} // namespace

TEST_F(WeeklyReach, ThePhoneProfileRowOpensTheWeeklyPage)
{
    start(QSize(390, 844));
    enterAsGuest();
    click(QStringLiteral("home-tab-4"));
    settle();
    clickShown(QStringLiteral("profile-row-weekly"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<WeeklyPage *>(nav()->currentPage()) != nullptr; }));
    EXPECT_EQ(nav()->currentRouteName(), QStringLiteral("/weekly"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("weekly-generate-btn")) != nullptr; }));
    // The same writer serves both layouts; the phone route must create it with the desktop flag
    // off.
    EXPECT_FALSE(qobject_cast<WeeklyPage *>(nav()->currentPage())->view()->desktop());
}

TEST_F(WeeklyReach, TheDesktopSectionShowsTheWriterWithItsDesktopFlag)
{
    start(QSize(1440, 900));
    enterAsGuest();
    // The desktop section is checked through the view's key and flag; no route name is expected
    // there.
    clickShown(QStringLiteral("side-entry-dataWeekly"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("weekly-generate-btn")) != nullptr; }));
    auto *view = qobject_cast<WeeklyView *>(shown(QStringLiteral("weekly-view")));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->desktop());
}

TEST_F(WeeklyReach, TheGeneralSettingsRowOpensTheModelDialog)
{
    start(QSize(390, 844));
    enterAsGuest();
    click(QStringLiteral("home-tab-4"));
    settle();
    clickShown(QStringLiteral("profile-settings-button"));
    clickShown(QStringLiteral("settings-group-general"));
    // The row sits two levels down, and clickShown() waits for each level before it clicks.
    clickShown(QStringLiteral("llm-config-row"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("llm-config-url-field")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("llm-config-save-btn")), nullptr);
}
