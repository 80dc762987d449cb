/*
 * Plays the app's backend on one loopback port, for HTTP and WebSocket clients alike. The front
 * peeks at the head of a new connection and gives the socket either to the WebSocket server or to
 * the HTTP server; an HTTP request is then recorded, matched against the planned faults and
 * answered from a served file or by route. Accounts, tokens, uploads and agent keys are held in
 * memory and shared by both sides: a POST to /api/data over HTTP sends a "changed" message to the
 * user's other WebSockets. Work is driven by Qt's event loop, so sockets that may vanish between
 * turns are held through QPointer.
 */
#include "support/loopback_server.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <utility>
#include <QWebSocket>
#include <QWebSocketServer>

namespace testsupport {

// ---- request record ------------------------------------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Header names are compared without regard to case, and the first match wins when a name
    // occurs twice.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString RecordedRequest::queryValue(const QString &name) const
{
    // The query is stored still encoded, so this is the one place where it is decoded: "%2B" comes
    // back as "+".
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

Json RecordedRequest::json() const
{
    // A body that does not parse gives a null Json, so callers can look at its type without
    // handling an error.
    return jsonutil::parse(body).value_or(Json());
}

// ---- the one port: a front that hands upgrades to the WebSocket server, the rest to HTTP ---------

class LoopbackServer::Front : public QTcpServer
{
public:
    explicit Front(QWebSocketServer *ws)
        : _ws(ws)
    {
    }

    // Counts upgrade requests as they arrive, whatever the mode; one that was held is not counted
    // again when it is let go.
    int handshakes = 0;

    // The new mode is set first, because upgrade acts on it. The held list is emptied before the
    // loop, so that upgrade may append to it again when the new mode is also hold.
    void setHandshakes(WebSocketHandshakes mode)
    {
        _mode = mode;
        const QList<QPointer<QTcpSocket>> waiting = std::exchange(_held, {});
        for (const QPointer<QTcpSocket> &socket : waiting)
            if (socket)
                upgrade(socket);
    }

protected:
    // Keeps a new socket out of the pending queue, where the HTTP server would pick it up before
    // its kind is known. The socket waits here until its request head has arrived.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { routeWhenHeadIsIn(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    }

private:
    void routeWhenHeadIsIn(QTcpSocket *socket)
    {
        // peek leaves the bytes in the socket, so the next owner reads the request from its start.
        // A head that arrives in several packets is looked at again on each readyRead, until the
        // blank line is in or 8192 bytes are there.
        const QByteArray head = socket->peek(8192);
        if (!head.contains("\r\n\r\n") && head.size() < 8192)
            return;
        // Removes both of the front's connections, readyRead and disconnected: from here on the
        // new owner decides when to read the socket and when to delete it.
        disconnect(socket, nullptr, this, nullptr);
        const QByteArray lower = head.left(head.indexOf("\r\n\r\n")).toLower();
        // The text is in lower case by now, so "Upgrade: WebSocket" matches too. The leading line
        // break ties the match to the start of a header line.
        if (lower.contains("\r\nupgrade: websocket")) {
            ++handshakes;
            upgrade(socket);
            return;
        }
        // The signal is emitted by hand because the socket joins the queue long after
        // incomingConnection has returned, and the HTTP server fetches pending sockets when it
        // hears newConnection.
        addPendingConnection(socket);
        Q_EMIT newConnection();
        // The request is already buffered: tell its new owner again on the next turn of the loop.
        QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
    }

    // Deals with an upgrade request by the current mode. It runs once when the request arrives,
    // and again for a held socket when setHandshakes changes the mode.
    void upgrade(QTcpSocket *socket)
    {
        switch (_mode) {
        case WebSocketHandshakes::hold:
            _held.append(socket);
            return;
        case WebSocketHandshakes::refuse:
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // disconnectFromHost waits until the written bytes are out, so the client still
            // receives the 503.
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            return;
        case WebSocketHandshakes::accept:
            // The front gives up its parenthood before the WebSocket server takes the socket over;
            // otherwise the front would delete it a second time.
            socket->setParent(nullptr);
            _ws->handleConnection(socket);
            // The request is already buffered: tell its new owner again on the next turn of the loop.
            QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
            return;
        }
    }

    WebSocketHandshakes _mode = WebSocketHandshakes::accept;
    QList<QPointer<QTcpSocket>> _held;

    QWebSocketServer *_ws;
};

// Turns Qt's request object into a RecordedRequest and passes it to the owner with the socket.
// Returning true tells Qt that the request is taken care of, which lets the owner reply later from
// a timer. As no request is declined, missingHandler has nothing to do.
class LoopbackServer::Http : public QAbstractHttpServer
{
public:
    explicit Http(LoopbackServer *owner)
        : _owner(owner)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        RecordedRequest r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            r.method = "GET";
            break;
        case QHttpServerRequest::Method::Post:
            r.method = "POST";
            break;
        case QHttpServerRequest::Method::Put:
            r.method = "PUT";
            break;
        case QHttpServerRequest::Method::Delete:
            r.method = "DELETE";
            break;
        case QHttpServerRequest::Method::Patch:
            r.method = "PATCH";
            break;
        case QHttpServerRequest::Method::Head:
            r.method = "HEAD";
            break;
        default:
            r.method = "OTHER";
            break;
        }
        r.path = request.url().path();
        // The query stays percent-encoded, so that queryValue decodes it exactly once.
        r.query = request.url().query(QUrl::FullyEncoded);
        r.headers = request.headers();
        r.body = request.body();
        _owner->onRequest(std::move(r), socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    LoopbackServer *_owner;
};

// One user's whole state. The accounts map holds it by shared pointer under the username, while
// token lookups hand out plain pointers that are good until the account is removed or replaced.
struct LoopbackServer::Account
{
    qint64 id = 0;
    QString username;
    QString password;
    std::optional<QString> phone;
    QMap<QString, QString> data;
    // The body of the last GET "/api/data" while data is unchanged: writing megabytes of JSON for
    // every request is this server's cost, not that of the client it stands in for.
    std::optional<QByteArray> dataReply;
    QMap<QString, QByteArray> files;
    QList<Json> agentKeys;
};

// A WebSocket that passed the token check. connId is the "conn" value from the client's URL, by
// which notifyOthers recognises the connection that made a change.
struct LoopbackServer::WsConn
{
    QPointer<QWebSocket> socket;
    QString username;
    QString connId;
};

// A reply before it is written out. The defaults suit JSON, and the helpers below build the two
// shapes of the API: "ok" true with further fields, or "ok" false with an optional error text.
struct LoopbackServer::Response
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static Response json(int status, const Json &value)
    {
        return {status, jsonutil::dumpUtf8(value), "application/json", {}};
    }
    // Puts the fields of value beside "ok" at the top level: {"token": "t"} becomes {"ok": true,
    // "token": "t"}. A field itself named "ok" would replace the true.
    static Response ok(Json value = Json::object())
    {
        Json out = Json::object();
        out["ok"] = true;
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = it.value();
        return json(200, out);
    }
    // Without an error text the "error" key is left out altogether, not sent as empty or null.
    static Response refused(int status, std::optional<QString> error = std::nullopt)
    {
        Json out = {{"ok", false}};
        if (error)
            out["error"] = error->toStdString();
        return json(status, out);
    }
};

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Sends head and body in a single write. Content-Length is there even for an empty body, so a
// client on a kept-alive connection knows where the reply ends. An empty contentType drops that
// header, as redirects do.
void writeResponse(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &contentType,
    const QList<QPair<QByteArray, QByteArray>> &extra)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &h : extra)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n" + body;
    socket->write(out);
}

