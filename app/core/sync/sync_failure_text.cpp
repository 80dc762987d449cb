/*
 * Turns a captured exception into one short Chinese sentence for the user by rethrowing it and
 * letting the first matching handler choose the text.
 */
#include "core/sync/sync_failure_text.h"

#include "core/network/http_failure.h"
#include "core/sync/sync_api.h"

QString syncFailureText(std::exception_ptr error)
{
    const QString offline = QStringLiteral("网络不可用");
    // Must come before the rethrow: std::rethrow_exception on a null pointer is undefined
    // behaviour.
    if (!error)
        return offline;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &e) {
        switch (e.kind()) {
        case HttpFailureKind::connectionTimeout:
        case HttpFailureKind::sendTimeout:
        case HttpFailureKind::receiveTimeout:
            return QStringLiteral("连接服务器超时");
        case HttpFailureKind::badResponse:
            return QStringLiteral("服务器返回错误（%1）").arg(e.status());
        case HttpFailureKind::badCertificate:
            return QStringLiteral("安全证书校验失败");
        case HttpFailureKind::cancelled:
        case HttpFailureKind::connectionError:
        case HttpFailureKind::other:
            return offline;
        }
        // Reached only by a kind value that no case lists.
        return offline;
    } catch (const SyncPullFormatError &) {
        return QStringLiteral("服务器响应格式错误");
    } catch (const AppError &e) {
        return e.message().isEmpty() ? QStringLiteral("同步失败") : e.message();
    } catch (...) {
        // Any other type, std::exception included, ends here and its own text is not shown.
        return QStringLiteral("同步失败");
    }
}
