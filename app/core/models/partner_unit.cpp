/*
 * Turns partner units into JSON and back, one at a time or as a whole list. Reading a list parses
 * the text, then sends each object through fromJson, where readHeadcount alone can refuse a unit;
 * the other fields fall back to empty text, no time or false. Writing goes through toJson, whose
 * keys must stay the ones fromJson looks up.
 */
#include "core/models/partner_unit.h"

#include "core/models/model_json.h"
#include "core/utils/time_util.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::optional<int> readHeadcount(const Json *value)
{
    // A missing headcount counts as one person, the same default a new PartnerUnit has.
    if (!value || value->is_null())
        return 1;
    if (!value->is_number())
        return std::nullopt;
    // Truncated to a whole number; absurd sizes are held at the integer range rather than making
    // the whole partner list unreadable.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Each number kind is read by its own type, because an unsigned value above the int64 range
    // would turn negative if read as signed. 2.9 becomes 2, and 3000000000 is held at 2147483647.
    const double d = value->is_number_float() ? std::trunc(value->get<double>())
        : value->is_number_unsigned()         ? double(value->get<std::uint64_t>())
                                              : double(value->get<std::int64_t>());
    // The clamp must come before the cast: converting a double outside the int range is undefined
    // behaviour.
    return int(std::clamp(d, lo, hi));
}

} // namespace

PartnerUnit PartnerUnit::copyWith(const Changes &changes) const
{
    PartnerUnit u = *this;
    if (changes.contact)
        u.contact = *changes.contact;
    if (changes.notifiedAt)
        u.notifiedAt = *changes.notifiedAt;
    if (changes.headcount)
        u.headcount = *changes.headcount;
    if (changes.received)
        u.received = *changes.received;
    if (changes.receivedAt)
        u.receivedAt = *changes.receivedAt;
    if (changes.feedback)
        u.feedback = *changes.feedback;
    return u;
}

Json PartnerUnit::toJson() const
{
    Json o = Json::object();
    o["name"] = jsonutil::toStd(name);
    o["contact"] = jsonutil::toStd(contact);
    o["notifiedAt"] = jsonutil::toStd(timeutil::isoText(notifiedAt));
    o["headcount"] = headcount;
    o["received"] = received;
    o["receivedAt"] = jsonutil::toStd(timeutil::isoText(receivedAt));
    o["feedback"] = jsonutil::toStd(feedback);
    return o;
}

std::optional<PartnerUnit> PartnerUnit::fromJson(const Json &object)
{
    using namespace modeljson;
    if (!object.is_object())
        return std::nullopt;
    const auto headcount = readHeadcount(member(object, "headcount"));
    if (!headcount)
        return std::nullopt;
    PartnerUnit u;
    u.name = text(member(object, "name"));
    u.contact = text(member(object, "contact"));
    u.notifiedAt = dateTime(member(object, "notifiedAt"));
    u.headcount = *headcount;
    const Json *received = member(object, "received");
    // Just a JSON true counts as received; the number 1 or the text "true" reads as false.
    u.received = received && received->is_boolean() && received->get<bool>();
    u.receivedAt = dateTime(member(object, "receivedAt"));
    u.feedback = text(member(object, "feedback"));
    return u;
}

QString PartnerUnit::listToJson(const QList<PartnerUnit> &units)
{
    Json arr = Json::array();
    for (const PartnerUnit &u : units)
        arr.push_back(u.toJson());
    return jsonutil::dump(arr);
}

QList<PartnerUnit> PartnerUnit::listFromJson(const QString &text)
{
    const auto parsed = jsonutil::parse(text);
    if (!parsed || !parsed->is_array())
        return {};
    QList<PartnerUnit> out;
    try {
        // Elements that are neither text nor object, such as numbers or null, are passed over
        // without failing the list.
        for (const Json &e : *parsed) {
            if (e.is_string()) {
                const QString name = jsonutil::toQ(e.get<std::string>());
                if (name.isEmpty())
                    continue;
                PartnerUnit u;
                u.name = name;
                out.append(std::move(u));
            } else if (e.is_object()) {
                auto u = fromJson(e);
                // Units already gathered are dropped as well: a good first unit followed by one
                // with headcount "3" as text gives an empty list.
                if (!u)
                    return {};
                out.append(std::move(*u));
            }
        }
    } catch (const std::exception &) {
        return {};
    }
    return out;
}
