// Small readers shared by the tolerant JSON decoders of the task's list records.
#pragma once

#include "core/utils/json_util.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace modeljson {

// The member at key, or nullptr when the value is not an object or has no such member.
const Json *member(const Json &object, const char *key);

// A value turned into text: a string as it is, a number or boolean as written in JSON, an array or
// object as its compact JSON; missing or null gives the empty text.
QString text(const Json *value);

// A date-time from a non-empty ISO-8601 string; any other value, or a text that does not parse,
// gives none.
std::optional<QDateTime> dateTime(const Json *value);

} // namespace modeljson
