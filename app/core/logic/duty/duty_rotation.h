// Who is on duty on a day: the rotation from the anchor, then absences (the next present
// rotation member fills the day), then the day's swaps and covers in their order. Also the
// user's next own duty, the 14-day preview, the monthly ledger and the check-in queries.
// Pure routines over a roster value; the caller passes the day.
#pragma once

#include "core/logic/duty/duty_roster_data.h"

#include <QSet>

#include <optional>
#include <utility>

// Why a member is on duty on a day.
enum class DutyDayOrigin {
    plan, // the rotation's own member
    absenceFill, // the rotation's member was absent and the next present one fills in
    swap, // the day's last change was a swap
    cover, // the day's last change was a cover
};
QString dutyDayOriginLabel(DutyDayOrigin origin);

struct DutyDayResult
{
    QDate date;
    std::optional<QString> memberId; // none when nobody can be on duty
    DutyDayOrigin origin = DutyDayOrigin::plan;
    QString note; // the day's changes in order, joined by "；"

    bool isSelf(const QString &selfId) const { return !selfId.isEmpty() && memberId == selfId; }
};

struct DutyNextSelf
{
    QDate date;
    int daysAway = 0;
    DutyDayResult result;
};

struct DutyLedgerRow
{
    DutyRosterConfig config;
    QDate date;
    std::optional<QString> plannedId; // after absences, before swaps and covers
    DutyDayResult result;
    QList<DutyCheckin> checkins; // those stored for the day, in stored order

    // The resolved member when that member has checked in on the day.
    std::optional<QString> actualId() const;
    // Shift leaders who checked in, in check-in order (ids that name no member are left out).
    QStringList leaderCheckins() const;
};

std::optional<QString> theoreticalMember(const DutyRosterConfig &config, const QDate &day);
QSet<QString> absentMemberIds(const DutyRosterData &roster, const QDate &day);
// The member after absences, and whether the day was filled for an absent one.
std::pair<std::optional<QString>, bool> plannedMember(const DutyRosterData &roster, const QDate &day);
DutyDayResult resolveDutyDay(const DutyRosterData &roster, const QDate &day);
std::optional<DutyNextSelf> nextSelfDuty(const DutyRosterData &roster, const QDate &today);
QList<DutyDayResult> previewDays(const DutyRosterData &roster, const QDate &from);
QList<DutyLedgerRow> monthLedger(const DutyRosterData &roster, const QDate &anyDayOfMonth);

bool isCheckinDone(const QList<DutyCheckin> &checkins, const QDate &day, const QString &memberId);
int memberCheckinCount(const QList<DutyCheckin> &checkins, const QString &memberId, const QDate &from, const QDate &to);
