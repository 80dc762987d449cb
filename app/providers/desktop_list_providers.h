// The task rows of the desktop middle column after its search: the to-do rows and the timeline
// groups of the task list, kept to the rows whose title, meta-line parts or checklist text hold the
// search text (trimmed, case ignored). An empty search passes the rows through unchanged.
#pragma once

#include "core/logic/timeline_records.h"
#include "providers/desktop_providers.h"
#include "providers/task_providers.h"

// Whether the row holds the query, which is already trimmed and lower-cased.
bool desktopLineItemMatches(const TaskLineItem &row, const QString &query);
// The desktop search text as the filter uses it: trimmed, then lower-cased.
QString desktopSearchQuery(const QString &raw);
QList<TaskLineItem> filterDesktopTodoItems(const QList<TaskLineItem> &rows, const QString &rawSearch);
// Every group keeps its bucket and title with only its matching rows; groups left empty go.
QList<TimelineGroupData> filterDesktopTimelineGroups(const QList<TimelineGroupData> &groups, const QString &rawSearch);

inline const auto desktopTodoItemsProvider = state::Provider<QList<TaskLineItem>>([](state::Ref &ref) {
    return filterDesktopTodoItems(ref.watch(todoItemsProvider), ref.watch(desktopSearchProvider));
});

inline const auto desktopTimelineGroupsProvider = state::Provider<QList<TimelineGroupData>>([](state::Ref &ref) {
    return filterDesktopTimelineGroups(ref.watch(timelineGroupsProvider), ref.watch(desktopSearchProvider));
});
