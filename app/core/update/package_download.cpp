/*
 * Downloads a package in a loop of single requests that share one open file. downloadToFile checks
 * the address and creates the file, then fetchOnce runs one request and reports its outcome as a
 * Hop: done, redirect, failed or cancelled. Signal handlers and the waiting coroutine meet in a
 * Transfer, made afresh for each request, while drain moves body bytes to the file. Time-outs,
 * cancelling and write errors all end a request by aborting the reply, and the recorded flags
 * later tell them apart.
 */
#include "core/update/package_download.h"

#include "core/update/download_host.h"
#include "platform/async/clock.h"

#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

constexpr int kMaxRedirects = 5;
// 1 MiB; Qt stops reading from the network once this much is waiting, so a slow disk cannot make
// memory grow with the package.
constexpr qint64 kReadBufferBytes = 1 << 20;

struct Hop
{
    enum Kind { done, redirect, failed, cancelled } kind = failed;
    QUrl next;
    QString detail;
};

// Shared between the reply's signal handlers and the coroutine that waits for it.
struct Transfer
{
    QFile *file = nullptr;
    DownloadProgress progress;
    int status = 0;
    bool success = false; // a 2xx status: the body is the package
    qint64 received = 0;
    qint64 announced = -1; // Content-Length, -1 without one
    // Set when a write to the file fails; from then on drain discards whatever still arrives.
    std::optional<QString> failure;
    bool timedOut = false;
    async::Subscription timer;
};

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

void abortLater(const QPointer<QNetworkReply> &reply)
{
    // Through the loop, so that the caller's own frame has ended before the reply finishes.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (reply)
                reply->abort();
        },
        Qt::QueuedConnection);
}

void drain(QNetworkReply *reply, Transfer &t)
{
    // The body of a redirect or error page is read and dropped: left unread it could fill the read
    // buffer and stall the reply, and written it would end up in front of the package.
    if (!t.success || t.failure) {
        reply->readAll();
        return;
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    if (t.file->write(chunk) != chunk.size()) {
        t.failure = QStringLiteral("write: ") + t.file->errorString();
        return;
    }
    // Counted here, as the bytes reach the file: Qt's own progress signal is throttled, and at the
    // end it reports the received count as the total even when the server announced none.
    t.received += chunk.size();
    if (t.progress)
        t.progress(t.received, t.announced);
}

QCoro::Task<Hop> fetchOnce(QNetworkAccessManager *nam, QUrl url, std::shared_ptr<Transfer> t, CancelToken cancel,
    PackageTransferTimeouts timeouts)
{
    QNetworkRequest req(url);
    // Redirects come back to the caller, which checks each target before anything is requested
    // from it.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero turns Qt's own transfer time-out off, leaving the timer below as the only limit.
    req.setTransferTimeout(0);
    // The bytes on disk are the bytes the digest is taken of, and the announced size means them.
    req.setRawHeader("Accept-Encoding", "identity");
    req.setRawHeader("Cache-Control", "no-cache");

    QNetworkReply *raw = nam->get(req);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(raw, [](QNetworkReply *p) { p->deleteLater(); });
    raw->setReadBufferSize(kReadBufferBytes);
    QPointer<QNetworkReply> guard = raw;
    std::weak_ptr<Transfer> weak = t;

    // Replaces the timer held in the Transfer. The wait for headers gets connectMs; after that
    // each arrival of data starts receiveMs again, so a long download passes as long as it never
    // falls silent for that time. The capture is weak because the Transfer owns the timer.
    auto arm = [weak, guard](qint64 ms) {
        auto s = weak.lock();
        if (!s)
            return;
        s->timer = async::Clock::current().schedule(ms, guard, [weak, guard] {
            if (auto s2 = weak.lock())
                s2->timedOut = true;
            abortLater(guard);
        });
    };
    arm(timeouts.connectMs);

    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [weak, raw, arm, ms = timeouts.receiveMs] {
        auto s = weak.lock();
        if (!s)
            return;
        s->status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        s->success = s->status >= 200 && s->status <= 299;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        s->announced = length.isValid() && length.toLongLong() > 0 ? length.toLongLong() : -1;
        arm(ms);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [weak, raw, guard, arm, ms = timeouts.receiveMs] {
        auto s = weak.lock();
        if (!s)
            return;
        arm(ms);
        drain(raw, *s);
        if (s->failure)
            abortLater(guard);
    });
    // On a token that is already cancelled this runs at once, and the queued abort then ends the
    // wait below.
    auto onCancel = cancel.onCancel([guard] { abortLater(guard); });

    co_await qCoro(raw).waitForFinished();
    t->timer.cancel();
    onCancel.cancel();

    // Picks up bytes still buffered when the reply finished, before the outcome is judged.
    if (!t->failure)
        drain(raw, *t);

    Hop hop;
    // Cancel and time-out come before the reply's error, since both abort it and would otherwise
    // show up as a network error.
    if (cancel.isCancelled()) {
        hop.kind = Hop::cancelled;
        co_return hop;
    }
    if (t->timedOut) {
        hop.detail = QStringLiteral("time-out");
        co_return hop;
    }
    if (t->failure) {
        hop.detail = *t->failure;
        co_return hop;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        const QUrl target = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // Without a usable target the reply falls through to the checks below and ends as a
        // failure.
        if (target.isValid()) {
            hop.kind = Hop::redirect;
            // A relative target is resolved against the address just requested.
            hop.next = url.resolved(target);
            co_return hop;
        }
    }
    if (raw->error() != QNetworkReply::NoError) {
        hop.detail = errorName(raw->error());
        co_return hop;
    }
    if (status < 200 || status > 299) {
        hop.detail = QStringLiteral("status ") + QString::number(status);
        co_return hop;
    }
    hop.kind = Hop::done;
    co_return hop;
}

} // namespace

