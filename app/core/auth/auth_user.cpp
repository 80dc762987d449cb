/*
 * Converts an account record to and from JSON and picks the user out of a server reply.
 */
#include "core/auth/auth_user.h"

#include "core/network/http_failure.h"
#include "core/network/json_read.h"

Json AuthUser::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["username"] = username.toStdString();
    // Without a phone the key is left out rather than written as null.
    if (phone)
        j["phone"] = phone->toStdString();
    return j;
}

AuthUser AuthUser::fromJson(const Json &object)
{
    AuthUser u;
    u.id = jsonread::optIntegerStrict(object, "id").value_or(0);
    u.username = jsonread::textOf(object, "username");
    u.phone = jsonread::optStringStrict(object, "phone");
    return u;
}

std::optional<AuthUser> AuthUser::fromResponse(const HttpReply &reply, const QString &username)
{
    if (reply.data.is_object()) {
        auto it = reply.data.find("user");
        // A "user" that is missing or no object, such as null, falls through to the given
        // username.
        if (it != reply.data.end() && it->is_object())
            return fromJson(*it);
    }
    if (!username.isEmpty())
        return AuthUser {0, username, std::nullopt};
    return std::nullopt;
}

QString encodeUser(const AuthUser &user)
{
    return jsonutil::dump(user.toJson());
}
