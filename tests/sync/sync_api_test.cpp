// The transport's push against the loopback server: the request body is written straight from the
// UTF-8 texts, the bytes a dump of the value made of them would be.
#include "core/network/auth_event_bus.h"
#include "core/network/http_client.h"
#include "core/sync/sync_api.h"
#include "support/await_task.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SyncApi, APushBodyIsTheDumpOfItsTextsEscapedAsJson)
{
    testsupport::LoopbackServer server;
    const QString token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    AuthEventBus bus;
    auto client = std::make_shared<HttpClient>([token] { return std::optional<QString>(token); }, &bus);
    client->setBaseUrlForTesting(server.baseUrl());
    HttpSyncApi api(client);

    // Escapes of every kind, Chinese and a character beyond U+FFFF; a key given twice goes in its
    // first place with its last text. The long text is escaped on the pool.
    const QByteArray awkward = QStringLiteral("[{\"name\":\"引号\\\" \\\\ \t\n\r\b\f\x01 \U0001F600\"}]").toUtf8();
    const QByteArray longText = QByteArray("[\"") + QString(120000, QChar(u'长')).toUtf8() + QByteArray("\"]");
    struct Case
    {
        const char *what;
        SyncPushData data;
        QByteArray expected;
    };
    const Case cases[] = {
        {"escapes", {{QStringLiteral("a"), awkward}, {QStringLiteral("b"), "[]"}, {QStringLiteral("a"), "{\"items\":[]}"}},
            QByteArray(R"({"data":{"a":"{\"items\":[]}","b":"[]"}})")},
        {"one key", {{QStringLiteral("work_tasks_data"), awkward}},
            QByteArray(R"({"data":{"work_tasks_data":"[{\"name\":\"引号\\\" \\\\ \t\n\r\b\f\u0001 😀\"}]"}})")},
        {"a long text", {{QStringLiteral("k"), longText}},
            QByteArray(R"({"data":{"k":"[\")") + QString(120000, QChar(u'长')).toUtf8() + QByteArray(R"(\"]"}})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        testsupport::await(api.push(c.data, {}));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().front().body, c.expected);
    }
}
