/*
 * Turns the roster into its stored JSON text and back, and answers small lookups over the member
 * list. Writing is one pass in encode; reading goes through decode, which sends each list to
 * decodeList, where a decoder for that record type returns a value to keep or nothing to drop. The
 * decoders read keys through shared helpers, so a missing key or a wrong type is handled alike for
 * all of them. The key names in encode and in the decoders must stay in step, or stored records
 * vanish on the next read.
 */
#include "core/logic/duty/duty_roster_data.h"

#include "core/logic/calendar/day_key.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"

#include <QDebug>

#include <cmath>
#include <limits>

QString DutyMember::debugText() const
{
    return QStringLiteral("DutyMember(") + id + QStringLiteral(", ") + name
        + (leaderOnly ? QStringLiteral(", 带班") : QString()) + QStringLiteral(")");
}

QDebug operator<<(QDebug debug, const DutyMember &member)
{
    // Restores the stream's settings on return; otherwise noquote would also change how the
    // caller's later values print.
    QDebugStateSaver saver(debug);
    debug.noquote() << member.debugText();
    return debug;
}

// Positions in the result are not positions in members. With A, a leader L and B stored in that
// order, the result is A, B, so B sits at 1 here but at 2 in members.
QList<DutyMember> DutyRosterConfig::rotation() const
{
    QList<DutyMember> out;
    for (const auto &m : members) {
        if (!m.leaderOnly)
            out.append(m);
    }
    return out;
}

