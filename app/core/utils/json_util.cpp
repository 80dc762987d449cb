#include "core/utils/json_util.h"

namespace jsonutil {

std::optional<Json> parse(const QByteArray &text)
{
    Json value = Json::parse(text.constData(), text.constData() + text.size(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString &text)
{
    return parse(text.toUtf8());
}

QString dump(const Json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpUtf8(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString dumpPretty(const Json &value)
{
    return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

namespace {
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

QString stringOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *v = member(object, key);
    return v && v->is_string() ? toQ(v->get<std::string>()) : fallback;
}

std::optional<QString> optString(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (v && v->is_string())
        return toQ(v->get<std::string>());
    return std::nullopt;
}

qint64 intOr(const Json &object, const char *key, qint64 fallback)
{
    const Json *v = member(object, key);
    if (v && v->is_number_integer())
        return v->get<qint64>();
    if (v && v->is_number_float())
        return static_cast<qint64>(v->get<double>());
    return fallback;
}

double doubleOr(const Json &object, const char *key, double fallback)
{
    const Json *v = member(object, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool boolOr(const Json &object, const char *key, bool fallback)
{
    const Json *v = member(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

} // namespace jsonutil
