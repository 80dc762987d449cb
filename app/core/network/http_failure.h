// What a request to a server gives back: the reply (status, headers, body) or a failure of one of
// the transport kinds, which carries the reply when there was one. HttpFailure is an AppError whose
// message is the server client's user text for it (friendlyHttpError).
#pragma once

#include "core/utils/json_util.h"
#include "platform/async/app_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

enum class HttpFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    connectionError,
    other,
};

const char *httpFailureKindName(HttpFailureKind kind);

struct HttpReply
{
    int status = 0; // 0 when the reply had no status line
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray raw;
    // The body decoded: a JSON value when the text parses as JSON, otherwise the text itself as a
    // JSON string, null for an empty body.
    Json data;

    QByteArray header(const QByteArray &name) const;
    static Json decodeBody(const QByteArray &raw);
};

class HttpFailure : public AppError
{
public:
    HttpFailure(HttpFailureKind kind, std::optional<HttpReply> reply, QString detail = {});

    HttpFailureKind kind() const { return _kind; }
    const std::optional<HttpReply> &reply() const { return _reply; }
    // The reply's status, 0 without a reply.
    int status() const { return _reply ? _reply->status : 0; }
    // Qt's own words on a transport failure, for debug lines only.
    const QString &detail() const { return _detail; }

private:
    HttpFailureKind _kind;
    std::optional<HttpReply> _reply;
    QString _detail;
};
