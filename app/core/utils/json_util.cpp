#include "core/utils/json_util.h"
#include "core/utils/json_deferred.h"

#include "core/utils/number_util.h"
#include "core/utils/parallel_util.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jsonutil {

namespace {

// The closing quote of the string whose opening quote is at open, found as a lexer ends a string:
// at the first quote after it that no backslash escapes. Escapes and characters are not checked.
// Null when the text ends first.
const char *closingQuote(const char *open, const char *last)
{
    const char *p = open + 1;
#if defined(__SSE2__)
    // A block at a time, as masks of its quotes and backslashes: a sync reply is mostly strings of
    // escaped JSON, a backslash every few bytes, and this is all that is asked of them. The first
    // block is short, since most strings of a record are.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    bool escapedFirst = false; // the block's first byte is escaped by the last of the one before
    int width = 16;
    while (last - p >= width) {
        std::uint64_t quotes = 0;
        std::uint64_t slashes = 0;
        for (int i = 0; i < width / 16; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            quotes |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))) << (16 * i);
            slashes |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)))) << (16 * i);
        }
        std::uint64_t hits = quotes | slashes;
        if (escapedFirst)
            hits &= ~std::uint64_t(1);
        escapedFirst = false;
        while (hits != 0) {
            const int at = __builtin_ctzll(hits);
            if ((quotes >> at) & 1)
                return p + at;
            // A backslash: it and the byte it escapes are passed over.
            if (at == width - 1) {
                escapedFirst = true;
                break;
            }
            hits &= ~(std::uint64_t(3) << at);
        }
        p += width;
        width = 64;
    }
    if (escapedFirst) {
        if (p == last)
            return nullptr;
        ++p;
    }
#endif
    for (; p != last; ++p) {
        if (*p == '"')
            return p;
        if (*p == '\\' && ++p == last)
            return nullptr;
    }
    return nullptr;
}

// A deferred string's place, as the bytes of its placeholder: parsed JSON holds no binary value
// otherwise, so a binary value of this size is one of these.
std::vector<std::uint8_t> deferredBytes(DeferredString at)
{
    std::vector<std::uint8_t> out(2 * sizeof(std::uint64_t));
    const std::uint64_t begin = at.begin;
    const std::uint64_t end = at.end;
    std::memcpy(out.data(), &begin, sizeof begin);
    std::memcpy(out.data() + sizeof begin, &end, sizeof end);
    return out;
}

