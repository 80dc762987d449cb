/*
 * Takes the task list and the time while the provider is built, then hands both to a job that does
 * the counting. A failed read still starts a job, which returns at once with the failure flag
 * instead of counting.
 */
#include "providers/home_today_providers.h"

const state::BackgroundProvider<HomeTodayInfo> homeTodayInfoProvider
    = state::BackgroundProvider<HomeTodayInfo>([](state::Ref &ref) {
          const state::AsyncValue<QList<Task>> read = ref.watch(tasksProvider);
          QDateTime now = ref.watch(nowProvider);
          // The failure stands while the read is tried again, as the list's error view does.
          const bool failed = read.hasError();
          QList<Task> tasks = failed ? QList<Task>() : read.valueOr({});
          // The job owns its copies and never uses ref, so its input cannot change while it
          // counts.
          return state::Job<HomeTodayInfo>(
              [failed, tasks = std::move(tasks), now = std::move(now)](const state::Cancellation &) {
                  if (failed)
                      return HomeTodayInfo {0, 0, true};
                  return HomeTodayInfo {todayTodoCount(tasks, now), overdueTaskCount(tasks, now)};
              });
      });
