// The one way a request leaves this program: a QNetworkAccessManager request watched by our own
// connect, send and receive timers, redirects followed by hand, and the outcome sorted into the
// failure kinds both clients map to messages. Qt's own transfer time-out stays off: it reports a
// cancellation, and a time-out must never read as "cancelled".
#pragma once

#include "core/network/http_failure.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

struct TransportTimeouts
{
    qint64 connectMs = 10000;
    qint64 sendMs = 15000;
    qint64 receiveMs = 15000;
};

struct TransportRequest
{
    QUrl url;
    QByteArray method = "GET";
    std::optional<QByteArray> body;
    QList<QPair<QByteArray, QByteArray>> headers;
    TransportTimeouts timeouts;
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    int maxRedirects = 5;
    bool decodeBody = true; // false: a 2xx body is left in HttpReply::raw
};

struct TransportResult
{
    // Absent for a reply with a status of 200 to 299.
    std::optional<HttpFailureKind> failure;
    std::optional<HttpReply> reply;
    QString detail;

    bool ok() const { return !failure; }
};

// Never throws for transport or status problems; they come back in the result.
QCoro::Task<TransportResult> sendTransportRequest(QNetworkAccessManager *nam, TransportRequest request);

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);
