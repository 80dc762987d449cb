/*
 * Checks how timeutil turns date-times into ISO text and back, and how it makes zoned times from
 * seconds. isoText writes milliseconds, parseIso reads to the millisecond and parseIsoMicros to
 * the microsecond; refused text gives an empty optional. Values built with at() are local times,
 * and several are matched with UTC texts eight hours earlier, so these tests need a local zone of
 * UTC+8 on those dates. The last test takes Qt's own date-times as its reference.
 */
#include "core/utils/time_util.h"

#include "core/local_time.h"

#include <QTimeZone>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

using namespace timeutil;

TEST(TimeUtil, WritesLocalTimesWithMillisecondsAndNoZone)
{
    EXPECT_EQ(isoText(at(2026, 3, 9, 14, 5)), QStringLiteral("2026-03-09T14:05:00.000"));
    EXPECT_EQ(isoText(at(2026, 3, 9, 14, 5, 7, 42)), QStringLiteral("2026-03-09T14:05:07.042"));
    EXPECT_EQ(isoText(QDateTime(QDate(2026, 3, 9), QTime(6, 5), Qt::UTC)), QStringLiteral("2026-03-09T06:05:00.000Z"));
    // An invalid date-time and an absent one both give the empty text. QString equality does not
    // tell a null string from an empty one, so either passes.
    EXPECT_EQ(isoText(QDateTime()), QString());
    EXPECT_EQ(isoText(std::optional<QDateTime>()), QString());
}

