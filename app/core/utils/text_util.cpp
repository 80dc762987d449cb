#include "core/utils/text_util.h"

#include <algorithm>

namespace textutil {

bool isTrimmable(QChar c)
{
    // Every White_Space code point lies in the BMP, so one UTF-16 unit decides.
    const char16_t u = c.unicode();
    switch (u) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D: // tab, line feed, VT, FF, CR
    case 0x0020: // space
    case 0x0085: // next line
    case 0x00A0: // no-break space
    case 0x1680: // ogham space mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x202F: // narrow no-break space
    case 0x205F: // medium mathematical space
    case 0x3000: // ideographic space
    case 0xFEFF: // zero width no-break space (byte-order mark)
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A; // en quad … hair space
    }
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (!isTrimmable(c))
            return false;
    }
    return true;
}

QString boundedForDisplay(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(limit, 1);
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace textutil
