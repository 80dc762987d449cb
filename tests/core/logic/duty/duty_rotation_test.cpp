/*
 * Tests the rules that decide who is on duty on a given day. Resolution runs in layers: the
 * rotation counted from the anchor names a member, an absence passes the day to the next one
 * present, and that day's swaps and covers are then applied in seq order. The result carries the
 * origin of the last step that took effect and a note that collects those steps. The next-duty
 * search, the preview and the month ledger build on the same resolution. Days are written as
 * offsets from one anchor date, so the expected member follows from the offset modulo three.
 */
#include "core/logic/duty/duty_rotation.h"

#include "core/qt_print.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

// Serves as the anchor in abcRoster, so day n belongs to A, B or C as n mod 3 is 0, 1 or 2.
const QDate kDay0(2026, 3, 2);

DutyMember member(const char *id, const char *name, bool leader = false)
{
    return DutyMember {QString::fromUtf8(id), QString::fromUtf8(name), leader};
}

// A, B, C in rotation, with the anchor on day 0. Names differ from ids so notes show names.
DutyRosterData abcRoster()
{
    DutyRosterData r = DutyRosterData::empty();
    r.config.members = {member("A", "甲"), member("B", "乙"), member("C", "丙")};
    r.config.anchor = kDay0;
    return r;
}

// Both ends count as absent days. The ends are not put in order, so a case can build a reversed
// range.
DutyAbsence absence(const char *memberId, int fromDay, int toDay)
{
    // Keeps ids distinct across all cases; no test depends on the number.
    static int n = 0;
    return DutyAbsence {
        QStringLiteral("a-%1").arg(++n), QString::fromUtf8(memberId), kDay0.addDays(fromDay), kDay0.addDays(toDay), {}};
}

// The order of a and b matters for a cover, where b stands in for a; for a swap either one may be
// on duty. The seq also forms the id.
DutySwapRecord swapRec(int day, DutySwapKind kind, const char *a, const char *b, qint64 seq)
{
    return DutySwapRecord {
        QStringLiteral("s-%1").arg(seq), kDay0.addDays(day), kind, QString::fromUtf8(a), QString::fromUtf8(b), seq};
}

// Wraps the id in an optional, so it compares directly with results that may be empty.
std::optional<QString> id(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(DutyRotation, TheoreticalMemberTurnsAroundTheAnchor)
{
    struct Case
    {
        int day;
        const char *expected;
    };
    // Days before the anchor must wrap backwards: day -1 is C, where a plain C++ remainder would
    // give -1 and no valid index. Day -301 equals -101 * 3 + 2, so it is C, and -302 gives 1, so
    // B.
    const Case cases[] = {{0, "A"}, {1, "B"}, {2, "C"}, {3, "A"}, {-1, "C"}, {-2, "B"}, {-3, "A"}, {-4, "C"},
        {300, "A"}, {-301, "C"}, {-302, "B"}};
    const auto roster = abcRoster();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(theoreticalMember(roster.config, kDay0.addDays(c.day)), id(c.expected));
        // With no absences or swaps the resolved day must agree with the bare rotation and carry
        // no note.
        const auto r = resolveDutyDay(roster, kDay0.addDays(c.day));
        EXPECT_EQ(r.memberId, id(c.expected));
        EXPECT_EQ(r.origin, DutyDayOrigin::plan);
        EXPECT_EQ(r.note, QString());
    }
}

TEST(DutyRotation, ShiftLeadersNeverTakeATurn)
{
    auto roster = abcRoster();
    // The leader is placed between A and B, so counting it would hand day 1 to L instead of B.
    roster.config.members.insert(1, member("L", "领导", true));
    EXPECT_EQ(roster.config.rotation().size(), 3);
    EXPECT_EQ(resolveDutyDay(roster, kDay0.addDays(1)).memberId, id("B"));
    EXPECT_EQ(resolveDutyDay(roster, kDay0.addDays(-1)).memberId, id("C"));

    // Members exist but the rotation is empty, so there is no length to divide by. The answer must
    // be nobody, with the plain origin and no note.
    DutyRosterData leadersOnly = DutyRosterData::empty();
    leadersOnly.config.members = {member("L", "领导", true), member("M", "主任", true)};
    leadersOnly.config.selfId = QStringLiteral("L");
    const auto r = resolveDutyDay(leadersOnly, kDay0);
    EXPECT_FALSE(r.memberId.has_value());
    EXPECT_EQ(r.origin, DutyDayOrigin::plan);
    EXPECT_TRUE(r.note.isEmpty());
    EXPECT_FALSE(nextSelfDuty(leadersOnly, kDay0).has_value());
}

