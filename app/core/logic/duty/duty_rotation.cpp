/*
 * Works out who is on duty in layers: theoreticalMember picks by distance from the anchor,
 * plannedMember replaces an absent member, and resolveDutyDay applies the day's swap records on
 * top. The next own duty, the preview and the ledger all call resolveDutyDay day by day, so a rule
 * changed there reaches all three. No result is carried from one day to the next. Check-ins have
 * no influence on who is on duty.
 */
#include "core/logic/duty/duty_rotation.h"

#include <algorithm>

QString dutyDayOriginLabel(DutyDayOrigin origin)
{
    switch (origin) {
    case DutyDayOrigin::plan:
        return QStringLiteral("应值");
    case DutyDayOrigin::absenceFill:
        return QStringLiteral("顶班");
    case DutyDayOrigin::swap:
        return QStringLiteral("换班");
    case DutyDayOrigin::cover:
        return QStringLiteral("顶替");
    }
    // Reached only for a value outside the enumerators. With no default case, the compiler can
    // warn when a new origin lacks a label.
    return {};
}

// Another member's check-in does not count: if the day resolves to B and only A checked in, the
// result is empty.
std::optional<QString> DutyLedgerRow::actualId() const
{
    if (!result.memberId)
        return std::nullopt;
    for (const auto &c : checkins) {
        if (c.memberId == *result.memberId)
            return result.memberId;
    }
    return std::nullopt;
}

QStringList DutyLedgerRow::leaderCheckins() const
{
    QStringList out;
    for (const auto &c : checkins) {
        const auto member = config.memberById(c.memberId);
        if (member && member->leaderOnly)
            out.append(c.memberId);
    }
    return out;
}

namespace {

// Falls back to the id, so a note still names someone when a record refers to an id that is not in
// the list.
QString nameOf(const DutyRosterConfig &config, const QString &id)
{
    const auto member = config.memberById(id);
    return member ? member->name : id;
}

// Position in the rotation; the modulo is kept non-negative so the day before the anchor is the
// last rotation member.
qsizetype rotationIndex(qint64 daysFromAnchor, qsizetype length)
{
    // In C++ the remainder takes the sign of the left side: with 3 members, -1 % 3 is -1, and
    // adding 3 gives index 2. The length must not be zero, which theoreticalMember checks first.
    const qint64 r = daysFromAnchor % length;
    return static_cast<qsizetype>(r < 0 ? r + length : r);
}

} // namespace

// With A, B, C and the anchor on the 1st, the 5th is 4 days on; 4 % 3 is 1, so B. Adding or
// removing a rotation member changes the divisor and so can shift past days as well as coming
// ones.
std::optional<QString> theoreticalMember(const DutyRosterConfig &config, const QDate &day)
{
    const auto rotation = config.rotation();
    if (rotation.isEmpty())
        return std::nullopt;
    return rotation.at(rotationIndex(config.anchor.daysTo(day), rotation.size())).id;
}

// Both end days count as absent. Overlapping absences of one member collapse into one entry.
QSet<QString> absentMemberIds(const DutyRosterData &roster, const QDate &day)
{
    QSet<QString> out;
    for (const auto &a : roster.absences) {
        if (a.start <= a.end && a.start <= day && day <= a.end)
            out.insert(a.memberId);
    }
    return out;
}

// The flag is true only when someone else fills the day. If everyone in the rotation is absent,
// the result is no member and false.
std::pair<std::optional<QString>, bool> plannedMember(const DutyRosterData &roster, const QDate &day)
{
    const auto m = theoreticalMember(roster.config, day);
    if (!m)
        return {std::nullopt, false};
    const auto absent = absentMemberIds(roster, day);
    if (!absent.contains(*m))
        return {m, false};
    const auto rotation = roster.config.rotation();
    const qsizetype length = rotation.size();
    qsizetype a = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (rotation.at(i).id == *m) {
            a = i;
            break;
        }
    }
    // The fill is decided for this day alone; later days keep their own rotation member.
    for (qsizetype i = 1; i <= length; ++i) {
        // Starts after the absent member and wraps round. With A, B, C on B's day and B and C
        // absent, a is 1: step 1 tries C, step 2 tries index 3 % 3 = 0 and finds A. The last step
        // returns to B, who is absent, so the loop ends without a fill.
        const auto &candidate = rotation.at((a + i) % length);
        if (!absent.contains(candidate.id))
            return {candidate.id, true};
    }
    return {std::nullopt, false};
}

