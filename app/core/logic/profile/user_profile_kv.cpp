/*
 * Reads and writes the profile, its résumé and the work rows as JSON, and orders work rows by
 * their start. Writing nests the toMap() results inside one object. Reading goes the same way down
 * and gets more lenient with depth: a bad updatedAt rejects the profile, a résumé that is no
 * object is ignored, and a bad work row is left out alone. Sorting rests on a number derived from
 * the free text of the start.
 */
#include "core/logic/profile/user_profile_kv.h"

#include "core/models/model_json.h"
#include "core/utils/text_util.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The value under key in its text form, trimmed; absent or null is the empty text.
QString field(const Json &object, const char *key)
{
    return textutil::trimmed(modeljson::text(modeljson::member(object, key)));
}

} // namespace

Json WorkRecord::toMap() const
{
    Json o = Json::object();
    o["from"] = jsonutil::toStd(from);
    o["to"] = jsonutil::toStd(to);
    o["org"] = jsonutil::toStd(org);
    o["title"] = jsonutil::toStd(title);
    return o;
}

std::optional<WorkRecord> WorkRecord::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    WorkRecord w {field(value, "from"), field(value, "to"), field(value, "org"), field(value, "title")};
    // The fields are already trimmed, so a start or organisation of blanks only drops the row too.
    if (w.from.isEmpty() || w.org.isEmpty())
        return std::nullopt;
    return w;
}

Json ProfileResume::toMap() const
{
    Json list = Json::array();
    for (const WorkRecord &w : works)
        list.push_back(w.toMap());
    Json o = Json::object();
    o["bio"] = jsonutil::toStd(bio);
    o["birthDate"] = jsonutil::toStd(birthDate);
    o["political"] = jsonutil::toStd(political);
    o["education"] = jsonutil::toStd(education);
    o["joinDate"] = jsonutil::toStd(joinDate);
    o["phone"] = jsonutil::toStd(phone);
    o["email"] = jsonutil::toStd(email);
    o["works"] = std::move(list);
    return o;
}

QString ProfileResume::encode() const
{
    return jsonutil::dump(toMap());
}

ProfileResume ProfileResume::fromMap(const Json &value)
{
    ProfileResume r;
    if (!value.is_object())
        return r;
    r.bio = field(value, "bio");
    r.birthDate = field(value, "birthDate");
    r.political = field(value, "political");
    r.education = field(value, "education");
    r.joinDate = field(value, "joinDate");
    r.phone = field(value, "phone");
    r.email = field(value, "email");
    const Json *works = modeljson::member(value, "works");
    if (works && works->is_array()) {
        for (const Json &e : *works) {
            if (std::optional<WorkRecord> w = WorkRecord::fromMap(e))
                r.works.append(*w);
        }
    }
    return r;
}

std::optional<ProfileResume> ProfileResume::decode(const QString &text)
{
    const QString t = textutil::trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<Json> value = jsonutil::parse(t);
    if (!value)
        return std::nullopt;
    // JSON that is no object still counts as decoded: "[1]" gives an empty résumé, not nothing.
    return fromMap(*value);
}

bool ProfileResume::isEmpty() const
{
    for (const QString *s : {&bio, &birthDate, &political, &education, &joinDate, &phone, &email}) {
        if (!textutil::isBlank(*s))
            return false;
    }
    return works.isEmpty();
}

std::size_t qHash(const WorkRecord &record, std::size_t seed)
{
    // Covers the same four fields as operator==, which keeps equal rows at equal hashes. A field
    // that leaves the comparison must leave the hash as well.
    return qHashMulti(seed, record.from, record.to, record.org, record.title);
}

std::size_t qHash(const ProfileResume &resume, std::size_t seed)
{
    // The range hash depends on the order of the rows, as list equality does. The seed enters
    // once, in the combination below.
    const std::size_t worksHash = qHashRange(resume.works.begin(), resume.works.end());
    return qHashMulti(seed, resume.bio, resume.birthDate, resume.political, resume.education, resume.joinDate,
        resume.phone, resume.email, worksHash);
}

Json UserProfileKv::toJson() const
{
    Json o = Json::object();
    o["name"] = jsonutil::toStd(name);
    o["org"] = jsonutil::toStd(org);
    o["role"] = jsonutil::toStd(role);
    o["avatar"] = jsonutil::toStd(avatar);
    // An existing but empty résumé is still written, so after decoding it stays distinct from
    // having none.
    if (resume)
        o["resume"] = resume->toMap();
    o["updatedAt"] = updatedAt;
    return o;
}

QString UserProfileKv::encode() const
{
    return jsonutil::dump(toJson());
}

std::optional<UserProfileKv> UserProfileKv::decode(const QString &text)
{
    const std::optional<Json> value = jsonutil::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    const Json *updated = modeljson::member(*value, "updatedAt");
    if (!updated || !updated->is_number())
        return std::nullopt;

    UserProfileKv p;
    // The parser stores non-negative integers as unsigned, so ordinary timestamps take this branch
    // and negative ones the next.
    if (updated->is_number_unsigned()) {
        const auto u = updated->get<std::uint64_t>();
        // beyond 64 bits no time of change can be meant
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        p.updatedAt = qint64(u);
    } else if (updated->is_number_integer()) {
        p.updatedAt = updated->get<qint64>();
    } else {
        const double d = std::trunc(updated->get<double>());
        // The negated test also refuses NaN. The bounds lie just inside the 64-bit range (about
        // 9.22e18), which keeps the cast below defined; 1.5e19 gives nothing, and 1700000000000.9
        // has already become 1700000000000.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return std::nullopt;
        p.updatedAt = static_cast<qint64>(d);
    }
    p.name = field(*value, "name");
    p.org = field(*value, "org");
    p.role = field(*value, "role");
    p.avatar = modeljson::text(modeljson::member(*value, "avatar"));
    const Json *resume = modeljson::member(*value, "resume");
    if (resume && resume->is_object())
        p.resume = ProfileResume::fromMap(*resume);
    return p;
}

int yearMonthSortKey(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("([0-9]{4})\\s*[-./年]?\\s*([0-9]{1,2})?"), QRegularExpression::UseUnicodePropertiesOption);
    // The first match anywhere in the text counts. "2019年3月" and "2019-03" both give 201903,
    // "2019" gives 201901, and "20190305" gives 201903 because the separator is optional and the
    // month takes two digits at most.
    const QRegularExpressionMatch m = pattern.match(textutil::trimmed(text));
    if (!m.hasMatch())
        return 0;
    const int year = m.captured(1).toInt();
    if (year == 0)
        return 0;
    const QString monthText = m.captured(2);
    // Clamping keeps the key within its year: "2019年15月" gives 201912 instead of running on
    // towards 2020.
    const int month = monthText.isEmpty() ? 1 : std::clamp(monthText.toInt(), 1, 12);
    return year * 100 + month;
}

QList<WorkRecord> sortWorksDesc(const QList<WorkRecord> &works)
{
    // Each key is computed once up front, so the sort does not run the pattern again for every
    // comparison.
    QList<std::pair<int, WorkRecord>> keyed;
    keyed.reserve(works.size());
    for (const WorkRecord &w : works)
        keyed.append({yearMonthSortKey(w.from), w});
    // The strict > is required of a sort predicate and, with the stable sort, leaves equal keys in
    // input order. Keys 201903, 0 and 202001 come out as 202001, 201903, 0.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<WorkRecord> out;
    out.reserve(keyed.size());
    for (const auto &k : keyed)
        out.append(k.second);
    return out;
}
