// The transport of the synchronisation: the whole data set of the account as one map from sync key
// to value, fetched by GET "/api/data" and sent by POST "/api/data" through the shared server client
// (its base URL, bearer token, time-outs and 401 rule).
#pragma once

#include "core/utils/json_util.h"

#include "platform/async/app_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

class HttpClient;

// A pull reply that is not {"ok": true, …}.
class SyncPullFormatError : public AppError
{
public:
    SyncPullFormatError()
        : AppError(QStringLiteral("pull 响应异常"))
    {
    }
};

// Sync key to its JSON text in UTF-8, in the order the keys are to be sent.
using SyncPushData = QList<QPair<QString, QByteArray>>;
using SyncHeaders = QList<QPair<QByteArray, QByteArray>>;

// A pull reply's "data" object with its long texts (a key's records: megabytes) still unread: each
// stands in `data` as a placeholder of its place in `body` (see jsonutil::parseDeferring), to be
// read with text(), so that a key whose text has not changed since the last pull is never unescaped.
struct PulledData
{
    Json data = Json::object();
    std::shared_ptr<const QByteArray> body;

    // The text a member's placeholder stands for; none when it is none or no valid JSON string
    // (the reply was damaged).
    std::optional<std::string> text(const Json &member) const;
};

class SyncApi
{
public:
    virtual ~SyncApi() = default;
    // The server's "data" object (an empty one when "data" is not an object). Throws
    // SyncPullFormatError for any other reply body, and the client's HttpFailure as it comes.
    virtual QCoro::Task<Json> pull() = 0;
    // The same with its long texts unread. The reply is valid only when each of them reads; a caller
    // that does not read one must know it from before (the same bytes read well then).
    virtual QCoro::Task<PulledData> pullDeferring() = 0;
    // {"data": {key: text, …}}; any 2xx reply is success, its body is not read. Each text is let go
    // of once written into the request.
    virtual QCoro::Task<> push(SyncPushData data, SyncHeaders headers) = 0;
};

class HttpSyncApi final : public SyncApi
{
public:
    explicit HttpSyncApi(std::shared_ptr<HttpClient> client);
    QCoro::Task<Json> pull() override;
    QCoro::Task<PulledData> pullDeferring() override;
    QCoro::Task<> push(SyncPushData data, SyncHeaders headers) override;

private:
    std::shared_ptr<HttpClient> _client;
};
