/*
 * Reads members of a server reply through present, which folds a non-object, a missing key and
 * null into one nullptr; isTrue looks up by itself. The strict readers throw for a wrong type,
 * while textOf and isTrue accept one.
 */
#include "core/network/json_read.h"

#include <cmath>

namespace jsonread {

const Json *present(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into object, so it holds as long as that object lives unchanged.
    return &*it;
}

std::optional<qint64> optIntegerStrict(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return jsonutil::integerOf(*v); // beyond qint64: no usable value, as if absent
    throw ReplyFormatError(QStringLiteral("“%1”不是数字").arg(QString::fromLatin1(key)));
}

QString textOf(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return {};
    // Taken out directly, because dumping a text would add quotes and escapes.
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return jsonutil::dump(*v);
}

std::optional<QString> optStringStrict(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw ReplyFormatError(QStringLiteral("“%1”不是文本").arg(QString::fromLatin1(key)));
    return QString::fromStdString(v->get<std::string>());
}

bool isTrue(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    // The type test comes before get, so 1 or "true" gives false instead of throwing.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace jsonread
