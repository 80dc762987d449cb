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

} // namespace textutil
