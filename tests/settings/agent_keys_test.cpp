// The agent keys against the loopback server: the section row's count, the empty list, creating a
// key (the plain text shown once), the whitelist that never empties, revoking, and a failed
// refresh that a later one repairs.
#include "settings_fixture.h"

#include "pages/settings/agent_keys_dialog.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "providers/network_providers.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// The tests compare three places: the settings row's count, the dialog's tiles and the keys the
// server holds for alice.
struct AgentKeysTest : SettingsFixture
{
    // The placeholder equals none of the expected values, so a wait on this text simply goes on
    // until the row exists.
    QString accessValue() const
    {
        auto *row = find<SettingRow>(QStringLiteral("agent-access-row"));
        return row ? row->value() : QStringLiteral("<missing>");
    }
    void openGeneral()
    {
        openSettings();
        tap(QStringLiteral("settings-group-general"));
        ASSERT_TRUE(waitFor(QStringLiteral("agent-access-row")));
    }
    // The create button can be there while the list is still loading, so the second wait is needed
    // before a caller looks for tiles or the empty text.
    void openDialog()
    {
        tap(QStringLiteral("agent-access-row"));
        ASSERT_TRUE(waitFor(QStringLiteral("agent-key-create-btn")));
        ASSERT_TRUE(waitGone(QStringLiteral("agent-keys-loading")));
    }
    // Goes through the app's own service instead of the dialog, so a user must be signed in first.
    // The id is taken from the last key the server holds, which is why keys have to be created one
    // after another.
    qint64 createOnServer(const QString &name, QStringList cats)
    {
        auto answer = testsupport::await(container().read(agentKeyServiceProvider)->create(name, cats));
        EXPECT_TRUE(answer.ok());
        return server.agentKeys(QStringLiteral("alice")).last().value("id", qint64(0));
    }
    // Null when the chip is not built; callers dereference the result, so they wait for the form
    // first.
    ChoiceChip *chip(const QString &key) const { return find<ChoiceChip>(key); }
};

// Month, day, hour and minute are padded to two digits: 7 March 09:05 gives "03-07 09:05".
TEST(AgentKeyTime, IsMonthDayHourMinuteWithoutTheYear)
{
    EXPECT_EQ(agentKeyTimeText(at(2026, 3, 7, 9, 5).toMSecsSinceEpoch()), QStringLiteral("03-07 09:05"));
    // 灵感 is put in front when the given list lacks it. When it is already there, the list keeps
    // its order and gains no duplicate.
    EXPECT_EQ(agentKeyCategoryOptions({QStringLiteral("任务"), QStringLiteral("会议")}),
        (QStringList {QStringLiteral("灵感"), QStringLiteral("任务"), QStringLiteral("会议")}));
    EXPECT_EQ(agentKeyCategoryOptions({QStringLiteral("任务"), QStringLiteral("灵感")}),
        (QStringList {QStringLiteral("任务"), QStringLiteral("灵感")}));
}