TEST(DutyRotation, AbsencesAreFilledDayByDay)
{
    struct Case
    {
        const char *label;
        QList<DutyAbsence> absences;
        int day;
        std::optional<QString> member;
        DutyDayOrigin origin;
        const char *note;
    };
    // A fill walks forward from the planned member and takes the first one present. With A and B
    // away it reaches C, and the note names A, whose day it is, not B, who was passed over.
    // Filling a day uses up no turn, so B has both day 0 and its own day 1. If everyone is away,
    // the day stays empty with the plain origin. A range from day 1 to day -1 contains no day and
    // has no effect.
    const Case cases[] = {
        {"A away on day 0: B fills", {absence("A", 0, 0)}, 0, id("B"), DutyDayOrigin::absenceFill, "乙 顶 甲"},
        {"the rotation does not shift", {absence("A", 0, 0)}, 1, id("B"), DutyDayOrigin::plan, ""},
        {"A and B away: C", {absence("A", 0, 0), absence("B", -5, 5)}, 0, id("C"), DutyDayOrigin::absenceFill,
            "丙 顶 甲"},
        {"fill wraps round the rotation", {absence("C", 2, 2)}, 2, id("A"), DutyDayOrigin::absenceFill, "甲 顶 丙"},
        {"everybody away: nobody", {absence("A", 0, 0), absence("B", 0, 0), absence("C", 0, 0)}, 0, std::nullopt,
            DutyDayOrigin::plan, ""},
        {"start after end marks nobody", {absence("A", 1, -1)}, 0, id("A"), DutyDayOrigin::plan, ""},
        {"last day of an absence counts", {absence("A", -3, 0)}, 0, id("B"), DutyDayOrigin::absenceFill, "乙 顶 甲"},
        {"an absent member who is not on duty changes nothing", {absence("B", 0, 0)}, 0, id("A"), DutyDayOrigin::plan,
            ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto roster = abcRoster();
        roster.absences = c.absences;
        // Only the day under test is resolved, so absences are weighed for that day alone.
        const auto r = resolveDutyDay(roster, kDay0.addDays(c.day));
        EXPECT_EQ(r.memberId, c.member);
        EXPECT_EQ(r.origin, c.origin);
        EXPECT_EQ(r.note, QString::fromUtf8(c.note));
    }
}

TEST(DutyRotation, PlannedMemberReportsTheFill)
{
    auto roster = abcRoster();
    roster.absences = {absence("A", 0, 0)};
    // The second value tells whether an absence fill took place. B is planned on both days, but
    // only day 0 is a fill.
    EXPECT_EQ(plannedMember(roster, kDay0), std::make_pair(id("B"), true));
    EXPECT_EQ(plannedMember(roster, kDay0.addDays(1)), std::make_pair(id("B"), false));
    EXPECT_EQ(absentMemberIds(roster, kDay0), QSet<QString> {QStringLiteral("A")});
    EXPECT_TRUE(absentMemberIds(roster, kDay0.addDays(1)).isEmpty());
}

// Each record acts on whoever holds the day after the records before it, so the tables also check
// order and chaining.
TEST(DutyRotation, SwapsAndCoversApplyInSeqOrder)
{
    using K = DutySwapKind;
    struct Case
    {
        const char *label;
        QList<DutyAbsence> absences;
        QList<DutySwapRecord> swaps;
        int day;
        std::optional<QString> member;
        DutyDayOrigin origin;
        const char *note;
    };
    // A swap applies when either side holds the day, a cover only when its aId does, so a cover of
    // A by B leaves a B day alone. Stored order is ignored: taking B and C first would miss A, and
    // the day would end at B instead of C. The origin is that of the last record that applied,
    // while the note keeps all steps with the incoming member first. Absences are not checked
    // again, so a swap can bring in someone marked away. An unknown id is accepted and shown as it
    // is.
    const Case cases[] = {
        {"swap on an A day", {}, {swapRec(0, K::swap, "A", "B", 1)}, 0, id("B"), DutyDayOrigin::swap, "乙 ⇄ 甲"},
        {"two swaps chain", {}, {swapRec(0, K::swap, "A", "B", 1), swapRec(0, K::swap, "B", "C", 2)}, 0, id("C"),
            DutyDayOrigin::swap, "乙 ⇄ 甲；丙 ⇄ 乙"},
        {"records are applied by seq, not stored order", {},
            {swapRec(0, K::swap, "B", "C", 2), swapRec(0, K::swap, "A", "B", 1)}, 0, id("C"), DutyDayOrigin::swap,
            "乙 ⇄ 甲；丙 ⇄ 乙"},
        {"swap matched by its bId", {}, {swapRec(0, K::swap, "B", "A", 1)}, 0, id("B"), DutyDayOrigin::swap, "乙 ⇄ 甲"},
        {"cover on an A day", {}, {swapRec(0, K::cover, "A", "B", 1)}, 0, id("B"), DutyDayOrigin::cover, "乙 顶 甲"},
        {"the same cover on a B day changes nothing", {}, {swapRec(1, K::cover, "A", "B", 1)}, 1, id("B"),
            DutyDayOrigin::plan, ""},
        {"a swap then a cover on one day", {}, {swapRec(0, K::swap, "A", "B", 1), swapRec(0, K::cover, "B", "C", 2)}, 0,
            id("C"), DutyDayOrigin::cover, "乙 ⇄ 甲；丙 顶 乙"},
        {"a cover then a swap on one day", {}, {swapRec(0, K::cover, "A", "C", 1), swapRec(0, K::swap, "C", "B", 2)}, 0,
            id("B"), DutyDayOrigin::swap, "丙 顶 甲；乙 ⇄ 丙"},
        {"a swap of another day is ignored", {}, {swapRec(1, K::swap, "A", "C", 1)}, 0, id("A"), DutyDayOrigin::plan,
            ""},
        {"unknown ids show as ids", {}, {swapRec(0, K::swap, "A", "X9", 1)}, 0, id("X9"), DutyDayOrigin::swap,
            "X9 ⇄ 甲"},
        {"a swap after a fill keeps both notes", {absence("A", 0, 0)}, {swapRec(0, K::swap, "B", "C", 1)}, 0, id("C"),
            DutyDayOrigin::swap, "乙 顶 甲；丙 ⇄ 乙"},
        {"an absent member brought in by a swap is on duty", {absence("B", 0, 0)}, {swapRec(0, K::swap, "A", "B", 1)},
            0, id("B"), DutyDayOrigin::swap, "乙 ⇄ 甲"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A new roster for each case, so no absences or swaps carry over.
        auto roster = abcRoster();
        roster.absences = c.absences;
        roster.swaps = c.swaps;
        const auto r = resolveDutyDay(roster, kDay0.addDays(c.day));
        EXPECT_EQ(r.memberId, c.member);
        EXPECT_EQ(r.origin, c.origin);
        EXPECT_EQ(r.note, QString::fromUtf8(c.note));
    }
}

TEST(DutyRotation, ALeaderReachesDutyOnlyThroughSwapsAndCovers)
{
    auto roster = abcRoster();
    roster.config.members.append(member("L", "领导", true));
    roster.config.selfId = QStringLiteral("L");
    // L is on the member list but not in the rotation, so the search finds no day.
    EXPECT_FALSE(nextSelfDuty(roster, kDay0).has_value());
    // Day 5 is a C day (5 mod 3 = 2), so the cover's aId matches and L takes the duty.
    roster.swaps = {swapRec(5, DutySwapKind::cover, "C", "L", 1)};
    const auto next = nextSelfDuty(roster, kDay0);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->date, kDay0.addDays(5));
    EXPECT_EQ(next->daysAway, 5);
    EXPECT_EQ(next->result.origin, DutyDayOrigin::cover);
    EXPECT_TRUE(next->result.isSelf(QStringLiteral("L")));
    // An empty id never counts as self, which matters when no self has been chosen.
    EXPECT_FALSE(next->result.isSelf(QString()));
}

TEST(DutyRotation, NextSelfDutyCountsTheDaysToWait)
{
    auto roster = abcRoster();
    roster.config.selfId = QStringLiteral("C");
    struct Case
    {
        int today;
        int daysAway;
    };
    // C has days -1, 2 and 5. From day 3 the next one is day 5, two days away, and a duty on the
    // starting day itself counts as 0.
    for (const auto &c : {Case {2, 0}, Case {0, 2}, Case {3, 2}, Case {-1, 0}}) {
        SCOPED_TRACE(c.today);
        const auto next = nextSelfDuty(roster, kDay0.addDays(c.today));
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->daysAway, c.daysAway);
        EXPECT_EQ(next->date, kDay0.addDays(c.today + c.daysAway));
    }
    // Without a chosen self there is nobody to search for.
    roster.config.selfId.clear();
    EXPECT_FALSE(nextSelfDuty(roster, kDay0).has_value());
}

