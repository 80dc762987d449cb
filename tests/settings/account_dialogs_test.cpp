// The account dialogs against the loopback server: the phone dialog's checks and the row that
// follows a binding, the password checks, the armed deletion, a deletion while the server is away
// and a successful one that leaves only the cabinet root and the look of the device.
#include "settings_fixture.h"

#include "pages/settings/account_dialogs.h"
#include "pages/settings/setting_row.h"

#include "platform/plugins/preferences_store.h"

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// Each test starts from the account page and drives a dialog by object name, then compares what
// the dialog shows with what the server or the device has stored.
struct AccountDialogsTest : SettingsFixture
{
    // The ASSERT ends this helper alone. If the row never appears, the calling test still runs on
    // and fails at its own checks.
    void openAccountPage()
    {
        openSettings();
        tap(QStringLiteral("settings-group-account"));
        ASSERT_TRUE(waitFor(QStringLiteral("account-phone-row")));
    }
    // The placeholder for a missing dialog is not empty, so a wait for a non-empty error also ends
    // when the dialog has closed. Compare with an exact text, or rule the placeholder out
    // afterwards.
    QString errorText(const QString &dialogKey) const
    {
        auto *d = find<AccountDialogBase>(dialogKey);
        return d ? d->errorText() : QStringLiteral("<no dialog>");
    }
};

// The mask keeps the first three characters, puts four stars and adds whatever follows the
// seventh. "13800138000" keeps "138" and "8000"; "1380013" has exactly seven characters, so
// nothing follows the stars; "13" is shorter than the prefix and is shown whole before them.
TEST(MaskPhone, ShowsThreeDigitsStarsAndTheRestAndCopesWithShortTexts)
{
    struct Case
    {
        const char *phone;
        const char *masked;
    } cases[] = {{"13800138000", "138****8000"}, {"1380", "138****"}, {"13", "13****"}, {"1380013", "138****"}};
    for (const Case &c : cases)
        EXPECT_EQ(maskPhone(QString::fromLatin1(c.phone)), QString::fromLatin1(c.masked)) << c.phone;
    // Bound means that some non-blank text is stored. The number's format is not checked here, so
    // "1380" counts as bound.
    EXPECT_FALSE(isPhoneBound(std::nullopt));
    EXPECT_FALSE(isPhoneBound(QStringLiteral("  ")));
    EXPECT_TRUE(isPhoneBound(QStringLiteral("1380")));
}

TEST_F(AccountDialogsTest, ABadNumberSendsNothingAndABindingChangesTheRowAndTheDialog)
{
    openAccountPage();
    EXPECT_EQ(find<SettingRow>(QStringLiteral("account-phone-row"))->title(), QStringLiteral("绑定手机号"));
    EXPECT_EQ(find<SettingRow>(QStringLiteral("account-phone-row"))->value(), QStringLiteral("未绑定 · 可用于登录"));
    tap(QStringLiteral("account-phone-row"));
    ASSERT_TRUE(waitFor(QStringLiteral("account-phone-field")));
    shot(QStringLiteral("settings-phone-dialog"));
    // Forgets the requests made while the page was opening, so the zero count below covers the
    // submit alone.
    server.clearRequests();
    type(QStringLiteral("account-phone-field"), QStringLiteral("12345"));
    tap(QStringLiteral("account-phone-submit"));
    ASSERT_TRUE(waitUntil([&] { return !errorText(QStringLiteral("settings-phone-dialog")).isEmpty(); }));
    EXPECT_EQ(errorText(QStringLiteral("settings-phone-dialog")), QStringLiteral("手机号格式不正确（1 开头 11 位数字）"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/auth/phone")), 0);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("account-phone-field"))->text(), QStringLiteral("12345")) << "input kept";
    // The field itself stops at 11 characters, so a number can be too short but not too long.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("account-phone-field"))->maxLength(), 11);

    type(QStringLiteral("account-phone-field"), QStringLiteral("13800138000"));
    tap(QStringLiteral("account-phone-submit"));
    ASSERT_TRUE(waitToast(QStringLiteral("手机号已绑定，之后可用手机号登录")));
    ASSERT_TRUE(waitGone(QStringLiteral("account-phone-field")));
    EXPECT_EQ(server.phoneOf(QStringLiteral("alice")), QStringLiteral("13800138000"));
    // The row is looked up anew on each poll, because the binding may rebuild it and a pointer
    // kept from before could dangle.
    ASSERT_TRUE(waitUntil([&] {
        auto *row = find<SettingRow>(QStringLiteral("account-phone-row"));
        return row && row->value() == QStringLiteral("138****8000");
    }));
    EXPECT_EQ(find<SettingRow>(QStringLiteral("account-phone-row"))->title(), QStringLiteral("更换手机号"));
    // Opening the dialog again proves that it reads the new binding: it names the masked number
    // and its button now says 更换.
    tap(QStringLiteral("account-phone-row"));
    ASSERT_TRUE(waitFor(QStringLiteral("account-phone-current")));
    EXPECT_EQ(find<AppText>(QStringLiteral("account-phone-current"))->text(), QStringLiteral("当前绑定：138****8000"));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("account-phone-submit"))->text(), QStringLiteral("更换"));
}

