#include "providers/home_today_providers.h"

const state::Provider<HomeTodayInfo> homeTodayInfoProvider = state::Provider<HomeTodayInfo>([](state::Ref &ref) {
    const QList<Task> tasks = ref.watch(tasksProvider).valueOr({});
    const QDateTime now = ref.watch(nowProvider);
    return HomeTodayInfo {todayTodoCount(tasks, now), overdueTaskCount(tasks, now)};
});