// The state of one body sent in pieces. Successive timer callbacks share it through a shared
// pointer, so it lives until the last of them is done.
struct PacedBody
{
    QPointer<QTcpSocket> socket;
    QByteArray body;
    int chunkBytes;
    int delayMs;
    bool closeAtEnd;
    qsizetype offset;
};

// Writes one piece and books the next on a timer. Ten bytes with chunkBytes 4 go out as 4, 4 and
// 2; the offset then stands at 12, past the end, and the sending stops. It also stops when the
// socket is gone, and the timer does not fire once context is destroyed. chunkBytes must be above
// zero, or the offset would not advance.
void sendNextPiece(std::shared_ptr<PacedBody> p, QObject *context)
{
    if (!p->socket)
        return;
    p->socket->write(p->body.mid(p->offset, p->chunkBytes));
    p->offset += p->chunkBytes;
    if (p->offset >= p->body.size()) {
        if (p->closeAtEnd)
            p->socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(p->delayMs, context, [p, context] { sendNextPiece(p, context); });
}

QString bearerOf(const RecordedRequest &r)
{
    const QByteArray auth = r.header("Authorization");
    if (!auth.startsWith("Bearer "))
        return {};
    // 7 is the length of "Bearer ", blank included. The scheme is matched with its exact case, and
    // any other header value counts as having no token.
    return QString::fromUtf8(auth.mid(7));
}

// Accepts the names that the upload route makes. A slash, a second dot or an extension in capitals
// does not match.
bool isServerFileName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]+\\.(jpg|png|webp|pdf)$"));
    return re.match(name).hasMatch();
}

} // namespace

