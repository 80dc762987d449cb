/*
 * Derives the tab's data in a chain: the options give the record categories, these and the stored
 * index give the current name, and that name with the tasks gives the timeline. A change in a
 * watched source passes down the chain.
 */
#include "pages/records/records_providers.h"

const state::Provider<QStringList> recordCategoriesProvider = state::Provider<QStringList>(
    [](state::Ref &ref) { return recordCategoriesOf(ref.watch(categoryOptionsProvider)); });

const state::NotifierProvider<RecordsCategoryNotifier> recordsCategoryProvider = state::NotifierProvider<RecordsCategoryNotifier>();

const state::Provider<QString> recordsCurrentCategoryProvider = state::Provider<QString>([](state::Ref &ref) {
    return recordCategoryAt(ref.watch(recordsCategoryProvider), ref.watch(recordCategoriesProvider));
});

const state::Provider<QList<TimelineGroupData>> recordsTimelineGroupsProvider = state::Provider<QList<TimelineGroupData>>([](state::Ref &ref) {
    // Tasks without a value count as an empty list here, so empty groups alone do not prove that
    // there are no records; a failed read has to be taken from tasksProvider itself.
    return recordTimelineGroups(ref.watch(tasksProvider).valueOr({}), ref.watch(recordsCurrentCategoryProvider),
        ref.watch(nowProvider), ref.watch(taskAttachmentIdsProvider), ref.watch(guestDemoTaskIdsProvider),
        ref.watch(taskFieldsCacheProvider));
});
