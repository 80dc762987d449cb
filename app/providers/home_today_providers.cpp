#include "providers/home_today_providers.h"

const state::Provider<HomeTodayInfo> homeTodayInfoProvider = state::Provider<HomeTodayInfo>([](state::Ref &ref) {
    const state::AsyncValue<QList<Task>> read = ref.watch(tasksProvider);
    const QDateTime now = ref.watch(nowProvider);
    // The failure stands while the read is tried again, as the list's error view does.
    if (read.hasError())
        return HomeTodayInfo {0, 0, true};
    const QList<Task> tasks = read.valueOr({});
    return HomeTodayInfo {todayTodoCount(tasks, now), overdueTaskCount(tasks, now)};
});
