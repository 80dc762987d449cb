// The two numbers of the today bar: the tasks due today or already overdue, and the overdue ones,
// over the tasks outside the recycle bin (none while they load) at the shared "now". Counted on a
// worker: over 100,000 tasks the count takes longer than a frame. While the tasks cannot be read
// there are no numbers to give, and the bar says so instead of counting none.
#pragma once

#include "core/logic/tasks/task_report.h"
#include "providers/task_providers.h"

#include "platform/state/background_provider.h"

struct HomeTodayInfo
{
    int todayTodo = 0; // today or overdue bucket
    int overdue = 0;
    bool readFailed = false;

    bool operator==(const HomeTodayInfo &) const = default;
};

extern const state::BackgroundProvider<HomeTodayInfo> homeTodayInfoProvider;
