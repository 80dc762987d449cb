#include "providers/stats_providers.h"

int trendRangeDays(TrendRange range)
{
    return range == TrendRange::last30 ? 30 : 7;
}

void TrendSeriesNotifier::toggle(TrendSeries series)
{
    TrendSeriesSet next = state.get();
    if (next.contains(series))
        next.remove(series);
    else
        next.insert(series);
    state = next;
}

int activityYearOf(const ActivityStats &stats, const QDateTime &now)
{
    int year = now.date().year();
    for (const DayActivity &day : stats.byDay)
        year = std::max(year, day.date.year());
    return year;
}
