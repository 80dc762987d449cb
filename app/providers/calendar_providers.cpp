#include "providers/calendar_providers.h"

#include "core/logic/calendar/calendar_entry_map.h"
#include "providers/data_providers.h"
#include "providers/duty_providers.h"
#include "providers/task_providers.h"

const state::Family<state::BackgroundProvider<MonthEntryMap>, CalendarMapKey> calendarEntryMapProvider
    = state::BackgroundProvider<MonthEntryMap>::family<CalendarMapKey>([](state::Ref &ref, CalendarMapKey key) {
          // A map holds every task (some 10 MB at 100,000): the map of a year no screen shows any
          // more is let go, not kept for a visit that may never come.
          ref.letGoWhenUnwanted();
          // Rows still loading, or whose query failed, count as none: the calendar shows no error.
          QList<Task> tasks = ref.watch(tasksProvider).valueOr({});
          QList<ModuleItem> schedule = ref.watch(moduleItemsProvider(WorkModule::schedule)).valueOr({});
          QList<ModuleItem> duty;
          if (key.dutyEnabled)
              duty = ref.watch(moduleItemsProvider(WorkModule::duty)).valueOr({});
          DutyRosterData roster = ref.watch(dutyRosterProvider);
          return state::Job<MonthEntryMap>(
              [tasks = std::move(tasks), schedule = std::move(schedule), duty = std::move(duty),
                  roster = std::move(roster), year = key.rotaYear](
                  const state::Cancellation &) { return buildCalendarEntryMap(tasks, schedule, duty, roster, year); });
      });
