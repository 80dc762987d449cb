// Trimming as users expect it for names typed on any keyboard: every Unicode White_Space
// character (the ideographic space U+3000 among them) and the byte-order mark U+FEFF go at
// both ends. "Blank" means nothing is left after trimming.
#pragma once

#include <QString>

bool isTrimmedAway(QChar c);
QString trimBlank(const QString &text);
inline bool isBlank(const QString &text)
{
    return trimBlank(text).isEmpty();
}
