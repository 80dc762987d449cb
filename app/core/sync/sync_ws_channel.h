// The change-notice WebSocket of the synchronisation. It carries no data: the server sends
// {"type":"changed"} or {"type":"sync"} when the account's data has changed, and each notice calls
// the signal callback once. The client never sends. Every failure ends in a reconnect after 1, 3 and
// 10 s and then every 60 s (on the application clock); a connection that becomes ready starts the
// count again. The channel never gives up and never reports an error.
#pragma once

#include "platform/async/stream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

// "wss" for an https server and "ws" otherwise, the server's host and port, "/ws" and the query
// "token" and, when connId is not empty, "conn", each value percent-encoded. The URL carries the
// token: it is never logged.
QString buildWsUrl(const QString &token, const QString &connId);

// Whether the engine opens the WebSocket; always true.
bool syncWsEnabled();

class SyncWsChannel : public QObject
{
public:
    SyncWsChannel(QString url, std::function<void()> onSignal, QObject *parent = nullptr);
    ~SyncWsChannel() override;

    // From stopped: connects. Otherwise nothing.
    void start();
    // For good: no reconnect follows, and the old socket's end schedules nothing.
    void stop();

    bool isStopped() const { return _stopped; }
    // Open or opening.
    bool hasConnection() const { return _socket != nullptr; }
    // Open: the handshake has completed and the socket is not closing.
    bool isOpen() const;
    int attempt() const { return _attempt; }
    // Connections opened since creation (for the reconnect timing checks).
    int connectCount() const { return _connectCount; }

    // The delay before the reconnect scheduled at the given attempt.
    static qint64 reconnectDelayMs(int attempt);

private:
    void connectNow();
    void onData(const QString &message);
    void scheduleReconnect();
    void dropSocket();

    QString _url;
    std::function<void()> _onSignal;
    QWebSocket *_socket = nullptr;
    async::Subscription _reconnectTimer;
    int _attempt = 0;
    int _connectCount = 0;
    bool _stopped = true;
};
