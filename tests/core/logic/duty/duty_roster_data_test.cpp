/*
 * Checks the text form of duty rosters and of the day keys used inside it. Day keys are strict
 * about digits and real dates but ignore surrounding blanks. Encoding gives compact JSON in a
 * fixed key order, and decoding never fails outright: unusable text gives the empty roster, a bad
 * config falls back alone, and bad records are dropped one at a time. One sample roster feeds the
 * encode, round-trip and config tests, so a field added to the roster should be set there too.
 */
#include "core/logic/calendar/day_key.h"
#include "core/logic/duty/duty_roster_data.h"

#include "core/qt_print.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(DayKey, WritesZeroPaddedDays)
{
    EXPECT_EQ(dayKey(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
    // The year is padded as well, to four digits.
    EXPECT_EQ(dayKey(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
    // Only the date part counts, so one second before midnight still belongs to the same day.
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59))), QStringLiteral("2026-03-09"));
}

TEST(DayKey, ParsesOnlyExactExistingDays)
{
    struct Case
    {
        const char *text;
        std::optional<QDate> expected;
    };
    // Blanks around the key are trimmed, including the ideographic space and a byte order mark.
    // What remains must be zero-padded ASCII digits with hyphens and name a real day: 2028 is a
    // leap year and has a 29 February, 2027 has none.
    const Case cases[] = {
        {"2026-01-05", QDate(2026, 1, 5)},
        {"  2026-01-05 \t", QDate(2026, 1, 5)},
        {"\u30002026-01-05\uFEFF", QDate(2026, 1, 5)},
        {"2028-02-29", QDate(2028, 2, 29)},
        {"2026-1-5", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2027-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-00-10", std::nullopt},
        {"2026-01-00", std::nullopt},
        {"2026-01-32", std::nullopt},
        {"2026/01/05", std::nullopt},
        {"2026-01-05T00:00", std::nullopt},
        {"", std::nullopt},
        {"２０２６-01-05", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDayKey(QString::fromUtf8(c.text)), c.expected);
    }
}

namespace {

// Covers both values of leaderOnly and both swap kinds, so the encoded text shows each variant.
DutyRosterData sampleRoster()
{
    DutyRosterData r = DutyRosterData::empty();
    r.config.members = {{QStringLiteral("m-1-0"), QStringLiteral("张三"), false},
        {QStringLiteral("m-1-1"), QStringLiteral("李四"), true}};
    r.config.anchor = QDate(2026, 3, 2);
    r.config.selfId = QStringLiteral("m-1-0");
    r.absences = {{QStringLiteral("a-2-2"), QStringLiteral("m-1-0"), QDate(2026, 3, 5), QDate(2026, 3, 10),
        QStringLiteral("出差")}};
    r.swaps = {{QStringLiteral("s-3-3"), QDate(2026, 3, 4), DutySwapKind::cover, QStringLiteral("m-1-0"),
                   QStringLiteral("m-1-1"), 1},
        {QStringLiteral("s-3-4"), QDate(2026, 3, 4), DutySwapKind::swap, QStringLiteral("m-1-1"),
            QStringLiteral("m-1-0"), 2}};
    // The time is too large for 32 bits, so the encoder must write it as a full integer and not in
    // exponent form.
    r.checkins = {{QDate(2026, 3, 2), QStringLiteral("m-1-0"), 1772431200000}};
    return r;
}

} // namespace

TEST(DutyRosterData, EncodesKeysInTheirFixedOrder)
{
    // leaderOnly appears only when it is true, which is why the first member has no such key.
    const QString expected = QStringLiteral(
        R"({"v":1,"config":{"members":[{"id":"m-1-0","name":"张三"},{"id":"m-1-1","name":"李四","leaderOnly":true}],)"
        R"("anchor":"2026-03-02","selfId":"m-1-0"},)"
        R"("absences":[{"id":"a-2-2","memberId":"m-1-0","start":"2026-03-05","end":"2026-03-10","reason":"出差"}],)"
        R"("swaps":[{"id":"s-3-3","date":"2026-03-04","kind":"cover","aId":"m-1-0","bId":"m-1-1","seq":1},)"
        R"({"id":"s-3-4","date":"2026-03-04","kind":"swap","aId":"m-1-1","bId":"m-1-0","seq":2}],)"
        R"("checkins":[{"date":"2026-03-02","memberId":"m-1-0","at":1772431200000}]})");
    EXPECT_EQ(sampleRoster().encode(), expected);
    // An empty roster still writes every top-level key, with the fixed default anchor of 1 January
    // 2026.
    EXPECT_EQ(DutyRosterData::empty().encode(),
        QStringLiteral(R"({"v":1,"config":{"members":[],"anchor":"2026-01-01","selfId":""},)"
                       R"("absences":[],"swaps":[],"checkins":[]})"));
}

TEST(DutyRosterData, EncodeThenDecodeGivesAnEqualRoster)
{
    const auto roster = sampleRoster();
    // This relies on the omitted leaderOnly being read back as false.
    EXPECT_EQ(DutyRosterData::decode(roster.encode()), roster);
    EXPECT_EQ(DutyRosterData::decode(DutyRosterData::empty().encode()), DutyRosterData::empty());
}

TEST(DutyRosterData, BadTextGivesTheEmptyRoster)
{
    // Blank text, broken or cut-off JSON, and valid JSON of the wrong type all end the same way.
    // So does {}, which is well formed but holds nothing.
    const char *texts[] = {"", "   ", "[]", "{}", "null", "not json", "{\"config\":", "42", "\"text\""};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const auto r = DutyRosterData::decode(QString::fromUtf8(t));
        EXPECT_EQ(r, DutyRosterData::empty());
        EXPECT_TRUE(r.isEmpty());
        EXPECT_EQ(r.config.anchor, QDate(2026, 1, 1));
    }
}