// Builds the value from parser events on an explicit stack. The library's own builder inserts each
// key through the ordered map's linear lookup (quadratic in the keys of one object) and, when the
// member vector grows, copies the members because their key is const: a deep member then deep-copies
// recursively. Here members are gathered in a vector of movable pairs (a hash index finds repeated
// keys once an object has many), then moved into an object reserved to its final size.
class GatedBuilder
{
public:
    GatedBuilder() { _stack.reserve(std::size_t(kMaxParseDepth)); }

    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return put(Json(v)); }
    bool string(string_t &v) { return put(Json(std::move(v))); }
    bool binary(binary_t &v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(string_t &k)
    {
        Frame &f = _stack.back();
        f.at = placeOf(f, k);
        if (f.at == kNew && f.members.size() >= kMaxObjectKeys)
            return overBounds();
        f.key = std::move(k);
        return true;
    }
    bool end_object()
    {
        Frame f = std::move(_stack.back());
        _stack.pop_back();
        Json object = Json::object();
        auto &map = object.get_ref<Json::object_t &>();
        map.reserve(f.members.size());
        for (auto &[k, v] : f.members)
            map.emplace_back(std::move(k), std::move(v)); // reserved: no reallocation, no copies
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Json array = std::move(_stack.back().array);
        _stack.pop_back();
        return put(std::move(array));
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &)
    {
        if (!_failure.overBounds)
            _failure.byte = position;
        return false;
    }

    std::optional<Json> result() { return _done ? std::optional<Json>(std::move(_root)) : std::nullopt; }
    const ParseFailure &failure() const { return _failure; }

private:
    struct Frame
    {
        bool isObject = false;
        Json array; // for an array
        std::vector<std::pair<std::string, Json>> members; // for an object, in order
        std::unordered_map<std::string, std::size_t> index; // key to its place, once members are many
        std::string key; // the key whose value comes next
        std::size_t at = 0; // its place in members, or kNew
    };

    static constexpr std::size_t kNew = std::size_t(-1);
    // Up to this many members a key is looked up along the members (as cheap as it gets for the
    // records this app stores: a task has two dozen, and a comparison of keys that differ in length
    // costs less than putting one key in a hash index); beyond, through the hash index.
    static constexpr std::size_t kLinearMembers = 32;

    static std::size_t placeOf(Frame &f, const std::string &k)
    {
        if (f.members.size() <= kLinearMembers) {
            for (std::size_t i = 0; i < f.members.size(); ++i) {
                if (f.members[i].first == k)
                    return i;
            }
            return kNew;
        }
        if (f.index.empty()) {
            for (std::size_t i = 0; i < f.members.size(); ++i)
                f.index.emplace(f.members[i].first, i);
        }
        const auto it = f.index.find(k);
        return it == f.index.end() ? kNew : it->second;
    }

    bool open(bool isObject)
    {
        if (_stack.size() >= std::size_t(kMaxParseDepth))
            return overBounds();
        Frame f;
        f.isObject = isObject;
        if (!isObject)
            f.array = Json::array();
        _stack.push_back(std::move(f));
        return true;
    }

    bool put(Json value)
    {
        if (_stack.empty()) {
            _root = std::move(value);
            _done = true;
            return true;
        }
        Frame &f = _stack.back();
        if (!f.isObject) {
            f.array.get_ref<Json::array_t &>().push_back(std::move(value));
            return true;
        }
        // A repeated key keeps its first place and takes the last value, as the library does.
        if (f.at != kNew) {
            f.members[f.at].second = std::move(value);
            return true;
        }
        if (!f.index.empty())
            f.index.emplace(f.key, f.members.size());
        f.members.emplace_back(std::move(f.key), std::move(value));
        return true;
    }

    bool overBounds()
    {
        _failure.overBounds = true;
        return false;
    }

    std::vector<Frame> _stack;
    Json _root;
    bool _done = false;
    ParseFailure _failure;
};

// A quicker reader for the texts this app mostly meets (sync replies and records are megabytes of
// strings, and the library's lexer copies every byte twice, one call per byte), feeding the same
// builder. It takes only a strict subset of JSON: strings without \u escapes, integers of at most
// 18 digits, no byte-order mark. Anything else, any error and any refusal of the builder, it hands
// back undecided, and the library then parses the whole text from the start, so what is accepted,
// the values and the failures stay exactly the library's.
class QuickReader
{
public:
    QuickReader(const char *first, const char *last, GatedBuilder &builder)
        : _p(reinterpret_cast<const unsigned char *>(first))
        , _end(reinterpret_cast<const unsigned char *>(last))
        , _origin(_p)
        , _b(builder)
    {
    }

    // String values of at least `bytes` bytes (quotes included) at nesting depth `depth` are left
    // unread, each put in as a placeholder of where it lies and listed in `into`.
    void deferStrings(std::size_t bytes, std::size_t depth, std::vector<DeferredString> *into)
    {
        _deferBytes = bytes;
        _deferDepth = depth;
        _deferred = into;
    }

