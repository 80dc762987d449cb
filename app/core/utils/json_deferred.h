// Reading a large JSON text without reading its long strings: a sync reply is a few keys whose values
// are megabytes of escaped JSON each, and a reader that needs only some of them (or only to know they
// did not change) should not pay for unescaping all of them first.
#pragma once

#include "core/utils/json_util.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jsonutil {

// Where a string that was left unread lies in its text: [begin, end), its quotes included.
struct DeferredString
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

// As parseRange, except that every string value (not key) of at least deferBytes bytes, quotes
// included, at nesting depth `depth` (the members of the top-level value are at depth 1) is left
// unread: it stands in the value as a placeholder of its place and is listed in `deferred`, in the
// order of the text. Only where it ends is found (at the first quote no backslash escapes): the
// text is valid JSON exactly when this gives a value and readDeferred reads every string listed.
// When the text is beyond the quick reader, all of it is read as parseRange reads it and nothing is
// deferred.
std::optional<Json> parseDeferring(const char *first, const char *last, std::size_t deferBytes, std::size_t depth,
    std::vector<DeferredString> &deferred);

// The place a value left by parseDeferring stands for, or none for any other value.
std::optional<DeferredString> deferredString(const Json &value);

// The string at `at` in the text that starts at first; none when it is no valid JSON string.
std::optional<std::string> readDeferred(const char *first, DeferredString at);

} // namespace jsonutil
