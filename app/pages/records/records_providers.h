// The holders of the Records tab: the record categories, the chosen category's index (in memory
// only: every start begins at the first category) and the chosen category's timeline.
#pragma once

#include "pages/records/records_logic.h"
#include "providers/data_providers.h"
#include "providers/task_field_providers.h"
#include "providers/task_providers.h"

#include "platform/state/state.h"

#include <algorithm>

extern const state::Provider<QStringList> recordCategoriesProvider;

class RecordsCategoryNotifier : public state::Notifier<int>
{
public:
    int build() { return 0; }
    // Stores the index clamped into the current record categories and returns what it stored.
    int set(int index)
    {
        const qsizetype count = ref().read(recordCategoriesProvider).size();
        const int clamped = std::clamp(index, 0, std::max(0, int(count) - 1));
        state = clamped;
        return clamped;
    }
};

extern const state::NotifierProvider<RecordsCategoryNotifier> recordsCategoryProvider;

// The shown category: the stored index clamped into the list (the list may have become shorter).
extern const state::Provider<QString> recordsCurrentCategoryProvider;

extern const state::Provider<QList<TimelineGroupData>> recordsTimelineGroupsProvider;
