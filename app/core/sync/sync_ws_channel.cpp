/*
 * Keeps at most one WebSocket alive and turns its change notices into calls of the signal
 * callback. start() leads to connectNow(), which wires a fresh socket; an error or a disconnect
 * leads to scheduleReconnect(), which discards that socket and arms a timer that calls
 * connectNow() again. The stopped flag is tested on each of these steps, so the loop ends once
 * stop() has run.
 */
#include "core/sync/sync_ws_channel.h"

#include "core/network/server_config.h"
#include "core/utils/json_util.h"

#include "platform/async/clock.h"

#include <QWebSocket>

QString buildWsUrl(const QString &token, const QString &connId)
{
    const QUrl base = serverBaseUrl();
    QString out = base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws");
    out += QStringLiteral("://") + base.host(QUrl::FullyEncoded);
    // The base URL's port stays: a server on a non-standard port serves its socket there too.
    if (base.port() >= 0)
        out += QLatin1Char(':') + QString::number(base.port());
    // Encoding keeps reserved characters inside the value: the token a+b&c goes out as a%2Bb%26c
    // instead of starting a new parameter at the ampersand.
    out += QStringLiteral("/ws?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    if (!connId.isEmpty())
        out += QStringLiteral("&conn=") + QString::fromLatin1(QUrl::toPercentEncoding(connId));
    return out;
}

bool syncWsEnabled()
{
    return true;
}

SyncWsChannel::SyncWsChannel(QString url, std::function<void()> onSignal, QObject *parent)
    : QObject(parent)
    , _url(std::move(url))
    , _onSignal(std::move(onSignal))
{
}

SyncWsChannel::~SyncWsChannel()
{
    // Cancels the timer and cuts the socket's signals while the members their handlers use still
    // exist.
    stop();
}

qint64 SyncWsChannel::reconnectDelayMs(int attempt)
{
    switch (attempt) {
    case 0:
        return 1000;
    case 1:
        return 3000;
    case 2:
        return 10000;
    default:
        return 60000;
    }
}

void SyncWsChannel::start()
{
    if (!_stopped)
        return;
    _stopped = false;
    _attempt = 0;
    connectNow();
}

bool SyncWsChannel::isOpen() const
{
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

void SyncWsChannel::stop()
{
    _stopped = true;
    _reconnectTimer.cancel();
    if (!_socket)
        return;
    QWebSocket *socket = _socket;
    _socket = nullptr;
    // Signals are cut before closing, so a late disconnected from this socket cannot reach
    // scheduleReconnect() and drop the newer one that a later start() opened.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void SyncWsChannel::connectNow()
{
    if (_stopped)
        return;
    dropSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket = socket;
    ++_connectCount;
    connect(socket, &QWebSocket::connected, this, [this] {
        // Only a completed connection resets the count, so the next failure waits 1 s again;
        // merely opening a socket leaves the longer delay in force.
        if (!_stopped)
            _attempt = 0;
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &m) { onData(m); });
    // Binary frames are no notices; nothing listens for them.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) { scheduleReconnect(); });
    connect(socket, &QWebSocket::disconnected, this, [this] { scheduleReconnect(); });
    const QUrl url(_url);
    if (!url.isValid()) {
        scheduleReconnect();
        return;
    }
    socket->open(url);
}

void SyncWsChannel::onData(const QString &message)
{
    const std::optional<Json> parsed = jsonutil::parse(message);
    // Text that is not a JSON object is ignored and the connection stays open.
    if (!parsed || !parsed->is_object())
        return;
    const QString type = jsonutil::stringOr(*parsed, "type");
    if (type == QLatin1String("changed") || type == QLatin1String("sync")) {
        if (_onSignal)
            _onSignal();
    }
}

void SyncWsChannel::dropSocket()
{
    if (!_socket)
        return;
    QWebSocket *socket = _socket;
    _socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // This can run inside a signal of the same socket, so deletion waits for the event loop;
    // deleting it here would destroy the sender while it is still emitting.
    socket->deleteLater();
}

void SyncWsChannel::scheduleReconnect()
{
    // The first error or end closes this connection's stream; whatever it says next is not heard.
    dropSocket();
    if (_stopped)
        return;
    // The delay is taken before the count goes up: failures in a row from attempt 0 wait 1000,
    // 3000, 10000 and then 60000 ms.
    const qint64 delay = reconnectDelayMs(_attempt);
    ++_attempt;
    _reconnectTimer = async::Clock::current().schedule(delay, this, [this] { connectNow(); });
}
