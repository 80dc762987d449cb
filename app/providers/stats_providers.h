// The live figures of the statistics screens and their display choices. One of each per scope, so
// the phone tab, the pushed page and the desktop pane show the same values and choices; none is
// kept across starts. allModuleItemsProvider is also the app's one live list of module records.
#pragma once

#include "core/logic/records/statistics.h"
#include "core/models/enum_names.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/state/state.h"

#include <QSet>

enum class TrendRange { last7, last30 };
enum class TrendGranularity { daily, weekly };
enum class TrendSeries { added, completed };

template<> struct EnumInfo<TrendRange>
{
    static constexpr std::u16string_view typeName = u"TrendRange";
    static constexpr std::array<EnumEntry, 2> entries {{{u"last7", u"近 7 日"}, {u"last30", u"近 30 日"}}};
};
template<> struct EnumInfo<TrendGranularity>
{
    static constexpr std::u16string_view typeName = u"TrendGranularity";
    static constexpr std::array<EnumEntry, 2> entries {{{u"daily", u"每日"}, {u"weekly", u"每周"}}};
};
template<> struct EnumInfo<TrendSeries>
{
    static constexpr std::u16string_view typeName = u"TrendSeries";
    static constexpr std::array<EnumEntry, 2> entries {{{u"added", u"新增"}, {u"completed", u"完成"}}};
};

// The number of days a range covers.
int trendRangeDays(TrendRange range);

using TrendSeriesSet = QSet<TrendSeries>;

class TrendRangeNotifier : public state::Notifier<TrendRange>
{
public:
    TrendRange build() { return TrendRange::last7; }
};

class TrendGranularityNotifier : public state::Notifier<TrendGranularity>
{
public:
    TrendGranularity build() { return TrendGranularity::daily; }
};

class TrendSeriesNotifier : public state::Notifier<TrendSeriesSet>
{
public:
    TrendSeriesSet build() { return {TrendSeries::added, TrendSeries::completed}; }
    // Shows a hidden series or hides a shown one; both may end up hidden.
    void toggle(TrendSeries series);
};

class HeatmapGranularityNotifier : public state::Notifier<HeatmapGranularity>
{
public:
    HeatmapGranularity build() { return HeatmapGranularity::daily; }
};

inline const auto allModuleItemsProvider = state::StreamProvider<QList<ModuleItem>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAllModuleItems(); });

inline const auto activityStatsProvider = state::Provider<ActivityStats>([](state::Ref &ref) {
    return computeActivityStats(ref.watch(tasksProvider).valueOr({}), ref.watch(nowProvider));
});

// Now's year, or a later one when some task was created or completed in a later year.
int activityYearOf(const ActivityStats &stats, const QDateTime &now);

inline const auto activityYearProvider = state::Provider<int>(
    [](state::Ref &ref) { return activityYearOf(ref.watch(activityStatsProvider), ref.watch(nowProvider)); });

// Until the templates have been read, the knowledge card counts the four built-in ones.
inline constexpr int kBuiltinDocTemplateCount = 4;

inline const auto domainCardsProvider = state::Provider<QList<DomainCardData>>([](state::Ref &ref) {
    const auto templates = ref.watch(docTemplatesProvider);
    const int templateCount
        = templates.hasValue() ? static_cast<int>(templates.valueOr({}).size()) : kBuiltinDocTemplateCount;
    return computeDomainCards(ref.watch(tasksProvider).valueOr({}), ref.watch(allAttachmentsProvider).valueOr({}),
        templateCount, ref.watch(nowProvider));
});

inline const auto trendRangeProvider = state::NotifierProvider<TrendRangeNotifier>();
inline const auto trendGranularityProvider = state::NotifierProvider<TrendGranularityNotifier>();
inline const auto trendSeriesProvider = state::NotifierProvider<TrendSeriesNotifier>();
inline const auto heatmapGranularityProvider = state::NotifierProvider<HeatmapGranularityNotifier>();
