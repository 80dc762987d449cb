#include "core/utils/text_util.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
    const char16_t *input;
    const char16_t *expected;
};

const TrimCase trimCases[] = {
    {u"", u""},
    {u"   ", u""},
    {u"abc", u"abc"},
    {u"  新名  ", u"新名"},
    {u"\uFEFF标题", u"标题"}, // byte-order mark pasted from another program
    {u"\u3000\u3000会议\u3000", u"会议"}, // ideographic spaces
    {u"\t\n\r\v\f x \u0085", u"x"},
    {u"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F a", u"a"},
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
