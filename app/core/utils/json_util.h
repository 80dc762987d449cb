// The app's one JSON type, with the QString edges. ordered_json keeps keys in insertion order, so
// the same record always encodes to the same text (synchronised, backed-up and hashed data).
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// Bounds of every parsed value. No record, setting or backup this app writes nests a tenth as
// deep or holds a key count near these; beyond them a text is damaged or hostile. Everything that
// later walks a parsed value recursively (dumping, copying, comparing) relies on the depth bound.
inline constexpr int kMaxParseDepth = 128;
inline constexpr std::size_t kMaxObjectKeys = 50'000;

// Why a parse failed: where the text stopped making sense (a byte offset, 0 when unknown), and
// whether it was well-formed so far but beyond the bounds above.
struct ParseFailure
{
    std::size_t byte = 0;
    bool overBounds = false;
};

// Parses text; returns nullopt for anything that is not valid JSON or exceeds the bounds (never
// throws). The one gate for JSON read from outside or from storage. Keys are looked up through a
// hash while parsing and values are moved into place, so time is linear in the text.
std::optional<Json> parse(const QByteArray &text, ParseFailure *failure = nullptr);
std::optional<Json> parse(const QString &text, ParseFailure *failure = nullptr);
std::optional<Json> parse(const std::string &text, ParseFailure *failure = nullptr);

// The same for the bytes of first to last (UTF-8).
std::optional<Json> parseRange(const char *first, const char *last, ParseFailure *failure = nullptr);

// The byte ranges [begin, end) of the elements of a JSON array text, found from its brackets, commas
// and strings alone: each is still to be parsed, and the text is a valid array exactly when every
// one of them is a valid value. None when the text is not plainly laid out as an array, or nests
// deeper than maxDepth (parse then tells what it is). Lets a long list be parsed a part at a time.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> arrayElementRanges(
    const char *first, const char *last, int maxDepth);
// The same, handing the ranges to onPart `part` at a time (the last part may be shorter) with the
// index of the part's first element, as they are found, so that reading them can begin while the
// rest of the text is gone through. Gives the number of elements, or none as above: the parts
// handed out before are then of no use.
std::optional<std::size_t> arrayElementRanges(const char *first, const char *last, int maxDepth, std::size_t part,
    const std::function<void(std::size_t, std::vector<std::pair<std::size_t, std::size_t>>)> &onPart);

// A JSON number as an integer when it is one or a finite float whose truncation fits qint64;
// nothing for every other value (texts, floats out of range, unsigned numbers beyond qint64).
std::optional<qint64> integerOf(const Json &value);

// Compact text, UTF-8 kept as is (no \u escapes), the same bytes for the same value.
QString dump(const Json &value);
QByteArray dumpUtf8(const Json &value);
// Appends text as a JSON string in UTF-8, quotes included, the bytes dump writes for it (a
// surrogate without its pair becomes "?", as Qt's UTF-8 has it). For a long text written into a
// larger one without a value made of it first.
void appendQuotedUtf8(QByteArray &out, QStringView text);
// Well-formed UTF-8 bytes escaped as a JSON string's inside, without its quotes: what
// appendQuotedUtf8 writes between them.
void appendEscapedUtf8(QByteArray &out, const char *utf8, qsizetype size);
// Two-space indented text.
QString dumpPretty(const Json &value);

// Tolerant readers: the value at key when it has the right type, otherwise the fallback. intOr
// truncates a float and treats one that does not fit qint64 as absent.
QString stringOr(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> optString(const Json &object, const char *key);
qint64 intOr(const Json &object, const char *key, qint64 fallback = 0);
double doubleOr(const Json &object, const char *key, double fallback = 0);
bool boolOr(const Json &object, const char *key, bool fallback = false);

} // namespace jsonutil