    // True when the whole text was read and built; false leaves the builder to be thrown away.
    bool read()
    {
        if (_p != _end && *_p == 0xEF)
            return false; // a byte-order mark, perhaps: the library decides
        // The open containers, innermost last: true for an object.
        std::vector<bool> open;
        skipSpace();
        for (;;) {
            // A value.
            if (_p == _end)
                return false;
            const unsigned char c = *_p;
            if (c == '{') {
                ++_p;
                if (!_b.start_object(std::size_t(-1)))
                    return false;
                skipSpace();
                if (_p != _end && *_p == '}') {
                    ++_p;
                    if (!_b.end_object())
                        return false;
                } else {
                    open.push_back(true);
                    if (!readKey())
                        return false;
                    continue;
                }
            } else if (c == '[') {
                ++_p;
                if (!_b.start_array(std::size_t(-1)))
                    return false;
                skipSpace();
                if (_p != _end && *_p == ']') {
                    ++_p;
                    if (!_b.end_array())
                        return false;
                } else {
                    open.push_back(false);
                    continue;
                }
            } else if (c == '"') {
                if (!readStringValue(open.size()))
                    return false;
            } else if (!readScalar()) {
                return false;
            }
            // After a value: a separator, the end of containers, or the end of the text.
            for (;;) {
                skipSpace();
                if (open.empty())
                    return _p == _end;
                if (_p == _end)
                    return false;
                const unsigned char d = *_p++;
                if (d == ',') {
                    skipSpace();
                    if (open.back() && !readKey())
                        return false;
                    break;
                }
                if (d == (open.back() ? '}' : ']')) {
                    if (!(open.back() ? _b.end_object() : _b.end_array()))
                        return false;
                    open.pop_back();
                    continue;
                }
                return false;
            }
        }
    }

private:
    void skipSpace()
    {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    bool readStringValue(std::size_t depth)
    {
        if (_deferred && depth == _deferDepth) {
            const auto *open = reinterpret_cast<const char *>(_p);
            const char *close = closingQuote(open, reinterpret_cast<const char *>(_end));
            if (!close)
                return false;
            if (std::size_t(close + 1 - open) >= _deferBytes) {
                const std::size_t begin = std::size_t(_p - _origin);
                const DeferredString at {begin, begin + std::size_t(close + 1 - open)};
                _p = reinterpret_cast<const unsigned char *>(close + 1);
                _deferred->push_back(at);
                Json::binary_t placeholder(deferredBytes(at));
                return _b.binary(placeholder);
            }
        }
        std::string text;
        return readString(text) && _b.string(text);
    }

    // A member's key and its colon; the value follows.
    bool readKey()
    {
        if (_p == _end || *_p != '"')
            return false;
        std::string key;
        if (!readString(key) || !_b.key(key))
            return false;
        skipSpace();
        if (_p == _end || *_p != ':')
            return false;
        ++_p;
        skipSpace();
        return true;
    }

    static bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

    // The length of the well-formed UTF-8 sequence a byte of 0x80 or more starts at p (as the
    // library checks it, with the text ending at limit), or 0.
    static std::ptrdiff_t sequenceAt(const unsigned char *p, const unsigned char *limit)
    {
        const unsigned char c = *p;
        const std::ptrdiff_t left = limit - p;
        if (c >= 0xC2 && c <= 0xDF)
            return left >= 2 && continuation(p[1]) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !continuation(p[1]) || !continuation(p[2]))
                return 0;
            return (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) ? 0 : 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return 0;
            return (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F) ? 0 : 4;
        }
        return 0;
    }

    // Where a scan of string content stopped: at its closing quote (`at` just after it), at the
    // limit with the content going on, or at something the quick reader does not take.
    enum class Stop { closed, limit, refused };
    struct Scanned
    {
        Stop stop = Stop::refused;
        const unsigned char *at = nullptr;
    };

    // String content from p, its bytes unescaped into out. The text between escapes goes over in
    // one piece, characters of several bytes included (a record's text is mostly Chinese and quotes);
    // well-formed UTF-8 only.
    static Scanned scanString(const unsigned char *p, const unsigned char *limit, std::string &out)
    {
        const unsigned char *run = p;
        for (;;) {
            while (p != limit && kPlain[*p])
                ++p;
            if (p == limit) {
                out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
                return {Stop::limit, p};
            }
            const unsigned char c = *p;
            if (c >= 0x80) {
                // A character the limit cuts is left for the next stretch (where the text ends,
                // that one refuses it).
                const std::ptrdiff_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (c >= 0xC2 && c <= 0xF4 && limit - p < need) {
                    out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
                    return {Stop::limit, p};
                }
                const std::ptrdiff_t n = sequenceAt(p, limit);
                if (n == 0)
                    return {Stop::refused, p};
                p += n;
                continue;
            }
            out.append(reinterpret_cast<const char *>(run), std::size_t(p - run));
            if (c == '"')
                return {Stop::closed, p + 1};
            if (c != '\\')
                return {Stop::refused, p}; // a control character
            if (limit - p < 2)
                return {Stop::limit, p}; // an escape the limit cuts, likewise
            char unescaped = 0;
            switch (p[1]) {
            case '"':
                unescaped = '"';
                break;
            case '\\':
                unescaped = '\\';
                break;
            case '/':
                unescaped = '/';
                break;
            case 'b':
                unescaped = '\b';
                break;
            case 'f':
                unescaped = '\f';
                break;
            case 'n':
                unescaped = '\n';
                break;
            case 'r':
                unescaped = '\r';
                break;
            case 't':
                unescaped = '\t';
                break;
            default:
                return {Stop::refused, p}; // \u and anything else: the library's
            }
            out.push_back(unescaped);
            p += 2;
            run = p;
        }
    }

    // From the opening quote.
    bool readString(std::string &out)
    {
        ++_p;
        Scanned s = scanString(_p, _end - _p > kAloneBytes ? _p + kAloneBytes : _end, out);
        if (s.stop == Stop::limit && s.at != _end)
            s = scanLong(s.at, out);
        if (s.stop != Stop::closed)
            return false;
        _p = s.at;
        return true;
    }

    // The first cut at least a part's length after prev (or the end): not inside a character of
    // several bytes, nor right after a backslash that opens an escape (an odd run of backslashes
    // before it; prev is such a cut itself, so the run is counted from there).
    const unsigned char *cutAfter(const unsigned char *prev) const { return cutAfter(prev, _end, kPartBytes); }
    static const unsigned char *cutAfter(const unsigned char *prev, const unsigned char *end, std::ptrdiff_t partBytes)
    {
        if (end - prev <= partBytes)
            return end;
        const unsigned char *p = prev + partBytes;
        for (;;) {
            while (p < end && continuation(*p))
                ++p;
            if (p >= end)
                return end;
            std::ptrdiff_t slashes = 0;
            while (p - slashes > prev && p[-1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                return p;
            ++p;
        }
    }

    // The string content between each cut and the next, read on several threads into texts (one
    // string per part, at least as many as parts; their memory is used again).
    static std::vector<Scanned> scanParts(
        const std::vector<const unsigned char *> &cuts, std::vector<std::string> &texts)
    {
        std::vector<Scanned> scanned(cuts.size() - 1);
        parallel::forEachChunk(scanned.size(), 1, [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                // Filled as a string of this thread's own: the strings side by side in the vector
                // share cache lines, and every byte added writes the string's size.
                std::string text = std::move(texts[i]);
                text.clear();
                text.reserve(std::size_t(cuts[i + 1] - cuts[i]));
                scanned[i] = scanString(cuts[i], cuts[i + 1], text);
                texts[i] = std::move(text);
            }
        });
        return scanned;
    }

public:
    // The string from the quote at open to the one just before end, both known (a deferred string):
    // its content is cut into as many parts as there are threads to read them, all read at once.
    // False when the quick reader does not take it (as readString would not).
    static bool readBetween(const unsigned char *open, const unsigned char *end, std::string &out)
    {
        const unsigned char *content = open + 1;
        const std::ptrdiff_t size = end - content;
        if (size <= kAloneBytes) {
            const Scanned s = scanString(content, end, out);
            return s.stop == Stop::closed && s.at == end;
        }
        const std::ptrdiff_t partBytes
            = std::max(kAloneBytes, size / std::ptrdiff_t(2 * std::max(1, QThread::idealThreadCount())));
        std::vector<const unsigned char *> cuts {content};
        while (cuts.back() != end)
            cuts.push_back(cutAfter(cuts.back(), end, partBytes));
        const std::size_t n = cuts.size() - 1;
        std::vector<std::string> texts(n);
        const std::vector<Scanned> scanned = scanParts(cuts, texts);
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Every part reads to its cut, the last one through the closing quote.
            const Stop expected = i + 1 == n ? Stop::closed : Stop::limit;
            if (scanned[i].stop != expected || scanned[i].at != cuts[i + 1])
                return false;
            total += texts[i].size();
        }
        out.reserve(total);
        // Each part let go of once joined: the parts and the whole would otherwise stand together,
        // twice the text, beside the reply it is read from.
        for (std::string &text : texts) {
            out.append(text);
            std::string().swap(text);
        }
        return true;
    }

