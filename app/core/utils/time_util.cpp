#include "core/utils/time_util.h"

#include <QTimeZone>

#include <QRegularExpression>

namespace timeutil {

namespace {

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

struct ParsedIso
{
    QDate date;
    QTime time; // whole seconds
    int micros = 0; // fraction of the second
    bool hasZone = false;
    int offsetSeconds = 0; // east of UTC
};

std::optional<ParsedIso> parseParts(const QString &text)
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
    return QDateTime(p.date, p.time, Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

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
