#include "core/db/columns.h"

#include <QTimeZone>

namespace columns::detail {

namespace {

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

qint64 secsSinceEpoch(const QDateTime &t)
{
    // Qt turns a local wall time into an instant through the C library, once per value; a batch of
    // inserts pays that for every date-time column of every row. The wall time itself is at hand,
    // and the zone's offset is the same for every value of a day without a transition near it.
    if (t.timeSpec() != Qt::LocalTime || !t.isValid())
        return t.toSecsSinceEpoch();
    const QDate date = t.date();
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
        return t.toSecsSinceEpoch();
    const qint64 wallMs = (day - kEpochJulianDay) * kSecsPerDay * 1000 + t.time().msecsSinceStartOfDay();
    // The same rounding as toSecsSinceEpoch, which divides the milliseconds.
    return (wallMs - qint64(**it) * 1000) / 1000;
}

} // namespace columns::detail
