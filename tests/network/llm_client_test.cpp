// The model client against the loopback chat endpoint: its error table, its headers, its own
// time-outs.
#include "core/network/llm_client.h"
#include "platform/async/clock.h"
#include "support/loopback_server.h"
#include "support/task_probe.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using testsupport::LoopbackServer;
using testsupport::ServerFault;
using testsupport::TaskProbe;

namespace {

struct LlmClientTest : ::testing::Test
{
    LoopbackServer server;
    QUrl endpoint = server.url(QStringLiteral("/v1/chat/completions"));
    Json body = {{"model", "m1"},
        {"messages",
            Json::array({{{"role", "system"}, {"content", "你是助手"}}, {{"role", "user"}, {"content", "润色"}}})},
        {"temperature", 0.3}, {"stream", false}};

    // The message of the failure, or nothing when the call succeeded.
    std::optional<QString> failureOf(QCoro::Task<Json> task)
    {
        TaskProbe<Json> probe(std::move(task));
        EXPECT_TRUE(probe.waitDone());
        if (auto e = probe.errorAs<LlmException>())
            return e->message();
        EXPECT_FALSE(probe.failed()) << "not an LlmException";
        return std::nullopt;
    }
};

} // namespace

TEST_F(LlmClientTest, PostsTheBodyWithTheTrimmedKey)
{
    server.setChatContent(QStringLiteral("  改好了  "));
    TaskProbe<Json> probe(llmPostChat(endpoint, QStringLiteral("  sk-1 "), body));
    ASSERT_TRUE(probe.waitDone());
    ASSERT_FALSE(probe.failed());
    EXPECT_EQ(probe.value()["choices"][0]["message"]["content"], "  改好了  ");
    const auto r = server.lastRequest(QStringLiteral("/v1/chat/completions"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(r->header("Content-Type"), "application/json");
    EXPECT_EQ(r->json(), body);
}

TEST_F(LlmClientTest, ABlankKeySendsNoAuthorization)
{
    EXPECT_FALSE(failureOf(llmPostChat(endpoint, QStringLiteral("   "), body)));
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
}

TEST_F(LlmClientTest, StatusRepliesMapToTheModelTable)
{
    struct Case
    {
        int status;
        std::optional<QByteArray> body;
        QString message;
    } cases[] = {
        {401, std::nullopt, QStringLiteral("API Key 无效或无权限（401/403）")},
        {403, QByteArray(R"({"error":{"message":"quota"}})"), QStringLiteral("API Key 无效或无权限（401/403）")},
        {404, std::nullopt, QStringLiteral("接口不存在（404）：请检查 API 地址是否为 OpenAI 兼容格式、模型名是否正确")},
        {429, QByteArray(R"({"error":"slow down"})"), QStringLiteral("请求太频繁或额度不足（429）")},
        {400, QByteArray(R"({"error":{"message":"  model not found  "}})"),
            QStringLiteral("模型服务报错：model not found")},
        {400, QByteArray(R"({"error":" bad request "})"), QStringLiteral("模型服务报错：bad request")},
        {400, QByteArray(R"({"error":{"message":"  "}})"), QStringLiteral("模型服务返回错误（400）")},
        {422, QByteArray("not json"), QStringLiteral("模型服务返回错误（422）")},
        {500, std::nullopt, QStringLiteral("模型服务异常（500），请稍后重试")},
        {503, QByteArray(R"({"error":{"message":"overloaded"}})"), QStringLiteral("模型服务报错：overloaded")},
        {502, QByteArray(""), QStringLiteral("模型服务异常（502），请稍后重试")},
    };
    for (const auto &c : cases) {
        server.clearFaults();
        ServerFault f;
        f.status = c.status;
        f.body = c.body.value_or(QByteArray(R"({"ok":false})"));
        server.addFault(QStringLiteral("/v1/chat/completions"), f);
        EXPECT_EQ(failureOf(llmPostChat(endpoint, QStringLiteral("k"), body)), c.message) << c.status;
    }
}

TEST_F(LlmClientTest, AReplyThatIsNoJsonObjectIsUnparsable)
{
    const QByteArray bodies[] = {"plain words", R"(["a"])", R"("text")", ""};
    for (const auto &b : bodies) {
        server.clearFaults();
        ServerFault f;
        f.status = 200;
        f.body = b;
        server.addFault(QStringLiteral("/v1/chat/completions"), f);
        EXPECT_EQ(failureOf(llmPostChat(endpoint, {}, body)), QStringLiteral("模型服务返回了无法解析的内容"))
            << b.constData();
    }
    server.clearFaults();
    ServerFault f;
    f.malformedBody = true;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    EXPECT_EQ(failureOf(llmPostChat(endpoint, {}, body)), QStringLiteral("模型服务返回了无法解析的内容"));
}

TEST_F(LlmClientTest, ARefusedConnectionAndADroppedOne)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl dead(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(probe.serverPort()));
    probe.close();
    EXPECT_EQ(failureOf(llmPostChat(dead, {}, body)), QStringLiteral("连不上模型服务，请检查 API 地址与网络"));

    ServerFault f;
    f.closeConnection = true;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    EXPECT_EQ(failureOf(llmPostChat(endpoint, {}, body)), QStringLiteral("网络异常，请检查网络后重试"));
}

TEST_F(LlmClientTest, AModelSlowerThanTwoMinutesTimesOut)
{
    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    ServerFault f;
    f.delayMs = 60000;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    TaskProbe<Json> probe(llmPostChat(endpoint, {}, body));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    testsupport::waitUntil([] { return false; }, 50);
    clock.advance(119000); // far past the server client's 15 s
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_FALSE(probe.done());
    clock.advance(1000);
    ASSERT_TRUE(probe.waitDone());
    ASSERT_TRUE(probe.errorAs<LlmException>());
    EXPECT_EQ(probe.errorAs<LlmException>()->message(), QStringLiteral("模型服务响应超时，请重试或换更快的模型"));
}

TEST(LlmFailureMessage, KindsWithoutAStatus)
{
    HttpReply withText;
    withText.raw = R"({"error":"proxy said no"})";
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::connectionTimeout, std::nullopt),
        QStringLiteral("模型服务响应超时，请重试或换更快的模型"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::sendTimeout, withText),
        QStringLiteral("模型服务响应超时，请重试或换更快的模型"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::badCertificate, withText), QStringLiteral("模型服务安全证书校验失败"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::cancelled, std::nullopt), QStringLiteral("润色请求已取消"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::other, withText), QStringLiteral("模型服务报错：proxy said no"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::other, std::nullopt), QStringLiteral("网络异常，请检查网络后重试"));
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::badResponse, std::nullopt), QStringLiteral("模型服务返回错误（0）"));
}
