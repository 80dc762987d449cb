// Another account's data on this device: the root asks before any of it is removed.

#include "providers/sync_providers.h"

#include "root_fixture.h"

#include <QLabel>

using namespace rootfixture;
using testsupport::waitUntil;

namespace {

// Drives the account question through the real window: a pending switch is set by hand, and the
// tests then wait for the dialog's buttons.
struct AccountSwitchTest : RootFixture
{
    // Looks the button up anew on each call and gives null until the dialog exists, which is what
    // the waits below poll for.
    QWidget *dialogButton(const QString &key) const { return app->window()->findChild<QWidget *>(key); }
    // Writes the pending switch straight into the provider, so no sync has to run to raise the
    // question.
    void pend(const QString &name)
    {
        container().read(syncAccountSwitchProvider.notifier()).set(SyncAccountSwitch {name});
    }
};

} // namespace

TEST_F(AccountSwitchTest, DecliningSignsTheNewAccountOutAndKeepsTheData)
{
    start();
    signIn(QStringLiteral("bob"));
    // This row stands for the other account's local data; the count of rows at the end tells
    // whether it was kept.
    testsupport::await(db->run([](sql::Connection &c) {
        return tasksTable.insert(c,
            TasksCompanion::insert(QStringLiteral("甲的任务"), TaskSource::oral, QDateTime::currentDateTime(),
                QDateTime::currentDateTime(), TaskStatus::progress, TaskPriority::mid));
    }));
    pend(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("dialog-cancel")) != nullptr; }));
    auto *message = app->window()->findChild<QLabel *>(QStringLiteral("dialog-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("「bob」")));
    testsupport::saveScreenshot(app->window(), QStringLiteral("account-switch"));

    QTest::mouseClick(dialogButton(QStringLiteral("dialog-cancel")), Qt::LeftButton);
    // Signing out happens after the click, so the test waits for it before reading the other
    // state. By then the pending switch must be cleared too, or the question would remain open.
    ASSERT_TRUE(waitUntil([&] { return !authState().loggedIn; }));
    EXPECT_FALSE(container().read(syncAccountSwitchProvider).has_value());
    EXPECT_EQ(testsupport::await(db->run([](sql::Connection &c) { return tasksTable.select(c).size(); })), 1);
}

TEST_F(AccountSwitchTest, ConfirmingRemovesTheOtherAccountsLocalData)
{
    start();
    signIn(QStringLiteral("bob"));
    testsupport::await(db->run([](sql::Connection &c) {
        return tasksTable.insert(c,
            TasksCompanion::insert(QStringLiteral("甲的任务"), TaskSource::oral, QDateTime::currentDateTime(),
                QDateTime::currentDateTime(), TaskStatus::progress, TaskPriority::mid));
    }));
    pend(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return dialogButton(QStringLiteral("dialog-confirm")) != nullptr; }));
    QTest::mouseClick(dialogButton(QStringLiteral("dialog-confirm")), Qt::LeftButton);
    // Waits for the pending switch to clear, not for the dialog to close. The rows are counted
    // straight after, so the removal must be finished by the time the switch clears.
    ASSERT_TRUE(waitUntil([&] { return !container().read(syncAccountSwitchProvider).has_value(); }));
    EXPECT_EQ(testsupport::await(db->run([](sql::Connection &c) { return tasksTable.select(c).size(); })), 0);
    // Unlike declining, confirming keeps the new account signed in.
    EXPECT_TRUE(authState().loggedIn);
}
