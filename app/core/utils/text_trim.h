// Trimming as the whole app means it: every character with the Unicode White_Space property
// (the ideographic space U+3000 among them) and the byte-order mark U+FEFF go at both ends.
// QString::trimmed() keeps U+FEFF, which pasted text often starts with.
#pragma once

#include <QString>

namespace textutil {

bool isTrimSpace(char32_t c);
QString trimmed(const QString &s);
// True when nothing is left after trimming.
bool isBlank(const QString &s);
// Removes leading ideographic spaces (U+3000) only; ordinary blanks stay.
QString withoutLeadingIdeographicSpaces(const QString &s);

} // namespace textutil
