/*
 * Checks the names, labels and lookups of the repeat rules and the date arithmetic that moves a
 * deadline to its next occurrence. The arithmetic is driven by a table of deadline, rule and
 * expected result, with rows picked around month ends, year ends, leap days and weekends.
 */
#include "core/models/repeat_rule.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

TEST(RepeatRule, NamesLabelsAndLookup)
{
    QStringList names, labels;
    for (RepeatRule r : enumValues<RepeatRule>()) {
        names << enumName(r);
        labels << enumLabel(r);
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("daily weekly monthly quarterly yearly workdays"));
    EXPECT_EQ(labels.join(QLatin1Char(' ')), QStringLiteral("每天 每周 每月 每季度 每年 工作日"));
    EXPECT_EQ(repeatRuleFromName(QStringLiteral("monthly")), RepeatRule::monthly);
    // Lookup is case sensitive, and an unknown, empty or absent name gives nullopt instead of a
    // default rule.
    EXPECT_EQ(repeatRuleFromName(QStringLiteral("Monthly")), std::nullopt);
    EXPECT_EQ(repeatRuleFromName(QString()), std::nullopt);
    EXPECT_EQ(repeatRuleFromName(std::nullopt), std::nullopt);
    EXPECT_EQ(repeatRuleLabel(QStringLiteral("workdays")), QStringLiteral("工作日"));
    EXPECT_EQ(repeatRuleLabel(QStringLiteral("hourly")), std::nullopt);
}

TEST(RepeatRule, NextOccurrence)
{
    struct Case
    {
        QDateTime deadline;
        RepeatRule rule;
        QDateTime expected;
    };
    // A day the target month lacks is pulled back to that month's last day: 31 January plus a
    // month is 28 February in 2026 and 29 February in 2028. The hour, minute and second carry over
    // unchanged.
    const Case cases[] = {
        {at(2026, 3, 9, 10, 30, 15, 250), RepeatRule::daily, at(2026, 3, 10, 10, 30, 15)},
        {at(2026, 2, 28, 23, 59, 59), RepeatRule::daily, at(2026, 3, 1, 23, 59, 59)},
        {at(2024, 2, 28, 9), RepeatRule::daily, at(2024, 2, 29, 9)},
        {at(2026, 12, 31, 18), RepeatRule::daily, at(2027, 1, 1, 18)},
        {at(2026, 12, 28, 8), RepeatRule::weekly, at(2027, 1, 4, 8)},
        {at(2026, 1, 31, 9), RepeatRule::monthly, at(2026, 2, 28, 9)},
        {at(2028, 1, 31, 9), RepeatRule::monthly, at(2028, 2, 29, 9)},
        {at(2026, 3, 31, 9), RepeatRule::monthly, at(2026, 4, 30, 9)},
        {at(2026, 12, 15, 9), RepeatRule::monthly, at(2027, 1, 15, 9)},
        {at(2026, 11, 30, 9), RepeatRule::quarterly, at(2027, 2, 28, 9)},
        {at(2027, 11, 30, 9), RepeatRule::quarterly, at(2028, 2, 29, 9)},
        {at(2026, 10, 31, 9), RepeatRule::quarterly, at(2027, 1, 31, 9)},
        {at(2028, 2, 29, 9), RepeatRule::yearly, at(2029, 2, 28, 9)},
        {at(2099, 2, 28, 9), RepeatRule::yearly, at(2100, 2, 28, 9)}, // 2100 is no leap year
        {at(2026, 3, 13, 17), RepeatRule::workdays, at(2026, 3, 16, 17)}, // Friday → Monday
        {at(2026, 3, 14, 17), RepeatRule::workdays, at(2026, 3, 16, 17)}, // Saturday → Monday
        {at(2026, 3, 15, 17), RepeatRule::workdays, at(2026, 3, 16, 17)}, // Sunday → Monday
        {at(2026, 3, 9, 17), RepeatRule::workdays, at(2026, 3, 10, 17)}, // Monday → Tuesday
    };
    for (const Case &c : cases) {
        const QDateTime next = nextOccurrence(c.deadline, c.rule);
        EXPECT_EQ(next, c.expected) << c.deadline.toString().toStdString() << " " << enumName(c.rule).toStdString();
        // Only the first row has milliseconds in its deadline (250), so it is the one that shows
        // them being dropped.
        EXPECT_EQ(next.time().msec(), 0);
    }
}
