// The rules of the Records tab over plain values: which task categories are record categories, the
// category at a stored index, the grouped timeline of one category with each row's custom-field
// summary, the chip counts, and how the one-off load of the field values joins the cache.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/task_fields.h"
#include "core/logic/tasks/timeline_records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

// "会议", "外出", "用章", "物资", "公文": the record categories when the options give none.
const QStringList &defaultRecordCategories();

// The five built-in record names the options hold, in their fixed order, then every option that is
// not one of the seven built-ins, in the options' order; the defaults when that leaves nothing.
QStringList recordCategoriesOf(const QStringList &options);

// The name at the index clamped into the list; the defaults stand in for a missing or empty list.
QString recordCategoryAt(int index, const std::optional<QStringList> &list = std::nullopt);

// At most the first two shown field pairs of the task, each "name：value", joined by " · ".
QString taskFieldSummary(const QString &category, const TaskFieldValues &values);

// The row with " · " + summary appended to its meta line in emphasis.
TaskLineItem withFieldSummary(const TaskLineItem &item, const QString &summary);

// The tasks whose trimmed category is the trimmed name, grouped as the task list groups them; with
// field values, every row whose task has some to show carries its summary.
QList<TimelineGroupData> recordTimelineGroups(const QList<Task> &tasks, const QString &category,
    const QDateTime &now, const QSet<qint64> &attachmentTaskIds, const QSet<qint64> &demoTaskIds,
    const TaskFieldsMap &fieldValues);

// For each name, the tasks whose trimmed category equals it (done ones included).
QList<int> recordCategoryCounts(const QStringList &names, const QList<Task> &tasks);

// What the cache holds once the stored values have been read: the loaded values, except for every
// task whose entry changed in the cache while the read ran (set, replaced or removed by an editor),
// which keeps what the cache has now.
TaskFieldsMap mergeLoadedTaskFields(
    const TaskFieldsMap &loaded, const TaskFieldsMap &cacheAtStart, const TaskFieldsMap &cacheNow);
