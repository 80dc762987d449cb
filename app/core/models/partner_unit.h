// A partner unit of a task: a unit that is notified and reports back. Kept as a JSON list in the
// task's partners column; units are told apart by their place in the list, so blank names stay.
#pragma once

#include "core/utils/json_util.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct PartnerUnit {
    QString name;
    QString contact; // contact person or number
    std::optional<QDateTime> notifiedAt;
    int headcount = 1;
    bool received = false; // the unit has reported back
    std::optional<QDateTime> receivedAt;
    QString feedback; // what it reported

    // The fields copyWith may replace; a field left out keeps its value, so a time cannot be cleared
    // this way, and the name never changes.
    struct Changes {
        std::optional<QString> contact{};
        std::optional<QDateTime> notifiedAt{};
        std::optional<int> headcount{};
        std::optional<bool> received{};
        std::optional<QDateTime> receivedAt{};
        std::optional<QString> feedback{};
    };
    PartnerUnit copyWith(const Changes &changes) const;

    // All seven keys, always: "name", "contact", "notifiedAt", "headcount", "received", "receivedAt",
    // "feedback"; a missing time is "".
    Json toJson() const;
    // None when the value is not an object or its headcount is neither a number nor missing/null.
    static std::optional<PartnerUnit> fromJson(const Json &object);

    // Compact JSON array of every unit, in order.
    static QString listToJson(const QList<PartnerUnit> &units);
    // Objects become units, non-empty strings (the older form: a list of names) units of that name;
    // bad JSON, anything but an array, or an unreadable unit gives the empty list.
    static QList<PartnerUnit> listFromJson(const QString &text);
};
