// The settings hub and its group pages inside the root: the rows a guest and a user see, the
// dialog frame above 420 px and the pushed page at 420, the theme cycle, the duty switch, the
// accent sheet, the about dialog and signing out.
#include "settings_fixture.h"

#include "pages/settings/duty_row.h"
#include "pages/settings/group_pages.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_about_dialog.h"
#include "pages/settings/settings_hub.h"
#include "design_system/app_palette.h"
#include "pages/auth/login_page.h"

#include "platform/plugins/preferences_store.h"

#include <QClipboard>
#include <QVBoxLayout>
#include <QGuiApplication>

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// Drives the settings hub through real clicks and checks what follows in the widgets, the
// navigator, the stored preferences and the toasts. Each test starts its own root with
// openSettings, then finds rows by key, so a key must be on screen before it is tapped; that is
// why a wait follows nearly every page or dialog that opens. Group pages come up as a modal frame
// or as a pushed page depending on the window's width, and tests that visit several pop each one
// before tapping the next hub row.
struct SettingsHubTest : SettingsFixture
{
    QString rowValue(const QString &key) const
    {
        // A row that is absent gives "<missing>", so a failed comparison tells it apart from a row
        // that is there with an empty value.
        auto *row = find<SettingRow>(key);
        return row ? row->value() : QStringLiteral("<missing>");
    }
};

