// The server's record of an account, as the sign-in reply gives it and as the device caches it.
#pragma once

#include "core/utils/json_util.h"

#include <QString>

#include <optional>

struct HttpReply;

struct AuthUser
{
    qint64 id = 0;
    QString username;
    std::optional<QString> phone;

    bool operator==(const AuthUser &) const = default;

    Json toJson() const;
    // Throws ReplyFormatError for an "id" that is no number or a "phone" that is no text.
    static AuthUser fromJson(const Json &object);
    // The reply's "user" object; else, with a username, a user of id 0 with that name; else nothing.
    static std::optional<AuthUser> fromResponse(const HttpReply &reply, const QString &username);
};

QString encodeUser(const AuthUser &user);
