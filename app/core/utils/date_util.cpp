#include "core/utils/date_util.h"

#include <QTimeZone>

#include <array>
#include <chrono>
#include <limits>
#include <optional>

QString p2(int value)
{
    // Long task lists format a date per row: spare the two digits a format string.
    if (value >= 0 && value < 100) {
        const char16_t digits[2] = {char16_t(u'0' + value / 10), char16_t(u'0' + value % 10)};
        return QString(reinterpret_cast<const QChar *>(digits), 2);
    }
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kJulianDayOfEpoch = 2440588;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a - 1) / b) - 1;
}

} // namespace

namespace dateutil_detail {

// The system zone's offset from UTC at an instant. Qt converts a time of the system zone to local
// time through the zone's rules at every call, which long lists pay for once per row; the offset
// holds between two transitions of the zone, so it is looked up once per such stretch met. The
// last few stretches are kept (times on both sides of a change to summer time come in one list),
// and the zone is read again about once a minute in case the machine's zone is changed meanwhile.
class SystemOffsets
{
public:
    qint64 offsetMs(qint64 ms)
    {
        // The clock is asked on every 1024th call only: it costs as much as the rest.
        if ((_calls++ & 1023) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (!_zone || now - _readAt > std::chrono::minutes(1)) {
                _zone = QTimeZone::systemTimeZone();
                _readAt = now;
                _kept.fill(Stretch {});
            }
        }
        for (const Stretch &s : _kept) {
            if (ms >= s.from && ms < s.until)
                return s.offsetMs;
        }
        Stretch &s = _kept[_next++ % _kept.size()];
        s = stretchAt(ms);
        return s.offsetMs;
    }

private:
    struct Stretch
    {
        qint64 from = 0;
        qint64 until = 0; // empty
        qint64 offsetMs = 0;
    };

    Stretch stretchAt(qint64 ms) const
    {
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        if (!_zone->isValid())
            return Stretch {ms, ms + 1, qint64(at.toLocalTime().offsetFromUtc()) * 1000};
        Stretch s {ms, ms + 1, qint64(_zone->offsetFromUtc(at)) * 1000};
        if (!_zone->hasTransitions())
            return Stretch {kMin, kMax, s.offsetMs};
        // The stretch reaches back to the last transition before the instant, unless the instant
        // is a transition itself (then that one ended a stretch of another offset).
        const QTimeZone::OffsetData before = _zone->previousTransition(at);
        if (!before.atUtc.isValid())
            s.from = kMin;
        else if (qint64(before.offsetFromUtc) * 1000 == s.offsetMs)
            s.from = before.atUtc.toMSecsSinceEpoch();
        const QTimeZone::OffsetData after = _zone->nextTransition(at);
        s.until = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : kMax;
        return s;
    }

    std::optional<QTimeZone> _zone;
    std::chrono::steady_clock::time_point _readAt;
    unsigned _calls = 0;
    std::array<Stretch, 8> _kept {};
    std::size_t _next = 0;
};

} // namespace dateutil_detail

namespace {

using dateutil_detail::SystemOffsets;

SystemOffsets &threadOffsets()
{
    thread_local SystemOffsets offsets;
    return offsets;
}

// The local wall time of a date-time not held as a local time, as milliseconds since the epoch.
qint64 localWallMs(const QDateTime &t, SystemOffsets &offsets)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    return ms + offsets.offsetMs(ms);
}

// A local time carries its own wall time and needs no conversion.
bool holdsWallTime(const QDateTime &t)
{
    return t.timeSpec() == Qt::LocalTime || !t.isValid();
}

} // namespace

LocalTimeReader::LocalTimeReader()
    : _offsets(threadOffsets())
{
}

QDate LocalTimeReader::date(const QDateTime &t) const
{
    if (holdsWallTime(t))
        return t.date();
    return QDate::fromJulianDay(kJulianDayOfEpoch + floorDiv(localWallMs(t, _offsets), kDayMs));
}

int LocalTimeReader::msecsOfDay(const QDateTime &t) const
{
    if (holdsWallTime(t))
        return t.time().msecsSinceStartOfDay();
    const qint64 wall = localWallMs(t, _offsets);
    return int(wall - floorDiv(wall, kDayMs) * kDayMs);
}

QDate localDate(const QDateTime &t)
{
    if (holdsWallTime(t))
        return t.date();
    return QDate::fromJulianDay(kJulianDayOfEpoch + floorDiv(localWallMs(t, threadOffsets()), kDayMs));
}

QString fmtMd(const QDateTime &t)
{
    const QDate d = localDate(t);
    return p2(d.month()) + QLatin1Char('-') + p2(d.day());
}

QString weekdayCn(const QDateTime &t)
{
    static const char16_t *const names[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
    const int dow = localDate(t).dayOfWeek(); // 1 = Monday … 7 = Sunday
    if (dow < 1 || dow > 7)
        return QString();
    return QString::fromUtf16(names[dow - 1]);
}

QString fmtDate(const QDateTime &t)
{
    return fmtMd(t) + QLatin1Char(' ') + weekdayCn(t);
}

bool isSameDay(const QDateTime &a, const QDateTime &b)
{
    return localDate(a) == localDate(b);
}

bool isBeforeToday(const QDateTime &t, const QDateTime &now)
{
    return localDate(t) < localDate(now);
}

int daysUntil(const QDateTime &t, const QDateTime &now)
{
    // Counted on the calendar rather than as elapsed time between midnights, so a day that is
    // 23 or 25 hours long under daylight saving still counts as one day.
    return static_cast<int>(localDate(now).daysTo(localDate(t)));
}

int overdueDays(const QDateTime &t, const QDateTime &now)
{
    return -daysUntil(t, now);
}

bool isEndOfDay(const QDateTime &t)
{
    const QTime tm = t.toLocalTime().time();
    return tm.hour() == 23 && tm.minute() == 59 && tm.second() == 59;
}

QString whenText(const QDateTime &deadline, const QDateTime &now)
{
    if (isBeforeToday(deadline, now))
        return QStringLiteral("超期 ") + QString::number(overdueDays(deadline, now)) + QStringLiteral(" 天");
    const int left = daysUntil(deadline, now);
    if (left != 0)
        return QStringLiteral("剩 ") + QString::number(left) + QStringLiteral(" 天");
    if (isEndOfDay(deadline))
        return QStringLiteral("今天");
    const QTime tm = deadline.toLocalTime().time();
    return p2(tm.hour()) + QLatin1Char(':') + p2(tm.minute()) + QStringLiteral(" 前");
}

QString relTimeText(const QDateTime &t, const QDateTime &now)
{
    const qint64 diffMs = t.msecsTo(now); // now minus t
    const qint64 minutes = diffMs / 60000; // truncated towards zero
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" 分钟前");
    if (isSameDay(t, now))
        return QString::number(diffMs / 3600000) + QStringLiteral(" 小时前");
    const qint64 days = localDate(t).daysTo(localDate(now));
    if (days == 1)
        return QStringLiteral("昨天");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" 天前");
    const QDate d = localDate(t);
    if (d.year() == localDate(now).year())
        return fmtMd(t);
    return QString::number(d.year()) + QLatin1Char('-') + p2(d.month()) + QLatin1Char('-') + p2(d.day());
}