TEST(DutyRotation, NextSelfDutySearchesTodayAnd369MoreDays)
{
    // C is away for a long stretch, so every C day is filled by A. A cover on the last searched
    // day (today + 3 + 366) is found; one on the day after is not.
    auto roster = abcRoster();
    roster.config.selfId = QStringLiteral("C");
    // Reaches well past the search window, so only a cover can put C on duty within it.
    roster.absences = {absence("C", -10, 1000)};
    EXPECT_FALSE(nextSelfDuty(roster, kDay0).has_value());

    // Day 369 is an A day (369 mod 3 = 0), day 370 a B day.
    roster.swaps = {swapRec(369, DutySwapKind::cover, "A", "C", 1)};
    auto found = nextSelfDuty(roster, kDay0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->daysAway, 369);

    roster.swaps = {swapRec(370, DutySwapKind::cover, "B", "C", 1)};
    // Resolving the day directly shows that the cover works, so the empty search result comes from
    // the limit alone.
    EXPECT_EQ(resolveDutyDay(roster, kDay0.addDays(370)).memberId, id("C"));
    EXPECT_FALSE(nextSelfDuty(roster, kDay0).has_value());
}

TEST(DutyRotation, PreviewGivesFourteenDaysFromTheFirst)
{
    // The start day is included, so 14 days from day 1 end on day 14, and 14 mod 3 = 2 makes that
    // C.
    const auto days = previewDays(abcRoster(), kDay0.addDays(1));
    ASSERT_EQ(days.size(), 14);
    EXPECT_EQ(days.first().date, kDay0.addDays(1));
    EXPECT_EQ(days.last().date, kDay0.addDays(14));
    EXPECT_EQ(days.first().memberId, id("B"));
    EXPECT_EQ(days.last().memberId, id("C"));
}