TEST(TimeUtil, ReadsTheIsoFormsAndRefusesTheRest)
{
    struct Case
    {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // Offsets are resolved to instants: 14:05 at -02 is 16:05 UTC, which is 00:05 on the next day
    // in the local zone. Digits past the millisecond are dropped, not rounded: .123456 becomes
    // 123.
    const Case cases[] = {
        {"2026-03-09T14:05:00.000", at(2026, 3, 9, 14, 5)},
        {"2026-03-09 14:05", at(2026, 3, 9, 14, 5)},
        {"2026-03-09", at(2026, 3, 9)},
        {"20260309T140500", at(2026, 3, 9, 14, 5)},
        {"2026-03-09T14:05:07.123456", at(2026, 3, 9, 14, 5, 7, 123)},
        {"2026-03-09T06:05:00Z", at(2026, 3, 9, 14, 5)},
        {"2026-03-09T14:05:00+08:00", at(2026, 3, 9, 14, 5)},
        {"2026-03-09T07:05:00+0100", at(2026, 3, 9, 14, 5)},
        {"2026-03-09T14:05:00-02", at(2026, 3, 10, 0, 5)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-03-09T25:00", std::nullopt},
        {"2026-03-09T14:05:00 extra", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = parseIso(QString::fromUtf8(c.text));
        // A mismatch ends the test here, so below, a value in got means that expected holds one
        // too.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text;
        }
    }
    // The kind of time is kept as well as the instant, because isoText puts a Z on UTC times and
    // none on local ones.
    EXPECT_EQ(parseIso(QStringLiteral("2026-03-09T06:05:00Z"))->timeSpec(), Qt::UTC);
    EXPECT_EQ(parseIso(QStringLiteral("2026-03-09T14:05:00"))->timeSpec(), Qt::LocalTime);
}

TEST(TimeUtil, RoundTripsLocalAndUniversalTimes)
{
    const QDateTime local = at(2024, 2, 29, 23, 59, 59, 999);
    EXPECT_EQ(parseIso(isoText(local)), local);
    const QDateTime utc = QDateTime(QDate(1999, 12, 31), QTime(16, 0), Qt::UTC);
    EXPECT_EQ(parseIso(isoText(utc)), utc);
}

TEST(TimeUtil, MicrosecondsTellApartTimesThatMillisecondsCannot)
{
    const auto a = parseIsoMicros(QStringLiteral("2026-03-09T14:05:00.000100"));
    const auto b = parseIsoMicros(QStringLiteral("2026-03-09T14:05:00.000200"));
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b);
    EXPECT_EQ(*b - *a, 100);
    // parseIso drops the 100 and 200 microseconds, so both texts become the same date-time; only
    // the microsecond reading can order them.
    EXPECT_EQ(
        parseIso(QStringLiteral("2026-03-09T14:05:00.000100")), parseIso(QStringLiteral("2026-03-09T14:05:00.000200")));
    // The digits are a decimal fraction of a second: .5 is 500 milliseconds, not 5.
    EXPECT_EQ(*parseIsoMicros(QStringLiteral("2026-03-09T14:05:00.5")), epochMicros(at(2026, 3, 9, 14, 5, 0, 500)));
    EXPECT_EQ(*parseIsoMicros(QStringLiteral("1970-01-01T00:00:00.000001Z")), 1);
    EXPECT_FALSE(parseIsoMicros(QStringLiteral("")));
}

TEST(TimeUtil, RowTimesInTheSystemZoneAreWrittenAsLocalTimes)
{
    const QDateTime local(QDate(2026, 3, 9), QTime(10, 15, 30, 250), Qt::LocalTime);
    // The same instant as local, but carrying an explicit zone instead of Qt::LocalTime. It must
    // still count as local and be written without a suffix.
    const QDateTime zoned = QDateTime::fromMSecsSinceEpoch(local.toMSecsSinceEpoch(), QTimeZone::systemTimeZone());
    EXPECT_TRUE(timeutil::isLocalTime(zoned));
    EXPECT_EQ(timeutil::isoText(zoned), QStringLiteral("2026-03-09T10:15:30.250"));
    EXPECT_EQ(timeutil::isoText(local.toUTC()), QStringLiteral("2026-03-09T02:15:30.250Z"));
}

// Both parsers take the same years, and the writer writes only times they read back: a time past
// the years, or carried past them by its offset, is none, and its text the empty text.
TEST(TimeUtil, TheYearsReadAreTheYearsWritten)
{
    struct Case
    {
        const char *text;
        bool read;
    };
    // A signed 64-bit count of microseconds reaches about 292,000 years either side of 1970, so
    // every year from -290000 to 290000 fits. The bound applies to the instant, not only to the
    // written year: 23:59:59 at -01 on the last day is 00:59:59 UTC in year 290001.
    const Case cases[] = {
        {"+290000-12-31T23:59:59.999Z", true},
        {"-290000-01-01T00:00:00.000Z", true},
        {"+290000-06-01T08:00:00.000", true}, // a local time
        {"-290000-06-01", true},
        {"+200000-01-01T00:00:00Z", true},
        {"9999-12-31T23:59:59.999", true},
        {"+290001-01-01T00:00:00.000Z", false},
        {"-290001-12-31T23:59:59.999Z", false},
        {"+290000-12-31T23:59:59-01", false}, // the instant lies in the year after
        {"-290000-01-01T00:00:00+01:00", false}, // the instant lies in the year before
        {"999999-12-31T23:59:59.999-01", false},
        {"+999999-01-01T00:00:00.000", false},
        {"-999999-01-01T00:00:00.000Z", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto local = parseIso(text);
        // All three parsers must accept or refuse the same text; otherwise a time taken by one
        // could be missing for another.
        EXPECT_EQ(local.has_value(), c.read) << c.text;
        EXPECT_EQ(parseIsoUtc(text).has_value(), c.read) << c.text;
        EXPECT_EQ(parseIsoMicros(text).has_value(), c.read) << c.text;
        if (!local)
            continue;
        // What is read is written so that it reads back as the same instant.
        const QString written = isoText(*local);
        const auto again = parseIso(written);
        ASSERT_TRUE(again) << c.text << " written as " << written.toStdString();
        EXPECT_EQ(again->toMSecsSinceEpoch(), local->toMSecsSinceEpoch()) << c.text;
    }

    const QDateTime last(QDate(290000, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(isoText(last), QStringLiteral("+290000-12-31T23:59:59.999Z"));
    // One millisecond more falls in year 290001, which the parsers refuse, so nothing is written
    // rather than a text that could not be read back.
    EXPECT_EQ(isoText(last.addMSecs(1)), QString());
    const QDateTime first(QDate(-290000, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(isoText(first), QStringLiteral("-290000-01-01T00:00:00.000Z"));
    EXPECT_EQ(isoText(first.addMSecs(-1)), QString());
    // The instant that "999999-12-31T23:59:59.999-01" in the table stands for, given here directly
    // as a date-time.
    EXPECT_EQ(isoText(QDateTime(QDate(1000000, 1, 1), QTime(0, 59, 59, 999), Qt::UTC)), QString());
}

// A date-time made from an instant in a zone is the one Qt makes, in everything a reader asks of it
// and in what follows from it, also in the hours a clock is put back or forward, before 1970 and
// far from it.
TEST(TimeUtil, ZonedTimesFromSecondsAreThoseQtMakes)
{
    // The zones differ in how their clocks move: Lord Howe shifts by half an hour, Apia once
    // skipped a whole day, and Sao Paulo used to change at midnight. UTC has no transitions, so
    // only the fixed instants below test it.
    const char *zones[] = {"Asia/Shanghai", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
        "Pacific/Apia", "America/Sao_Paulo", "UTC"};
    for (const char *id : zones) {
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid()) << id;
        QList<qint64> instants {0, -1, 1, 1767225600, -2208988800, 253402300799, -62135596800, 4102444800};
        const QTimeZone::OffsetDataList changes = zone.transitions(
            QDateTime(QDate(1940, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        // Takes a spread of about a dozen transitions per zone: 100 of them give a step of 8 and
        // 13 samples. Below 12 the division yields 0, and the lower bound of 1 keeps the loop
        // moving.
        for (qsizetype i = 0; i < changes.size(); i += std::max<qsizetype>(1, changes.size() / 12)) {
            // This local hides the at() helper used in the tests above.
            const qint64 at = changes[i].atUtc.toSecsSinceEpoch();
            // Offsets on both sides of the change, at the edges of half an hour and of an hour.
            // When a clock goes back an hour, -3600 and 0 show the same wall time and differ only
            // in their offset from UTC.
            for (const qint64 d : {-3601, -3600, -1800, -1, 0, 1, 1799, 3599, 3600, 86400})
                instants.append(at + d);
        }
        for (const qint64 secs : instants) {
            const QDateTime made = zonedFromSecs(secs, zone);
            const QDateTime qt = QDateTime::fromSecsSinceEpoch(secs, zone);
            SCOPED_TRACE(std::string(id) + " " + std::to_string(secs));
            // QDateTime equality compares instants only, so the zone, the wall time and the offset
            // are each checked separately below.
            EXPECT_EQ(made, qt);
            EXPECT_EQ(made.toSecsSinceEpoch(), secs);
            EXPECT_EQ(made.timeSpec(), Qt::TimeZone);
            EXPECT_EQ(made.timeZone(), zone);
            EXPECT_EQ(made.date(), qt.date());
            EXPECT_EQ(made.time(), qt.time());
            EXPECT_EQ(made.offsetFromUtc(), qt.offsetFromUtc());
            EXPECT_EQ(made.isDaylightTime(), qt.isDaylightTime());
            EXPECT_EQ(made.toString(Qt::ISODateWithMs), qt.toString(Qt::ISODateWithMs));
            // addDays moves the wall-clock date and then resolves the offset again, so it would
            // show a date-time whose stored zone or offset was wrong.
            EXPECT_EQ(made.addDays(1), qt.addDays(1));
            EXPECT_EQ(made.addDays(1).time(), qt.addDays(1).time());
            EXPECT_EQ(made.addSecs(5400).time(), qt.addSecs(5400).time());
            EXPECT_EQ(made.toUTC(), qt.toUTC());
            EXPECT_EQ(qHash(made), qHash(qt));
        }
    }
}