private:
    // A string still going on after its first stretch (a key's records in a sync reply: megabytes)
    // is read in parts on several threads, without knowing where it ends: the text ahead is cut
    // where no escape or character spans the cut, each part is read as string content up to its end
    // or a closing quote, and the parts are taken in order up to the first that closes or refuses,
    // which gives what reading straight through gives. The parts are read a wave at a time, twice
    // as many each time, so that little is read in vain past the closing quote.
    Scanned scanLong(const unsigned char *from, std::string &out) const
    {
        std::size_t wave = 1;
        const unsigned char *at = from;
        // Kept from wave to wave: memory the threads have written once is written again without
        // faulting each page in anew (which the threads would take turns at).
        std::vector<std::string> texts(kMostParts);
        for (;;) {
            std::vector<const unsigned char *> cuts {at};
            while (cuts.size() <= wave && cuts.back() != _end)
                cuts.push_back(cutAfter(cuts.back()));
            const std::size_t n = cuts.size() - 1;
            const std::vector<Scanned> scanned = scanParts(cuts, texts);
            std::size_t size = out.size();
            for (std::size_t i = 0; i < n; ++i) {
                size += texts[i].size();
                if (scanned[i].stop != Stop::limit)
                    break;
            }
            // Room for the whole string so far, else it is copied again at each doubling.
            if (size > out.capacity())
                out.reserve(std::max(size, out.capacity() * 2));
            for (std::size_t i = 0; i < n; ++i) {
                out.append(texts[i]);
                if (scanned[i].stop != Stop::limit)
                    return scanned[i];
                // Short of its cut, a part stopped at a character or escape the cut splits: only
                // damaged text does that, as the straight read would find there.
                if (scanned[i].at != cuts[i + 1])
                    return {Stop::refused, scanned[i].at};
            }
            if (cuts.back() == _end)
                return {Stop::refused, _end}; // no closing quote
            at = cuts.back();
            wave = std::min(wave * 2, kMostParts);
        }
    }

    // The bytes a string takes over as they are: printable ASCII but the quote and the backslash.
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> t {};
        for (int c = 0x20; c < 0x80; ++c)
            t[std::size_t(c)] = c != '"' && c != '\\';
        return t;
    }();
    static constexpr std::ptrdiff_t kAloneBytes = 64 * 1024;
    static constexpr std::ptrdiff_t kPartBytes = 256 * 1024;
    static constexpr std::size_t kMostParts = 8;

    bool literal(const char *word)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(_end - _p) < n || std::memcmp(_p, word, n) != 0)
            return false;
        _p += n;
        return true;
    }

    bool readScalar()
    {
        const unsigned char c = *_p;
        if (c == 't')
            return literal("true") && _b.boolean(true);
        if (c == 'f')
            return literal("false") && _b.boolean(false);
        if (c == 'n')
            return literal("null") && _b.null();
        const bool negative = c == '-';
        if (negative)
            ++_p;
        const unsigned char *digits = _p;
        quint64 value = 0;
        while (_p != _end && *_p >= '0' && *_p <= '9') {
            value = value * 10 + quint64(*_p - '0');
            ++_p;
        }
        const std::ptrdiff_t n = _p - digits;
        if (n == 0 || n > 18 || (n > 1 && *digits == '0'))
            return false;
        if (_p != _end && (*_p == '.' || *_p == 'e' || *_p == 'E'))
            return false;
        // As the library: a number without a sign is unsigned, one with a minus a signed integer.
        return negative ? _b.number_integer(-qint64(value)) : _b.number_unsigned(value);
    }

    const unsigned char *_p;
    const unsigned char *_end;
    const unsigned char *_origin;
    GatedBuilder &_b;
    std::size_t _deferBytes = 0;
    std::size_t _deferDepth = 0;
    std::vector<DeferredString> *_deferred = nullptr;
};

} // namespace

