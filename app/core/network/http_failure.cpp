/*
 * Names failure kinds for debug lines, reads reply headers and bodies, and builds the HttpFailure
 * that callers catch.
 */
#include "core/network/http_failure.h"

#include "core/network/friendly_http_error.h"

const char *httpFailureKindName(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::connectionTimeout:
        return "connectionTimeout";
    case HttpFailureKind::sendTimeout:
        return "sendTimeout";
    case HttpFailureKind::receiveTimeout:
        return "receiveTimeout";
    case HttpFailureKind::badCertificate:
        return "badCertificate";
    case HttpFailureKind::badResponse:
        return "badResponse";
    case HttpFailureKind::cancelled:
        return "cancelled";
    case HttpFailureKind::connectionError:
        return "connectionError";
    case HttpFailureKind::other:
        return "other";
    }
    return "other";
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    // The first match wins, and a missing header gives the same empty array as one without a
    // value.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

Json HttpReply::decodeBody(const QByteArray &raw)
{
    // Handled apart from the parse, so an empty body gives null rather than an empty JSON string.
    if (raw.isEmpty())
        return nullptr;
    if (auto parsed = jsonutil::parse(raw))
        return *parsed;
    return Json(raw.toStdString());
}

// The base is built before the members, so friendlyHttpError sees the reply before it is moved
// into _reply.
HttpFailure::HttpFailure(HttpFailureKind kind, std::optional<HttpReply> reply, QString detail)
    : AppError(friendlyHttpError(kind, reply))
    , _kind(kind)
    , _reply(std::move(reply))
    , _detail(std::move(detail))
{
}