// ---- life ----------------------------------------------------------------------------------------

LoopbackServer::LoopbackServer(QObject *parent)
    : QObject(parent)
{
    // This server does not listen on a port of its own: it gets its sockets from the front through
    // handleConnection.
    _ws = new QWebSocketServer(QStringLiteral("loopback"), QWebSocketServer::NonSecureMode, this);
    connect(_ws, &QWebSocketServer::newConnection, this, [this] { onWebSocket(); });
    _http = std::make_unique<Http>(this);
    _front = new Front(_ws);
    // Port 0 lets the system choose a free port, so several servers can run side by side; port()
    // tells which one it became.
    if (!_front->listen(QHostAddress::LocalHost, 0))
        qFatal("loopback server: cannot listen on 127.0.0.1");
    // bind makes the HTTP server the parent of the front, which is why the destructor does not
    // delete the front itself.
    _http->bind(_front);
}

LoopbackServer::~LoopbackServer()
{
    // The list is emptied and each socket disconnected from this object before the abort, so that
    // the disconnected handler does not run and edit the list in the middle of the teardown.
    const auto conns = std::exchange(_wsConns, {});
    for (const auto &c : conns)
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
        }
    // Destroys the front as well, being its child; the pointer is then cleared so that it does not
    // dangle.
    _http.reset();
    _front = nullptr;
}

quint16 LoopbackServer::port() const
{
    return _front->serverPort();
}

QUrl LoopbackServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl LoopbackServer::url(const QString &path) const
{
    // The path is appended as it stands, so it has to begin with a slash.
    return QUrl(baseUrl().toString() + path);
}

// ---- accounts ------------------------------------------------------------------------------------

QString LoopbackServer::createAccount(const QString &username, const QString &password, std::optional<QString> phone)
{
    auto a = std::make_shared<Account>();
    a->id = _nextUserId++;
    a->username = username;
    a->password = password;
    a->phone = std::move(phone);
    // A username that is already taken gets a fresh account in place of the old one. Tokens lead
    // to names, not to accounts, so earlier tokens then open the new account.
    _accounts.insert(username, a);
    return issueToken(username);
}

// Adds a token without ending the earlier ones, so a user may be signed in several times. The
// running number keeps tokens distinct even when their random parts happen to be equal.
QString LoopbackServer::issueToken(const QString &username)
{
    // A "+" and a "/" in every token, as base64 tokens have, so the clients' encoding is exercised.
    const QString token = QStringLiteral("tk+%1/%2")
                              .arg(_nextToken++)
                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    _tokens.insert(token, username);
    return token;
}

bool LoopbackServer::hasAccount(const QString &username) const
{
    return _accounts.contains(username);
}

qint64 LoopbackServer::userIdOf(const QString &username) const
{
    auto a = _accounts.value(username);
    // An unknown user reads as id 0; the other getters likewise answer with an empty value instead
    // of failing.
    return a ? a->id : 0;
}

QString LoopbackServer::passwordOf(const QString &username) const
{
    auto a = _accounts.value(username);
    return a ? a->password : QString();
}

std::optional<QString> LoopbackServer::phoneOf(const QString &username) const
{
    auto a = _accounts.value(username);
    return a ? a->phone : std::nullopt;
}