// Ids are not checked for duplicates on reading; if two members share one, the first in the list
// wins. The result is a copy, so changing it leaves the roster as it was.
std::optional<DutyMember> DutyRosterConfig::memberById(const QString &id) const
{
    for (const auto &m : members) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

// Gives nothing in two cases: no member is bound, or selfId names a member that is not in the
// list.
std::optional<DutyMember> DutyRosterConfig::self() const
{
    if (selfId.isEmpty())
        return std::nullopt;
    return memberById(selfId);
}

// This is the stored form, read back by dutySwapKindFromName. Changing "cover" here alone would
// turn saved covers into swaps.
QString dutySwapKindName(DutySwapKind kind)
{
    return kind == DutySwapKind::cover ? QStringLiteral("cover") : QStringLiteral("swap");
}

QString dutySwapKindLabel(DutySwapKind kind)
{
    return kind == DutySwapKind::cover ? QStringLiteral("顶替") : QStringLiteral("换班");
}

DutySwapKind dutySwapKindFromName(const QString &name)
{
    return name == QLatin1String("cover") ? DutySwapKind::cover : DutySwapKind::swap;
}

// The anchor must be a real day even with no members, because decode starts from this value and
// keeps this anchor when the stored one cannot be read.
DutyRosterData DutyRosterData::empty()
{
    DutyRosterData data;
    data.config.anchor = QDate(2026, 1, 1);
    return data;
}

QString DutyRosterData::encode() const
{
    using jsonutil::toStd;
    Json members = Json::array();
    for (const auto &m : config.members) {
        Json o = Json::object();
        o["id"] = toStd(m.id);
        o["name"] = toStd(m.name);
        // A rotation member is written without the key, so the text stays as short as it always was.
        if (m.leaderOnly)
            o["leaderOnly"] = true;
        members.push_back(std::move(o));
    }
    Json cfg = Json::object();
    cfg["members"] = std::move(members);
    cfg["anchor"] = toStd(dayKey(config.anchor));
    cfg["selfId"] = toStd(config.selfId);

    Json abs = Json::array();
    for (const auto &a : absences) {
        Json o = Json::object();
        o["id"] = toStd(a.id);
        o["memberId"] = toStd(a.memberId);
        o["start"] = toStd(dayKey(a.start));
        o["end"] = toStd(dayKey(a.end));
        o["reason"] = toStd(a.reason);
        abs.push_back(std::move(o));
    }
    Json sw = Json::array();
    for (const auto &s : swaps) {
        Json o = Json::object();
        o["id"] = toStd(s.id);
        o["date"] = toStd(dayKey(s.date));
        o["kind"] = toStd(dutySwapKindName(s.kind));
        o["aId"] = toStd(s.aId);
        o["bId"] = toStd(s.bId);
        // Has to stay a JSON number: wholeNumber refuses text, and decodeSwap would then drop the
        // record.
        o["seq"] = s.seq;
        sw.push_back(std::move(o));
    }
    Json chk = Json::array();
    for (const auto &c : checkins) {
        Json o = Json::object();
        o["date"] = toStd(dayKey(c.date));
        o["memberId"] = toStd(c.memberId);
        o["at"] = c.at;
        chk.push_back(std::move(o));
    }

    Json root = Json::object();
    root["v"] = 1;
    root["config"] = std::move(cfg);
    root["absences"] = std::move(abs);
    root["swaps"] = std::move(sw);
    root["checkins"] = std::move(chk);
    return jsonutil::dump(root);
}

namespace {

// The pointer leads into the given object and is good only while that object lives. A key holding
// JSON null still gives a pointer, so callers test the value's type themselves.
const Json *field(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A value as text: a string as it is, any other JSON value as it prints (7 gives "7"); an absent
// or null value is the empty text.
QString textForm(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return jsonutil::toQ(v->get<std::string>());
    // The strict handler would throw on invalid UTF-8, and the catch in decode would then give up
    // the entire roster for one bad value.
    return jsonutil::toQ(v->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A JSON number cut to its integer part; nothing when the value is no number. Values beyond the
// 64-bit range are held at its ends instead of overflowing.
std::optional<qint64> wholeNumber(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    // Must come before the integer test, which is also true for unsigned values.
    // 9223372036854775808 would otherwise wrap to a negative number; here it becomes the largest
    // qint64.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                  : static_cast<qint64>(u);
    }
    if (v->is_number_integer())
        return v->get<qint64>();
    // Cuts toward zero: 7.9 gives 7 and -7.9 gives -7.
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d))
        return std::nullopt;
    // The bound is 2^63, one above the largest qint64, which a double cannot hold exactly; hence
    // >= and not >. Casting a double outside the range is undefined, so both ends are tested
    // before the cast.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Both id and name must hold text after trimming, or the member is dropped. A numeric id of 7 is
// accepted as "7".
std::optional<DutyMember> decodeMember(const Json &o)
{
    if (!o.is_object())
        return std::nullopt;
    DutyMember m;
    m.id = textutil::trimmed(textForm(o, "id"));
    m.name = textutil::trimmed(textForm(o, "name"));
    if (m.id.isEmpty() || m.name.isEmpty())
        return std::nullopt;
    const Json *leader = field(o, "leaderOnly");
    // Only a JSON true makes a leader; 1 or "true" leaves the member in the rotation. The type
    // test comes first because get<bool> throws on other types.
    m.leaderOnly = leader && leader->is_boolean() && leader->get<bool>();
    return m;
}

// Only the reason may be missing. A span whose end lies before its start is still kept here;
// absentMemberIds matches it to no day.
std::optional<DutyAbsence> decodeAbsence(const Json &o)
{
    if (!o.is_object())
        return std::nullopt;
    DutyAbsence a;
    a.id = textutil::trimmed(textForm(o, "id"));
    a.memberId = textutil::trimmed(textForm(o, "memberId"));
    const auto start = parseDayKey(textForm(o, "start"));
    const auto end = parseDayKey(textForm(o, "end"));
    if (a.id.isEmpty() || a.memberId.isEmpty() || !start || !end)
        return std::nullopt;
    a.start = *start;
    a.end = *end;
    a.reason = textForm(o, "reason");
    return a;
}

// A record without a numeric seq is dropped, since its place among the day's records would be
// unknown. An unknown or missing kind does not drop it but reads as a swap.
std::optional<DutySwapRecord> decodeSwap(const Json &o)
{
    if (!o.is_object())
        return std::nullopt;
    DutySwapRecord s;
    s.id = textutil::trimmed(textForm(o, "id"));
    s.aId = textutil::trimmed(textForm(o, "aId"));
    s.bId = textutil::trimmed(textForm(o, "bId"));
    const auto date = parseDayKey(textForm(o, "date"));
    const auto seq = wholeNumber(o, "seq");
    if (s.id.isEmpty() || s.aId.isEmpty() || s.bId.isEmpty() || !date || !seq)
        return std::nullopt;
    s.date = *date;
    s.seq = *seq;
    s.kind = dutySwapKindFromName(textForm(o, "kind"));
    return s;
}

std::optional<DutyCheckin> decodeCheckin(const Json &o)
{
    if (!o.is_object())
        return std::nullopt;
    DutyCheckin c;
    const auto date = parseDayKey(textForm(o, "date"));
    c.memberId = textutil::trimmed(textForm(o, "memberId"));
    const auto at = wholeNumber(o, "at");
    if (!date || c.memberId.isEmpty() || !at)
        return std::nullopt;
    c.date = *date;
    c.at = *at;
    return c;
}

// Keeps the stored order, which for members is the rotation order. If the second of three elements
// lacks its id, the first and third remain. A missing key or a value that is no array gives an
// empty list.
template<typename T, typename F> QList<T> decodeList(const Json &root, const char *key, F decodeOne)
{
    QList<T> out;
    const Json *list = field(root, key);
    if (!list || !list->is_array())
        return out;
    for (const auto &element : *list) {
        if (auto v = decodeOne(element))
            out.append(std::move(*v));
    }
    return out;
}

} // namespace

DutyRosterData DutyRosterData::decode(const QString &text)
{
    const QString trimmed = textutil::trimmed(text);
    if (trimmed.isEmpty())
        return empty();
    const auto parsed = jsonutil::parse(trimmed);
    if (!parsed || !parsed->is_object())
        return empty();
    // Guards against exceptions from the JSON library. One that gets this far discards everything
    // read so far, so callers never see a half-filled roster.
    try {
        const Json &root = *parsed;
        DutyRosterData data = empty();
        const Json *cfg = field(root, "config");
        if (cfg && cfg->is_object()) {
            // The anchor decides whether the config is read at all: without it the rotation has no
            // starting day, so members and selfId stay empty. The absences, swaps and check-ins
            // below are read either way.
            if (const auto anchor = parseDayKey(textForm(*cfg, "anchor"))) {
                data.config.anchor = *anchor;
                data.config.members = decodeList<DutyMember>(*cfg, "members", decodeMember);
                data.config.selfId = textForm(*cfg, "selfId");
            }
        }
        data.absences = decodeList<DutyAbsence>(root, "absences", decodeAbsence);
        data.swaps = decodeList<DutySwapRecord>(root, "swaps", decodeSwap);
        data.checkins = decodeList<DutyCheckin>(root, "checkins", decodeCheckin);
        return data;
    } catch (const std::exception &e) {
        qDebug() << "[duty] roster text unreadable:" << e.what();
        return empty();
    }
}
