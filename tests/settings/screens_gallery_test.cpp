// Pictures of every settings dialog and sheet on a phone-sized window in the dark theme, beside
// the desktop light ones the other tests take; they are for looking at, not for comparing.
#include "settings_fixture.h"

#include "pages/settings/name_list_sheets.h"

using namespace settingstest;

namespace {

// Signs in on a phone-sized window, turns the theme dark and walks a table of settings dialogs,
// saving one picture of each. A step enters its group, taps the opener and waits for a key inside
// the dialog before the shot. The navigator's depth ties the steps together: each must end where
// it began, because the next tap looks for its row on the hub. The department sheet comes last and
// is shown directly, without a row to tap.
struct ScreensGalleryTest : SettingsFixture
{
};

TEST_F(ScreensGalleryTest, DialogsAndSheetsOnAPhoneInTheDark)
{
    openSettings(false, QSize(390, 844));
    setDark(true);
    const struct
    {
        const char *group;
        const char *opener;
        const char *waitKey;
        const char *name;
    } steps[] = {
        {nullptr, "settings-group-help", "feedback_email_text", "about"},
        {"settings-group-account", "account-phone-row", "account-phone-field", "phone"},
        {"settings-group-account", "account-password-row", "account-password-new", "password"},
        {"settings-group-account", "account-delete-link", "account-delete-field", "delete-account"},
        {"settings-group-data", "data-cleanup-entry", "data-cleanup-count", "cleanup"},
        {"settings-group-general", "settings-accent-row", "accent-opt-seal", "accent"},
        {"settings-group-general", "cat-rules-row", "cat-rule-add-kw", "rules"},
        {"settings-group-general", "agent-access-row", "agent-keys-empty", "agent-keys"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        const int depth = nav()->depth();
        // The help row opens its dialog straight from the hub, so its step has no group page to
        // enter first.
        if (s.group) {
            tap(QString::fromLatin1(s.group));
            ASSERT_TRUE(waitFor(QString::fromLatin1(s.opener)));
        }
        tap(QString::fromLatin1(s.opener));
        ASSERT_TRUE(waitFor(QString::fromLatin1(s.waitKey)));
        QTest::qWait(150);
        shot(QStringLiteral("settings-phone-dark-") + QLatin1String(s.name));
        // Popping to the recorded depth closes the dialog and also a group page under it, however
        // many routes the step added.
        while (nav()->depth() > depth) {
            nav()->pop();
            settle();
        }
        ASSERT_TRUE(waitGone(QString::fromLatin1(s.waitKey)));
    }
    async::spawn(DepartmentManageSheet::show(nav()->currentPage()), QStringLiteral("[test]"));
    ASSERT_TRUE(waitFor(QStringLiteral("dept-empty-hint")));
    shot(QStringLiteral("settings-phone-dark-departments"));
}

} // namespace