TEST(DutyRosterData, MissingAnchorDropsTheConfigButKeepsTheRecords)
{
    // Without an anchor the members and selfId are lost together, yet records that name m1
    // survive. Decoding therefore does not check record ids against the member list.
    const auto r = DutyRosterData::decode(QStringLiteral(
        R"({"config":{"members":[{"id":"m1","name":"甲"}],"selfId":"m1"},)"
        R"("absences":[{"id":"a1","memberId":"m1","start":"2026-03-01","end":"2026-03-02","reason":""}],)"
        R"("swaps":[{"id":"s1","date":"2026-03-01","kind":"swap","aId":"m1","bId":"m2","seq":1}],)"
        R"("checkins":[{"date":"2026-03-01","memberId":"m1","at":5}]})"));
    EXPECT_EQ(r.config, DutyRosterData::empty().config);
    EXPECT_EQ(r.absences.size(), 1);
    EXPECT_EQ(r.swaps.size(), 1);
    EXPECT_EQ(r.checkins.size(), 1);
}

TEST(DutyRosterData, BadRecordsAreDroppedOneByOne)
{
    // Two of the six member entries survive: m2 has a blank name, one has an empty id, and two are
    // not objects. Absence a1 goes because its end day is not padded, a3 because its memberId is
    // empty. The checkins value is an object instead of an array and reads as empty. The
    // unfamiliar version number 99 does not stop the read.
    const auto r = DutyRosterData::decode(QStringLiteral(
        R"({"v":99,"config":{"anchor":" 2026-04-01 ","selfId":7,"members":[)"
        R"({"id":" m1 ","name":" 甲 ","leaderOnly":"true"},{"id":"m2","name":"  "},{"id":"","name":"丙"},)"
        R"({"id":3,"name":"丁","leaderOnly":true},"junk",null]},)"
        R"("absences":[{"id":"a1","memberId":"m1","start":"2026-04-01","end":"2026-4-2"},)"
        R"({"id":"a2","memberId":" m1 ","start":"2026-04-03","end":"2026-04-01","reason":" 病假 "},)"
        R"({"id":"a3","memberId":"","start":"2026-04-01","end":"2026-04-02"}],)"
        R"("swaps":[{"id":"s1","date":"2026-04-01","kind":"cover","aId":"m1","bId":"3","seq":2.9},)"
        R"({"id":"s2","date":"2026-04-01","kind":"odd","aId":"m1","bId":"3","seq":"3"},)"
        R"({"id":"s3","date":"2026-04-01","kind":"odd","aId":"m1","bId":"3","seq":4}],)"
        R"("checkins":{"date":"2026-04-01"}})"));
    EXPECT_EQ(r.config.anchor, QDate(2026, 4, 1));
    EXPECT_EQ(r.config.selfId, QStringLiteral("7"));
    ASSERT_EQ(r.config.members.size(), 2);
    // Id and name are trimmed, and the string "true" does not count as a true leaderOnly.
    EXPECT_EQ(r.config.members[0], (DutyMember {QStringLiteral("m1"), QStringLiteral("甲"), false}));
    // The numeric id 3 is read as the text "3".
    EXPECT_EQ(r.config.members[1], (DutyMember {QStringLiteral("3"), QStringLiteral("丁"), true}));

    ASSERT_EQ(r.absences.size(), 1);
    EXPECT_EQ(r.absences[0].id, QStringLiteral("a2"));
    EXPECT_EQ(r.absences[0].memberId, QStringLiteral("m1"));
    EXPECT_EQ(r.absences[0].reason, QStringLiteral(" 病假 ")); // the reason is read as it was written
    EXPECT_EQ(r.absences[0].start, QDate(2026, 4, 3)); // kept as stored: marks nobody absent

    ASSERT_EQ(r.swaps.size(), 2);
    // A fractional seq is cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(r.swaps[0].seq, 2);
    EXPECT_EQ(r.swaps[0].kind, DutySwapKind::cover);
    // s2 and s3 share the unknown kind, so s2 was dropped for its seq, which is a string and not a
    // number.
    EXPECT_EQ(r.swaps[1].id, QStringLiteral("s3"));
    // A kind that is not recognised is read as a swap.
    EXPECT_EQ(r.swaps[1].kind, DutySwapKind::swap);
    EXPECT_TRUE(r.checkins.isEmpty());
}

TEST(DutyRosterData, ConfigDerivations)
{
    auto config = sampleRoster().config;
    // One of the two sample members is leaderOnly and so takes no place in the rotation.
    EXPECT_EQ(config.rotation().size(), 1);
    EXPECT_EQ(config.self()->name, QStringLiteral("张三"));
    EXPECT_FALSE(config.memberById(QStringLiteral("nobody")).has_value());
    // With no selfId set there is no self, rather than a match on some member.
    config.selfId.clear();
    EXPECT_FALSE(config.self().has_value());
}
