/*
 * Picks the text shown to the user from the failure kind and, for badResponse and other, from the
 * reply. The exception_ptr overload rethrows to reach the std::exception one, which passes an
 * HttpFailure's kind and reply on to the switch.
 */
#include "core/network/friendly_http_error.h"

std::optional<QString> serverMessageOf(const std::optional<HttpReply> &reply)
{
    if (!reply || !reply->data.is_object())
        return std::nullopt;
    const auto text = jsonutil::optString(reply->data, "error");
    // An empty text counts as none, so the caller falls back to its own wording instead of a blank
    // message.
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

QString friendlyHttpError(HttpFailureKind kind, const std::optional<HttpReply> &reply)
{
    switch (kind) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
        return QStringLiteral("连接超时，请检查网络后重试");
    case HttpFailureKind::badCertificate:
        return QStringLiteral("安全证书校验失败");
    case HttpFailureKind::badResponse: {
        // Asked before the status, so a 409 with the body {"error":"x"} shows x instead of the
        // fixed text.
        if (auto msg = serverMessageOf(reply))
            return *msg;
        const int status = reply ? reply->status : 0;
        if (status == 400)
            return QStringLiteral("请求参数有误");
        if (status == 401)
            return QStringLiteral("用户名或密码错误");
        if (status == 409)
            return QStringLiteral("用户名已存在");
        // Takes what is left below 500, including an unfollowed 302 and the 0 of a missing reply.
        if (status < 500)
            return QStringLiteral("请求失败（") + QString::number(status) + QStringLiteral("）");
        return QStringLiteral("服务器开小差了（") + QString::number(status) + QStringLiteral("），请稍后重试");
    }
    case HttpFailureKind::cancelled:
        return QStringLiteral("请求已取消");
    case HttpFailureKind::connectionError:
        return QStringLiteral("网络连接失败，请检查网络");
    case HttpFailureKind::other:
        if (auto msg = serverMessageOf(reply))
            return *msg;
        return QStringLiteral("网络异常，请稍后重试");
    }
    return QStringLiteral("操作失败，请重试");
}

QString friendlyHttpError(const std::exception &error)
{
    if (auto f = dynamic_cast<const HttpFailure *>(&error))
        return friendlyHttpError(f->kind(), f->reply());
    return QStringLiteral("操作失败，请重试");
}

QString friendlyHttpError(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("操作失败，请重试");
    // Rethrowing gives access to the held object; what is not a std::exception ends in the last
    // catch.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return friendlyHttpError(e);
    } catch (...) {
        return QStringLiteral("操作失败，请重试");
    }
}
