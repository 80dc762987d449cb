#include "core/utils/date_util.h"

#include "core/local_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

TEST(DateUtil, PadsToTwoDigits)
{
    EXPECT_EQ(p2(7), QStringLiteral("07"));
    EXPECT_EQ(p2(12), QStringLiteral("12"));
    EXPECT_EQ(p2(0), QStringLiteral("00"));
    EXPECT_EQ(p2(123), QStringLiteral("123"));
}

TEST(DateUtil, MonthDayAndWeekdayLabels)
{
    struct Case
    {
        QDateTime t;
        const char16_t *text;
    };
    const Case cases[] = {
        {at(2026, 3, 9, 0, 0), u"03-09 周一"},
        {at(2026, 3, 9, 23, 59, 59), u"03-09 周一"},
        {at(2026, 2, 1, 12), u"02-01 周日"},
        {at(2026, 3, 10), u"03-10 周二"},
        {at(2026, 3, 11), u"03-11 周三"},
        {at(2026, 3, 12), u"03-12 周四"},
        {at(2026, 3, 13), u"03-13 周五"},
        {at(2026, 3, 14), u"03-14 周六"},
        {at(2024, 2, 29), u"02-29 周四"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmtDate(c.t), QString::fromUtf16(c.text)) << c.t.toString().toStdString();
    EXPECT_EQ(fmtMd(at(2026, 12, 31)), QStringLiteral("12-31"));
    EXPECT_EQ(weekdayCn(at(2026, 3, 15)), QStringLiteral("周日"));
}

TEST(DateUtil, EndOfDayIsTwentyThreeFiftyNineFiftyNineWhateverTheMilliseconds)
{
    EXPECT_TRUE(isEndOfDay(at(2026, 3, 9, 23, 59, 59, 999)));
    EXPECT_TRUE(isEndOfDay(at(2026, 3, 9, 23, 59, 59)));
    EXPECT_FALSE(isEndOfDay(at(2026, 3, 9, 23, 59, 58)));
    EXPECT_FALSE(isEndOfDay(at(2026, 3, 9, 0, 0, 0)));
}

TEST(DateUtil, DayTestsCountCalendarDays)
{
    const QDateTime now = at(2026, 3, 9, 10, 0);
    EXPECT_TRUE(isSameDay(at(2026, 3, 9, 0, 0), at(2026, 3, 9, 23, 59, 59, 999)));
    EXPECT_FALSE(isSameDay(at(2026, 3, 9, 23, 59, 59, 999), at(2026, 3, 10)));
    EXPECT_FALSE(isSameDay(at(2026, 3, 9), at(2025, 3, 9)));
    EXPECT_EQ(daysUntil(at(2026, 3, 9, 23, 0), now), 0);
    EXPECT_EQ(daysUntil(at(2026, 3, 11, 0, 0), now), 2);
    EXPECT_EQ(daysUntil(at(2026, 3, 11, 23, 59, 59), now), 2);
    EXPECT_EQ(daysUntil(at(2026, 3, 8, 23, 59, 59), now), -1);
    EXPECT_EQ(overdueDays(at(2026, 3, 6, 9), now), 3);
    EXPECT_EQ(daysUntil(at(2026, 3, 1), at(2026, 2, 28, 23, 59)), 1); // across a month end
    EXPECT_EQ(daysUntil(at(2024, 3, 1), at(2024, 2, 28)), 2); // across a leap day
    EXPECT_EQ(daysUntil(at(2027, 1, 1), at(2026, 12, 31, 23, 59, 59)), 1); // across a year end
    EXPECT_TRUE(isBeforeToday(at(2026, 3, 8, 23, 59, 59, 999), now));
    EXPECT_FALSE(isBeforeToday(at(2026, 3, 9, 0, 0), now));
}

TEST(DateUtil, DeadlineTexts)
{
    struct Case
    {
        QDateTime deadline;
        QDateTime now;
        const char16_t *text;
    };
    const QDateTime now = at(2026, 3, 9, 10, 0);
    const Case cases[] = {
        {at(2026, 3, 9, 18, 30), now, u"18:30 前"},
        {at(2026, 3, 9, 23, 59, 59), now, u"今天"},
        {at(2026, 3, 10, 8, 0), now, u"剩 1 天"},
        {at(2026, 3, 8, 23, 59, 59), now, u"超期 1 天"},
        {at(2026, 3, 9, 8, 0), now, u"08:00 前"}, // already passed today
        {at(2026, 3, 6, 9, 0), now, u"超期 3 天"},
        {at(2026, 3, 19, 0, 0), now, u"剩 10 天"},
        // around midnight
        {at(2026, 3, 10, 0, 0), at(2026, 3, 9, 23, 59, 59), u"剩 1 天"},
        {at(2026, 3, 9, 23, 59, 59), at(2026, 3, 10, 0, 0), u"超期 1 天"},
        {at(2026, 3, 10, 0, 0), at(2026, 3, 10, 0, 0), u"00:00 前"},
        {at(2026, 3, 9, 23, 59, 59, 999), at(2026, 3, 9, 23, 59, 59, 999), u"今天"},
        // month end and leap day
        {at(2024, 3, 1, 9), at(2024, 2, 28, 22), u"剩 2 天"},
        {at(2024, 2, 29, 23, 59, 59), at(2024, 3, 1, 8), u"超期 1 天"},
        {at(2026, 4, 1, 12), at(2026, 3, 31, 23, 30), u"剩 1 天"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(whenText(c.deadline, c.now), QString::fromUtf16(c.text))
            << c.deadline.toString().toStdString() << " / " << c.now.toString().toStdString();
}

TEST(DateUtil, RelativeAgeTexts)
{
    struct Case
    {
        QDateTime t;
        const char16_t *text;
    };
    const QDateTime now = at(2026, 3, 9, 10, 0);
    const Case cases[] = {
        {at(2026, 3, 9, 10, 0, 30), u"刚刚"}, // in the future
        {at(2026, 3, 10, 10, 0), u"刚刚"}, // a day in the future
        {at(2026, 3, 9, 9, 59, 10), u"刚刚"},
        {at(2026, 3, 9, 9, 59, 0), u"1 分钟前"},
        {at(2026, 3, 9, 9, 1), u"59 分钟前"},
        {at(2026, 3, 9, 8, 59), u"1 小时前"},
        {at(2026, 3, 9, 0, 0), u"10 小时前"},
        {at(2026, 3, 8, 9, 0), u"昨天"},
        {at(2026, 3, 3), u"6 天前"},
        {at(2026, 3, 2, 23, 0), u"03-02"},
        {at(2025, 12, 30), u"2025-12-30"},
        {at(999, 1, 5), u"999-01-05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relTimeText(c.t, now), QString::fromUtf16(c.text)) << c.t.toString().toStdString();
}

TEST(DateUtil, MinutesWinOverDaysJustAfterMidnight)
{
    const QDateTime now = at(2026, 3, 9, 0, 5);
    EXPECT_EQ(relTimeText(at(2026, 3, 8, 23, 45), now), QStringLiteral("20 分钟前"));
    EXPECT_EQ(relTimeText(at(2026, 3, 8, 23, 0), now), QStringLiteral("昨天"));
    EXPECT_EQ(relTimeText(at(2026, 1, 1, 0, 0), at(2026, 1, 1, 0, 59, 59)), QStringLiteral("59 分钟前"));
    EXPECT_EQ(relTimeText(at(2025, 12, 31, 23, 0), at(2026, 1, 1, 0, 30)), QStringLiteral("昨天"));
    EXPECT_EQ(relTimeText(at(2025, 12, 20), at(2026, 1, 1, 0, 30)), QStringLiteral("2025-12-20"));
}

TEST(DateUtil, DaysAreCalendarDaysAcrossDaylightSavingChanges)
{
    // Beijing kept summer time in 1988: 17 April had 23 hours, 11 September 25.
    EXPECT_EQ(daysUntil(at(1988, 4, 18, 9), at(1988, 4, 17, 10)), 1);
    EXPECT_EQ(whenText(at(1988, 4, 18, 9), at(1988, 4, 17, 10)), QStringLiteral("剩 1 天"));
    EXPECT_EQ(overdueDays(at(1988, 9, 11, 9), at(1988, 9, 12, 10)), 1);
    EXPECT_EQ(relTimeText(at(1988, 4, 17, 9), at(1988, 4, 18, 9)), QStringLiteral("昨天"));
}

TEST(DateUtil, TheLocalDayOfAnInstantAgreesWithTheLibraryAcrossSummerTimeAndBeforeTheEpoch)
{
    // Shanghai kept summer time from 1986 to 1991; 1969 lies before the epoch.
    const struct
    {
        QDateTime from;
        QDateTime to;
    } spans[] = {
        {QDateTime(QDate(1988, 4, 8), QTime(0, 0), Qt::UTC), QDateTime(QDate(1988, 4, 20), QTime(0, 0), Qt::UTC)},
        {QDateTime(QDate(1988, 9, 5), QTime(0, 0), Qt::UTC), QDateTime(QDate(1988, 9, 15), QTime(0, 0), Qt::UTC)},
        {QDateTime(QDate(1969, 12, 30), QTime(0, 0), Qt::UTC), QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC)},
        {QDateTime(QDate(2026, 12, 30), QTime(0, 0), Qt::UTC), QDateTime(QDate(2027, 1, 2), QTime(0, 0), Qt::UTC)},
    };
    for (const auto &span : spans) {
        for (QDateTime t = span.from; t < span.to; t = t.addSecs(7 * 60 + 13)) {
            ASSERT_EQ(localDate(t), t.toLocalTime().date()) << t.toString(Qt::ISODate).toStdString();
            const QDateTime offset = t.toOffsetFromUtc(-5 * 3600);
            ASSERT_EQ(localDate(offset), t.toLocalTime().date()) << offset.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_EQ(localDate(at(2026, 3, 9, 23, 59, 59)), QDate(2026, 3, 9));
    EXPECT_FALSE(localDate(QDateTime()).isValid());
}

// Times of the system's zone, as the store hands them out, and universal ones, read over days, years
// and centuries in zones that change their offset (by an hour, by half an hour, south of the
// equator), in the order a list gives them: each zone on a thread of its own, which starts with
// nothing remembered. The reader a long list uses gives the same days, and the times of day.
TEST(DateUtil, TheLocalDayOfAStoredTimeAgreesWithTheLibraryInEveryZoneAndOverAnySpan)
{
    const QByteArray before = qgetenv("TZ");
    for (const char *zone :
        {"Asia/Shanghai", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "America/Santiago", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        std::thread([zone] {
            const QTimeZone system = QTimeZone::systemTimeZone();
            std::vector<qint64> instants;
            // Every 17 minutes around the changes of 2026 and on both sides of midnight.
            for (const QDate day : {QDate(2026, 3, 8), QDate(2026, 3, 29), QDate(2026, 4, 5), QDate(2026, 9, 6),
                     QDate(2026, 10, 4), QDate(2026, 10, 25), QDate(2026, 11, 1)}) {
                const qint64 from = QDateTime(day.addDays(-1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
                for (qint64 ms = from; ms < from + 3 * 86400000LL; ms += 17 * 60000LL)
                    instants.push_back(ms);
            }
            // Times some weeks apart over four centuries, and far ones: before the zones' records
            // began, beyond their tables and far into the future.
            for (qint64 ms = QDateTime(QDate(1850, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
                 ms < QDateTime(QDate(2250, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); ms += 3691LL * 3600000)
                instants.push_back(ms);
            for (const QDateTime &far : {QDateTime(QDate(1, 1, 1), QTime(12, 0), Qt::UTC),
                     QDateTime(QDate(1901, 12, 13), QTime(20, 45, 52), Qt::UTC),
                     QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC),
                     QDateTime(QDate(2999, 12, 31), QTime(23, 30), Qt::UTC),
                     QDateTime(QDate(9999, 6, 30), QTime(23, 0), Qt::UTC)})
                instants.push_back(far.toMSecsSinceEpoch());
            // Read twice, the second time in a shuffled order, so that what the first reading kept
            // is asked out of order.
            std::vector<qint64> order = instants;
            std::mt19937 random(7);
            std::shuffle(order.begin(), order.end(), random);
            instants.insert(instants.end(), order.begin(), order.end());
            // A list's reader of local days and times of day, made once for all its rows.
            const LocalTimeReader reader;
            for (const qint64 ms : instants) {
                const QDateTime zoned = QDateTime::fromMSecsSinceEpoch(ms, system);
                const QDate expected = zoned.date();
                ASSERT_EQ(localDate(zoned), expected) << zone << " " << zoned.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(reader.date(zoned), expected) << zone << " " << zoned.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(reader.msecsOfDay(zoned), zoned.time().msecsSinceStartOfDay())
                    << zone << " " << zoned.toString(Qt::ISODate).toStdString();
                const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
                ASSERT_EQ(localDate(utc), expected) << zone << " " << utc.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(localDate(utc), utc.toLocalTime().date())
                    << zone << " " << utc.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(reader.msecsOfDay(utc), utc.toLocalTime().time().msecsSinceStartOfDay())
                    << zone << " " << utc.toString(Qt::ISODate).toStdString();
            }
            // A local time and no time at all are read as they stand.
            const QDateTime local(QDate(2026, 3, 9), QTime(18, 30, 5, 250), Qt::LocalTime);
            EXPECT_EQ(reader.date(local), QDate(2026, 3, 9)) << zone;
            EXPECT_EQ(reader.msecsOfDay(local), QTime(18, 30, 5, 250).msecsSinceStartOfDay()) << zone;
            EXPECT_FALSE(reader.date(QDateTime()).isValid()) << zone;
            EXPECT_EQ(reader.msecsOfDay(QDateTime()), 0) << zone;
        }).join();
    }
    qputenv("TZ", before);
    tzset();
}
