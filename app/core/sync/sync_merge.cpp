#include "core/sync/sync_merge.h"

#include "core/sync/sync_codecs.h"
#include "core/utils/json_util.h"
#include "core/utils/time_util.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The record's id as text, or none for an element that is no record with an id.
std::optional<std::string> idOf(const Json &element)
{
    if (!element.is_object())
        return std::nullopt;
    const Json *id = member(element, "id");
    if (!id || id->is_null())
        return std::nullopt;
    if (id->is_string())
        return id->get<std::string>();
    if (id->is_number_integer())
        return std::to_string(id->get<qint64>());
    return synccodec::textForm(id)->toStdString();
}

// The text of the record's "updatedAt"; a value that is not a text in its text form.
std::string tsOf(const Json &record)
{
    const Json *ts = member(record, "updatedAt");
    if (!ts || ts->is_null())
        return std::string();
    if (ts->is_string())
        return ts->get_ref<const std::string &>();
    return synccodec::textForm(ts)->toStdString();
}

// Same length and the same separators in the same places, no offset and no negative year: then the
// digits alone decide and byte order is time order.
bool sameShape(const std::string &a, const std::string &b)
{
    if (a.size() != b.size() || a.empty() || a[0] == '-')
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool da = a[i] >= '0' && a[i] <= '9';
        const bool db = b[i] >= '0' && b[i] <= '9';
        if (da != db)
            return false;
        if (!da && (a[i] != b[i] || (i >= 10 && (a[i] == '+' || a[i] == '-'))))
            return false;
    }
    return true;
}

int compareText(const std::string &a, const std::string &b)
{
    // UTF-16 code-unit order, as the texts would compare inside the UI.
    const QString qa = QString::fromStdString(a);
    const QString qb = QString::fromStdString(b);
    return qa < qb ? -1 : (qb < qa ? 1 : 0);
}

int compareTimes(const std::string &a, const std::string &b)
{
    if (sameShape(a, b))
        return a < b ? -1 : (b < a ? 1 : 0);
    const auto ma = timeutil::parseIsoMicros(QString::fromStdString(a));
    const auto mb = timeutil::parseIsoMicros(QString::fromStdString(b));
    if (ma && mb)
        return *ma < *mb ? -1 : (*mb < *ma ? 1 : 0);
    return compareText(a, b);
}

std::optional<qint64> truncated(const Json &v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return qint64(v.get<quint64>());
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

Json entryJson(const DeletedLogEntry &e)
{
    Json o = Json::object();
    o["kind"] = e.kind.toStdString();
    o["id"] = e.id;
    o["at"] = e.at;
    return o;
}

} // namespace

int compareChangeTimes(const QString &a, const QString &b)
{
    return compareTimes(a.toStdString(), b.toStdString());
}

