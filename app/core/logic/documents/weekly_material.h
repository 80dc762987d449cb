// The material of a weekly report: every task and work-module record of a date range as one line of
// report text, grouped by category and, for tasks, by department; with the day labels, the date
// line, the file name and the default range the weekly page shows around it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct Task;
struct ModuleItem;

// One task or module record as report material.
struct MaterialEntry
{
    QString kind; // "task", or the stored name of the record's module
    QString category; // the task's category ("未分类" when blank), or the module's label
    std::optional<QString> department; // tasks only
    QString title;
    QDateTime date; // assign date of a task, date of a record
    QString state; // "推进中", "已办结", the overdue text; empty for a record
    QStringList details; // bracketed parts "〔…〕", never an empty text

    // The title, the state in full-width brackets when there is one, then every detail.
    QString line() const;

    bool operator==(const MaterialEntry &) const = default;
};

// A named group of entries, in the order the material keeps them.
struct MaterialGroup
{
    QString name;
    QList<MaterialEntry> entries;

    bool operator==(const MaterialGroup &) const = default;
};

struct WeeklyMaterial
{
    QList<MaterialGroup> byCategory; // only categories with at least one entry
    QList<MaterialGroup> byDepartment; // task entries with a department
    QDateTime start;
    QDateTime end;

    // The entries of a category; empty when it has none.
    QList<MaterialEntry> entriesOfCategory(const QString &category) const;

    bool operator==(const WeeklyMaterial &) const = default;
};

// The tasks and records whose day lies from start's day to end's day, both included, kept when
// their category is one of categories. Records of the schedule module never take part. Reads the
// clock once (for the overdue days of a task).
WeeklyMaterial collectWeeklyMaterial(const QList<Task> &tasks, const QList<ModuleItem> &modules, const QDateTime &start,
    const QDateTime &end, const QStringList &categories);

MaterialEntry taskToEntry(const Task &task, const QDateTime &now);
MaterialEntry moduleToEntry(const ModuleItem &item);

// The tasks' categories, trimmed, without blank ones, each once, in order of first appearance.
QStringList distinctTaskCategories(const QList<Task> &tasks);
// distinctTaskCategories followed by the five module categories "会议", "公文", "外出", "用章", "物资".
QStringList weeklyCategoryOptions(const QList<Task> &tasks);

// "03-09 周一".
QString weekDayLabel(const QDateTime &t);
// "2026年03月09日 — 2026年03月13日".
QString weekDateLabel(const QDateTime &start, const QDateTime &end);
// "周报_2026-03-09_03-13.docx"; the end's year is not written.
QString weeklyDocxFileName(const QDateTime &start, const QDateTime &end);

// Local midnight of the Monday of the date's week.
QDateTime mondayOf(const QDateTime &t);
// Monday 00:00 and Friday 00:00 of now's week.
std::pair<QDateTime, QDateTime> defaultWeekRange(const QDateTime &now);
