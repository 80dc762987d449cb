#include "core/sync/sync_api.h"

#include "core/network/http_client.h"

HttpSyncApi::HttpSyncApi(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

QCoro::Task<Json> HttpSyncApi::pull()
{
    auto request = _client->get(QStringLiteral("/api/data"));
    HttpReply reply = co_await request;
    Json &body = reply.data;
    if (!body.is_object())
        throw SyncPullFormatError();
    const auto ok = body.find("ok");
    if (ok == body.end() || !ok->is_boolean() || !ok->get<bool>())
        throw SyncPullFormatError();
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        co_return Json::object();
    // Moved, not copied: the data set of a large account is megabytes of JSON.
    Json out = std::move(*data);
    co_return out;
}

QCoro::Task<> HttpSyncApi::push(SyncPushData data, SyncHeaders headers)
{
    Json map = Json::object();
    for (const auto &[key, text] : data)
        map[key.toStdString()] = text.toStdString();
    Json body = Json::object();
    body["data"] = std::move(map);
    HttpRequestOptions options;
    options.headers = std::move(headers);
    auto request = _client->post(QStringLiteral("/api/data"), HttpBody::json(std::move(body)), {}, std::move(options));
    co_await request;
}
