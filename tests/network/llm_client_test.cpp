// The model client's one call against the loopback chat endpoint: the endpoint made from the base
// address, the checks made before sending, the request, its error table and its own time-outs.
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

// Each test gets its own loopback server. The server has to be declared before config, whose
// initializer reads the server's base address.
struct LlmClientTest : ::testing::Test
{
    LoopbackServer server;
    // The trailing slash is deliberate: the tests expect "/v1/" to become "/v1/chat/completions",
    // without a doubled slash.
    LlmConfig config {server.baseUrl().toString() + QStringLiteral("/v1/"), QStringLiteral("k"), QStringLiteral("m1")};

    // The answer, or the message of the failure.
    QString outcomeOf(LlmConfig c, QString prompt = QStringLiteral("你是助手"), QString text = QStringLiteral("润色"))
    {
        // Success and failure are folded into one string, so a table row can hold either. An error
        // of another type is reported by the EXPECT below and yields an empty string.
        TaskProbe<QString> probe(llmChatCompletion(std::move(c), std::move(prompt), std::move(text)));
        EXPECT_TRUE(probe.waitDone());
        if (auto e = probe.errorAs<LlmException>())
            return QStringLiteral("failed: ") + e->message();
        EXPECT_FALSE(probe.failed()) << "not an LlmException";
        return probe.failed() ? QString() : probe.value();
    }
    QString outcomeOf() { return outcomeOf(config); }

    // Makes the chat path answer with this status and body. The old faults are cleared first, so a
    // table can call this once per row without the previous row's reply staying in force.
    void answer(int status, QByteArray body)
    {
        server.clearFaults();
        ServerFault f;
        f.status = status;
        f.body = std::move(body);
        server.addFault(QStringLiteral("/v1/chat/completions"), f);
    }
};

// Builds the same prefix that outcomeOf() puts before an LlmException's message, so the two must
// change together.
QString failed(const QString &message)
{
    return QStringLiteral("failed: ") + message;
}

} // namespace

TEST_F(LlmClientTest, PostsThePromptAndTheTextAndAnswersTheTrimmedContent)
{
    server.setChatContent(QStringLiteral("  改好了  "));
    LlmConfig c = config;
    // Blanks surround the key, the model and the answer, and all three must be gone: "  sk-1 " is
    // sent as "Bearer sk-1".
    c.key = QStringLiteral("  sk-1 ");
    c.model = QStringLiteral(" m1 ");
    EXPECT_EQ(outcomeOf(c), QStringLiteral("改好了"));
    const auto r = server.lastRequest();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->path, QStringLiteral("/v1/chat/completions"));
    EXPECT_EQ(r->header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(r->header("Content-Type"), "application/json");
    // The body is compared byte for byte, which also fixes the order of the keys, the compact form
    // and the way 0.3 is written.
    EXPECT_EQ(r->body,
        QByteArray(R"({"model":"m1","messages":[{"role":"system","content":"你是助手"},)"
                   R"({"role":"user","content":"润色"}],"temperature":0.3,"stream":false})"));
}

TEST_F(LlmClientTest, TheEndpointFollowsTheBaseAddress)
{
    const QString origin = server.baseUrl().toString();
    // The rows cover a trailing slash, blanks around the address, a longer path before "/v1", and
    // an address that already ends in "chat/completions", which must not get that part twice.
    const struct
    {
        QString base;
        QString path;
    } cases[] = {
        {origin + QStringLiteral("/v1/"), QStringLiteral("/v1/chat/completions")},
        {QStringLiteral("  ") + origin + QStringLiteral("  "), QStringLiteral("/v1/chat/completions")},
        {origin + QStringLiteral("/compat/v1"), QStringLiteral("/compat/v1/chat/completions")},
        {origin + QStringLiteral("/api/chat/completions/"), QStringLiteral("/api/chat/completions")},
    };
    for (const auto &c : cases) {
        LlmConfig cfg = config;
        cfg.base = c.base;
        // No content was set, so the expected answer is the loopback server's own default.
        EXPECT_EQ(outcomeOf(cfg), QStringLiteral("好的")) << c.base.toStdString();
        EXPECT_EQ(server.lastRequest()->path, c.path) << c.base.toStdString();
    }
}

TEST_F(LlmClientTest, ABlankKeySendsNoAuthorization)
{
    LlmConfig c = config;
    // U+3000 is the full-width space. Trimming ASCII blanks alone would leave it as a key and send
    // a header.
    c.key = QStringLiteral(" \u3000 ");
    EXPECT_EQ(outcomeOf(c), QStringLiteral("好的"));
    EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
}

