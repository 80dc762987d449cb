// The task rows of the desktop middle column after its search: the to-do rows and the timeline
// groups of the task list, kept to the rows whose title, meta-line parts or checklist text hold the
// search text (trimmed, case ignored). An empty search passes the rows through unchanged.
//
// Typing changes the search far more often than the rows change, so each row's searchable text is
// lower-cased once per change of the rows (the search indexes) and every keystroke only looks the
// query up in those texts, on a worker.
#pragma once

#include "core/logic/tasks/timeline_records.h"
#include "providers/desktop_providers.h"
#include "providers/task_providers.h"

#include <vector>

// Whether the row holds the query, which is already trimmed and lower-cased.
bool desktopLineItemMatches(const TaskLineItem &row, const QString &query);
// The desktop search text as the filter uses it: trimmed, then lower-cased.
QString desktopSearchQuery(const QString &raw);
// The row's title, meta-line parts and checklist text, lower-cased, each apart from the next by a
// character no one types, so a query never matches across two of them.
QString desktopRowSearchText(const TaskLineItem &row);

QList<TaskLineItem> filterDesktopTodoItems(const QList<TaskLineItem> &rows, const QString &rawSearch);
// Every group keeps its bucket and title with only its matching rows; groups left empty go.
QList<TimelineGroupData> filterDesktopTimelineGroups(const QList<TimelineGroupData> &groups, const QString &rawSearch);

// The same over search texts made beforehand (one per row, in order).
QList<TaskLineItem> filterDesktopTodoItems(
    const QList<TaskLineItem> &rows, const QStringList &texts, const QString &rawSearch);
QList<TimelineGroupData> filterDesktopTimelineGroups(
    const QList<TimelineGroupData> &groups, const QList<QStringList> &texts, const QString &rawSearch);

// What the search looks up in a list of rows, made once per change of the rows. A row whose texts
// are all ASCII or without case (most Chinese texts are) needs nothing: its own texts are searched,
// ASCII letters matched either way. Only the other rows keep their text lower-cased. A search finds
// exactly the rows that holding the query in desktopRowSearchText finds.
class DesktopSearchTexts
{
public:
    DesktopSearchTexts() = default;
    explicit DesktopSearchTexts(const QList<TaskLineItem> &rows);

    qsizetype size() const { return qsizetype(_lowered.size()); }

    // The query as the rows are searched for it: the search text trimmed and lower-cased.
    struct Query;
    static Query query(const QString &rawSearch);
    // Whether row i of the rows these texts were made of (which is row) holds the query.
    bool matches(qsizetype i, const TaskLineItem &row, const Query &query) const;

private:
    std::vector<qint32> _lowered; // per row: where its lower-cased text is in _texts, or -1 for none
    QStringList _texts;
};

// The rows with their search texts, made together so that a search never meets the texts of other rows.
struct DesktopTodoSearchIndex
{
    QList<TaskLineItem> rows;
    DesktopSearchTexts texts; // one per row, in order

    // The texts follow from the rows.
    bool operator==(const DesktopTodoSearchIndex &other) const { return rows == other.rows; }
};

struct DesktopTimelineSearchIndex
{
    QList<TimelineGroupData> groups;
    QList<DesktopSearchTexts> texts; // one per group

    bool operator==(const DesktopTimelineSearchIndex &other) const { return groups == other.groups; }
};

DesktopTodoSearchIndex desktopTodoSearchIndex(const QList<TaskLineItem> &rows);
DesktopTimelineSearchIndex desktopTimelineSearchIndex(const QList<TimelineGroupData> &groups);

// The same filters over an index; they give up early, with what they have, once cancel is raised.
QList<TaskLineItem> filterDesktopTodoItems(
    const DesktopTodoSearchIndex &index, const QString &rawSearch, const state::Cancellation &cancel);
QList<TimelineGroupData> filterDesktopTimelineGroups(
    const DesktopTimelineSearchIndex &index, const QString &rawSearch, const state::Cancellation &cancel);

// Made on a worker after every change of the rows, so that a keystroke only looks its query up.
extern const state::BackgroundProvider<DesktopTodoSearchIndex> desktopTodoSearchIndexProvider;

extern const state::BackgroundProvider<DesktopTimelineSearchIndex> desktopTimelineSearchIndexProvider;

// Filtered on a worker: typing never waits for a result, and the result of the newest search wins.
extern const state::BackgroundProvider<QList<TaskLineItem>> desktopTodoItemsProvider;

extern const state::BackgroundProvider<QList<TimelineGroupData>> desktopTimelineGroupsProvider;