namespace {

// The merge on whole parsed values, for texts whose elements cannot be told apart from their
// brackets and commas alone.
QByteArray mergeWholeValues(const QByteArray &local, std::string_view remote)
{
    std::optional<Json> l = jsonutil::parseRange(local.constData(), local.constData() + local.size());
    std::optional<Json> r = jsonutil::parseRange(remote.data(), remote.data() + remote.size());
    if (!l || !r || !l->is_array() || !r->is_array())
        return local;
    if (l->empty())
        return QByteArray(remote.data(), qsizetype(remote.size()));
    if (r->empty())
        return local;

    struct Slot
    {
        Json *record;
        std::string ts;
    };
    std::vector<Slot> table;
    table.reserve(l->size() + r->size());
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(l->size() + r->size());
    std::vector<Json *> extras;

    auto put = [&](Json &record, std::string id, bool fromRemote) {
        const auto [it, added] = index.try_emplace(std::move(id), table.size());
        if (added) {
            table.push_back({&record, tsOf(record)});
            return;
        }
        Slot &slot = table[it->second];
        std::string incoming = tsOf(record);
        bool replace = false;
        if (fromRemote && (slot.ts.empty() || incoming.empty()))
            replace = true;
        else if (!slot.ts.empty() && !incoming.empty() && compareTimes(incoming, slot.ts) > 0)
            replace = true;
        if (replace) {
            slot.record = &record;
            slot.ts = std::move(incoming);
        }
    };

    for (Json &e : *l) {
        std::optional<std::string> id = idOf(e);
        if (!id)
            return local;
        put(e, std::move(*id), false);
    }
    for (Json &e : *r) {
        if (std::optional<std::string> id = idOf(e))
            put(e, std::move(*id), true);
        else
            extras.push_back(&e);
    }

    Json out = Json::array();
    out.get_ref<Json::array_t &>().reserve(table.size() + extras.size());
    for (Slot &slot : table)
        out.push_back(std::move(*slot.record));
    for (Json *e : extras)
        out.push_back(std::move(*e));
    return jsonutil::dumpUtf8(out);
}

// The id and change time of one element of an array text, read from its own bytes.
struct ElementKeys
{
    bool valid = false; // a JSON value within the bounds of the gate
    std::optional<std::string> id;
    std::string ts;
};

ElementKeys keysOf(const char *text, std::pair<std::size_t, std::size_t> span)
{
    ElementKeys keys;
    const std::optional<Json> element = jsonutil::parseRange(text + span.first, text + span.second);
    if (!element)
        return keys;
    keys.valid = true;
    keys.id = idOf(*element);
    if (keys.id)
        keys.ts = tsOf(*element);
    return keys;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// The local text as UTF-8 bytes.
struct Utf8Local
{
    const QByteArray &text;

    std::optional<Spans> spans() const
    {
        return jsonutil::arrayElementRanges(text.constData(), text.constData() + text.size(), jsonutil::kMaxParseDepth);
    }
    ElementKeys keys(std::pair<std::size_t, std::size_t> span) const { return keysOf(text.constData(), span); }
    std::size_t bytes(std::pair<std::size_t, std::size_t> span) const { return span.second - span.first; }
    void append(QByteArray &out, std::pair<std::size_t, std::size_t> span) const
    {
        out.append(text.constData() + span.first, qsizetype(span.second - span.first));
    }
    QByteArray utf8() const { return text; }
};

// Where the string whose opening quote is at open ends (its closing quote), or none.
const char16_t *closingQuote16(const char16_t *open, const char16_t *last)
{
    for (const char16_t *p = open + 1; p < last; ++p) {
        if (*p == u'\\') {
            ++p;
        } else if (*p == u'"') {
            return p;
        }
    }
    return nullptr;
}

// The elements of an array text held as UTF-16, found as jsonutil::arrayElementRanges finds them in
// its UTF-8 bytes: brackets, commas, quotes and white space are the same characters in both, and no
// other character has their code in either.
std::optional<Spans> arrayElementRanges16(const char16_t *first, const char16_t *last, int maxDepth)
{
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    const std::size_t n = std::size_t(last - first);
    std::size_t i = 0;
    while (i < n && space(first[i]))
        ++i;
    if (i == n || first[i] != u'[')
        return std::nullopt;
    ++i;
    Spans out;
    const auto add = [&](std::size_t from, std::size_t to) {
        while (from < to && space(first[from]))
            ++from;
        while (to > from && space(first[to - 1]))
            --to;
        out.emplace_back(from, to);
        return from < to && first[from] < 0x80 && first[from] != u'\0'
            && std::strchr("{[\"-0123456789tfn", char(first[from])) != nullptr;
    };
    std::size_t start = i;
    int depth = 1;
    for (; i < n; ++i) {
        const char16_t c = first[i];
        if (c == u'"') {
            const char16_t *close = closingQuote16(first + i, last);
            if (!close)
                return std::nullopt;
            i = std::size_t(close - first);
        } else if (c == u'[' || c == u'{') {
            if (++depth > maxDepth)
                return std::nullopt;
        } else if (c == u']' || c == u'}') {
            if (--depth > 0)
                continue;
            if (c != u']')
                return std::nullopt;
            const bool empty = out.empty() && std::all_of(first + start, first + i, space);
            if (!empty && !add(start, i))
                return std::nullopt;
            for (++i; i < n; ++i) {
                if (!space(first[i]))
                    return std::nullopt;
            }
            return out;
        } else if (c == u',' && depth == 1) {
            if (!add(start, i))
                return std::nullopt;
            start = i + 1;
        }
    }
    return std::nullopt;
}

// The local text as it is held, in UTF-16: each element turned into UTF-8 alone, so that no whole
// UTF-8 copy of the text stands beside it.
struct Utf16Local
{
    const QString &text;

    const char16_t *data() const { return reinterpret_cast<const char16_t *>(text.utf16()); }
    std::optional<Spans> spans() const
    {
        return arrayElementRanges16(data(), data() + text.size(), jsonutil::kMaxParseDepth);
    }
    QByteArray element(std::pair<std::size_t, std::size_t> span) const
    {
        return QStringView(text).sliced(qsizetype(span.first), qsizetype(span.second - span.first)).toUtf8();
    }
    ElementKeys keys(std::pair<std::size_t, std::size_t> span) const
    {
        const QByteArray bytes = element(span);
        return keysOf(bytes.constData(), {0, std::size_t(bytes.size())});
    }
    // A guess for the room to reserve: the texts of this system are mostly ASCII.
    std::size_t bytes(std::pair<std::size_t, std::size_t> span) const { return span.second - span.first; }
    void append(QByteArray &out, std::pair<std::size_t, std::size_t> span) const { out.append(element(span)); }
    QByteArray utf8() const { return text.toUtf8(); }
};

// The merge, its result in UTF-8; none when it is the local text itself: the text left as it is, or
// one that has its bytes (nothing of the server's taken, the local text compact).
template<class Local>
std::optional<QByteArray> mergeInto(const Local &local, qsizetype localSize, std::string_view remote)
{
    // Two texts of a hundred thousand records are tens of megabytes each, and their parsed values
    // several times that. Each element is read alone for its id and change time, and the result is
    // made of the elements' own bytes: the same value as writing the merged records out again, and
    // the same bytes for texts in compact form.
    const char *r = remote.data();
    std::optional<Spans> ls = local.spans();
    std::optional<Spans> rs = jsonutil::arrayElementRanges(r, r + remote.size(), jsonutil::kMaxParseDepth);
    if (!ls || !rs) {
        ls.reset();
        rs.reset();
        const QByteArray bytes = local.utf8();
        QByteArray merged = mergeWholeValues(bytes, remote);
        if (merged.constData() == bytes.constData())
            return std::nullopt;
        return merged;
    }

    // Which text a slot's element is in, where, and its change time.
    struct Slot
    {
        bool fromRemote;
        std::pair<std::size_t, std::size_t> span;
        std::string ts;
    };
    std::vector<Slot> table;
    table.reserve(ls->size() + rs->size());
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(ls->size() + rs->size());
    Spans extras;

    auto put = [&](std::pair<std::size_t, std::size_t> span, ElementKeys keys, bool fromRemote) {
        const auto [it, added] = index.try_emplace(std::move(*keys.id), table.size());
        if (added) {
            table.push_back({fromRemote, span, std::move(keys.ts)});
            return;
        }
        Slot &slot = table[it->second];
        bool replace = false;
        if (fromRemote && (slot.ts.empty() || keys.ts.empty()))
            replace = true;
        else if (!slot.ts.empty() && !keys.ts.empty() && compareTimes(keys.ts, slot.ts) > 0)
            replace = true;
        if (replace)
            slot = {fromRemote, span, std::move(keys.ts)};
    };

    // Either text that is no valid array, or a local element without an id, keeps the local text.
    if (ls->empty()) {
        for (const auto &span : *rs) {
            if (!keysOf(r, span).valid)
                return std::nullopt;
        }
        return QByteArray(remote.data(), qsizetype(remote.size()));
    }
    if (rs->empty())
        return std::nullopt;
    for (const auto &span : *ls) {
        ElementKeys keys = local.keys(span);
        if (!keys.valid || !keys.id)
            return std::nullopt;
        put(span, std::move(keys), false);
    }
    for (const auto &span : *rs) {
        ElementKeys keys = keysOf(r, span);
        if (!keys.valid)
            return std::nullopt;
        if (keys.id)
            put(span, std::move(keys), true);
        else
            extras.push_back(span);
    }
    index = {};

    // Every local element in its place and nothing of the server's: when the local text is no more
    // than its elements, a comma between each two and its brackets (the compact form), the result
    // has its bytes. The elements lie in order within the local text and each gap around them holds
    // at least its bracket or comma, so a result as long as the text is the text.
    std::size_t localLength = 2 + table.size() - 1;
    bool asLocal = extras.empty() && table.size() == ls->size();
    for (std::size_t i = 0; i < table.size() && asLocal; ++i) {
        const Slot &slot = table[i];
        asLocal = !slot.fromRemote && slot.span == (*ls)[i];
        localLength += slot.span.second - slot.span.first;
    }
    if (asLocal && localLength == std::size_t(localSize))
        return std::nullopt;

    std::size_t length = 2 + table.size() + extras.size() - 1;
    for (const Slot &slot : table)
        length += slot.fromRemote ? slot.span.second - slot.span.first : local.bytes(slot.span);
    for (const auto &span : extras)
        length += span.second - span.first;
    QByteArray out;
    out.reserve(qsizetype(length));
    out.append('[');
    bool first = true;
    auto comma = [&] {
        if (!first)
            out.append(',');
        first = false;
    };
    for (const Slot &slot : table) {
        comma();
        if (slot.fromRemote)
            out.append(r + slot.span.first, qsizetype(slot.span.second - slot.span.first));
        else
            local.append(out, slot.span);
    }
    for (const auto &span : extras) {
        comma();
        out.append(r + span.first, qsizetype(span.second - span.first));
    }
    out.append(']');
    return out;
}

} // namespace

QString mergeArrayValues(const QString &local, const QString &remote)
{
    const QByteArray utf8 = remote.toUtf8();
    return mergeArrayValues(local, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

QString mergeArrayValues(const QString &local, std::string_view remote)
{
    const QByteArray localUtf8 = local.toUtf8();
    const QByteArray merged = mergeArrayValues(localUtf8, remote);
    // The local text's own bytes: the local text itself, not a copy of it.
    if (merged.constData() == localUtf8.constData())
        return local;
    return QString::fromUtf8(merged);
}

QByteArray mergeArrayValues(const QByteArray &local, std::string_view remote)
{
    std::optional<QByteArray> merged = mergeInto(Utf8Local {local}, local.size(), remote);
    return merged ? std::move(*merged) : local;
}

std::optional<QByteArray> mergeArrayValuesToUtf8(const QString &local, std::string_view remote)
{
    return mergeInto(Utf16Local {local}, local.size(), remote);
}

namespace {

// The records of parsed kept, or none when an id that is present is not a number.
std::optional<Json> withoutIds(Json parsed, const QSet<qint64> &ids)
{
    Json kept = Json::array();
    for (Json &e : parsed) {
        if (e.is_object()) {
            const Json *id = member(e, "id");
            if (id && !id->is_null()) {
                if (!id->is_number())
                    return std::nullopt;
                const std::optional<qint64> n = truncated(*id);
                if (n && ids.contains(*n))
                    continue;
            }
        }
        kept.push_back(std::move(e));
    }
    return kept;
}

} // namespace

namespace {

// The text without the records of ids, in the text's own kind; the text itself where it is no array.
template<class Text, class Dump> Text withoutTombstoned(const Text &text, const QSet<qint64> &ids, Dump dump)
{
    if (ids.isEmpty())
        return text;
    std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_array())
        return text;
    const std::optional<Json> kept = withoutIds(std::move(*parsed), ids);
    return kept ? dump(*kept) : text;
}

} // namespace

QString applyTombstones(const QString &text, const QSet<qint64> &ids)
{
    return withoutTombstoned(text, ids, [](const Json &v) { return jsonutil::dump(v); });
}

QByteArray applyTombstones(const QByteArray &text, const QSet<qint64> &ids)
{
    return withoutTombstoned(text, ids, [](const Json &v) { return jsonutil::dumpUtf8(v); });
}

QList<DeletedLogEntry> decodeDeletedLog(const QString &text)
{
    QList<DeletedLogEntry> out;
    const std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &e : *parsed) {
        if (!e.is_object())
            continue;
        const Json *kind = member(e, "kind");
        const Json *id = member(e, "id");
        const Json *at = member(e, "at");
        if (!kind || !kind->is_string() || kind->get_ref<const std::string &>().empty())
            continue;
        if (!id || !at || !id->is_number() || !at->is_number())
            continue;
        const std::optional<qint64> i = truncated(*id);
        const std::optional<qint64> a = truncated(*at);
        if (!i || !a)
            continue;
        out.append({jsonutil::toQ(kind->get<std::string>()), *i, *a});
    }
    return out;
}

QString mergeDeletedLogs(const std::optional<QString> &remote, const QList<DeletedLogEntry> &entries)
{
    QList<DeletedLogEntry> table;
    QHash<QPair<QString, qint64>, qsizetype> index;
    auto put = [&](const DeletedLogEntry &e) {
        const QPair<QString, qint64> key(e.kind, e.id);
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            index.insert(key, table.size());
            table.append(e);
        } else if (e.at > table[*it].at) {
            table[*it] = e;
        }
    };
    if (remote) {
        for (const DeletedLogEntry &e : decodeDeletedLog(*remote))
            put(e);
    }
    for (const DeletedLogEntry &e : entries)
        put(e);
    Json out = Json::array();
    for (const DeletedLogEntry &e : table)
        out.push_back(entryJson(e));
    return jsonutil::dump(out);
}