TEST_F(SettingsHubTest, AUserSeesFiveGroupsAndTheLogoutButtonAGuestFourAndNoAgentSection)
{
    openSettings(false);
    for (const char *key : {"settings-group-account", "settings-group-data", "settings-group-general",
             "settings-group-update", "settings-group-help", "logout-button"})
        EXPECT_TRUE(has(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(find<SettingGroupRow>(QStringLiteral("settings-group-help"))->isLast());
    EXPECT_FALSE(find<SettingGroupRow>(QStringLiteral("settings-group-update"))->isLast());
    shot(QStringLiteral("settings-hub-desktop"));

    // The account changes under the hub that is already open; nothing navigates to the settings
    // again, so the missing account row below proves that the open page rebuilt itself.
    testsupport::await(auth().logout());
    testsupport::await(auth().enterAsGuest());
    settle();
    EXPECT_FALSE(has(QStringLiteral("settings-group-account"))) << "the hub follows the guest flag";
    tap(QStringLiteral("settings-group-general"));
    ASSERT_TRUE(waitFor(QStringLiteral("general-page")));
    EXPECT_FALSE(has(QStringLiteral("agent-access-row")));
    EXPECT_TRUE(has(QStringLiteral("cat-rules-row")));
    nav()->pop();
    settle();
    tap(QStringLiteral("settings-group-data"));
    ASSERT_TRUE(waitFor(QStringLiteral("data-sync-row")));
    EXPECT_EQ(rowValue(QStringLiteral("data-sync-row")), QStringLiteral("游客本地模式"));
    EXPECT_FALSE(has(QStringLiteral("settings-recycle-bin-entry")));
    EXPECT_FALSE(has(QStringLiteral("desktop-import-entry")));
    EXPECT_TRUE(has(QStringLiteral("data-cleanup-entry")));
    EXPECT_TRUE(has(QStringLiteral("pkg-space-section")));
}

TEST_F(SettingsHubTest, TheDesktopPaneHubHasNoLogoutButtonAndItsDataPageHasBothExtras)
{
    openSettings();
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->addWidget(new SettingsHub(false, true, true));
    column->addStretch(1);
    async::spawn(nav()->push(pane), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentPage() == pane; }));
    settle();
    // The search starts at the pane, since the settings page underneath has a hub of its own with
    // the same keys, its logout button included.
    EXPECT_EQ(pane->findChild<QWidget *>(QStringLiteral("logout-button")), nullptr);
    auto *data = pane->findChild<QWidget *>(QStringLiteral("settings-group-data"));
    ASSERT_NE(data, nullptr);
    // The click is made by hand for the same reason: tap() looks the key up without regard to the
    // pane and could reach the row of the other hub.
    QTest::mouseClick(data, Qt::LeftButton, {}, data->rect().center());
    ASSERT_TRUE(waitFor(QStringLiteral("settings-recycle-bin-entry")));
    EXPECT_TRUE(has(QStringLiteral("desktop-import-entry")));
    tap(QStringLiteral("settings-recycle-bin-entry"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/recycle-bin"); }));
}

TEST_F(SettingsHubTest, AWindowOf421OpensTheDialogFrameAndOneOf420PushesThePage)
{
    struct Case
    {
        int width;
        bool dialog;
    } cases[] = {{421, true}, {420, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The root is started once, on the first pass at 421; the second pass only resizes it to
        // 420. That also keeps boot() from registering the plugins a second time.
        if (!app)
            openSettings(false, QSize(c.width, 844));
        scope->resize(c.width, 844);
        settle();
        const int depth = nav()->depth();
        tap(QStringLiteral("settings-group-general"));
        ASSERT_TRUE(waitFor(QStringLiteral("general-page")));
        // At 421 the clip exists and the navigator holds a modal; at 420 both are false and the
        // page is an ordinary route, one deeper than the hub.
        EXPECT_EQ(has(QStringLiteral("settings-page-dialog-clip")), c.dialog);
        EXPECT_EQ(nav()->hasModal(), c.dialog);
        if (c.dialog) {
            QWidget *clip = find(QStringLiteral("settings-page-dialog-clip"));
            EXPECT_LE(clip->width(), SettingsGroupPageDialog::kMaxWidth);
            EXPECT_GE(clip->height(), SettingsGroupPageDialog::kMinHeight);
            // The upper bound follows the window height of 844 set above, cut down to a whole
            // pixel, so the two numbers have to change together.
            EXPECT_LE(clip->height(), int(844 * SettingsGroupPageDialog::kMaxHeightFactor));
        } else {
            EXPECT_EQ(nav()->depth(), depth + 1);
        }
        nav()->pop();
        settle();
        ASSERT_TRUE(waitGone(QStringLiteral("general-page")));
    }
}

TEST_F(SettingsHubTest, GroupPagesInTheDialogAndAsPagesLightAndDark)
{
    openSettings(false, QSize(1280, 800));
    const struct
    {
        const char *group;
        const char *page;
        const char *name;
    } pages[] = {{"settings-group-account", "account-security-page", "account"},
        {"settings-group-data", "data-management-page", "data"}, {"settings-group-general", "general-page", "general"},
        {"settings-group-update", "update-page", "update"}};
    // Two themes by four pages give eight dialog pictures here; the phone loop below adds ten, as
    // it also takes the hub once in each theme.
    for (bool dark : {false, true}) {
        setDark(dark);
        for (const auto &p : pages) {
            tap(QString::fromLatin1(p.group));
            ASSERT_TRUE(waitFor(QString::fromLatin1(p.page)));
            QTest::qWait(100);
            shot(QStringLiteral("settings-page-%1-dialog-%2").arg(QLatin1String(p.name), dark ? u"dark" : u"light"));
            nav()->pop();
            settle();
        }
    }
    // The same root shrinks to a width below the dialog limit, so the same taps now push full
    // pages.
    scope->resize(390, 844);
    settle();
    // Starting with false matters here, because the loop above has left the dark theme on.
    for (bool dark : {false, true}) {
        setDark(dark);
        shot(QStringLiteral("settings-hub-phone-%1").arg(dark ? u"dark" : u"light"));
        for (const auto &p : pages) {
            tap(QString::fromLatin1(p.group));
            ASSERT_TRUE(waitFor(QString::fromLatin1(p.page)));
            QTest::qWait(100);
            shot(QStringLiteral("settings-page-%1-phone-%2").arg(QLatin1String(p.name), dark ? u"dark" : u"light"));
            nav()->pop();
            settle();
        }
    }
}

TEST_F(SettingsHubTest, TheThemeRowStepsLightDarkSystemAndBack)
{
    openSettings();
    // The mode is set outright, so the cycle starts from a known step whatever the default is.
    container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::light);
    settle();
    tap(QStringLiteral("settings-group-general"));
    ASSERT_TRUE(waitFor(QStringLiteral("general-theme-row")));
    EXPECT_EQ(rowValue(QStringLiteral("general-theme-row")), QStringLiteral("浅色"));
    // Three taps make one full turn from 浅色: dark, system, then light again. The last step is why
    // the stored mode below is "light".
    for (const char *expected : {"深色", "跟随系统", "浅色"}) {
        tap(QStringLiteral("general-theme-row"));
        settle();
        EXPECT_EQ(rowValue(QStringLiteral("general-theme-row")), QString::fromUtf8(expected));
        if (rowValue(QStringLiteral("general-theme-row")) == QStringLiteral("深色")) {
            ASSERT_TRUE(waitUntil([&] {
                // The row is looked up again on every poll, so one that was rebuilt for the new
                // palette is still found, and a moment without any row just counts as not yet.
                auto *rules = find<SettingRow>(QStringLiteral("cat-rules-row"));
                return rules && rules->color() == AppPalette::dark().neutral;
            })) << "the sections beside the theme row take the new palette's tints";
        }
    }
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

TEST_F(SettingsHubTest, TheDutyRowAndItsSwitchStoreTheSameValueAndToast)
{
    openSettings();
    tap(QStringLiteral("settings-group-general"));
    ASSERT_TRUE(waitFor(QStringLiteral("duty-row")));
    // This pointer is used across both taps below, so the test depends on the row staying the same
    // widget while its value changes.
    auto *row = find<DutyRow>(QStringLiteral("duty-row"));
    EXPECT_FALSE(row->shownValue()) << "a fresh installation shows 关";
    EXPECT_FALSE(row->toggle()->isChecked());
    // The first tap lands on the row and turns the duty on, the second on the switch inside it and
    // turns it off; both are checked against the same preference key.
    tap(QStringLiteral("duty-row"));
    EXPECT_TRUE(row->shownValue());
    EXPECT_EQ(prefs.getBool(QStringLiteral("calendar_duty_enabled")), true);
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已开启：日历快录可录值班"));
    tap(QStringLiteral("duty_enabled_switch"));
    EXPECT_FALSE(row->shownValue());
    EXPECT_EQ(prefs.getBool(QStringLiteral("calendar_duty_enabled")), false);
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("已关闭值班带班"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("shield"));
}

TEST_F(SettingsHubTest, TheAccentSheetMarksOneOptionStoresTheChoiceAndCloses)
{
    openSettings();
    tap(QStringLiteral("settings-group-general"));
    ASSERT_TRUE(waitFor(QStringLiteral("settings-accent-row")));
    EXPECT_EQ(rowValue(QStringLiteral("settings-accent-row")), QStringLiteral("品牌蓝"));
    tap(QStringLiteral("settings-accent-row"));
    ASSERT_TRUE(waitFor(QStringLiteral("accent-opt-seal")));
    int selected = 0;
    for (const char *name : {"blue", "seal", "cyan", "purple", "green"}) {
        QWidget *o = find(QStringLiteral("accent-opt-") + QLatin1String(name));
        ASSERT_NE(o, nullptr) << name;
        // The mark is read from the accessible name, the text a screen reader gets. Adding one for
        // each marked option catches both no mark and two marks.
        selected += o->accessibleName().endsWith(QStringLiteral("已选")) ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
    shot(QStringLiteral("settings-accent-sheet"));
    tap(QStringLiteral("accent-opt-seal"));
    // Picking an option is enough to close the sheet; there is no confirm step to tap.
    ASSERT_TRUE(waitGone(QStringLiteral("accent-opt-seal")));
    EXPECT_EQ(prefs.getString(QStringLiteral("accent_preset")), QStringLiteral("seal"));
    // The row behind the sheet is polled, as its value may follow the stored choice a little
    // later.
    ASSERT_TRUE(waitUntil([&] { return rowValue(QStringLiteral("settings-accent-row")) == QStringLiteral("印章红"); }));
}

TEST_F(SettingsHubTest, TheAboutDialogShowsTheVersionCopiesTheMailAndReportsAMissingMailApp)
{
    // Set before the root starts, so the package information is already unavailable to whatever
    // reads it first.
    info->unavailable = true;
    openSettings();
    tap(QStringLiteral("settings-group-help"));
    ASSERT_TRUE(waitFor(QStringLiteral("feedback_email_text")));
    auto *about = find<SettingsAboutDialog>(QStringLiteral("settings-about-content"));
    EXPECT_EQ(about->versionPillText(), QStringLiteral("版本 2.2.47 (107) · 内测版")) << "the fallback label";
    shot(QStringLiteral("settings-about-dialog"));
    // The registry holds this same launcher object, so switching it to fail still takes effect
    // after the start.
    launcher->succeed = false;
    tap(QStringLiteral("feedback_email_text"));
    ASSERT_TRUE(waitToast(QStringLiteral("未能打开邮件应用，可复制邮箱后发送")));
    // The launcher records the attempt even when it reports failure, which lets the link be
    // checked after the error toast.
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.first().scheme(), QStringLiteral("mailto"));
    // The fully encoded form keeps the Chinese part of the subject as percent escapes, so the
    // comparison covers the encoding as well as the address.
    EXPECT_EQ(launcher->launched.first().toString(QUrl::FullyEncoded),
        QStringLiteral("mailto:feedback@tolvane.app?subject=Tolvane%E5%8F%8D%E9%A6%88"));
    tap(QStringLiteral("feedback_copy_btn"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("feedback@tolvane.app"));
    EXPECT_TRUE(waitToast(QStringLiteral("邮箱已复制")));
    EXPECT_TRUE(has(QStringLiteral("feedback_email_text"))) << "the dialog stays open";
}

TEST_F(SettingsHubTest, CancellingTheLogoutChangesNothingConfirmingLeavesOnlyTheSignInPage)
{
    openSettings();
    tap(QStringLiteral("logout-button"));
    ASSERT_TRUE(waitFor(QStringLiteral("logout-cancel")));
    tap(QStringLiteral("logout-cancel"));
    settle();
    // Cancelling has to keep both the session and the route; the same button is then used again,
    // which also shows that the first dialog left nothing in the way.
    EXPECT_TRUE(authState().loggedIn);
    EXPECT_EQ(nav()->currentRouteName(), QStringLiteral("/settings"));
    tap(QStringLiteral("logout-button"));
    ASSERT_TRUE(waitFor(QStringLiteral("logout-confirm")));
    tap(QStringLiteral("logout-confirm"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/login"); }));
    EXPECT_FALSE(authState().loggedIn);
    // A depth of one with nothing to pop means that the settings route went too, so going back
    // cannot return to a signed-in page.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_FALSE(nav()->canPop());
}

} // namespace
