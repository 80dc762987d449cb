// Custom fields of tasks: the fields each category offers (the venue of a meeting, the reference
// number of an official document …), the values entered per task and their stored text. All tasks'
// values live as one JSON text in the settings row "sync_kv_task_fields", which stays on the device
// (it is no server key) and travels only in backups.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/utils/ordered_map.h"

#include <utility>

class AppDatabase;

inline constexpr auto taskFieldsRowKey = "sync_kv_task_fields";

// Only tells the editor which input to offer: every value is stored as text.
enum class CategoryFieldType { text, number, date };

struct CategoryFieldSpec
{
    QString name; // also the key the value is stored under
    CategoryFieldType type = CategoryFieldType::text;

    bool operator==(const CategoryFieldSpec &) const = default;
};

// Field name → value of one task, in the order the values were entered: the display shows the fields
// the category does not define in that order.
using TaskFieldValues = OrderedMap<QString>;
// Task key → the task's values, in stored order.
using TaskFieldsMap = OrderedMap<TaskFieldValues>;
// A (name, value) pair to show.
using TaskFieldEntry = std::pair<QString, QString>;

// The fields of the trimmed category name, in table order; none for a blank or field-less name.
QList<CategoryFieldSpec> taskFieldSpecsFor(const QString &category);
QStringList taskFieldKeysFor(const QString &category);

// The (name, trimmed value) pairs to show: the category's fields in table order, then every other
// stored field in stored order; blank values are left out.
QList<TaskFieldEntry> orderedTaskFieldEntries(const QString &category, const TaskFieldValues &values);

// Tolerant: unreadable text gives the empty map, bad entries are skipped, blank values dropped.
TaskFieldsMap decodeTaskFieldsKv(const QString &text);
// {"v":1,"tasks":{task key:{name:value}}}, compact.
QString encodeTaskFieldsKv(const TaskFieldsMap &tasks);

// A copy with the task's entry replaced (appended when new), or removed for empty values.
TaskFieldsMap withTaskFields(const TaskFieldsMap &tasks, const QString &taskKey, const TaskFieldValues &values);

// The stored map; empty when the row is absent.
QCoro::Task<TaskFieldsMap> getTaskFieldsOnce(AppDatabase &db);
// Trims every value, drops the blank ones and stores the rest as the task's values (no values left
// removes the task's entry); returns the cleaned values, which the edit sheet puts into the cache.
// The values as they are stored: trimmed, blank ones dropped.
TaskFieldValues cleanedTaskFieldValues(const TaskFieldValues &values);
QCoro::Task<TaskFieldValues> saveTaskCustomFields(AppDatabase &db, QString taskKey, TaskFieldValues values);
