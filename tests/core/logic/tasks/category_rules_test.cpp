/*
 * Pins down how keyword rules are stored, checked, reordered and matched against a task's text.
 * Encoding is compared character for character, while decoding is fed damaged input to show which
 * entries survive and which values are coerced. Most tests walk a table of cases and print the
 * case's label or input on failure, so a new rule of behaviour usually means one more row. Only
 * the id test depends on time, and it installs a manual clock to hold that still.
 */
#include "core/logic/tasks/category_rules.h"

#include "core/local_time.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Rules are on unless a case says otherwise, so a trailing false marks the rows where the switch
// matters. The id goes through Latin-1 and must therefore stay plain ASCII here.
CategoryRule rule(const char *id, const QString &kw, const QString &cat, bool on = true)
{
    return {QString::fromLatin1(id), kw, cat, on};
}

// Cuts a list down to its ids, so that a reordering can be compared as a short list of strings.
QStringList ids(const QList<CategoryRule> &rules)
{
    QStringList out;
    for (const CategoryRule &r : rules)
        out.append(r.id);
    return out;
}

} // namespace

TEST(CategoryRules, WritesRulesInKeyOrder)
{
    const QString text = encodeCategoryRules({rule("a", QStringLiteral("会"), QStringLiteral("会议"), false)});
    // The whole string is compared, so changing the order of the keys breaks this test even though
    // the JSON would mean the same.
    EXPECT_EQ(text, QStringLiteral(R"({"v":1,"rules":[{"id":"a","kw":"会","cat":"会议","on":false}]})"));
    EXPECT_EQ(decodeCategoryRules(text),
        (QList<CategoryRule> {rule("a", QStringLiteral("会"), QStringLiteral("会议"), false)}));
    EXPECT_EQ(encodeCategoryRules({}), QStringLiteral(R"({"v":1,"rules":[]})"));
}

