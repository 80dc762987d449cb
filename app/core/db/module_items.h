// A work-module record: one row of module_items.
//
// ModuleItem is the whole row as read; ModuleItemsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct ModuleItemsCompanion;

struct ModuleItem
{
    qint64 id = 0;
    WorkModule module{};
    QString title;
    QDateTime date; // date of the record
    TaskStatus status{};
    QString detail; // JSON object of the module's fields; default "{}"
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const ModuleItem &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static ModuleItem fromColumns(const ColumnMap &columns);
    // A copy with the present fields of changes replaced; a nullable field given as NULL is cleared.
    ModuleItem copyWith(const ModuleItemsCompanion &changes) const;
};

std::size_t qHash(const ModuleItem &record, std::size_t seed = 0);

struct ModuleItemsCompanion
{
    Value<qint64> id{};
    Value<WorkModule> module{};
    Value<QString> title{};
    Value<QDateTime> date{};
    Value<TaskStatus> status{};
    Value<QString> detail{};
    Value<QDateTime> createdAt{};
    Value<QDateTime> updatedAt{};

    bool operator==(const ModuleItemsCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static ModuleItemsCompanion insert(WorkModule module, QString title, QDateTime date, TaskStatus status);
    // A copy with the present fields of changes written over this one.
    ModuleItemsCompanion copyWith(const ModuleItemsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of module_items, in order.
inline constexpr const char *moduleItemsTableName = "module_items";
inline constexpr auto moduleItemsColumns = std::make_tuple(
    column("id", &ModuleItem::id, &ModuleItemsCompanion::id),
    column("module", &ModuleItem::module, &ModuleItemsCompanion::module, true),
    column("title", &ModuleItem::title, &ModuleItemsCompanion::title, true),
    column("date", &ModuleItem::date, &ModuleItemsCompanion::date, true),
    column("status", &ModuleItem::status, &ModuleItemsCompanion::status, true),
    column("detail", &ModuleItem::detail, &ModuleItemsCompanion::detail),
    column("created_at", &ModuleItem::createdAt, &ModuleItemsCompanion::createdAt),
    column("updated_at", &ModuleItem::updatedAt, &ModuleItemsCompanion::updatedAt));
