/*
 * Runs the account requests and turns every outcome into a result or a message. Sign-in and
 * registration go through signIn and resultOf, which yield a token and a user; the other three go
 * through okOrError, where an empty optional means success. Both helpers catch whatever is thrown
 * and hand it to failureMessage, so the caller gets a text to show instead of an exception.
 */
#include "core/auth/auth_service.h"

#include "core/network/friendly_http_error.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/utils/text_util.h"

#include <QRegularExpression>

namespace {

// The body's "error" when it is an object holding a non-empty text.
std::optional<QString> errorTextOf(const Json &body)
{
    auto text = body.is_object() ? jsonutil::optString(body, "error") : std::nullopt;
    // An empty text counts as no error, so the caller's default message is shown instead of a
    // blank one.
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

AuthResult resultOf(const HttpReply &reply, const QString &username)
{
    const Json &body = reply.data;
    // Success needs both a true "ok" and a text token; a reply with only one of them falls through
    // to failure.
    if (jsonread::isTrue(body, "ok") && body.contains("token") && body["token"].is_string()) {
        // A malformed user object makes fromResponse throw, which signIn turns into its fallback
        // message.
        AuthUser user = AuthUser::fromResponse(reply, username).value_or(AuthUser {0, username, std::nullopt});
        return AuthResult::success(QString::fromStdString(body["token"].get<std::string>()), std::move(user));
    }
    return AuthResult::failure(errorTextOf(body).value_or(QStringLiteral("服务端返回异常")));
}

// Rethrowing is how the exception's type is found again; error must hold an exception, since
// rethrowing a null pointer is undefined.
QString failureMessage(std::exception_ptr error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &f) {
        return friendlyHttpError(f);
    } catch (...) {
        return fallback;
    }
}

} // namespace

bool AuthService::isValidPhone(const QString &phone)
{
    // ASCII digits only, and the end is the end: "$" alone would also match before a final line feed.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("1[0-9]{10}")));
    return re.match(phone).hasMatch();
}

// The texts are taken by value because the coroutine can outlive the caller's arguments while it
// waits.
QCoro::Task<AuthResult> AuthService::login(QString username, QString password)
{
    const QString name = textutil::trimmed(username);
    if (name.isEmpty())
        co_return AuthResult::failure(QStringLiteral("请输入用户名"));
    // The password is not trimmed: spaces are part of it.
    if (password.isEmpty())
        co_return AuthResult::failure(QStringLiteral("请输入密码"));
    const QString path = QStringLiteral("/api/auth/login");
    const QString fallback = QStringLiteral("登录失败，请重试");
    co_return co_await signIn(path, name, password, fallback);
}

QCoro::Task<AuthResult> AuthService::registerAccount(QString username, QString password)
{
    const QString name = textutil::trimmed(username);
    if (name.isEmpty())
        co_return AuthResult::failure(QStringLiteral("请输入用户名"));
    // size() counts UTF-16 units, so a character outside the basic plane counts as two: three such
    // emoji pass.
    if (password.size() < 6)
        co_return AuthResult::failure(QStringLiteral("密码至少 6 位"));
    const QString path = QStringLiteral("/api/auth/register");
    const QString fallback = QStringLiteral("注册失败，请重试");
    co_return co_await signIn(path, name, password, fallback);
}

QCoro::Task<AuthResult> AuthService::signIn(QString path, QString username, QString password, QString fallback)
{
    std::exception_ptr error;
    try {
        Json body = {{"username", username.toStdString()}, {"password", password.toStdString()}};
        const HttpReply reply = co_await _client->post(path, HttpBody::json(std::move(body)));
        // The reply is read inside the try, so a throw from resultOf ends in the same message path
        // as a failed request.
        co_return resultOf(reply, username);
    } catch (...) {
        error = std::current_exception();
    }
    co_return AuthResult::failure(failureMessage(error, fallback));
}

QCoro::Task<std::optional<QString>> AuthService::changePassword(QString oldPassword, QString newPassword)
{
    if (oldPassword.isEmpty())
        co_return QStringLiteral("请输入旧密码");
    if (newPassword.size() < 6)
        co_return QStringLiteral("新密码至少 6 位");
    const QString path = QStringLiteral("/api/auth/password");
    const QString fallback = QStringLiteral("修改密码失败，请重试");
    Json body = {{"oldPassword", oldPassword.toStdString()}, {"newPassword", newPassword.toStdString()}};
    co_return co_await okOrError(path, std::move(body), fallback);
}

QCoro::Task<std::optional<QString>> AuthService::setPhone(QString phone)
{
    // The trimmed number is both checked and sent; isValidPhone itself does not trim.
    const QString p = textutil::trimmed(phone);
    if (!isValidPhone(p))
        co_return QStringLiteral("手机号格式不正确（1 开头 11 位数字）");
    const QString path = QStringLiteral("/api/auth/phone");
    const QString fallback = QStringLiteral("绑定失败，请重试");
    Json body = {{"phone", p.toStdString()}};
    co_return co_await okOrError(path, std::move(body), fallback);
}

QCoro::Task<std::optional<QString>> AuthService::deleteAccount()
{
    const QString path = QStringLiteral("/api/account/delete");
    const QString fallback = QStringLiteral("注销失败，请重试");
    co_return co_await okOrError(path, std::nullopt, fallback);
}

QCoro::Task<std::optional<QString>> AuthService::okOrError(QString path, std::optional<Json> body, QString fallback)
{
    std::exception_ptr error;
    try {
        // No JSON at all differs from an empty object: deleteAccount passes nothing and posts a
        // default HttpBody.
        HttpBody payload = body ? HttpBody::json(*body) : HttpBody();
        const HttpReply reply = co_await _client->post(path, std::move(payload));
        if (jsonread::isTrue(reply.data, "ok"))
            co_return std::nullopt;
        // Here a refusal without a text gets the caller's fallback, while resultOf has a fixed
        // message for it.
        co_return errorTextOf(reply.data).value_or(fallback);
    } catch (...) {
        error = std::current_exception();
    }
    co_return failureMessage(error, fallback);
}
