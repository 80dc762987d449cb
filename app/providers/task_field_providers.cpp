/*
 * Keeps the custom-field cache and derives each task's values from it, so a reader of one key
 * follows cache changes.
 */
#include "providers/task_field_providers.h"

const state::NotifierProvider<TaskFieldsCacheNotifier> taskFieldsCacheProvider = state::NotifierProvider<TaskFieldsCacheNotifier>();

const state::Family<state::Provider<TaskFieldValues>, QString> taskCustomFieldsProvider = state::Provider<TaskFieldValues>::family<QString>(
    [](state::Ref &ref, QString taskKey) { return ref.watch(taskFieldsCacheProvider).value(taskKey); });