TEST_F(LlmClientTest, BadSettingsAreRefusedBeforeAnyRequest)
{
    const QString invalid = failed(QStringLiteral("API 地址无效：需以 http(s):// 开头"));
    const QString noModel = failed(QStringLiteral("请先在设置中填写模型名"));
    // The fourth row has a host and a port but no scheme, which is refused just like a wrong
    // scheme. The last one has a good address, so only there does the blank model decide.
    const struct
    {
        QString base;
        QString model;
        QString outcome;
    } cases[] = {
        {QString(), QStringLiteral("m1"), invalid},
        {QStringLiteral("   "), QStringLiteral("m1"), invalid},
        {QStringLiteral("ftp://127.0.0.1/v1"), QStringLiteral("m1"), invalid},
        {QStringLiteral("127.0.0.1:8080/v1"), QStringLiteral("m1"), invalid},
        {QStringLiteral("ftp://127.0.0.1/v1"), QString(), invalid}, // the address is checked first
        {config.base, QStringLiteral("  "), noModel},
    };
    for (const auto &c : cases) {
        LlmConfig cfg = config;
        cfg.base = c.base;
        cfg.model = c.model;
        EXPECT_EQ(outcomeOf(cfg), c.outcome) << c.base.toStdString();
    }
    // One count after the loop covers all the rows: a request sent by any of them would show here.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LlmClientTest, StatusRepliesMapToTheModelTable)
{
    // The 403 and 429 rows carry a message of their own, yet the fixed text wins. For 400 and 503
    // the server's message is preferred, trimmed, whether "error" is an object or a plain string.
    // If it is blank or the body isn't JSON, the text falls back to one with the status number,
    // worded differently for 4xx and 5xx.
    struct Case
    {
        int status;
        // No value means the default {"ok":false}, JSON without an error message. That differs
        // from the 502 row, whose body is really empty.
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
        answer(c.status, c.body.value_or(QByteArray(R"({"ok":false})")));
        EXPECT_EQ(outcomeOf(), failed(c.message)) << c.status;
    }
}

TEST_F(LlmClientTest, RepliesWithoutTextOrThatAreNoJsonObject)
{
    const QString unparsable = failed(QStringLiteral("模型服务返回了无法解析的内容"));
    const QString empty = failed(QStringLiteral("模型未返回内容，请重试或换一个模型"));
    // All of these replies have status 200. JSON that isn't an object counts as unparsable, while
    // an object without usable text counts as empty. In the last row the blank message content
    // gives way to the choice's "text", which is trimmed too.
    const struct
    {
        QByteArray body;
        QString outcome;
    } cases[] = {
        {"plain words", unparsable},
        {R"(["a"])", unparsable},
        {R"("text")", unparsable},
        {"", unparsable},
        {R"({"choices":[]})", empty},
        {R"({"choices":[{"message":{"content":"  "}}]})", empty},
        {R"({"id":"x"})", empty},
        {R"({"choices":[{"message":{"content":" "},"text":" 旧式补全 "}]})", QStringLiteral("旧式补全")},
    };
    for (const auto &c : cases) {
        answer(200, c.body);
        EXPECT_EQ(outcomeOf(), c.outcome) << c.body.constData();
    }
    // The last row's fault sits on the same path, so it is removed before the malformed one is
    // added.
    server.clearFaults();
    ServerFault f;
    f.malformedBody = true;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    EXPECT_EQ(outcomeOf(), unparsable);
}

TEST_F(LlmClientTest, ARefusedConnectionAndADroppedOne)
{
    // Listening on port 0 lets the system pick a free port. Closing the listener leaves an address
    // where nobody answers, and the port has to be read before that, since a closed server reports
    // 0.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    LlmConfig dead = config;
    dead.base = QStringLiteral("http://127.0.0.1:%1/v1").arg(probe.serverPort());
    probe.close();
    EXPECT_EQ(outcomeOf(dead), failed(QStringLiteral("连不上模型服务，请检查 API 地址与网络")));

    // Here the connection is made and then dropped, so the message speaks of the network rather
    // than of a service that can't be reached.
    ServerFault f;
    f.closeConnection = true;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    EXPECT_EQ(outcomeOf(), failed(QStringLiteral("网络异常，请检查网络后重试")));
}

TEST_F(LlmClientTest, AModelSlowerThanTwoMinutesTimesOut)
{
    async::ManualClock clock;
    // The manual clock is installed before the call starts, so that the call's time-out is counted
    // on it and two minutes pass without real waiting.
    async::ScopedClock scope(&clock);
    ServerFault f;
    f.delayMs = 60000;
    server.addFault(QStringLiteral("/v1/chat/completions"), f);
    TaskProbe<QString> probe(llmChatCompletion(config, QStringLiteral("p"), QStringLiteral("t")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    // The condition never holds, so this is just a 50 ms wait that lets the call settle before the
    // clock jumps.
    testsupport::waitUntil([] { return false; }, 50);
    clock.advance(119000); // far past the server client's 15 s
    testsupport::waitUntil([] { return false; }, 20);
    // At 119 s the call must still be pending. The next 1000 ms bring the clock to 120 s, and only
    // then may it fail.
    EXPECT_FALSE(probe.done());
    clock.advance(1000);
    ASSERT_TRUE(probe.waitDone());
    ASSERT_TRUE(probe.errorAs<LlmException>());
    EXPECT_EQ(probe.errorAs<LlmException>()->message(), QStringLiteral("模型服务响应超时，请重试或换更快的模型"));
}

TEST(LlmFailureMessage, KindsWithoutAStatus)
{
    // This reply has an error text so that the checks can tell which kinds use it: a send time-out
    // and a bad certificate keep their fixed message, while "other" quotes it.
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
    // With no reply there is no status to show, so the number in the message is 0.
    EXPECT_EQ(llmFailureMessage(HttpFailureKind::badResponse, std::nullopt), QStringLiteral("模型服务返回错误（0）"));
}
