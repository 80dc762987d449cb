/*
 * Lists, creates, changes and revokes agent keys over HTTP, as coroutines that report failure in
 * their result. Each method sends one request inside a try block and checks the reply there, so a
 * failed request and a malformed reply both end in the same catch and come back as text from
 * friendlyHttpError. Input checks come first and return without a request.
 */
#include "core/network/agent_key_service.h"

#include "core/network/friendly_http_error.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/utils/text_util.h"

AgentKeyInfo AgentKeyInfo::fromJson(const Json &object)
{
    AgentKeyInfo k;
    k.id = jsonread::optIntegerStrict(object, "id").value_or(0);
    k.name = jsonread::textOf(object, "name");
    // Categories that are missing or not an array leave the list empty, and elements that are not
    // text are skipped: ["a", 3] gives just "a".
    if (const Json *cats = jsonread::present(object, "categories"); cats && cats->is_array())
        for (const auto &c : *cats)
            if (c.is_string())
                k.categories << QString::fromStdString(c.get<std::string>());
    jsonread::optIntegerStrict(object, "createdAt"); // checked, not kept
    k.lastUsedAt = jsonread::optIntegerStrict(object, "lastUsedAt");
    return k;
}

namespace {

// The checks must precede the last line, since reading a missing key of a const Json is undefined.
// The result refers into body, so the reply has to outlive it.
const Json &objectMember(const Json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_object())
        throw ReplyFormatError(QStringLiteral("回复缺少“%1”").arg(QString::fromLatin1(key)));
    return body[key];
}

Json categoriesJson(const QStringList &categories)
{
    // Started as an array so that an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const auto &c : categories)
        list.push_back(c.toStdString());
    return list;
}

} // namespace

QCoro::Task<ServiceAnswer<QList<AgentKeyInfo>>> AgentKeyService::list()
{
    using Answer = ServiceAnswer<QList<AgentKeyInfo>>;
    // Declared outside the try block so that the handler only stores the exception and the failure
    // is built after it.
    std::exception_ptr error;
    try {
        const QString path = QStringLiteral("/api/agentkey");
        const HttpReply reply = co_await _client->get(path);
        const Json &body = reply.data;
        if (!body.is_object() || !body.contains("keys") || !body["keys"].is_array())
            throw ReplyFormatError(QStringLiteral("回复缺少“keys”"));
        QList<AgentKeyInfo> keys;
        // Entries that are not objects are skipped, but an exception from fromJson on one entry
        // fails the whole list. An empty array is a success with no keys.
        for (const auto &item : body["keys"])
            if (item.is_object())
                keys << AgentKeyInfo::fromJson(item);
        co_return Answer::success(std::move(keys));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Answer::failure(friendlyHttpError(error));
}

QCoro::Task<ServiceAnswer<AgentKeyCreated>> AgentKeyService::create(QString name, QStringList categories)
{
    using Answer = ServiceAnswer<AgentKeyCreated>;
    const QString trimmed = textutil::trimmed(name);
    // The check uses the trimmed name, which is also what is sent, so a name of blanks never
    // reaches the server.
    if (trimmed.isEmpty())
        co_return Answer::failure(QStringLiteral("请输入 Key 名称"));
    std::exception_ptr error;
    try {
        // A braced list of pairs that each start with text becomes a JSON object, here with the
        // members name and categories.
        Json body = {{"name", trimmed.toStdString()}, {"categories", categoriesJson(categories)}};
        const QString path = QStringLiteral("/api/agentkey");
        const HttpReply reply = co_await _client->post(path, HttpBody::json(std::move(body)));
        const Json &key = objectMember(reply.data, "key");
        AgentKeyInfo::fromJson(key); // the record must read, though only the plain key is kept
        co_return Answer::success(AgentKeyCreated {jsonread::textOf(key, "plain")});
    } catch (...) {
        error = std::current_exception();
    }
    co_return Answer::failure(friendlyHttpError(error));
}

QCoro::Task<ServiceAnswer<AgentKeyInfo>> AgentKeyService::updateCategories(qint64 id, QStringList categories)
{
    using Answer = ServiceAnswer<AgentKeyInfo>;
    if (categories.isEmpty())
        co_return Answer::failure(QStringLiteral("至少勾选一个类目"));
    std::exception_ptr error;
    try {
        const QString path = QStringLiteral("/api/agentkey/%1/categories").arg(id);
        HttpBody payload = HttpBody::json(Json {{"categories", categoriesJson(categories)}});
        const HttpReply reply = co_await _client->put(path, std::move(payload));
        // The record returned is the one in the server's reply, not one built from the categories
        // sent.
        co_return Answer::success(AgentKeyInfo::fromJson(objectMember(reply.data, "key")));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Answer::failure(friendlyHttpError(error));
}

// The result is the error text, so none means the key was revoked. The reply's content is not
// looked at: a request that does not throw counts as success.
QCoro::Task<std::optional<QString>> AgentKeyService::revoke(qint64 id)
{
    std::exception_ptr error;
    try {
        const QString path = QStringLiteral("/api/agentkey/%1").arg(id);
        co_await _client->del(path);
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    co_return friendlyHttpError(error);
}
