#include "providers/home_today_providers.h"

const state::BackgroundProvider<HomeTodayInfo> homeTodayInfoProvider
    = state::BackgroundProvider<HomeTodayInfo>([](state::Ref &ref) {
          QList<Task> tasks = ref.watch(tasksProvider).valueOr({});
          QDateTime now = ref.watch(nowProvider);
          return state::Job<HomeTodayInfo>([tasks = std::move(tasks), now = std::move(now)](const state::Cancellation &) {
              return HomeTodayInfo {todayTodoCount(tasks, now), overdueTaskCount(tasks, now)};
          });
      });
