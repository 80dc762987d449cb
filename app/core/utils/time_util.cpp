#include "core/utils/time_util.h"

#include <QHash>
#include <QTimeZone>

#include <QRegularExpression>

namespace timeutil {

namespace {

// The years a time may lie in, both ways: within ±292,000 years of 1970 a time in microseconds fits
// 64 bits. A text of a time outside them, or one whose offset carries its instant outside them,
// parses to none, and such a time is written as the empty text, as an invalid one is.
constexpr int kFirstYear = -290000;
constexpr int kLastYear = 290000;

QString pad(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString yearText(int year)
{
    if (year >= 0 && year <= 9999)
        return pad(year, 4);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(year < 0 ? -qint64(year) : year, 6);
}

// The first and last days of the years both ways in: every time within them has a text of this
// form and a value in 64-bit microseconds, so what the writer writes the parsers read back.
const QDate &firstDay()
{
    static const QDate day(kFirstYear, 1, 1);
    return day;
}
const QDate &lastDay()
{
    static const QDate day(kLastYear, 12, 31);
    return day;
}
bool inYears(const QDate &d)
{
    return d >= firstDay() && d <= lastDay();
}
// The instant lies within the years, read in universal time.
bool instantInYears(qint64 ms)
{
    static const qint64 firstMs = QDateTime(firstDay(), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    static const qint64 lastMs = QDateTime(lastDay().addDays(1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return ms >= firstMs && ms < lastMs;
}

struct ParsedIso
{
    QDate date;
    QTime time; // whole seconds
    int micros = 0; // fraction of the second
    bool hasZone = false;
    int offsetSeconds = 0; // east of UTC
};

bool digitsAt(const QString &text, qsizetype from, qsizetype count, int *value)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + int(c - u'0');
    }
    *value = v;
    return true;
}

// The form every text of ours has: "YYYY-MM-DDTHH:MM:SS", then ".mmm" or ".mmmmmm" or nothing, then
// "Z" or nothing. What the full pattern below gives for it, without the pattern's cost.
std::optional<std::optional<ParsedIso>> parseCommonForm(const QString &text)
{
    qsizetype n = text.size();
    bool utc = false;
    if (n > 0 && text.at(n - 1) == QLatin1Char('Z')) {
        utc = true;
        --n;
    }
    if (n != 19 && n != 23 && n != 26)
        return std::nullopt;
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') || (n > 19 && text.at(19) != QLatin1Char('.')))
        return std::nullopt;
    int year, month, day, hour, minute, second, fraction = 0;
    if (!digitsAt(text, 0, 4, &year) || !digitsAt(text, 5, 2, &month) || !digitsAt(text, 8, 2, &day)
        || !digitsAt(text, 11, 2, &hour) || !digitsAt(text, 14, 2, &minute) || !digitsAt(text, 17, 2, &second)
        || (n > 19 && !digitsAt(text, 20, n - 20, &fraction)))
        return std::nullopt;
    ParsedIso out;
    out.date = QDate(year, month, day);
    if (!out.date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::optional<ParsedIso>();
    out.time = QTime(hour, minute, second);
    out.micros = n == 23 ? fraction * 1000 : fraction;
    out.hasZone = utc;
    return std::optional<ParsedIso>(out);
}

std::optional<ParsedIso> parseFullForm(const QString &text)
{
    // date, then optionally [T or blank] hh[:mm[:ss[.fraction]]] and a zone designator
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?(Z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    ParsedIso out;
    const int year = m.captured(1).toInt();
    out.date = QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
    if (!out.date.isValid())
        return std::nullopt;

    const int hour = m.capturedLength(4) ? m.captured(4).toInt() : 0;
    const int minute = m.capturedLength(5) ? m.captured(5).toInt() : 0;
    const int second = m.capturedLength(6) ? m.captured(6).toInt() : 0;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    out.time = QTime(hour, minute, second);

    if (m.capturedLength(7)) {
        const QString digits = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
        out.micros = digits.toInt();
    }

    const QString zone = m.captured(8);
    if (!zone.isEmpty()) {
        out.hasZone = true;
        if (zone != QLatin1String("Z")) {
            QString rest = zone.mid(1);
            rest.remove(QLatin1Char(':'));
            const int hh = rest.left(2).toInt();
            const int mm = rest.size() > 2 ? rest.mid(2, 2).toInt() : 0;
            if (mm > 59)
                return std::nullopt;
            out.offsetSeconds = (zone.at(0) == QLatin1Char('-') ? -1 : 1) * (hh * 3600 + mm * 60);
        }
    }
    return out;
}

// Milliseconds since the epoch of the parsed whole seconds.
qint64 wholeSecondsMs(const ParsedIso &p)
{
    if (p.hasZone)
        return QDateTime(p.date, p.time, Qt::UTC).toMSecsSinceEpoch() - qint64(p.offsetSeconds) * 1000;
    return localToEpochMs(p.date, p.time);
}

// The text's parts when its date, and the instant it names, lie within the years: a time the
// offset carries past them is no time, like one whose text lies past them.
std::optional<ParsedIso> parseParts(const QString &text)
{
    // Four-digit years lie well within.
    if (const auto common = parseCommonForm(text))
        return *common;
    std::optional<ParsedIso> p = parseFullForm(text);
    if (!p || !inYears(p->date) || !instantInYears(wholeSecondsMs(*p)))
        return std::nullopt;
    return p;
}

constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
constexpr qint64 kSecsPerDay = 86400;

// The system zone's offset on the day when it holds all day and for a day either side, so that
// every wall time of the day names exactly one instant; none near a transition.
std::optional<int> steadyOffset(const QDate &day)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return std::nullopt;
    const QDateTime noon(day, QTime(12, 0), zone);
    if (!noon.isValid())
        return std::nullopt;
    const int offset = noon.offsetFromUtc();
    if (!zone.hasTransitions())
        return zone.hasDaylightTime() ? std::nullopt : std::optional<int>(offset);
    const qint64 from = noon.toSecsSinceEpoch() - 12 * 3600 - kSecsPerDay;
    const QTimeZone::OffsetData next = zone.nextTransition(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    if (next.atUtc.isValid() && next.atUtc.toSecsSinceEpoch() <= from + 3 * kSecsPerDay)
        return std::nullopt;
    return offset;
}

} // namespace

QDateTime zonedFromSecs(qint64 secs, const QTimeZone &zone)
{
    // The wall time is that of the offset of the last value made on this thread, or failing that of
    // the zone's offset at the instant; the value is taken only when it names the very instant (in
    // the hour a clock is put back its wall time names two, in the hour put forward none).
    thread_local int offset = 0;
    for (int attempt = 0; attempt < 2 && zone.isValid(); ++attempt) {
        if (attempt == 1)
            offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
        // Both ways within a few hundred thousand years of 1970; beyond them no value is made here.
        if (secs < -(qint64(1) << 43) || secs > (qint64(1) << 43))
            break;
        const qint64 local = secs + offset;
        const qint64 day = local >= 0 ? local / kSecsPerDay : -((-local + kSecsPerDay - 1) / kSecsPerDay);
        const QDateTime t(QDate::fromJulianDay(kEpochJulianDay + day),
            QTime::fromMSecsSinceStartOfDay(int(local - day * kSecsPerDay) * 1000), zone);
        if (t.isValid() && t.toSecsSinceEpoch() == secs)
            return t;
    }
    return QDateTime::fromSecsSinceEpoch(secs, zone);
}

qint64 localToEpochMs(const QDate &date, const QTime &time)
{
    // Qt turns a local wall time into an instant through the C library, once per value; a pull or a
    // batch of inserts pays that for every date-time of every row. The zone's offset is the same
    // for every value of a day without a transition near it.
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    const qint64 day = date.toJulianDay();
    constexpr qsizetype kKept = 1 << 14;
    thread_local QHash<qint64, std::optional<int>> offsets;
    auto it = offsets.constFind(day);
    if (it == offsets.constEnd()) {
        if (offsets.size() >= kKept)
            offsets.clear();
        it = offsets.insert(day, steadyOffset(date));
    }
    if (!it->has_value())
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    return (day - kEpochJulianDay) * kSecsPerDay * 1000 + time.msecsSinceStartOfDay() - qint64(**it) * 1000;
}

bool isLocalTime(const QDateTime &t)
{
    static const QTimeZone system = QTimeZone::systemTimeZone();
    switch (t.timeSpec()) {
    case Qt::LocalTime:
        return true;
    case Qt::TimeZone:
        return t.timeZone() == system;
    default:
        return false;
    }
}

QString isoText(const QDateTime &t)
{
    if (!t.isValid())
        return QString();
    const bool local = isLocalTime(t);
    const QDateTime v = local ? t : t.toUTC();
    const QDate d = v.date();
    // No parser would read it back. Away from the first and last years no offset carries the
    // instant out of them, and the instant need not be worked out.
    const bool edge = d.year() <= kFirstYear || d.year() >= kLastYear;
    if (!inYears(d) || (edge && !instantInYears(t.toMSecsSinceEpoch())))
        return QString();
    const QTime tm = v.time();
    QString out = yearText(d.year()) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2)
        + QLatin1Char('T') + pad(tm.hour(), 2) + QLatin1Char(':') + pad(tm.minute(), 2) + QLatin1Char(':')
        + pad(tm.second(), 2) + QLatin1Char('.') + pad(tm.msec(), 3);
    if (!local)
        out += QLatin1Char('Z');
    return out;
}

QString isoText(const std::optional<QDateTime> &t)
{
    return t ? isoText(*t) : QString();
}

std::optional<QDateTime> parseIso(const QString &text)
{
    const auto p = parseParts(text);
    if (!p)
        return std::nullopt;
    const qint64 ms = wholeSecondsMs(*p) + p->micros / 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, p->hasZone ? Qt::UTC : Qt::LocalTime);
}

std::optional<QDateTime> parseIsoUtc(const QString &text)
{
    const auto p = parseParts(text);
    if (!p)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(wholeSecondsMs(*p) + p->micros / 1000, Qt::UTC);
}

std::optional<qint64> parseIsoMicros(const QString &text)
{
    const auto p = parseParts(text);
    if (!p)
        return std::nullopt;
    // Six-digit years lie beyond what 64 bits of microseconds hold (about ±292,000 years): such a
    // text is no usable time, like any other that does not parse.
    qint64 micros = 0;
    if (__builtin_mul_overflow(wholeSecondsMs(*p), qint64(1000), &micros)
        || __builtin_add_overflow(micros, qint64(p->micros), &micros))
        return std::nullopt;
    return micros;
}

} // namespace timeutil