// When no member is planned, swaps and covers are not looked at, and only the date is set.
DutyDayResult resolveDutyDay(const DutyRosterData &roster, const QDate &day)
{
    DutyDayResult result;
    result.date = day;
    const auto [planned, filled] = plannedMember(roster, day);
    if (!planned)
        return result;

    const auto &config = roster.config;
    // Holds whoever has the day so far. Each record below is tested against this current holder,
    // not the planned one, so records can chain.
    QString b = *planned;
    QStringList notes;
    if (filled) {
        const auto theoretical = theoreticalMember(config, day);
        notes.append(nameOf(config, b) + QStringLiteral(" 顶 ") + nameOf(config, theoretical.value_or(QString())));
    }

    QList<DutySwapRecord> records;
    for (const auto &s : roster.swaps) {
        if (s.date == day)
            records.append(s);
    }
    // The stable sort keeps records with equal seq in stored order, so the outcome is the same on
    // each call.
    std::stable_sort(
        records.begin(), records.end(), [](const DutySwapRecord &x, const DutySwapRecord &y) { return x.seq < y.seq; });

    result.origin = filled ? DutyDayOrigin::absenceFill : DutyDayOrigin::plan;
    // Absences do not stop a swap or cover: whoever a record brings in is on duty. Every note
    // names the member who takes the day first.
    for (const auto &r : records) {
        // If A is planned, a swap of A and B followed by a cover with aId B and bId C moves the
        // day from A to B to C, with origin cover. A swap works from either side, a cover only
        // when aId holds the day. A record that does not fit the holder changes neither the
        // member, the note nor the origin.
        if (r.kind == DutySwapKind::swap && b == r.aId) {
            b = r.bId;
            notes.append(nameOf(config, r.bId) + QStringLiteral(" ⇄ ") + nameOf(config, r.aId));
            result.origin = DutyDayOrigin::swap;
        } else if (r.kind == DutySwapKind::swap && b == r.bId) {
            b = r.aId;
            notes.append(nameOf(config, r.aId) + QStringLiteral(" ⇄ ") + nameOf(config, r.bId));
            result.origin = DutyDayOrigin::swap;
        } else if (r.kind == DutySwapKind::cover && b == r.aId) {
            b = r.bId;
            notes.append(nameOf(config, r.bId) + QStringLiteral(" 顶 ") + nameOf(config, r.aId));
            result.origin = DutyDayOrigin::cover;
        }
    }
    result.memberId = b;
    result.note = notes.join(QStringLiteral("；"));
    return result;
}

// Today counts, with daysAway 0. The search is bounded because absences or swaps may keep the user
// off duty: with 5 in the rotation it tries days 0 to 371. A bound leader can be found too, when a
// swap or cover brings them in.
std::optional<DutyNextSelf> nextSelfDuty(const DutyRosterData &roster, const QDate &today)
{
    const QString &selfId = roster.config.selfId;
    const auto length = roster.config.rotation().size();
    if (selfId.isEmpty() || length == 0)
        return std::nullopt;
    for (qsizetype i = 0; i <= length + 366; ++i) {
        const QDate day = today.addDays(i);
        auto resolved = resolveDutyDay(roster, day);
        if (resolved.memberId == selfId)
            return DutyNextSelf {day, static_cast<int>(i), std::move(resolved)};
    }
    return std::nullopt;
}

QList<DutyDayResult> previewDays(const DutyRosterData &roster, const QDate &from)
{
    QList<DutyDayResult> out;
    out.reserve(14);
    for (int i = 0; i < 14; ++i)
        out.append(resolveDutyDay(roster, from.addDays(i)));
    return out;
}

// Gives one row for each day of the month, including days with no duty or check-in. An invalid
// date has no days in its month, so the list is empty.
QList<DutyLedgerRow> monthLedger(const DutyRosterData &roster, const QDate &anyDayOfMonth)
{
    QList<DutyLedgerRow> out;
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    const int days = first.daysInMonth();
    out.reserve(days);
    for (int i = 0; i < days; ++i) {
        const QDate day = first.addDays(i);
        DutyLedgerRow row;
        row.config = roster.config;
        row.date = day;
        row.plannedId = plannedMember(roster, day).first;
        row.result = resolveDutyDay(roster, day);
        for (const auto &c : roster.checkins) {
            if (c.date == day)
                row.checkins.append(c);
        }
        out.append(std::move(row));
    }
    return out;
}

bool isCheckinDone(const QList<DutyCheckin> &checkins, const QDate &day, const QString &memberId)
{
    return std::any_of(checkins.begin(), checkins.end(),
        [&](const DutyCheckin &c) { return c.memberId == memberId && c.date == day; });
}

// Both end days count, and a range whose from is after to gives 0. It counts stored check-ins, not
// days on duty.
int memberCheckinCount(const QList<DutyCheckin> &checkins, const QString &memberId, const QDate &from, const QDate &to)
{
    if (memberId.isEmpty())
        return 0;
    return static_cast<int>(std::count_if(checkins.begin(), checkins.end(),
        [&](const DutyCheckin &c) { return c.memberId == memberId && from <= c.date && c.date <= to; }));
}