std::optional<Json> parseRange(const char *first, const char *last, ParseFailure *failure)
{
    try {
        GatedBuilder quick;
        if (QuickReader(first, last, quick).read()) {
            if (std::optional<Json> value = quick.result())
                return value;
        }
    } catch (const std::exception &) {
        // Out of memory: the library's parse below reports it as it would.
    }
    GatedBuilder builder;
    bool ok = false;
    try {
        ok = Json::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true);
    } catch (const std::exception &) {
        ok = false; // out of memory or a library fault: damaged input all the same
    }
    std::optional<Json> value = ok ? builder.result() : std::nullopt;
    if (!value && failure)
        *failure = builder.failure();
    return value;
}

std::optional<Json> parseDeferring(const char *first, const char *last, std::size_t deferBytes, std::size_t depth,
    std::vector<DeferredString> &deferred)
{
    deferred.clear();
    try {
        GatedBuilder quick;
        QuickReader reader(first, last, quick);
        reader.deferStrings(deferBytes, depth, &deferred);
        if (reader.read()) {
            if (std::optional<Json> value = quick.result())
                return value;
        }
    } catch (const std::exception &) {
        // Out of memory: the whole parse below reports it as it would.
    }
    deferred.clear();
    return parseRange(first, last);
}

std::optional<DeferredString> deferredString(const Json &value)
{
    if (!value.is_binary())
        return std::nullopt;
    const auto &bytes = value.get_binary();
    if (bytes.size() != 2 * sizeof(std::uint64_t))
        return std::nullopt;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::memcpy(&begin, bytes.data(), sizeof begin);
    std::memcpy(&end, bytes.data() + sizeof begin, sizeof end);
    return DeferredString {std::size_t(begin), std::size_t(end)};
}

