// A task: one row of tasks.
//
// Task is the whole row as read; TasksCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct TasksCompanion;

struct Task
{
    qint64 id = 0; // task id, assigned by SQLite
    QString name;
    QString category; // category name; default "任务"
    TaskSource source{};
    QDateTime assignDate; // day the task was assigned
    QDateTime deadline; // due date and time
    QString assigner; // who assigned it
    QString partners; // JSON list of PartnerUnit; default "[]"
    QString stages; // JSON list text, carried unchanged; default "[]"
    std::optional<QString> checklist; // JSON list of ChecklistItem
    TaskStatus status{};
    TaskPriority priority{};
    QString remark;
    QString workSummary;
    int progress = 0; // completion in percent
    QString code; // task code
    std::optional<QString> department; // department name
    std::optional<QDateTime> deletedAt; // set while the task lies in the recycle bin
    QDateTime createdAt;
    QDateTime updatedAt; // time of the last edit
    std::optional<QDateTime> completedAt;
    std::optional<QString> repeatRule; // name of a RepeatRule; anything else does not repeat
    std::optional<int> repeatCount; // repetitions so far

    bool operator==(const Task &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static Task fromColumns(const ColumnMap &columns);
    // A copy with the present fields of changes replaced; a nullable field given as NULL is cleared.
    Task copyWith(const TasksCompanion &changes) const;
};

std::size_t qHash(const Task &record, std::size_t seed = 0);

struct TasksCompanion
{
    Value<qint64> id{};
    Value<QString> name{};
    Value<QString> category{};
    Value<TaskSource> source{};
    Value<QDateTime> assignDate{};
    Value<QDateTime> deadline{};
    Value<QString> assigner{};
    Value<QString> partners{};
    Value<QString> stages{};
    Value<std::optional<QString>> checklist{};
    Value<TaskStatus> status{};
    Value<TaskPriority> priority{};
    Value<QString> remark{};
    Value<QString> workSummary{};
    Value<int> progress{};
    Value<QString> code{};
    Value<std::optional<QString>> department{};
    Value<std::optional<QDateTime>> deletedAt{};
    Value<QDateTime> createdAt{};
    Value<QDateTime> updatedAt{};
    Value<std::optional<QDateTime>> completedAt{};
    Value<std::optional<QString>> repeatRule{};
    Value<std::optional<int>> repeatCount{};

    bool operator==(const TasksCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static TasksCompanion insert(QString name, TaskSource source, QDateTime assignDate, QDateTime deadline, TaskStatus status, TaskPriority priority);
    // A copy with the present fields of changes written over this one.
    TasksCompanion copyWith(const TasksCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of tasks, in order.
inline constexpr const char *tasksTableName = "tasks";
inline constexpr auto tasksColumns = std::make_tuple(
    column("id", &Task::id, &TasksCompanion::id),
    column("name", &Task::name, &TasksCompanion::name, true),
    column("category", &Task::category, &TasksCompanion::category),
    column("source", &Task::source, &TasksCompanion::source, true),
    column("assign_date", &Task::assignDate, &TasksCompanion::assignDate, true),
    column("deadline", &Task::deadline, &TasksCompanion::deadline, true),
    column("assigner", &Task::assigner, &TasksCompanion::assigner),
    column("partners", &Task::partners, &TasksCompanion::partners),
    column("stages", &Task::stages, &TasksCompanion::stages),
    column("checklist", &Task::checklist, &TasksCompanion::checklist),
    column("status", &Task::status, &TasksCompanion::status, true),
    column("priority", &Task::priority, &TasksCompanion::priority, true),
    column("remark", &Task::remark, &TasksCompanion::remark),
    column("work_summary", &Task::workSummary, &TasksCompanion::workSummary),
    column("progress", &Task::progress, &TasksCompanion::progress),
    column("code", &Task::code, &TasksCompanion::code),
    column("department", &Task::department, &TasksCompanion::department),
    column("deleted_at", &Task::deletedAt, &TasksCompanion::deletedAt),
    column("created_at", &Task::createdAt, &TasksCompanion::createdAt),
    column("updated_at", &Task::updatedAt, &TasksCompanion::updatedAt),
    column("completed_at", &Task::completedAt, &TasksCompanion::completedAt),
    column("repeat_rule", &Task::repeatRule, &TasksCompanion::repeatRule),
    column("repeat_count", &Task::repeatCount, &TasksCompanion::repeatCount));