// The token stays in the token map and is turned away by accountOfToken, which looks at the
// rejected set first.
void LoopbackServer::rejectToken(const QString &token)
{
    _rejected.insert(token);
}

void LoopbackServer::rejectAllTokens(bool reject)
{
    // Switching this off again does not bring back tokens refused one by one through rejectToken.
    _rejectAll = reject;
}

// The single check behind bearer headers, file links and WebSockets. Returns null for an empty,
// refused or unknown token, and for one whose account is gone. The account still belongs to the
// map, so the pointer must not be kept beyond the current request.
LoopbackServer::Account *LoopbackServer::accountOfToken(const QString &token)
{
    if (token.isEmpty() || _rejectAll || _rejected.contains(token))
        return nullptr;
    auto it = _tokens.constFind(token);
    if (it == _tokens.constEnd())
        return nullptr;
    auto a = _accounts.value(*it);
    return a.get();
}

LoopbackServer::Account *LoopbackServer::authorise(const RecordedRequest &request)
{
    return accountOfToken(bearerOf(request));
}

QMap<QString, QString> LoopbackServer::data(const QString &username) const
{
    auto a = _accounts.value(username);
    return a ? a->data : QMap<QString, QString>();
}

// Changes the stored data without telling any WebSocket; a test that wants the message calls
// notify itself. The cached reply has to go, or the next GET would still show the old text. An
// unknown user is ignored.
void LoopbackServer::setData(const QString &username, const QString &key, const QString &text)
{
    if (auto a = _accounts.value(username)) {
        a->data.insert(key, text);
        a->dataReply.reset();
    }
}

QStringList LoopbackServer::fileNames(const QString &username) const
{
    auto a = _accounts.value(username);
    return a ? a->files.keys() : QStringList();
}

QByteArray LoopbackServer::file(const QString &username, const QString &name) const
{
    auto a = _accounts.value(username);
    return a ? a->files.value(name) : QByteArray();
}

QList<Json> LoopbackServer::agentKeys(const QString &username) const
{
    auto a = _accounts.value(username);
    return a ? a->agentKeys : QList<Json>();
}

// ---- faults and records --------------------------------------------------------------------------

void LoopbackServer::addFault(const QString &pathPrefix, ServerFault fault)
{
    // Order matters: the first fault that fits a request is used, so an earlier general prefix
    // hides a later, more exact one.
    _faults.append({pathPrefix, std::move(fault)});
}

void LoopbackServer::failWith(const QString &pathPrefix, int status, std::optional<QString> error, int times)
{
    ServerFault f;
    f.status = status;
    f.error = std::move(error);
    f.times = times;
    addFault(pathPrefix, std::move(f));
}

void LoopbackServer::clearFaults()
{
    _faults.clear();
}

int LoopbackServer::requestCount(const QString &pathPrefix) const
{
    // Matches by prefix: "/api/auth" counts logins and registrations together.
    return static_cast<int>(std::count_if(
        _requests.begin(), _requests.end(), [&](const RecordedRequest &r) { return r.path.startsWith(pathPrefix); }));
}

std::optional<RecordedRequest> LoopbackServer::lastRequest(const QString &pathPrefix) const
{
    // Searches from the newest request backwards and returns a copy, which stays good when more
    // requests come in.
    for (auto it = _requests.rbegin(); it != _requests.rend(); ++it)
        if (it->path.startsWith(pathPrefix))
            return *it;
    return std::nullopt;
}

void LoopbackServer::setChatContent(const QString &content)
{
    _chatContent = content;
    // A reply fixed with setChatReply would win over this content, so it is dropped here.
    _chatReply.reset();
}

void LoopbackServer::setChatReply(const Json &reply)
{
    _chatReply = reply;
}

// ---- HTTP ----------------------------------------------------------------------------------------

