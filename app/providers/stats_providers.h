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

extern const state::StreamProvider<QList<ModuleItem>> allModuleItemsProvider;

extern const state::Provider<ActivityStats> activityStatsProvider;

// Now's year, or a later one when some task was created or completed in a later year.
int activityYearOf(const ActivityStats &stats, const QDateTime &now);

extern const state::Provider<int> activityYearProvider;

// Until the templates have been read, the knowledge card counts the four built-in ones.
inline constexpr int kBuiltinDocTemplateCount = 4;

extern const state::Provider<QList<DomainCardData>> domainCardsProvider;

extern const state::NotifierProvider<TrendRangeNotifier> trendRangeProvider;
extern const state::NotifierProvider<TrendGranularityNotifier> trendGranularityProvider;
extern const state::NotifierProvider<TrendSeriesNotifier> trendSeriesProvider;
extern const state::NotifierProvider<HeatmapGranularityNotifier> heatmapGranularityProvider;
