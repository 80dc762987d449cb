// The one way the app trims user text. QString::trimmed() leaves U+FEFF (a byte-order mark pasted
// from other programs) in place; here every character with the Unicode White_Space property and
// U+FEFF goes at both ends, the ideographic space U+3000 included.
#pragma once

#include <QString>

namespace textutil {

// True for the characters trimming removes.
bool isTrimmable(QChar c);

// The text without trimmable characters at either end.
QString trimmed(const QString &text);

// Empty after trimming.
bool isBlank(const QString &text);

// A line of a row shows a few dozen characters; a stored text may be megabytes long (from sync),
// and measuring, eliding or laying it out costs time in its whole length. Screens measure at most
// this many characters of a text on one line.
inline constexpr qsizetype kLineTextLimit = 512;
// A text laid out over several lines (a title that wraps) is shown up to this many.
inline constexpr qsizetype kBlockTextLimit = 4096;

// The text itself when it has at most limit characters, else its start (never half a surrogate
// pair) followed by "…".
QString boundedForDisplay(const QString &text, qsizetype limit = kLineTextLimit);

} // namespace textutil