void LoopbackServer::onRequest(RecordedRequest request, QTcpSocket *socket)
{
    // Recorded before any fault is chosen, so requests that are refused, delayed or cut off are
    // counted too.
    _requests.append(request);
    QPointer<QTcpSocket> guard = socket;

    std::optional<ServerFault> fault;
    // Bound by reference so that the countdown changes the stored fault. With times 2 the first
    // two fitting requests use it up; at 0 it is passed over, and a later fault or the normal
    // answer takes its place. A negative count does not run out.
    for (auto &[prefix, f] : _faults) {
        if (!request.path.startsWith(prefix) || (!f.method.isEmpty() && f.method != request.method) || f.times == 0)
            continue;
        if (f.times > 0)
            --f.times;
        // A copy, so that a delayed answer still has its fault if the list is cleared in the
        // meantime.
        fault = f;
        break;
    }

    // Answers with the fault's first effect in this order: closed connection, broken body,
    // redirect, status. It captures copies and a guarded socket because it may run from a timer,
    // when the client can already have hung up.
    auto answer = [this, request, guard, fault] {
        if (!guard)
            return;
        if (!fault) {
            respond(request, guard);
            return;
        }
        if (fault->closeConnection) {
            guard->abort();
            return;
        }
        if (fault->malformedBody) {
            // The JSON is cut short but Content-Length fits what is sent, so the transfer succeeds
            // and the failure shows up when the client parses it.
            writeResponse(guard, fault->status ? fault->status : 200, "{\"ok\": tru", "application/json", {});
            return;
        }
        if (!fault->redirectTo.isEmpty()) {
            // A fault without a status redirects with 302; a 307 or 308 can be had by setting the
            // status as well.
            writeResponse(
                guard, fault->status ? fault->status : 302, {}, {}, {{"Location", fault->redirectTo.toUtf8()}});
            return;
        }
        // A body given in the fault is sent word for word and the error text is then ignored;
        // otherwise the error is wrapped in the usual refusal.
        if (fault->status) {
            const Response r = fault->body ? Response {fault->status, *fault->body, "application/json", {}}
                                           : Response::refused(fault->status, fault->error);
            writeResponse(guard, r.status, r.body, r.contentType, r.headers);
            return;
        }
        // Reached by a fault that has none of the effects above, such as a pure delay: the real
        // answer, merely late. The state is read now, not when the request came in.
        respond(request, guard);
    };

    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, answer);
    else if (fault && fault->closeConnection)
        QTimer::singleShot(0, this, answer); // not from inside the server's own read of the socket
    else
        answer();
}

void LoopbackServer::serveFile(const QString &path, ServedFile file)
{
    _files.insert(path, std::move(file));
}

// Writes the head by hand because the length may be left out. In that case "Connection: close" is
// sent and the end of the connection marks the end of the body; with a length, the connection
// stays open.
void LoopbackServer::sendFile(const ServedFile &file, QTcpSocket *socket)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + file.contentType + "\r\n";
    head += file.announceLength ? "Content-Length: " + QByteArray::number(file.body.size()) + "\r\n"
                                : QByteArray("Connection: close\r\n");
    socket->write(head + "\r\n");
    QPointer<QTcpSocket> guard = socket;
    const QByteArray body = file.body;
    const bool close = !file.announceLength;
    // No piece size means the whole body at once, and the delay is ignored.
    if (file.chunkBytes <= 0) {
        socket->write(body);
        if (close)
            socket->disconnectFromHost();
        return;
    }
    // One piece now and the next after the delay, until the body is out.
    auto pacer = std::make_shared<PacedBody>(PacedBody {guard, body, file.chunkBytes, file.chunkDelayMs, close, 0});
    sendNextPiece(pacer, this);
}

// Served files come before the API and are matched by exact path for GET alone. They need no
// token, and one placed on an API path hides that route for GET.
void LoopbackServer::respond(const RecordedRequest &request, QTcpSocket *socket)
{
    if (request.method == "GET") {
        const auto it = _files.constFind(request.path);
        if (it != _files.cend()) {
            sendFile(*it, socket);
            return;
        }
    }
    const Response r = route(request);
    writeResponse(socket, r.status, r.body, r.contentType, r.headers);
}

