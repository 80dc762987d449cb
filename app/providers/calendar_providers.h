// The calendar's map of entries by day, made on a worker from copies of the tasks, the schedule
// records, the duty records (when the calendar shows them) and the duty roster, with the rota's
// days of one year. A calendar screen listens to the map of its shown year and swaps in each new
// result; no map is made while no screen listens, and a newer result always wins over an older one.
// Once no screen listens to a year's map any more, that map is freed; a later visit makes it anew.
#pragma once

#include "core/logic/calendar/calendar_entries.h"

#include "platform/state/background_provider.h"
#include "platform/state/family.h"

#include <compare>

// Which map: with or without the duty module's records, and the year of the rota's days.
struct CalendarMapKey
{
    bool dutyEnabled = false;
    int rotaYear = 0;

    auto operator<=>(const CalendarMapKey &) const = default;
};

extern const state::Family<state::BackgroundProvider<MonthEntryMap>, CalendarMapKey> calendarEntryMapProvider;
