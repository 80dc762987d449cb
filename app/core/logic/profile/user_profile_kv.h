// The user's profile as it travels between devices: the synchronised item "user_profile", kept as the
// JSON text of the settings row "sync_kv_user_profile". A profile carries the epoch milliseconds of
// its last change (updatedAt) and an optional résumé with work-history rows. Decoders are tolerant:
// an unusable text gives no profile or no résumé, a bad work row is dropped.
#pragma once

#include "core/utils/json_util.h"

#include <QList>
#include <QString>

#include <optional>

struct WorkRecord
{
    QString from; // start of the period, free text ("2019年3月", "2019-03")
    QString to; // end of the period
    QString org;
    QString title; // post

    bool operator==(const WorkRecord &) const = default;

    // {"from", "to", "org", "title"} in this order.
    Json toMap() const;
    // None for a value that is not an object, or a row without a start or an organisation.
    static std::optional<WorkRecord> fromMap(const Json &value);
};

struct ProfileResume
{
    QString bio; // personal introduction
    QString birthDate;
    QString political; // political status
    QString education;
    QString joinDate; // date of joining work
    QString phone;
    QString email;
    QList<WorkRecord> works;

    bool operator==(const ProfileResume &) const = default;

    // The seven texts in this order, then "works".
    Json toMap() const;
    QString encode() const;
    // Always a résumé: a value that is not an object gives the empty one, and only readable work rows
    // are kept.
    static ProfileResume fromMap(const Json &value);
    // None for a blank text or text that is not JSON; valid JSON that is not an object gives the empty
    // résumé.
    static std::optional<ProfileResume> decode(const QString &text);

    // Every text blank and no work rows.
    bool isEmpty() const;
};

std::size_t qHash(const WorkRecord &record, std::size_t seed = 0);
std::size_t qHash(const ProfileResume &resume, std::size_t seed = 0);

// Profiles have no value equality: a decoded profile is a new profile, so whoever holds one is told
// about every read, even of the same text.
struct UserProfileKv
{
    QString name;
    QString org;
    QString role;
    qint64 updatedAt = 0; // epoch milliseconds of the last change
    QString avatar; // as the avatar picker encodes it; empty for none
    std::optional<ProfileResume> resume;

    // "name", "org", "role", "avatar", "resume" (left out without a résumé), "updatedAt".
    Json toJson() const;
    QString encode() const;
    // None for text that is not JSON, not an object, or whose "updatedAt" is not a number (fractions
    // are dropped). Texts are trimmed, except the avatar; "resume" counts only when it is an object.
    static std::optional<UserProfileKv> decode(const QString &text);
};

// year × 100 + month of the first "yyyy", an optional separator (- . / 年) and an optional month in a
// text; a missing month is 1, months are held to 1…12, and no year (or year 0000) gives 0.
int yearMonthSortKey(const QString &text);

// A new list, latest start first; rows of the same key keep their order, rows without a year go last.
QList<WorkRecord> sortWorksDesc(const QList<WorkRecord> &works);