// Tries the routes from top to bottom. Chat, login, register and file downloads stand above the
// general token check because they need no bearer header; whatever follows it can rely on a valid
// account. A path or method that fits nothing ends in the final 404.
LoopbackServer::Response LoopbackServer::route(const RecordedRequest &request)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    const Json body = request.json();

    // Only the end of the path is compared, so a client may use any base path, such as
    // /v1/chat/completions.
    if (method == "POST" && path.endsWith(QLatin1String("/chat/completions"))) {
        if (_chatReply)
            return Response::json(200, *_chatReply);
        Json reply = {{"id", "chatcmpl-loopback"}, {"object", "chat.completion"},
            {"choices",
                Json::array(
                    {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", _chatContent.toStdString()}}},
                        {"finish_reason", "stop"}}})}};
        return Response::json(200, reply);
    }

    if (method == "POST" && path == QLatin1String("/api/auth/login")) {
        const QString username = jsonutil::stringOr(body, "username");
        const QString password = jsonutil::stringOr(body, "password");
        auto a = _accounts.value(username);
        // An unknown user and a wrong password get the same 401 without an error text.
        if (!a || a->password != password)
            return Response::refused(401);
        Json user = {{"id", a->id}, {"username", a->username.toStdString()}};
        if (a->phone)
            user["phone"] = a->phone->toStdString();
        return Response::ok({{"token", issueToken(username).toStdString()}, {"user", user}});
    }
    if (method == "POST" && path == QLatin1String("/api/auth/register")) {
        // The name is trimmed but the password is not, so blanks count towards its minimum of six
        // characters.
        const QString username = jsonutil::stringOr(body, "username").trimmed();
        const QString password = jsonutil::stringOr(body, "password");
        if (username.isEmpty() || password.size() < 6)
            return Response::refused(400);
        if (_accounts.contains(username))
            return Response::refused(409);
        const QString token = createAccount(username, password);
        const qint64 id = userIdOf(username);
        return Response::ok(
            {{"token", token.toStdString()}, {"user", {{"id", id}, {"username", username.toStdString()}}}});
    }

    if (path.startsWith(QLatin1String("/api/files/")) && method == "GET") {
        // The token may come in the query or, failing that, in the bearer header, which is why
        // this route does its own check ahead of authorise.
        QString token = request.queryValue(QStringLiteral("token"));
        if (token.isEmpty())
            token = bearerOf(request);
        Account *a = accountOfToken(token);
        if (!a)
            return Response::refused(401);
        // 11 is the length of "/api/files/". The name is looked up in the token's own account, so
        // another user's file is a 404.
        const QString name = path.mid(11);
        if (!isServerFileName(name) || !a->files.contains(name))
            return Response::refused(404);
        const QString ext = name.section(QLatin1Char('.'), -1);
        // Correct as it stands for png and webp; pdf and jpg are put right below, since the type
        // for jpg is image/jpeg.
        QByteArray type = "image/" + ext.toLatin1();
        if (ext == QLatin1String("pdf"))
            type = "application/pdf";
        else if (ext == QLatin1String("jpg"))
            type = "image/jpeg";
        return Response {200, a->files.value(name), type, {}};
    }

    if (!path.startsWith(QLatin1String("/api/")))
        return Response::refused(404);

    // From here on the bearer header is required, even for unknown /api/ paths: those give 401
    // without a token and 404 with one.
    Account *a = authorise(request);
    if (!a)
        return Response::refused(401);

    if (path == QLatin1String("/api/auth/password") && method == "POST") {
        if (jsonutil::stringOr(body, "oldPassword") != a->password)
            return Response::refused(400, QStringLiteral("旧密码不正确"));
        const QString next = jsonutil::stringOr(body, "newPassword");
        if (next.size() < 6)
            return Response::refused(400);
        // Tokens already issued stay valid after the change.
        a->password = next;
        return Response::ok();
    }
    if (path == QLatin1String("/api/auth/phone") && method == "POST") {
        // A 1 followed by exactly ten digits, eleven in all.
        static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
        const QString phone = jsonutil::stringOr(body, "phone");
        if (!re.match(phone).hasMatch())
            return Response::refused(400);
        a->phone = phone;
        return Response::ok();
    }
    if (path == QLatin1String("/api/account/delete") && method == "POST") {
        // Copied because a is freed when the account leaves the map below. Sockets and tokens are
        // cleared first, while the account still exists; erase returns the next entry, so the loop
        // steps forward by hand only when it keeps one.
        const QString username = a->username;
        closeWebSockets(username);
        for (auto it = _tokens.begin(); it != _tokens.end();)
            it = it.value() == username ? _tokens.erase(it) : std::next(it);
        _accounts.remove(username);
        return Response::ok();
    }
    if (path == QLatin1String("/api/data")) {
        if (method == "GET") {
            // Built on the first GET after a change and reused until a POST or setData resets it.
            if (!a->dataReply) {
                Json data = Json::object();
                for (auto it = a->data.cbegin(); it != a->data.cend(); ++it)
                    data[it.key().toStdString()] = it.value().toStdString();
                a->dataReply = Response::ok({{"data", std::move(data)}}).body;
            }
            return Response {200, *a->dataReply, "application/json", {}};
        }
        if (method == "POST") {
            if (!body.is_object() || !body.contains("data") || !body["data"].is_object())
                return Response::refused(400);
            // All values are checked before the first is stored, so a single value that is not a
            // string leaves the data as it was.
            for (auto it = body["data"].begin(); it != body["data"].end(); ++it)
                if (!it.value().is_string())
                    return Response::refused(400);
            // Merges into the stored data: keys missing from the body keep their old text, and no
            // key is removed.
            for (auto it = body["data"].begin(); it != body["data"].end(); ++it)
                a->data.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
            a->dataReply.reset();
            // The sender names its own WebSocket in x-ws-conn and is left out of the message;
            // without that header all of the user's sockets are told.
            notifyOthers(a->username, request.header("x-ws-conn"));
            return Response::ok();
        }
    }
    if (path == QLatin1String("/api/upload") && method == "POST") {
        const QString ext = request.queryValue(QStringLiteral("ext"));
        static const QStringList allowed
            = {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("pdf")};
        if (!allowed.contains(ext) || request.body.isEmpty())
            return Response::refused(400);
        // Sixteen hex digits, a running number and the extension, a form that isServerFileName
        // accepts. The running number keeps names distinct.
        const QString name = QStringLiteral("%1-%2.%3")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                                 .arg(_nextFile++)
                                 .arg(ext);
        a->files.insert(name, request.body);
        return Response::ok({{"url", QString(QStringLiteral("/api/files/") + name).toStdString()}});
    }
    if (path == QLatin1String("/api/agentkey") || path.startsWith(QLatin1String("/api/agentkey/")))
        return routeAgentKey(request, *a);

    return Response::refused(404);
}

