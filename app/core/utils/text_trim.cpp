#include "core/utils/text_trim.h"

#include <QChar>

namespace textutil {

bool isTrimSpace(char32_t c)
{
    // QChar::isSpace covers exactly the White_Space property (Zs, Zl, Zp, 9-13, U+0085).
    return c == 0xFEFF || QChar::isSpace(c);
}

QString trimmed(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Every White_Space character and U+FEFF lie in the BMP, so code units suffice.
    while (begin < end && isTrimSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimSpace(s.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

bool isBlank(const QString &s)
{
    for (QChar c : s) {
        if (!isTrimSpace(c.unicode()))
            return false;
    }
    return true;
}

QString withoutLeadingIdeographicSpaces(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QChar(0x3000))
        ++i;
    return i == 0 ? s : s.mid(i);
}

} // namespace textutil
