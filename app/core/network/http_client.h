// The one client for the system's own server: paths relative to the server origin, JSON bodies,
// the bearer token on every request once there is one, our own time-outs (10 s to connect, 15 s
// to send and to receive), and the 401 rule: any 401 reply raises AuthEventBus before the failure
// reaches the caller. Requests may run side by side; nothing here serialises them.
#pragma once

#include "core/network/http_failure.h"
#include "core/network/network_transport.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AuthEventBus;
class QNetworkAccessManager;

// A request body: nothing, a JSON value (sent as compact UTF-8 text) or raw bytes.
class HttpBody
{
public:
    HttpBody() = default;
    static HttpBody json(Json value);
    static HttpBody bytes(QByteArray value);

    bool isEmpty() const { return !_bytes; }
    const std::optional<QByteArray> &encoded() const { return _bytes; }

private:
    std::optional<QByteArray> _bytes;
};

using HttpQuery = QList<QPair<QString, QString>>;

struct HttpRequestOptions
{
    // Extra headers; one of the same name replaces the default.
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<qint64> sendTimeoutMs;
    std::optional<qint64> receiveTimeoutMs;
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    // False: a 2xx reply's body stays in `raw` only, for a caller that reads it its own way.
    bool decodeBody = true;
};

class HttpClient : public QObject
{
public:
    using TokenSource = std::function<std::optional<QString>()>;

    // tokenSource is asked at the start of every request; bus may be null (then a 401 raises nothing).
    HttpClient(TokenSource tokenSource, AuthEventBus *bus, QObject *parent = nullptr);
    ~HttpClient() override;

    // TEST ONLY: another origin than serverBaseUrl() and other default time-outs.
    void setBaseUrlForTesting(const QUrl &url) { _baseUrlForTesting = url; }
    void setTimeoutsForTesting(TransportTimeouts timeouts) { _timeouts = timeouts; }

    QUrl baseUrl() const;
    const TransportTimeouts &timeouts() const { return _timeouts; }

    // Complete with the reply of a 2xx status; throw HttpFailure otherwise.
    QCoro::Task<HttpReply> get(QString path, HttpQuery query = {}, HttpRequestOptions options = {});
    QCoro::Task<HttpReply> post(
        QString path, HttpBody body = {}, HttpQuery query = {}, HttpRequestOptions options = {});
    QCoro::Task<HttpReply> put(QString path, HttpBody body = {}, HttpQuery query = {}, HttpRequestOptions options = {});
    QCoro::Task<HttpReply> del(QString path, HttpQuery query = {}, HttpRequestOptions options = {});
    QCoro::Task<HttpReply> send(
        QByteArray method, QString path, HttpBody body, HttpQuery query, HttpRequestOptions options);

    // The absolute address of a path, query values percent-encoded ("+" and "/" included).
    QUrl urlFor(const QString &path, const HttpQuery &query = {}) const;

private:
    TokenSource _tokenSource;
    AuthEventBus *_bus;
    QNetworkAccessManager *_nam;
    QUrl _baseUrlForTesting;
    TransportTimeouts _timeouts;
};