// Handles the agent keys of an account that route has already authorised. The bare path lists and
// creates; a path with an id deletes a key or replaces its categories.
LoopbackServer::Response LoopbackServer::routeAgentKey(const RecordedRequest &request, Account &account)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    const Json body = request.json();
    // Keeps the strings and silently drops the rest: ["a", 3] gives ["a"]. A missing or wrongly
    // typed list gives an empty one.
    auto categoriesOf = [](const Json &b) {
        Json list = Json::array();
        if (b.is_object() && b.contains("categories") && b["categories"].is_array())
            for (const auto &c : b["categories"])
                if (c.is_string())
                    list.push_back(c);
        return list;
    };

    if (path == QLatin1String("/api/agentkey")) {
        if (method == "GET") {
            Json keys = Json::array();
            for (const auto &k : account.agentKeys)
                keys.push_back(k);
            return Response::ok({{"keys", keys}});
        }
        if (method == "POST") {
            const QString name = jsonutil::stringOr(body, "name").trimmed();
            if (name.isEmpty())
                return Response::refused(400);
            const qint64 id = _nextKeyId++;
            Json key = {{"id", id}, {"name", name.toStdString()}, {"categories", categoriesOf(body)},
                {"createdAt", QDateTime::currentMSecsSinceEpoch()}};
            account.agentKeys.append(key);
            // "plain" is added to a copy after the key was stored, so the plain text appears in
            // this reply alone and later listings do not contain it.
            Json answer = key;
            answer["plain"] = QStringLiteral("ak_%1_%2")
                                  .arg(id)
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                  .toStdString();
            return Response::ok({{"key", answer}});
        }
        return Response::refused(404);
    }

    // /api/agentkey/<id> and /api/agentkey/<id>/categories
    const QStringList parts = path.mid(14).split(QLatin1Char('/'));
    // 14 is the length of "/api/agentkey/", so "/api/agentkey/7/categories" gives the parts "7"
    // and "categories". A part that is not a number leaves okId false and ends in 404.
    bool okId = false;
    const qint64 id = parts.value(0).toLongLong(&okId);
    auto it = std::find_if(account.agentKeys.begin(), account.agentKeys.end(),
        [id](const Json &k) { return k.value("id", qint64(-1)) == id; });
    if (!okId || it == account.agentKeys.end())
        return Response::refused(404);
    if (parts.size() == 1 && method == "DELETE") {
        account.agentKeys.erase(it);
        return Response::ok();
    }
    if (parts.size() == 2 && parts[1] == QLatin1String("categories") && method == "PUT") {
        const Json cats = categoriesOf(body);
        // An update needs at least one usable category, whereas creating a key accepts none.
        if (cats.empty())
            return Response::refused(400);
        (*it)["categories"] = cats;
        return Response::ok({{"key", *it}});
    }
    return Response::refused(404);
}

