// The gate's bounds for a reader of events that never builds the value: the events of a text are
// handed on as the JSON library's event reader gives them, and the read stops where the text nests
// deeper, or an object holds more keys, than jsonutil::parse takes.
#pragma once

#include "core/utils/json_util.h"

#include <vector>

namespace jsonutil {

// How a bounded event read (saxParse) ended, beyond what its handler said.
enum class SaxBound {
    within, // the text stayed within the depth bound and no object held too many keys
    tooDeep, // it nests beyond kMaxParseDepth: parse refuses it as well
    manyKeys, // an object holds more than kMaxObjectKeys keys counting repeats: parse decides
};

// Hands the events of the text (UTF-8) to handler as the library's event reader does, within the
// bounds of parse: the read stops where it nests too deep or an object holds too many keys. For a
// reader of its own that never builds the value (a digest of a long list) and still agrees with
// parse on what it takes. Gives why it stopped, if for the bounds.
template<class Handler> SaxBound saxParse(const char *first, const char *last, Handler &handler);

namespace detail {

// Forwards the library's events to a handler and holds the bounds of parse.
template<class Handler> class BoundedSax
{
public:
    explicit BoundedSax(Handler &handler)
        : _h(handler)
    {
    }

    bool null() { return _h.null(); }
    bool boolean(bool v) { return _h.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _h.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _h.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &s) { return _h.number_float(v, s); }
    bool string(Json::string_t &v) { return _h.string(v); }
    bool binary(Json::binary_t &v) { return _h.binary(v); }
    bool start_object(std::size_t n)
    {
        if (!enter())
            return false;
        _keys.push_back(0);
        return _h.start_object(n);
    }
    bool key(Json::string_t &k)
    {
        // parse counts the distinct keys; more keys than its bound, repeats counted, is when it
        // may refuse, and then it is left to decide.
        if (++_keys.back() > kMaxObjectKeys) {
            bound = SaxBound::manyKeys;
            return false;
        }
        return _h.key(k);
    }
    bool end_object()
    {
        _keys.pop_back();
        --_depth;
        return _h.end_object();
    }
    bool start_array(std::size_t n) { return enter() && _h.start_array(n); }
    bool end_array()
    {
        --_depth;
        return _h.end_array();
    }
    bool parse_error(std::size_t at, const std::string &token, const nlohmann::detail::exception &e)
    {
        return _h.parse_error(at, token, e);
    }

    SaxBound bound = SaxBound::within;

private:
    bool enter()
    {
        if (_depth >= kMaxParseDepth) {
            bound = SaxBound::tooDeep;
            return false;
        }
        ++_depth;
        return true;
    }

    Handler &_h;
    int _depth = 0;
    std::vector<std::size_t> _keys; // keys met in each open object, innermost last
};

} // namespace detail

template<class Handler> SaxBound saxParse(const char *first, const char *last, Handler &handler)
{
    detail::BoundedSax<Handler> bounded(handler);
    Json::sax_parse(first, last, &bounded);
    return bounded.bound;
}

} // namespace jsonutil