TEST(CategoryRules, ReadsTolerantly)
{
    // Two of five entries survive: the bare string, the keyword that is blank once trimmed and the
    // empty category are dropped. The numbers 7 and 12 are read as text, and "no" is not a
    // boolean, so that rule stays on. The text has no "v" key, which shows that reading does not
    // need one.
    const QList<CategoryRule> rules = decodeCategoryRules(QStringLiteral(
        R"({"rules":[
            {"id":" r1 ","kw":" PPT ","cat":" 公文 ","on":"no"},
            "not an object",
            {"id":"r2","kw":"  ","cat":"会议"},
            {"id":"r3","kw":"会","cat":""},
            {"id":7,"kw":12,"cat":"会议","on":false}
        ]})"));
    // Asserted rather than expected, because the next lines index into the list.
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0], rule(" r1 ", QStringLiteral("PPT"), QStringLiteral("公文"), true)); // id kept untrimmed
    EXPECT_EQ(rules[1], rule("7", QStringLiteral("12"), QStringLiteral("会议"), false));

    for (const char *bad : {"", "  ", "[]", "not json", R"({"rules":{}})", R"({"v":1})"})
        EXPECT_TRUE(decodeCategoryRules(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(CategoryRules, AnEntryWithoutIdGetsAFreshIdAtEveryRead)
{
    // An id of two blanks counts as missing here, although an id with other characters keeps its
    // blanks. Ids must differ within one read and between reads, so an id made while decoding
    // cannot be used to find the same rule after decoding the same text again.
    const QString text
        = QStringLiteral(R"({"v":1,"rules":[{"kw":"会","cat":"会议"},{"id":"  ","kw":"文","cat":"公文"}]})");
    const auto first = decodeCategoryRules(text);
    const auto second = decodeCategoryRules(text);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_FALSE(first[0].id.isEmpty());
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(first[0].id, second[0].id);
}

TEST(CategoryRules, NewIdsAreTimeInBase36AndARunningNumber)
{
    // The clock must be declared before the scope that points to it, so that it is destroyed after
    // it. It stands still, which gives both ids the same time part.
    async::ManualClock clock(at(2026, 3, 9, 10, 0));
    async::ScopedClock scoped(&clock);
    const QString a = newRuleId();
    const QString b = newRuleId();
    // The time part is milliseconds times 1000, so it has the size of microseconds but no finer
    // steps than the clock gives.
    const QString micros = QString::number(clock.now().toMSecsSinceEpoch() * 1000, 36);
    ASSERT_TRUE(a.startsWith(micros + u'-')) << a.toStdString();
    ASSERT_TRUE(b.startsWith(micros + u'-')) << b.toStdString();
    // The part after the dash is read as a decimal number. Only the step of one between two calls
    // is checked, not a fixed starting value. A tail that is no number would read as 0 and fail
    // the check below.
    EXPECT_EQ(b.mid(micros.size() + 1).toLongLong(), a.mid(micros.size() + 1).toLongLong() + 1);
    EXPECT_GE(a.mid(micros.size() + 1).toLongLong(), 1);
}

TEST(CategoryRules, EveryCheckMessage)
{
    const QStringList cats {QStringLiteral("任务"), QStringLiteral("会议")};
    const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    struct Case
    {
        const char *what;
        QString keyword;
        QString category;
        std::optional<QString> expected;
    };
    // The keyword is checked before the category, so two blanks report the keyword. Length is
    // taken after trimming: one space on each side of 20 characters makes 22 and still passes. The
    // ideographic space U+3000 counts as blank. The category is trimmed only to see whether it is
    // blank; the lookup uses it as given, so a leading space makes it unknown.
    const Case cases[] = {
        {"blank keyword", QStringLiteral(" \u3000"), QStringLiteral("会议"), QStringLiteral("关键词不能为空")},
        {"blank keyword before a blank category", QString(), QString(), QStringLiteral("关键词不能为空")},
        {"20 characters pass", u" " + twenty + u" ", QStringLiteral("会议"), std::nullopt},
        {"21 characters", twenty + u"一", QStringLiteral("会议"), QStringLiteral("关键词限 20 字以内")},
        {"blank category", QStringLiteral("会"), QStringLiteral("  "), QStringLiteral("请选择目标类目")},
        {"unknown category", QStringLiteral("会"), QStringLiteral("科研"), QStringLiteral("目标类目不存在")},
        {"category compared exactly", QStringLiteral("会"), QStringLiteral(" 会议"), QStringLiteral("目标类目不存在")},
        {"good rule", QStringLiteral("会"), QStringLiteral("会议"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateRule(c.keyword, c.category, cats), c.expected) << c.what;
}

TEST(CategoryRules, MovingARule)
{
    const QList<CategoryRule> rules {rule("1", QStringLiteral("a"), QStringLiteral("x")),
        rule("2", QStringLiteral("b"), QStringLiteral("x")), rule("3", QStringLiteral("c"), QStringLiteral("x"))};
    struct Case
    {
        int index;
        int offset;
        QStringList expected;
    };
    // The rule is taken out and put in at index + offset, not swapped: moving index 0 by 2 gives
    // 2, 3, 1, where a swap would give 3, 2, 1. If the index or the target lies outside the list,
    // the order stays as it was.
    const Case cases[] = {
        {2, -1, {"1", "3", "2"}},
        {0, 2, {"2", "3", "1"}},
        {1, 0, {"1", "2", "3"}},
        {0, -1, {"1", "2", "3"}}, // target before the start
        {2, 1, {"1", "2", "3"}}, // target past the end
        {3, -1, {"1", "2", "3"}}, // index outside
        {-1, 1, {"1", "2", "3"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(movedRule(rules, c.index, c.offset)), c.expected) << c.index << " " << c.offset;
}

TEST(CategoryRules, FirstEnabledMatchingRuleWins)
{
    const QStringList cats {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文")};
    struct Case
    {
        const char *what;
        QString text;
        QList<CategoryRule> rules;
        std::optional<QString> expected;
    };
    // A rule that is off, or whose category is not among the three above, does not end the search;
    // the next rule gets its turn. Priority comes from the list, not from the position in the
    // text: in 会议纪要 the word 会议 stands first, yet the rule for 纪要 is listed first and wins.
    const Case cases[] = {
        {"keyword in capitals matches small letters anywhere", QStringLiteral("修改ppt材料"),
            {rule("1", QStringLiteral("PPT"), QStringLiteral("公文"))}, QStringLiteral("公文")},
        {"text in capitals matches", QStringLiteral("PPT"), {rule("1", QStringLiteral("ppt"), QStringLiteral("公文"))},
            QStringLiteral("公文")},
        {"a disabled rule is passed over", QStringLiteral("周会纪要"),
            {rule("1", QStringLiteral("会"), QStringLiteral("公文"), false),
                rule("2", QStringLiteral("会"), QStringLiteral("会议"))},
            QStringLiteral("会议")},
        {"a removed category is passed over", QStringLiteral("周会纪要"),
            {rule("1", QStringLiteral("会"), QStringLiteral("科研")),
                rule("2", QStringLiteral("纪要"), QStringLiteral("公文"))},
            QStringLiteral("公文")},
        {"list order is priority", QStringLiteral("会议纪要"),
            {rule("1", QStringLiteral("纪要"), QStringLiteral("公文")),
                rule("2", QStringLiteral("会议"), QStringLiteral("会议"))},
            QStringLiteral("公文")},
        {"a blank keyword never matches", QStringLiteral("任何文字"),
            {rule("1", QStringLiteral(" "), QStringLiteral("公文"))}, std::nullopt},
        {"no match", QStringLiteral("出差"), {rule("1", QStringLiteral("会"), QStringLiteral("会议"))}, std::nullopt},
        {"no rules", QStringLiteral("会"), {}, std::nullopt},
    };
    const KeywordCategoryMatcher matcher;
    // Each case also runs through the base type, so the matcher object and the free function
    // cannot drift apart.
    const CategoryMatcher &asInterface = matcher;
    for (const Case &c : cases) {
        const CategoryClassifyInput input {c.text, c.rules, cats};
        EXPECT_EQ(matchKeywordRule(input), c.expected) << c.what;
        EXPECT_EQ(asInterface.match(input), c.expected) << c.what;
    }
}
