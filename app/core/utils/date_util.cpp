#include "core/utils/date_util.h"

#include <array>
#include <chrono>
#include <limits>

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

// The C library re-reads the zone's rule at every conversion to local time, which long lists pay
// for once per row. Offsets from UTC change only on quarter hours, so the offset of each quarter
// hour met is kept, for about a minute, in case the machine's zone is changed meanwhile.
int localOffsetSeconds(qint64 msecsSinceEpoch)
{
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    constexpr int kSlots = 256;
    struct Slot
    {
        qint64 quarter = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    thread_local std::array<Slot, kSlots> slots;
    thread_local std::chrono::steady_clock::time_point filledAt;
    thread_local unsigned calls = 0;
    // The clock is asked on every 1024th call only: it costs as much as the rest.
    if ((calls++ & 1023) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - filledAt > std::chrono::minutes(1)) {
            slots.fill(Slot {});
            filledAt = now;
        }
    }
    const qint64 quarter = msecsSinceEpoch >= 0 ? msecsSinceEpoch / kQuarterMs : -((-msecsSinceEpoch - 1) / kQuarterMs) - 1;
    Slot &slot = slots[std::size_t(quarter & (kSlots - 1))];
    if (slot.quarter != quarter) {
        slot.quarter = quarter;
        slot.offset = QDateTime::fromMSecsSinceEpoch(quarter * kQuarterMs, Qt::LocalTime).offsetFromUtc();
    }
    return slot.offset;
}

} // namespace

QDate localDate(const QDateTime &t)
{
    if (t.timeSpec() == Qt::LocalTime || !t.isValid())
        return t.date();
    constexpr qint64 kDayMs = 86400000;
    constexpr qint64 kJulianDayOfEpoch = 2440588;
    const qint64 local = t.toMSecsSinceEpoch() + qint64(localOffsetSeconds(t.toMSecsSinceEpoch())) * 1000;
    const qint64 days = local >= 0 ? local / kDayMs : -((-local - 1) / kDayMs) - 1;
    return QDate::fromJulianDay(kJulianDayOfEpoch + days);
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
