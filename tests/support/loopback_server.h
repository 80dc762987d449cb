// A real server on 127.0.0.1 for the network tests: HTTP and the WebSocket on one ephemeral port.
// It speaks the protocol of the system's own server ("/api/data", "/api/upload", "/api/files/",
// "/api/auth/...", "/api/account/delete", "/api/agentkey", "/ws") plus a chat-completions endpoint
// for the model client, keeps its data in memory per account, records every HTTP request it sees,
// and has switches for faults: a status with or without an "error" text, a delay, a malformed
// body, a dropped connection, a redirect, a rejected token.
#pragma once

#include "core/utils/json_util.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace testsupport {

struct RecordedRequest
{
    QByteArray method;
    QString path; // decoded path, no query
    QString query; // the raw (encoded) query text
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // empty when absent
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &name) const; // fully decoded
    Json json() const; // the body parsed, null when it is not JSON
};

// What the server does with the requests whose path starts with the fault's prefix.
struct ServerFault
{
    QByteArray method; // only this method; empty for any
    int status = 0; // answer with this status instead of handling (0: handle)
    std::optional<QString> error; // with {"ok":false,"error":text}; without: {"ok":false}
    std::optional<QByteArray> body; // or exactly these bytes (as application/json)
    qint64 delayMs = 0; // wait this long (wall clock) before answering
    bool malformedBody = false; // answer 200 with a body that is not JSON
    bool closeConnection = false; // drop the connection without any answer
    QString redirectTo; // answer with Location: this (status 302 unless given)
    int times = -1; // how many matching requests it takes; -1: all of them
};

// A fixed file the server hands out for GET on one path, whatever the query (the download host's
// manifest and packages).
struct ServedFile
{
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    bool announceLength = true; // false: no Content-Length; the connection closes after the body
    int chunkBytes = 0; // > 0: the body goes out in pieces of this size ...
    int chunkDelayMs = 0; // ... this many milliseconds (wall clock) apart
};

// What the server does with a WebSocket handshake on "/ws": completes it, answers 503 and closes,
// or leaves it unanswered until told otherwise (then the held ones are completed or refused).
enum class WebSocketHandshakes { accept, refuse, hold };

class LoopbackServer : public QObject
{
public:
    explicit LoopbackServer(QObject *parent = nullptr);
    ~LoopbackServer() override;

    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QUrl url(const QString &path) const; // baseUrl() + path (path may hold a query)

    // Accounts. createAccount returns a token valid for it.
    QString createAccount(const QString &username, const QString &password, std::optional<QString> phone = {});
    QString issueToken(const QString &username);
    bool hasAccount(const QString &username) const;
    qint64 userIdOf(const QString &username) const;
    QString passwordOf(const QString &username) const;
    std::optional<QString> phoneOf(const QString &username) const;
    // The token stops being accepted: 401 on HTTP, a closed socket on "/ws".
    void rejectToken(const QString &token);
    void rejectAllTokens(bool reject);

    // Synchronised data: sync key to text, per account.
    QMap<QString, QString> data(const QString &username) const;
    void setData(const QString &username, const QString &key, const QString &text);
    QStringList fileNames(const QString &username) const;
    QByteArray file(const QString &username, const QString &name) const;
    QList<Json> agentKeys(const QString &username) const;

    // Files for GET on exactly path; faults still come first.
    void serveFile(const QString &path, ServedFile file);

    // Faults, matched in the order added; the first that matches a request takes it.
    void addFault(const QString &pathPrefix, ServerFault fault);
    void failWith(const QString &pathPrefix, int status, std::optional<QString> error = std::nullopt, int times = -1);
    void clearFaults();

    // Requests seen (HTTP only; a WebSocket handshake is not counted).
    int requestCount() const { return static_cast<int>(_requests.size()); }
    int requestCount(const QString &pathPrefix) const;
    const QList<RecordedRequest> &requests() const { return _requests; }
    std::optional<RecordedRequest> lastRequest(const QString &pathPrefix = {}) const;
    void clearRequests() { _requests.clear(); }

    // WebSocket connections on "/ws" whose token was accepted.
    int webSocketCount(const QString &username = {}) const;
    QStringList webSocketConnIds(const QString &username) const;
    // Sends {"type": type} to every connection of the account.
    void notify(const QString &username, const QString &type = QStringLiteral("sync"));
    void sendTextToAll(const QString &username, const QString &text);
    void sendBinaryToAll(const QString &username, const QByteArray &bytes);
    void closeWebSockets(const QString &username);
    void setWebSocketHandshakes(WebSocketHandshakes mode);
    // The WebSocket handshakes that have reached the server, whatever became of them.
    int webSocketHandshakeCount() const;

    // Chat completions (any path ending in "/chat/completions", POST): answers the content set
    // here as the first choice's message, or exactly the reply set with setChatReply.
    void setChatContent(const QString &content);
    void setChatReply(const Json &reply);

private:
    class Front;
    class Http;
    struct Account;
    struct WsConn;
    struct Response;
    friend class Http;

    void onRequest(RecordedRequest request, QTcpSocket *socket);
    void sendFile(const ServedFile &file, QTcpSocket *socket);
    void respond(const RecordedRequest &request, QTcpSocket *socket);
    Response route(const RecordedRequest &request);
    Response routeAgentKey(const RecordedRequest &request, Account &account);
    Account *accountOfToken(const QString &token);
    Account *authorise(const RecordedRequest &request);
    void onWebSocket();
    void notifyOthers(const QString &username, const QByteArray &exceptConn);

    Front *_front = nullptr; // owned by _http once bound
    std::unique_ptr<Http> _http;
    QWebSocketServer *_ws = nullptr;
    QMap<QString, std::shared_ptr<Account>> _accounts;
    QHash<QString, QString> _tokens; // token -> username
    QSet<QString> _rejected;
    bool _rejectAll = false;
    qint64 _nextUserId = 1001;
    qint64 _nextKeyId = 1;
    quint64 _nextFile = 1;
    quint64 _nextToken = 1;
    QList<QPair<QString, ServerFault>> _faults;
    QHash<QString, ServedFile> _files;
    QList<RecordedRequest> _requests;
    QList<std::shared_ptr<WsConn>> _wsConns;
    QString _chatContent = QStringLiteral("好的");
    std::optional<Json> _chatReply;
};

} // namespace testsupport
