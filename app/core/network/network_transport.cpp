#include "core/network/network_transport.h"

#include "platform/async/clock.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace {

enum class Phase { connecting, sending, receiving };

struct Watch
{
    Phase phase = Phase::connecting;
    std::optional<HttpFailureKind> fired;
    async::Subscription timer;
};

HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpFailureKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFailureKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureKind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpFailureKind::cancelled;
    default:
        return HttpFailureKind::other;
    }
}

// Qt's error text can quote the URL, and a URL can carry the token: only the error's name is kept.
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop
{
    TransportResult result;
    QUrl location; // set for a redirect reply with a usable target
};

// The TLS library is loaded and set up when a request first reads its configuration: tens of
// milliseconds of loading and set-up, which on the UI thread held the start's first frames. It is
// done once on a worker; the first request waits for it without holding the thread.
QFuture<void> tlsReady()
{
    static const QFuture<void> ready = QtConcurrent::run([] {
        if (QSslSocket::supportsSsl())
            (void)QSslConfiguration::defaultConfiguration();
    });
    return ready;
}

QCoro::Task<Hop> sendOnce(QNetworkAccessManager *nam, TransportRequest r)
{
    if (QFuture<void> tls = tlsReady(); !tls.isFinished())
        co_await tls;
    QNetworkRequest req(r.url);
    for (const auto &h : r.headers)
        req.setRawHeader(h.first, h.second);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(0);

    QNetworkReply *raw = (r.method == "GET" && !r.body)
        ? nam->get(req)
        : nam->sendCustomRequest(req, r.method, r.body.value_or(QByteArray()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *p) { p->deleteLater(); });

    auto watch = std::make_shared<Watch>();
    std::weak_ptr<Watch> weak = watch;
    QPointer<QNetworkReply> guard = raw;
    // The abort goes through the event loop so that the timer's own call has ended before the
    // reply finishes and this coroutine moves on.
    auto arm = [weak, guard](HttpFailureKind kind, qint64 ms) {
        auto w = weak.lock();
        if (!w)
            return;
        w->timer = async::Clock::current().schedule(ms, guard, [weak, guard, kind] {
            if (auto w2 = weak.lock())
                w2->fired = kind;
            if (guard)
                QMetaObject::invokeMethod(
                    guard,
                    [guard] {
                        if (guard)
                            guard->abort();
                    },
                    Qt::QueuedConnection);
        });
    };
    auto toSending = [weak, arm, ms = r.timeouts.sendMs] {
        auto w = weak.lock();
        if (w && w->phase == Phase::connecting && !w->fired) {
            w->phase = Phase::sending;
            arm(HttpFailureKind::sendTimeout, ms);
        }
    };
    // The receive time-out is the longest silence allowed while the reply comes in.
    auto receiving = [weak, arm, ms = r.timeouts.receiveMs] {
        auto w = weak.lock();
        if (!w || w->fired)
            return;
        w->phase = Phase::receiving;
        arm(HttpFailureKind::receiveTimeout, ms);
    };

    arm(HttpFailureKind::connectionTimeout, r.timeouts.connectMs);
    QObject::connect(raw, &QNetworkReply::encrypted, raw, toSending);
    QObject::connect(
        raw, &QNetworkReply::uploadProgress, raw, [toSending, progress = r.onSendProgress](qint64 sent, qint64 total) {
            if (sent > 0)
                toSending();
            if (progress)
                progress(sent, total);
        });
    // Qt says "request sent" once the head is out; with a body, the send lasts until its last byte.
    const bool hasBody = r.body && !r.body->isEmpty();
    if (hasBody) {
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [receiving](qint64 sent, qint64 total) {
            if (total > 0 && sent >= total)
                receiving();
        });
    } else {
        QObject::connect(raw, &QNetworkReply::requestSent, raw, receiving);
    }
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, receiving);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [receiving](qint64 received, qint64) {
        if (received > 0)
            receiving();
    });

    // The body is taken as it comes, a piece at each arrival: taken only at the end, a reply of
    // eighty megabytes (a first pull) would be joined from Qt's buffer in one go on this thread,
    // and held twice meanwhile.
    auto body = std::make_shared<QByteArray>();
    QObject::connect(raw, &QIODevice::readyRead, raw, [raw, body] {
        if (body->isEmpty()) {
            // Room for the announced length, up to a bound: the header is the server's word.
            constexpr qint64 kMostReserved = 256 * 1024 * 1024;
            const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0)
                body->reserve(qsizetype(std::min(announced, kMostReserved)));
        }
        body->append(raw->readAll());
    });

    co_await qCoro(raw).waitForFinished();
    watch->timer.cancel();

    Hop hop;
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (watch->fired && error == QNetworkReply::OperationCanceledError) {
        hop.result.failure = *watch->fired;
        hop.result.detail = QStringLiteral("time-out");
        co_return hop;
    }
    if (statusAttr.isValid()) {
        HttpReply rep;
        rep.status = statusAttr.toInt();
        rep.headers = raw->rawHeaderPairs();
        body->append(raw->readAll());
        rep.raw = std::move(*body);
        *body = QByteArray();
        // A large body (the pull's whole data set) is decoded on a pool thread, so the window keeps
        // painting meanwhile; small ones are not worth the trip. (The future is a named local: a
        // temporary awaited in place does not survive the suspension with this compiler.)
        constexpr qsizetype kDecodeAwayBytes = 256 * 1024;
        const bool success = rep.status >= 200 && rep.status <= 299;
        if (success && !r.decodeBody) {
            // The caller reads the body itself.
        } else if (rep.raw.size() >= kDecodeAwayBytes) {
            QPointer<QNetworkReply> alive = raw;
            QFuture<Json> decoding = QtConcurrent::run([bytes = rep.raw] { return HttpReply::decodeBody(bytes); });
            rep.data = co_await decoding;
            if (!alive) {
                hop.result.failure = HttpFailureKind::cancelled;
                co_return hop;
            }
        } else {
            rep.data = HttpReply::decodeBody(rep.raw);
        }
        if (error != QNetworkReply::NoError && rep.status >= 200 && rep.status < 300) {
            // The status came, the body did not arrive whole.
            hop.result.failure = kindOfNetworkError(error);
            hop.result.detail = errorName(error);
        } else if (rep.status < 200 || rep.status > 299) {
            hop.result.failure = HttpFailureKind::badResponse;
            if (isRedirect(rep.status)) {
                const QUrl target = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
                if (target.isValid())
                    hop.location = r.url.resolved(target);
            }
        }
        hop.result.reply = std::move(rep);
        co_return hop;
    }
    hop.result.failure = error == QNetworkReply::NoError ? HttpFailureKind::other : kindOfNetworkError(error);
    hop.result.detail = errorName(error);
    co_return hop;
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QCoro::Task<TransportResult> sendTransportRequest(QNetworkAccessManager *nam, TransportRequest request)
{
    const QUrl origin = request.url;
    for (int hops = 0;; ++hops) {
        Hop hop = co_await sendOnce(nam, request);
        if (hop.location.isEmpty() || hops >= request.maxRedirects)
            co_return std::move(hop.result);
        const QUrl next = hop.location;
        const QString scheme = next.scheme().toLower();
        // Never from https down to http, and never anywhere but the web.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || (request.url.scheme() == QLatin1String("https") && scheme == QLatin1String("http")))
            co_return std::move(hop.result);
        const int status = hop.result.reply->status;
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
            request.headers.removeIf(
                [](const auto &h) { return h.first.compare("Content-Length", Qt::CaseInsensitive) == 0; });
        }
        // The credentials were given to the origin asked, not to wherever it points next.
        if (!sameOrigin(next, origin))
            request.headers.removeIf(
                [](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
        request.url = next;
    }
}
