// A task log entry: one row of task_logs.
//
// TaskLog is the whole row as read; TaskLogsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct TaskLogsCompanion;

struct TaskLog
{
    qint64 id = 0;
    qint64 taskId = 0;
    QDateTime timestamp; // time of the entry
    LogType type{};
    QString content;

    bool operator==(const TaskLog &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static TaskLog fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const TaskLog &record, std::size_t seed = 0);

struct TaskLogsCompanion
{
    Value<qint64> id{};
    Value<qint64> taskId{};
    Value<QDateTime> timestamp{};
    Value<LogType> type{};
    Value<QString> content{};

    bool operator==(const TaskLogsCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static TaskLogsCompanion insert(qint64 taskId, LogType type, QString content);
    // A copy with the present fields of changes written over this one.
    TaskLogsCompanion copyWith(const TaskLogsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of task_logs, in order.
inline constexpr const char *taskLogsTableName = "task_logs";
inline constexpr auto taskLogsColumns = std::make_tuple(
    column("id", &TaskLog::id, &TaskLogsCompanion::id),
    column("task_id", &TaskLog::taskId, &TaskLogsCompanion::taskId, true),
    column("timestamp", &TaskLog::timestamp, &TaskLogsCompanion::timestamp),
    column("type", &TaskLog::type, &TaskLogsCompanion::type, true),
    column("content", &TaskLog::content, &TaskLogsCompanion::content, true));
