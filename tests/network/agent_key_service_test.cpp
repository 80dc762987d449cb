/*
 * Creates, lists, re-scopes and revokes agent keys through AgentKeyService against a local test
 * server. Each test signs in first; a reply then comes from the server's own handling or from a
 * body planted for the path. The tests look at both ends: the value or error text the service
 * returns, and the request the server received.
 */
#include "core/network/agent_key_service.h"
#include "network_fixture.h"

using testsupport::ServerFault;

namespace {
struct AgentKeyTest : NetworkFixture
{
    AgentKeyService keys {&client};

    // Plants a reply with status 200 and the given body. A test that plants another one calls
    // clearFaults() first, so that the earlier body is out of the way.
    void answer(const QString &path, QByteArray body)
    {
        ServerFault f;
        f.status = 200;
        f.body = std::move(body);
        server.addFault(path, f);
    }
};
} // namespace

TEST_F(AgentKeyTest, CreateListRescopeAndRevoke)
{
    signIn();
    auto created = run(keys.create(QStringLiteral("  周报助手 "), {QStringLiteral("会议"), QStringLiteral("公文")}));
    ASSERT_TRUE(created.ok()) << created.error.toStdString();
    EXPECT_FALSE(created.value->plain.isEmpty());
    // The whole body is compared, which fixes the trimmed name and the order of the two fields.
    EXPECT_EQ(server.lastRequest()->body, QByteArray(R"({"name":"周报助手","categories":["会议","公文"]})"));

    auto listed = run(keys.list());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value->size(), 1);
    const AgentKeyInfo k = listed.value->front();
    EXPECT_EQ(k.name, QStringLiteral("周报助手"));
    EXPECT_EQ(k.categories, (QStringList {QStringLiteral("会议"), QStringLiteral("公文")}));
    EXPECT_FALSE(k.lastUsedAt);

    auto updated = run(keys.updateCategories(k.id, {QStringLiteral("外出")}));
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated.value->categories, QStringList {QStringLiteral("外出")});
    EXPECT_EQ(server.lastRequest()->method, "PUT");
    EXPECT_EQ(server.lastRequest()->path, QStringLiteral("/api/agentkey/%1/categories").arg(k.id));

    EXPECT_EQ(run(keys.revoke(k.id)), std::nullopt);
    EXPECT_EQ(server.lastRequest()->method, "DELETE");
    EXPECT_TRUE(server.agentKeys(QStringLiteral("alice")).isEmpty());
    // The server no longer has it.
    EXPECT_EQ(run(keys.revoke(k.id)), QStringLiteral("请求失败（404）"));
}

TEST_F(AgentKeyTest, LocalChecksSendNothing)
{
    signIn();
    EXPECT_EQ(
        run(keys.create(QStringLiteral("   "), {QStringLiteral("会议")})).error, QStringLiteral("请输入 Key 名称"));
    EXPECT_EQ(run(keys.updateCategories(3, {})).error, QStringLiteral("至少勾选一个类目"));
    // Zero also means that signIn() itself sends no request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AgentKeyTest, RepliesAreReadStrictly)
{
    signIn();
    answer(QStringLiteral("/api/agentkey"),
        R"({"ok":true,"keys":[{"id":3,"name":"a","categories":["会议",5],"lastUsedAt":1700000000000.0},7]})");
    auto listed = run(keys.list());
    ASSERT_TRUE(listed.ok());
    // The bare 7 is skipped as a key and the 5 as a category, and the rest is kept. In the bodies
    // below a wrong type in a key's own field, or a wrong outer shape, fails the whole list.
    ASSERT_EQ(listed.value->size(), 1);
    EXPECT_EQ(listed.value->front().categories, QStringList {QStringLiteral("会议")});
    EXPECT_EQ(listed.value->front().lastUsedAt, 1700000000000LL);

    const QByteArray broken[] = {
        R"({"ok":true,"keys":[{"id":3,"createdAt":"yesterday"}]})",
        R"({"ok":true,"keys":{"id":3}})",
        R"({"ok":true,"keys":[{"id":"3"}]})",
        R"([])",
    };
    for (const auto &b : broken) {
        server.clearFaults();
        answer(QStringLiteral("/api/agentkey"), b);
        EXPECT_EQ(run(keys.list()).error, QStringLiteral("操作失败，请重试")) << b.constData();
    }

    server.clearFaults();
    answer(QStringLiteral("/api/agentkey"), R"({"ok":true,"key":{"id":9,"name":"b"}})");
    auto created = run(keys.create(QStringLiteral("b"), {}));
    ASSERT_TRUE(created.ok());
    // A reply without the plain key is still a success, with an empty text in its place.
    EXPECT_EQ(created.value->plain, QString());
    // Creating accepts an empty category list and sends it as [], while updateCategories() refuses
    // one.
    EXPECT_EQ(server.lastRequest()->body, QByteArray(R"({"name":"b","categories":[]})"));

    server.clearFaults();
    server.failWith(QStringLiteral("/api/agentkey"), 403, QStringLiteral("无权创建"));
    EXPECT_EQ(run(keys.create(QStringLiteral("b"), {})).error, QStringLiteral("无权创建"));
}