QCoro::Task<QString> downloadToFile(QNetworkAccessManager *nam, QUrl url, QString destPath, DownloadProgress progress,
    CancelToken cancel, PackageTransferTimeouts timeouts)
{
    // Both checks precede the open, so a refusal here leaves no file behind.
    if (cancel.isCancelled())
        throw DownloadCancelled();
    if (!isAllowedUpdateUrl(url))
        throw DownloadFailed(QStringLiteral("address refused"));

    QFile file(destPath);
    // A new file only: whatever lay at this path before is not ours to write into.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DownloadFailed(QStringLiteral("open: ") + file.errorString());

    std::optional<Hop> last;
    QUrl current = url;
    for (int hops = 0;; ++hops) {
        auto t = std::make_shared<Transfer>();
        t->file = &file;
        t->progress = progress;
        auto pending = fetchOnce(nam, current, t, cancel, timeouts);
        Hop hop = co_await pending;
        if (hop.kind == Hop::redirect) {
            // Needed beside isAllowedUpdateUrl, which accepts http to a loopback address while the
            // override is set.
            const bool downgrade
                = current.scheme() == QLatin1String("https") && hop.next.scheme() != QLatin1String("https");
            // hops counts redirects already followed: values 0 to 4 allow another, so the sixth
            // redirect is refused.
            if (hops < kMaxRedirects && isAllowedUpdateUrl(hop.next) && !downgrade) {
                current = hop.next;
                continue;
            }
            hop.kind = Hop::failed;
            hop.detail = QStringLiteral("redirect refused");
        }
        last = std::move(hop);
        break;
    }

    // Buffered bytes may fail to reach the disk only now, so success waits for the flush.
    if (last->kind == Hop::done && file.flush()) {
        file.close();
        co_return destPath;
    }
    // Closed before removal because Windows does not delete a file that is still open.
    file.close();
    QFile::remove(destPath);
    if (last->kind == Hop::cancelled)
        throw DownloadCancelled();
    throw DownloadFailed(last->kind == Hop::done ? QStringLiteral("flush failed") : last->detail);
}
