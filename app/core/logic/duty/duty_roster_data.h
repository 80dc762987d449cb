// The duty roster as one value: the members in rotation order with the anchor day and the
// user's own member, plus the absences, swaps and covers, and check-ins. It is stored whole as
// one JSON text on the device; decoding is tolerant so a damaged text loses only what it cannot
// read.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QDebug;

struct DutyMember
{
    QString id;
    QString name;
    bool leaderOnly = false; // a shift leader ("带班"): never takes a turn in the rotation

    bool operator==(const DutyMember &) const = default;
    QString debugText() const;
};
QDebug operator<<(QDebug debug, const DutyMember &member);

struct DutyRosterConfig
{
    QList<DutyMember> members; // the user's order, which is the rotation order
    QDate anchor; // on this day the first rotation member is on duty
    QString selfId; // empty while the user has bound no member

    bool operator==(const DutyRosterConfig &) const = default;

    QList<DutyMember> rotation() const;
    std::optional<DutyMember> memberById(const QString &id) const;
    std::optional<DutyMember> self() const;
};

struct DutyAbsence
{
    QString id;
    QString memberId;
    QDate start;
    QDate end; // inclusive
    QString reason;

    bool operator==(const DutyAbsence &) const = default;
};

enum class DutySwapKind {
    swap, // aId and bId exchange the day
    cover, // bId stands in for aId on the day
};
QString dutySwapKindName(DutySwapKind kind);
QString dutySwapKindLabel(DutySwapKind kind);
// "cover" gives cover; every other text gives swap, as the stored text has always been read.
DutySwapKind dutySwapKindFromName(const QString &name);

struct DutySwapRecord
{
    QString id;
    QDate date;
    DutySwapKind kind = DutySwapKind::swap;
    QString aId;
    QString bId;
    qint64 seq = 0; // orders the records of one day; later records carry larger numbers

    bool operator==(const DutySwapRecord &) const = default;
};

struct DutyCheckin
{
    QDate date;
    QString memberId;
    qint64 at = 0; // milliseconds since the Unix epoch

    bool operator==(const DutyCheckin &) const = default;
};

struct DutyRosterData
{
    DutyRosterConfig config;
    QList<DutyAbsence> absences;
    QList<DutySwapRecord> swaps;
    QList<DutyCheckin> checkins;

    bool operator==(const DutyRosterData &) const = default;

    bool isEmpty() const { return config.members.isEmpty(); }

    // No members, anchor 2026-01-01, no self, no records.
    static DutyRosterData empty();
    // One compact JSON object; keys in a fixed order so the same roster always gives the same text.
    QString encode() const;
    // Never fails: bad text gives the empty roster, bad records are dropped one by one.
    static DutyRosterData decode(const QString &text);
};
