/*
 * Tables of inputs and expected texts drive textutil's trimming, its blankness check and its
 * cutting for display. One table serves both trimmed and isBlank, so the two must agree on what
 * white space is. The cutting is tried on short texts with a small limit, then on a very long one
 * with the default limit.
 */
#include "core/utils/text_util.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase
{
    const char16_t *input;
    const char16_t *expected;
};

const TrimCase trimCases[] = {
    {u"", u""}, {u"   ", u""}, {u"abc", u"abc"}, {u"  新名  ", u"新名"},
    {u"\uFEFF标题", u"标题"}, // byte-order mark pasted from another program
    {u"\u3000\u3000会议\u3000", u"会议"}, // ideographic spaces
    {u"\t\n\r\v\f x \u0085", u"x"}, {u"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F a", u"a"},
    {u"a b\u3000c", u"a b\u3000c"}, // inner blanks stay
    {u"\u200Bzw\u200B", u"\u200Bzw\u200B"}, // zero width space is not white space
};

} // namespace

TEST(TextUtil, TrimsUnicodeWhiteSpaceAndByteOrderMarkAtBothEnds)
{
    for (const TrimCase &c : trimCases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(textutil::trimmed(in), QString::fromUtf16(c.expected)) << in.toStdString();
        EXPECT_EQ(textutil::isBlank(in), QString::fromUtf16(c.expected).isEmpty()) << in.toStdString();
    }
}

TEST(TextUtil, ATextForDisplayIsCutToWhatALineCanShow)
{
    const QString pair = QString::fromUtf16(u"\U0001F600"); // one character, two code units
    struct Case
    {
        QString input;
        qsizetype limit;
        QString expected;
    };
    // The limit counts UTF-16 code units and leaves out the ellipsis. In "abc", pair, "x" with
    // limit 4, the fourth unit is the first half of the pair, so the cut falls back to three.
    const Case cases[] = {
        {QString(), 4, QString()},
        {QStringLiteral("通知"), 4, QStringLiteral("通知")},
        {QStringLiteral("abcd"), 4, QStringLiteral("abcd")}, // exactly the limit: whole
        {QStringLiteral("abcde"), 4, QStringLiteral("abcd…")},
        {QStringLiteral("abc") + pair + QStringLiteral("x"), 4, QStringLiteral("abc…")}, // never half a pair
        {QStringLiteral("ab") + pair + QStringLiteral("x"), 4, QStringLiteral("ab") + pair + QStringLiteral("…")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textutil::boundedForDisplay(c.input, c.limit), c.expected) << c.input.toStdString();

    const QString huge(10 * 1024 * 1024, QLatin1Char('x'));
    const QString shown = textutil::boundedForDisplay(huge);
    // The one extra unit is the ellipsis; without it, what is shown must be an unchanged start of
    // the text.
    EXPECT_EQ(shown.size(), textutil::kLineTextLimit + 1);
    EXPECT_TRUE(huge.startsWith(shown.chopped(1)));
}