// Follows one key from the empty list through the form and the plain text to its tile, and ends at
// the count in the settings row.
TEST_F(AgentKeysTest, CreatingAKeyShowsItsPlainTextOnceAndTheWhitelistNeverEmpties)
{
    openGeneral();
    ASSERT_TRUE(waitUntil([&] { return accessValue() == QStringLiteral("未创建"); }));
    openDialog();
    EXPECT_TRUE(has(QStringLiteral("agent-keys-empty")));
    shot(QStringLiteral("settings-agent-keys-empty"));
    tap(QStringLiteral("agent-key-create-btn"));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-name-field")));
    EXPECT_TRUE(chip(QStringLiteral("agent-key-cat-灵感"))->selected());
    tap(QStringLiteral("agent-key-cat-灵感"));
    EXPECT_TRUE(chip(QStringLiteral("agent-key-cat-灵感"))->selected()) << "the only chosen category stays";
    // A second category is added while the first stays selected, so the stored key must carry
    // both.
    tap(QStringLiteral("agent-key-cat-会议"));
    ASSERT_TRUE(waitUntil([&] { return chip(QStringLiteral("agent-key-cat-会议"))->selected(); }));
    // Cleared just before the blank name is submitted, so the zero count below shows that the name
    // was refused without asking the server.
    server.clearRequests();
    // Three spaces are not an empty text, so this case passes only if the name is trimmed before
    // the check.
    type(QStringLiteral("agent-key-name-field"), QStringLiteral("   "));
    tap(QStringLiteral("agent-key-create-submit"));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-keys-create-error")));
    EXPECT_EQ(find<AppText>(QStringLiteral("agent-keys-create-error"))->text(), QStringLiteral("请输入 Key 名称（如：我的 Vostrel）"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/agentkey")), 0);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("agent-key-name-field"))->maxLength(), 20);
    type(QStringLiteral("agent-key-name-field"), QStringLiteral("我的 Vostrel"));
    shot(QStringLiteral("settings-agent-keys-create"));
    tap(QStringLiteral("agent-key-create-submit"));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-plain-text")));
    // Copied while it is on screen, because the field is gone once the done button is tapped and
    // the clipboard check needs the value.
    const QString plain = find<QLineEdit>(QStringLiteral("agent-key-plain-text"))->text();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("ak_")));
    const Json stored = server.agentKeys(QStringLiteral("alice")).first();
    EXPECT_EQ(stored["categories"], Json::array({"灵感", "会议"}));
    shot(QStringLiteral("settings-agent-keys-plain"));
    tap(QStringLiteral("agent-key-plain-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain);
    EXPECT_TRUE(waitToast(QStringLiteral("Key 已复制")));
    tap(QStringLiteral("agent-key-plain-done"));
    // The server's id names the tile and its labels, so it ties what is shown to what was stored.
    const qint64 id = stored.value("id", qint64(0));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-tile-") + QString::number(id)));
    EXPECT_FALSE(has(QStringLiteral("agent-key-plain-text"))) << "the plain text is gone";
    EXPECT_EQ(find<AppText>(QStringLiteral("agent-key-used-") + QString::number(id))->text(), QStringLiteral("未使用过"));
    tap(QStringLiteral("agent-key-close"));
    ASSERT_TRUE(waitUntil([&] { return accessValue() == QStringLiteral("1 把有效"); })) << "reloaded after the dialog";
}

// The keys are created before the settings page opens, so its first load already has to count
// three. That is also why the page is pushed by hand here, after the sign-in.
TEST_F(AgentKeysTest, ThreeKeysWhitelistRevokeAndAFailedRefresh)
{
    boot();
    signIn();
    const qint64 a = createOnServer(QStringLiteral("甲"), {QStringLiteral("灵感")});
    // This key's category is one that the editor would not offer by itself, which prepares the
    // whitelist check below.
    const qint64 b = createOnServer(QStringLiteral("乙"), {QStringLiteral("科研")});
    const qint64 c = createOnServer(QStringLiteral("丙"), {QStringLiteral("会议")});
    async::spawn(nav()->pushNamed(QStringLiteral("/settings")), QStringLiteral("[test]"));
    ASSERT_TRUE(waitFor(QStringLiteral("settings-group-general")));
    tap(QStringLiteral("settings-group-general"));
    ASSERT_TRUE(waitUntil([&] { return accessValue() == QStringLiteral("3 把有效"); }));
    openDialog();
    shot(QStringLiteral("settings-agent-keys-list"));

    tap(QStringLiteral("agent-key-cats-edit-") + QString::number(b));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-editcat-科研")));
    EXPECT_TRUE(chip(QStringLiteral("agent-key-editcat-科研"))->selected()) << "a category no longer listed is offered";
    tap(QStringLiteral("agent-key-editcat-科研"));
    EXPECT_TRUE(chip(QStringLiteral("agent-key-editcat-科研"))->selected()) << "never empty";
    // Once a second category is chosen the save goes through, and the toast lists both in the
    // order 科研, 公文.
    tap(QStringLiteral("agent-key-editcat-公文"));
    ASSERT_TRUE(waitUntil([&] { return chip(QStringLiteral("agent-key-editcat-公文"))->selected(); }));
    tap(QStringLiteral("agent-key-cats-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("类目白名单已更新：科研、公文")));

    // Cancelling comes first and must leave all three keys on the server; the same button is then
    // used again to confirm.
    tap(QStringLiteral("agent-key-revoke-") + QString::number(c));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-revoke-cancel")));
    tap(QStringLiteral("agent-key-revoke-cancel"));
    EXPECT_EQ(server.agentKeys(QStringLiteral("alice")).size(), 3);
    tap(QStringLiteral("agent-key-revoke-") + QString::number(c));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-key-revoke-confirm")));
    tap(QStringLiteral("agent-key-revoke-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("已吊销「丙」")));
    ASSERT_TRUE(waitGone(QStringLiteral("agent-key-tile-") + QString::number(c)));
    EXPECT_EQ(server.agentKeys(QStringLiteral("alice")).size(), 2);

    // A failed refresh replaces the list with the error, so the tile of a key that still exists on
    // the server disappears too.
    server.failWith(QStringLiteral("/api/agentkey"), 500, QStringLiteral("服务器维护中"));
    tap(QStringLiteral("agent-keys-refresh"));
    ASSERT_TRUE(waitFor(QStringLiteral("agent-keys-error")));
    ASSERT_TRUE(waitGone(QStringLiteral("agent-key-tile-") + QString::number(a)));
    EXPECT_FALSE(has(QStringLiteral("agent-keys-loading"))) << "no spinner on a refresh";
    server.clearFaults();
    // A hand-written answer for the next GET: one key with a last-used time, which the keys
    // created above have not got. The server's own list is left as it is.
    const Json used = {{"keys", Json::array({{{"id", a}, {"name", "甲"}, {"categories", Json::array({"灵感"})},
                                    {"lastUsedAt", at(2026, 3, 7, 9, 5).toMSecsSinceEpoch()}}})}};
    // Here the fault serves as a scripted success, with status 200 and the JSON above as its body.
    // The earlier failure has to be cleared first so that it does not answer instead.
    server.addFault(QStringLiteral("/api/agentkey"), testsupport::ServerFault {"GET", 200, {}, QByteArray::fromStdString(used.dump()), 0,
                                                        false, false, {}, 1});
    tap(QStringLiteral("agent-keys-refresh"));
    // Inside the lambda, used is the label and hides the JSON value of the same name. The label is
    // looked up on each poll because the failed refresh had removed the tile.
    ASSERT_TRUE(waitUntil([&] {
        auto *used = find<AppText>(QStringLiteral("agent-key-used-") + QString::number(a));
        return used && used->text() == QStringLiteral("最后使用 03-07 09:05");
    }));
    EXPECT_FALSE(has(QStringLiteral("agent-keys-error"))) << "a good refresh shows the keys again";
}

} // namespace
