/*
 * Finds a JSON member as a pointer and converts it; text and dateTime accept the null pointer, so
 * a lookup can be passed straight in.
 */
#include "core/models/model_json.h"

#include "core/utils/time_util.h"

namespace modeljson {

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString text(const Json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return jsonutil::toQ(value->get<std::string>());
    return jsonutil::dump(*value);
}

std::optional<QDateTime> dateTime(const Json *value)
{
    // A number is refused too, so an epoch value such as 1700000000 gives none.
    if (!value || !value->is_string())
        return std::nullopt;
    const QString s = jsonutil::toQ(value->get<std::string>());
    if (s.isEmpty())
        return std::nullopt;
    return timeutil::parseIso(s);
}

} // namespace modeljson
