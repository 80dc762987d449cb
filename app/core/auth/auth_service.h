// The account requests: sign-in, registration, password change, phone binding, account deletion.
// Each checks its input first (a failed check sends nothing) and never throws: it answers with
// its result or with exactly one Chinese message.
#pragma once

#include "core/auth/auth_user.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HttpClient;

struct AuthResult
{
    std::optional<QString> token;
    std::optional<AuthUser> user;
    std::optional<QString> error;

    bool ok() const { return token.has_value(); }
    static AuthResult success(QString token, AuthUser user)
    {
        return {std::move(token), std::move(user), std::nullopt};
    }
    static AuthResult failure(QString error) { return {std::nullopt, std::nullopt, std::move(error)}; }
};

class AuthService
{
public:
    explicit AuthService(HttpClient *client)
        : _client(client)
    {
    }

    QCoro::Task<AuthResult> login(QString username, QString password);
    // "register" is a C++ keyword, hence the longer name.
    QCoro::Task<AuthResult> registerAccount(QString username, QString password);
    // Nothing on success, else the message.
    QCoro::Task<std::optional<QString>> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<std::optional<QString>> setPhone(QString phone);
    QCoro::Task<std::optional<QString>> deleteAccount();

    // A "1" followed by exactly ten digits, the whole text.
    static bool isValidPhone(const QString &phone);

private:
    QCoro::Task<AuthResult> signIn(QString path, QString username, QString password, QString fallback);
    QCoro::Task<std::optional<QString>> okOrError(QString path, std::optional<Json> body, QString fallback);

    HttpClient *_client;
};