TEST(DutyRotation, MonthLedgerHasOneRowPerDayWithItsCheckins)
{
    struct Case
    {
        QDate any;
        int rows;
        QDate last;
    };
    // Any day of the month selects the whole month. The cases cover both lengths of February, and
    // December, where the following month falls in another year.
    const Case cases[] = {{QDate(2028, 2, 10), 29, QDate(2028, 2, 29)}, {QDate(2026, 12, 1), 31, QDate(2026, 12, 31)},
        {QDate(2026, 12, 31), 31, QDate(2026, 12, 31)}, {QDate(2027, 2, 28), 28, QDate(2027, 2, 28)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.any.toString(Qt::ISODate).toStdString());
        const auto rows = monthLedger(abcRoster(), c.any);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.first().date, QDate(c.any.year(), c.any.month(), 1));
        EXPECT_EQ(rows.last().date, c.last);
    }

    // Sets up all layers on day 0: A is away so B is planned, then the swap hands the day to C.
    // The check-ins come from a leader, an id that is not a member, and C; the fourth belongs to
    // the next day.
    auto roster = abcRoster();
    roster.config.members.append(member("L", "领导", true));
    roster.absences = {absence("A", 0, 0)};
    roster.swaps = {swapRec(0, DutySwapKind::swap, "B", "C", 1)};
    roster.checkins = {{kDay0, QStringLiteral("L"), 1}, {kDay0, QStringLiteral("ghost"), 2},
        {kDay0, QStringLiteral("C"), 3}, {kDay0.addDays(1), QStringLiteral("A"), 4}};
    const auto rows = monthLedger(roster, kDay0);
    // Rows start at the first of the month, so the index is the day number minus one.
    const auto &row = rows.at(kDay0.day() - 1);
    EXPECT_EQ(row.date, kDay0);
    // The planned member includes the absence fill but not the swap, which shows only in the
    // result.
    EXPECT_EQ(row.plannedId, id("B"));
    EXPECT_EQ(row.result.memberId, id("C"));
    // The row keeps every check-in of its day, including the one by the unknown id.
    EXPECT_EQ(row.checkins.size(), 3);
    // Set because the member on duty is among those who checked in.
    EXPECT_EQ(row.actualId(), id("C"));
    // The unknown id is not listed here, as it belongs to no leader.
    EXPECT_EQ(row.leaderCheckins(), QStringList {QStringLiteral("L")});
    const auto &next = rows.at(kDay0.day());
    EXPECT_EQ(next.result.memberId, id("B"));
    EXPECT_FALSE(next.actualId().has_value()); // A checked in, but B was on duty
}

