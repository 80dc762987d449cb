/*
 * Derives the statistics figures from the watched tasks, attachments and templates, and holds the
 * screens' display choices. The computed holders read their inputs through ref.watch, so a new
 * task list or a new "now" recomputes them, and the activity year follows from the activity
 * figures in turn.
 */
#include "providers/stats_providers.h"

const state::StreamProvider<QList<ModuleItem>> allModuleItemsProvider = state::StreamProvider<QList<ModuleItem>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAllModuleItems(); });

const state::Provider<ActivityStats> activityStatsProvider = state::Provider<ActivityStats>([](state::Ref &ref) {
    return computeActivityStats(ref.watch(tasksProvider).valueOr({}), ref.watch(nowProvider));
});

const state::Provider<int> activityYearProvider = state::Provider<int>(
    [](state::Ref &ref) { return activityYearOf(ref.watch(activityStatsProvider), ref.watch(nowProvider)); });

const state::Provider<QList<DomainCardData>> domainCardsProvider = state::Provider<QList<DomainCardData>>([](state::Ref &ref) {
    const auto templates = ref.watch(docTemplatesProvider);
    // hasValue() tells templates that are still unread from an empty list: unread counts as 4, a
    // list read with no entries as 0.
    const int templateCount
        = templates.hasValue() ? static_cast<int>(templates.valueOr({}).size()) : kBuiltinDocTemplateCount;
    return computeDomainCards(ref.watch(tasksProvider).valueOr({}), ref.watch(allAttachmentsProvider).valueOr({}),
        templateCount, ref.watch(nowProvider));
});

const state::NotifierProvider<TrendRangeNotifier> trendRangeProvider = state::NotifierProvider<TrendRangeNotifier>();

const state::NotifierProvider<TrendGranularityNotifier> trendGranularityProvider = state::NotifierProvider<TrendGranularityNotifier>();

const state::NotifierProvider<TrendSeriesNotifier> trendSeriesProvider = state::NotifierProvider<TrendSeriesNotifier>();

const state::NotifierProvider<HeatmapGranularityNotifier> heatmapGranularityProvider = state::NotifierProvider<HeatmapGranularityNotifier>();


int trendRangeDays(TrendRange range)
{
    return range == TrendRange::last30 ? 30 : 7;
}

void TrendSeriesNotifier::toggle(TrendSeries series)
{
    // Works on a copy and assigns it whole. From {added, completed}, toggling added leaves
    // {completed}; toggling it again restores both.
    TrendSeriesSet next = state.get();
    if (next.contains(series))
        next.remove(series);
    else
        next.insert(series);
    state = next;
}

int activityYearOf(const ActivityStats &stats, const QDateTime &now)
{
    // Now's year is the lower bound: with now in 2025, days in 2024 and 2026 give 2026, while days
    // in 2024 alone, or none, give 2025.
    int year = now.date().year();
    for (const DayActivity &day : stats.byDay)
        year = std::max(year, day.date.year());
    return year;
}