// The cases run in one open dialog, which must stay open after each refusal. The last step then
// submits valid input in the same dialog.
TEST_F(AccountDialogsTest, PasswordChecksComeFirstAndASuccessCloses)
{
    openAccountPage();
    tap(QStringLiteral("account-password-row"));
    ASSERT_TRUE(waitFor(QStringLiteral("account-password-new")));
    shot(QStringLiteral("settings-password-dialog"));
    struct Case
    {
        const char *current;
        const char *next;
        // The order of the checks matters: in the first case both fields are wrong, and the
        // missing old password is the one reported. In the third the old password is given, so the
        // five-character new one is reported as below the minimum of six.
        const char *message;
    } cases[] = {{"", "12345", "请输入旧密码"}, {"", "abcdefg", "请输入旧密码"}, {"secret1", "12345", "新密码至少 6 位"}};
    for (const Case &c : cases) {
        type(QStringLiteral("account-password-current"), QString::fromLatin1(c.current));
        type(QStringLiteral("account-password-new"), QString::fromLatin1(c.next));
        tap(QStringLiteral("account-password-submit"));
        ASSERT_TRUE(waitUntil([&] { return errorText(QStringLiteral("settings-password-dialog")) == QString::fromUtf8(c.message); }))
            << c.message;
    }
    type(QStringLiteral("account-password-current"), QStringLiteral("secret1"));
    type(QStringLiteral("account-password-new"), QStringLiteral("secret22"));
    tap(QStringLiteral("account-password-submit"));
    ASSERT_TRUE(waitToast(QStringLiteral("密码已修改，下次登录请使用新密码")));
    // Read from the server's own account data, so the toast alone is not taken as proof of the
    // change.
    EXPECT_EQ(server.passwordOf(QStringLiteral("alice")), QStringLiteral("secret22"));
}

// Nothing is submitted here; the test watches the button's enabled state follow the text.
TEST_F(AccountDialogsTest, TheDeletePillArmsOnlyForTheTrimmedWord)
{
    openAccountPage();
    tap(QStringLiteral("account-delete-link"));
    ASSERT_TRUE(waitFor(QStringLiteral("account-delete-field")));
    shot(QStringLiteral("settings-delete-account-dialog"));
    struct Case
    {
        const char *typed;
        // Outer spaces are trimmed, so "  注销  " arms the button. A space inside the word stays and
        // does not, and a longer text that merely starts with the word does not either.
        bool armed;
    } cases[] = {{"", false}, {"注", false}, {"注销账号", false}, {"注 销", false}, {"  注销  ", true}, {"注销", true}};
    for (const Case &c : cases) {
        type(QStringLiteral("account-delete-field"), QString::fromUtf8(c.typed));
        EXPECT_EQ(enabled(QStringLiteral("account-delete-submit")), c.armed) << c.typed;
    }
}

TEST_F(AccountDialogsTest, ADeletionWithoutTheServerKeepsEverythingAndASuccessLeavesOnlyTheRoot)
{
    openAccountPage();
    // Sets a look that is not left to the default, so the last check can tell a kept preference
    // from one that was wiped.
    container().read(themeControllerProvider.notifier()).setMode(AppThemeMode::dark);
    const qint64 id = addTask(QStringLiteral("写报告"), QStringLiteral("公文"), at(2026, 3, 12));
    // Makes the first deletion fail. It must be in place before the submit, and clearFaults()
    // below lets the second attempt through.
    server.addFault(QStringLiteral("/api/account/delete"), testsupport::ServerFault {{}, 0, {}, {}, 0, false, true, {}, -1});
    tap(QStringLiteral("account-delete-link"));
    ASSERT_TRUE(waitFor(QStringLiteral("account-delete-field")));
    type(QStringLiteral("account-delete-field"), QStringLiteral("注销"));
    tap(QStringLiteral("account-delete-submit"));
    // This wait would also end if the dialog had closed, since the placeholder is not empty; the
    // next line rules that out.
    ASSERT_TRUE(waitUntil([&] { return !errorText(QStringLiteral("delete-account-dialog")).isEmpty(); }));
    EXPECT_NE(errorText(QStringLiteral("delete-account-dialog")), QStringLiteral("<no dialog>"));
    EXPECT_TRUE(authState().loggedIn);
    EXPECT_TRUE(server.hasAccount(QStringLiteral("alice")));
    EXPECT_TRUE(testsupport::await(db->taskDao().getById(id)).has_value()) << "nothing on the device changes";
    EXPECT_TRUE(enabled(QStringLiteral("account-delete-submit"))) << "busy is cleared";

    server.clearFaults();
    // The dialog is still open with the word in its field, so one tap is enough to try again.
    tap(QStringLiteral("account-delete-submit"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/login"); }, 5000));
    // The login page replaces the whole stack, so there is no way back to the settings of the
    // deleted account.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_FALSE(server.hasAccount(QStringLiteral("alice")));
    EXPECT_TRUE(allTasks().isEmpty());
    // Reads the folders table directly. The one row left must be the root, whether the other
    // folders were removed or the root was created again.
    const auto folders = testsupport::await(db->run([](sql::Connection &c) { return foldersTable.select(c); }));
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().id, QStringLiteral("cabinet-root"));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark")) << "the look stays";
}

} // namespace
