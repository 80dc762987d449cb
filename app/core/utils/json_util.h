// The app's one JSON type, with the QString edges. ordered_json keeps keys in insertion order, so
// the same record always encodes to the same text (synchronised, backed-up and hashed data).
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace jsonutil {

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}
inline QString toQ(const std::string &s)
{
    return QString::fromStdString(s);
}

// Parses text; returns nullopt for anything that is not valid JSON (never throws).
std::optional<Json> parse(const QByteArray &text);
std::optional<Json> parse(const QString &text);

// Compact text, UTF-8 kept as is (no \u escapes), the same bytes for the same value.
QString dump(const Json &value);
QByteArray dumpUtf8(const Json &value);
// Two-space indented text.
QString dumpPretty(const Json &value);

// Tolerant readers: the value at key when it has the right type, otherwise the fallback.
QString stringOr(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> optString(const Json &object, const char *key);
qint64 intOr(const Json &object, const char *key, qint64 fallback = 0);
double doubleOr(const Json &object, const char *key, double fallback = 0);
bool boolOr(const Json &object, const char *key, bool fallback = false);

} // namespace jsonutil
