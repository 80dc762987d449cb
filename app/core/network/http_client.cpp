/*
 * Turns a path, query, body and options into one TransportRequest, and its result into a reply or
 * a thrown HttpFailure. The verb methods are thin wrappers; send builds the address with urlFor,
 * lays the headers in order of precedence, awaits the transport and deals with a 401. The bus and
 * the token source are shared by the requests, while the time-outs are copied into each one.
 */
#include "core/network/http_client.h"

#include "core/network/auth_event_bus.h"
#include "core/network/server_config.h"

#include <QDebug>
#include <QNetworkAccessManager>

HttpBody HttpBody::json(Json value)
{
    HttpBody b;
    b._bytes = jsonutil::dumpUtf8(value);
    return b;
}

HttpBody HttpBody::bytes(QByteArray value)
{
    HttpBody b;
    b._bytes = std::move(value);
    return b;
}

HttpClient::HttpClient(TokenSource tokenSource, AuthEventBus *bus, QObject *parent)
    : QObject(parent)
    , _tokenSource(std::move(tokenSource))
    , _bus(bus)
    , _nam(new QNetworkAccessManager(this))
{
    // Redirects are left to sendTransportRequest, which drops the Authorization header when the
    // next address has another origin.
    _nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Zero turns off Qt's own transfer time-out, leaving the timing to the limits passed in each
    // TransportRequest.
    _nam->setTransferTimeout(0);
}

HttpClient::~HttpClient() = default;

QUrl HttpClient::baseUrl() const
{
    return _baseUrlForTesting.isEmpty() ? serverBaseUrl() : _baseUrlForTesting;
}

QUrl HttpClient::urlFor(const QString &path, const HttpQuery &query) const
{
    QUrl url = baseUrl();
    QString base = url.path();
    // Cut so that the join does not double the slash: a base of "/api/" with "docs" or "/docs"
    // gives "/api/docs".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    if (!query.isEmpty()) {
        QByteArray q;
        for (const auto &[name, value] : query) {
            if (!q.isEmpty())
                q += '&';
            // Encoded piece by piece, so an & or = inside a value cannot split the query: a&b
            // becomes a%26b.
            q += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<HttpReply> HttpClient::get(QString path, HttpQuery query, HttpRequestOptions options)
{
    co_return co_await send("GET", std::move(path), {}, std::move(query), std::move(options));
}

QCoro::Task<HttpReply> HttpClient::post(QString path, HttpBody body, HttpQuery query, HttpRequestOptions options)
{
    co_return co_await send("POST", std::move(path), std::move(body), std::move(query), std::move(options));
}

QCoro::Task<HttpReply> HttpClient::put(QString path, HttpBody body, HttpQuery query, HttpRequestOptions options)
{
    co_return co_await send("PUT", std::move(path), std::move(body), std::move(query), std::move(options));
}

QCoro::Task<HttpReply> HttpClient::del(QString path, HttpQuery query, HttpRequestOptions options)
{
    co_return co_await send("DELETE", std::move(path), {}, std::move(query), std::move(options));
}

QCoro::Task<HttpReply> HttpClient::send(
    QByteArray method, QString path, HttpBody body, HttpQuery query, HttpRequestOptions options)
{
    TransportRequest r;
    r.url = urlFor(path, query);
    r.method = method;
    r.body = body.encoded();
    if (!r.body && (method == "POST" || method == "PUT"))
        r.body = QByteArray();
    // A copy, so the overrides below last for this request; the connect limit has no override.
    r.timeouts = _timeouts;
    if (options.sendTimeoutMs)
        r.timeouts.sendMs = *options.sendTimeoutMs;
    if (options.receiveTimeoutMs)
        r.timeouts.receiveMs = *options.receiveTimeoutMs;
    r.onSendProgress = std::move(options.onSendProgress);
    r.decodeBody = options.decodeBody;

    // Removes the name in any letter case before appending, so the later call wins: defaults, then
    // options, then the token, which replaces an Authorization given in the options.
    auto setHeader = [&r](const QByteArray &name, const QByteArray &value) {
        r.headers.removeIf([&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        r.headers.append({name, value});
    };
    setHeader("Content-Type", "application/json");
    for (const auto &h : options.headers)
        setHeader(h.first, h.second);
    // The token is read as the request starts, so a sign-in applies from the next request on.
    if (_tokenSource) {
        const auto token = _tokenSource();
        if (token && !token->isEmpty())
            setHeader("Authorization", "Bearer " + token->toUtf8());
    }

    TransportResult result = co_await sendTransportRequest(_nam, std::move(r));
    if (result.ok())
        co_return std::move(*result.reply);

    // Only the path goes to the console: queries and headers may carry the token.
    qDebug().noquote() << "[net]" << method << path << "failed:" << httpFailureKindName(*result.failure)
                       << (result.reply ? result.reply->status : 0) << result.detail;
    // The listeners run to their end before the throw below; an exception from one would reach the
    // caller in place of the HttpFailure.
    if (result.reply && result.reply->status == 401 && _bus)
        _bus->emit();
    throw HttpFailure(*result.failure, std::move(result.reply), std::move(result.detail));
}