// ---- WebSocket -----------------------------------------------------------------------------------

void LoopbackServer::onWebSocket()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (_ws->hasPendingConnections()) {
        QWebSocket *socket = _ws->nextPendingConnection();
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        const QUrlQuery q(url);
        // The token is checked after the handshake, so a refused client sees the socket open and
        // then close with code 1008. Any path other than /ws is refused the same way.
        Account *a = url.path() == QLatin1String("/ws")
            ? accountOfToken(q.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded))
            : nullptr;
        if (!a) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorised"));
            socket->deleteLater();
            continue;
        }
        auto conn = std::make_shared<WsConn>();
        conn->socket = socket;
        conn->username = a->username;
        conn->connId = q.queryItemValue(QStringLiteral("conn"), QUrl::FullyDecoded);
        _wsConns.append(conn);
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Takes out this socket's entry and any whose socket has already been deleted.
            _wsConns.removeIf([socket](const auto &c) { return !c->socket || c->socket == socket; });
            socket->deleteLater();
        });
    }
}

int LoopbackServer::webSocketCount(const QString &username) const
{
    // An empty username counts the sockets of all users.
    return static_cast<int>(std::count_if(_wsConns.begin(), _wsConns.end(),
        [&](const auto &c) { return c->socket && (username.isEmpty() || c->username == username); }));
}

QStringList LoopbackServer::webSocketConnIds(const QString &username) const
{
    QStringList ids;
    for (const auto &c : _wsConns)
        if (c->socket && c->username == username)
            ids << c->connId;
    return ids;
}

void LoopbackServer::notify(const QString &username, const QString &type)
{
    sendTextToAll(username, jsonutil::dump(Json {{"type", type.toStdString()}}));
}

void LoopbackServer::sendTextToAll(const QString &username, const QString &text)
{
    for (const auto &c : _wsConns)
        if (c->socket && c->username == username)
            c->socket->sendTextMessage(text);
}

void LoopbackServer::sendBinaryToAll(const QString &username, const QByteArray &bytes)
{
    for (const auto &c : _wsConns)
        if (c->socket && c->username == username)
            c->socket->sendBinaryMessage(bytes);
}

void LoopbackServer::setWebSocketHandshakes(WebSocketHandshakes mode)
{
    _front->setHandshakes(mode);
}

int LoopbackServer::webSocketHandshakeCount() const
{
    return _front->handshakes;
}

void LoopbackServer::closeWebSockets(const QString &username)
{
    // Works on a copy, because closing a socket can lead to the disconnected handler, which
    // removes entries from the list.
    const auto conns = _wsConns;
    for (const auto &c : conns)
        if (c->socket && c->username == username)
            c->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void LoopbackServer::notifyOthers(const QString &username, const QByteArray &exceptConn)
{
    const QString except = QString::fromUtf8(exceptConn);
    const QString text = jsonutil::dump(Json {{"type", "changed"}});
    // An empty exception must not be compared with connId: a client that gave no "conn" has an
    // empty one too and would miss the message.
    for (const auto &c : _wsConns)
        if (c->socket && c->username == username && (except.isEmpty() || c->connId != except))
            c->socket->sendTextMessage(text);
}

} // namespace testsupport
