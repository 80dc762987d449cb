// Strict readers for server replies: a member of the wrong type throws ReplyFormatError, which
// the services turn into their fallback message. Null counts as absent.
#pragma once

#include "core/utils/json_util.h"
#include "platform/async/app_error.h"

#include <optional>

class ReplyFormatError : public AppError
{
public:
    explicit ReplyFormatError(const QString &message)
        : AppError(message)
    {
    }
};

namespace jsonread {

// The member when present and not null.
const Json *present(const Json &object, const char *key);
// A number cut to its integer part; nothing when absent; throws for another type.
std::optional<qint64> optIntegerStrict(const Json &object, const char *key);
// Any value as text: a text unchanged, a number in decimal, true/false, "" for null or absent.
QString textOf(const Json &object, const char *key);
// A text; nothing when absent; throws for another type.
std::optional<QString> optStringStrict(const Json &object, const char *key);
// true only for the JSON value true.
bool isTrue(const Json &object, const char *key);

} // namespace jsonread