TEST(DutyRotation, CheckinQueriesCountDaysInclusively)
{
    // A has days 0, 3 and 4, and B has day 3, so a count that ignored the member would be too
    // high.
    const QList<DutyCheckin> checkins = {{kDay0, QStringLiteral("A"), 1}, {kDay0.addDays(3), QStringLiteral("A"), 2},
        {kDay0.addDays(4), QStringLiteral("A"), 3}, {kDay0.addDays(3), QStringLiteral("B"), 4}};
    EXPECT_TRUE(isCheckinDone(checkins, kDay0, QStringLiteral("A")));
    EXPECT_FALSE(isCheckinDone(checkins, kDay0, QStringLiteral("B")));
    EXPECT_FALSE(isCheckinDone(checkins, kDay0.addDays(1), QStringLiteral("A")));
    // Both limits count: days 0 to 3 take in days 0 and 3, and days 1 to 4 take in days 3 and 4.
    EXPECT_EQ(memberCheckinCount(checkins, QStringLiteral("A"), kDay0, kDay0.addDays(3)), 2);
    EXPECT_EQ(memberCheckinCount(checkins, QStringLiteral("A"), kDay0.addDays(1), kDay0.addDays(4)), 2);
    // A reversed range is empty; the limits are not exchanged.
    EXPECT_EQ(memberCheckinCount(checkins, QStringLiteral("A"), kDay0.addDays(4), kDay0), 0);
    // An empty member id matches nothing and does not mean everyone.
    EXPECT_EQ(memberCheckinCount(checkins, QString(), kDay0, kDay0.addDays(9)), 0);
}

TEST(DutyRotation, LabelsAndDebugText)
{
    // Swap and cover have the same labels as a day origin and as a record kind, so change them in
    // both places.
    EXPECT_EQ(dutyDayOriginLabel(DutyDayOrigin::plan), QStringLiteral("应值"));
    EXPECT_EQ(dutyDayOriginLabel(DutyDayOrigin::absenceFill), QStringLiteral("顶班"));
    EXPECT_EQ(dutyDayOriginLabel(DutyDayOrigin::swap), QStringLiteral("换班"));
    EXPECT_EQ(dutyDayOriginLabel(DutyDayOrigin::cover), QStringLiteral("顶替"));
    EXPECT_EQ(dutySwapKindLabel(DutySwapKind::swap), QStringLiteral("换班"));
    EXPECT_EQ(dutySwapKindLabel(DutySwapKind::cover), QStringLiteral("顶替"));
    EXPECT_EQ(member("m1", "张三").debugText(), QStringLiteral("DutyMember(m1, 张三)"));
    // The leader mark is appended only when leaderOnly is set.
    EXPECT_EQ(member("m2", "李四", true).debugText(), QStringLiteral("DutyMember(m2, 李四, 带班)"));
}
