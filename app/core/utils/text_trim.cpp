#include "core/utils/text_trim.h"

bool isTrimmedAway(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x0085 || u == 0x00A0 || u == 0x1680)
        return true;
    if ((u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F)
        return true;
    return u == 0x3000 || u == 0xFEFF;
}

QString trimBlank(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedAway(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedAway(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}