std::optional<std::string> readDeferred(const char *first, DeferredString at)
{
    try {
        std::string out;
        const auto *bytes = reinterpret_cast<const unsigned char *>(first);
        if (QuickReader::readBetween(bytes + at.begin, bytes + at.end, out))
            return out;
    } catch (const std::exception &) {
        // Out of memory: the library's parse below reports it as it would.
    }
    // What the quick reader does not take (\u escapes, damage): the library decides.
    std::optional<Json> value = parseRange(first + at.begin, first + at.end);
    if (!value || !value->is_string())
        return std::nullopt;
    return std::move(value->get_ref<std::string &>());
}

std::optional<std::size_t> arrayElementRanges(const char *first, const char *last, int maxDepth, std::size_t part,
    const std::function<void(std::size_t, std::vector<std::pair<std::size_t, std::size_t>>)> &onPart)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const std::size_t n = std::size_t(last - first);
    std::size_t i = 0;
    while (i < n && space(first[i]))
        ++i;
    if (i == n || first[i] != '[')
        return std::nullopt;
    ++i;
    std::vector<std::pair<std::size_t, std::size_t>> pending;
    std::size_t count = 0; // elements found, those handed out included
    // An element without its surrounding white space. It must open as a value does: an empty one
    // (as in "[1,,2]") is none, and a byte order mark, which a parser skips at the start of its
    // input, is no part of a value inside a list.
    const auto add = [&](std::size_t from, std::size_t to) {
        while (from < to && space(first[from]))
            ++from;
        while (to > from && space(first[to - 1]))
            --to;
        pending.emplace_back(from, to);
        ++count;
        if (pending.size() >= part) {
            // The index first: an argument list does not say whether the move comes before it.
            const std::size_t firstOfPart = count - pending.size();
            onPart(firstOfPart, std::exchange(pending, {}));
        }
        return from < to && first[from] != '\0' && std::strchr("{[\"-0123456789tfn", first[from]) != nullptr;
    };
    std::size_t start = i;
    int depth = 1;
    for (; i < n; ++i) {
        const char c = first[i];
        if (c == '"') {
            const char *close = closingQuote(first + i, last);
            if (!close)
                return std::nullopt;
            i = std::size_t(close - first);
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return std::nullopt;
        } else if (c == ']' || c == '}') {
            if (--depth > 0)
                continue;
            if (c != ']')
                return std::nullopt;
            const bool empty = count == 0 && std::all_of(first + start, first + i, space);
            if (!empty && !add(start, i))
                return std::nullopt;
            for (++i; i < n; ++i) {
                if (!space(first[i]))
                    return std::nullopt;
            }
            if (!pending.empty()) {
                const std::size_t firstOfPart = count - pending.size();
                onPart(firstOfPart, std::move(pending));
            }
            return count;
        } else if (c == ',' && depth == 1) {
            if (!add(start, i))
                return std::nullopt;
            start = i + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> arrayElementRanges(
    const char *first, const char *last, int maxDepth)
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const auto taken = arrayElementRanges(first, last, maxDepth, std::numeric_limits<std::size_t>::max(),
        [&out](std::size_t, std::vector<std::pair<std::size_t, std::size_t>> ranges) { out = std::move(ranges); });
    if (!taken)
        return std::nullopt;
    return out;
}

std::optional<Json> parse(const QByteArray &text, ParseFailure *failure)
{
    return parseRange(text.constData(), text.constData() + text.size(), failure);
}

std::optional<Json> parse(const QString &text, ParseFailure *failure)
{
    return parse(text.toUtf8(), failure);
}

std::optional<Json> parse(const std::string &text, ParseFailure *failure)
{
    return parseRange(text.data(), text.data() + text.size(), failure);
}

std::optional<qint64> integerOf(const Json &value)
{
    if (value.is_number_unsigned()) {
        const quint64 u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return numberutil::truncatedInteger(value.get<double>());
    return std::nullopt;
}

QString dump(const Json &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpUtf8(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void appendEscapedUtf8(QByteArray &out, const char *p, qsizetype size)
{
    static const char hex[] = "0123456789abcdef";
    qsizetype run = 0; // the start of the bytes written as they are
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out.append(escaped, 6);
            break;
        }
        }
    }
    out.append(p + run, size - run);
}

void appendQuotedUtf8(QByteArray &out, QStringView text)
{
    // A part at a time, never between the halves of a pair, so the UTF-8 copy stays small.
    constexpr qsizetype kPart = qsizetype(1) << 16;
    out.append('"');
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(kPart, text.size() - at);
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
            ++n;
        const QByteArray utf8 = text.mid(at, n).toUtf8();
        at += n;
        appendEscapedUtf8(out, utf8.constData(), utf8.size());
    }
    out.append('"');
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
    if (!v)
        return fallback;
    return integerOf(*v).value_or(fallback);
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
