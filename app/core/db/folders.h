// A folder of the file cabinet: one row of folders, keyed by id. Its two times are epoch milliseconds.
//
// Folder is the whole row as read; FoldersCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct FoldersCompanion;

struct Folder
{
    QString id; // "cabinet-root" for the root
    std::optional<QString> parentId; // none for the root
    QString name;
    int sortOrder = 0; // order among siblings
    bool redFlag = false;
    qint64 createdAt = 0; // epoch milliseconds
    qint64 updatedAt = 0; // epoch milliseconds

    bool operator==(const Folder &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static Folder fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const Folder &record, std::size_t seed = 0);

struct FoldersCompanion
{
    Value<QString> id{};
    Value<std::optional<QString>> parentId{};
    Value<QString> name{};
    Value<int> sortOrder{};
    Value<bool> redFlag{};
    Value<qint64> createdAt{};
    Value<qint64> updatedAt{};

    bool operator==(const FoldersCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static FoldersCompanion insert(QString id, QString name, qint64 createdAt, qint64 updatedAt);
    // A copy with the present fields of changes written over this one.
    FoldersCompanion copyWith(const FoldersCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of folders, in order.
inline constexpr const char *foldersTableName = "folders";
inline constexpr auto foldersColumns = std::make_tuple(
    column("id", &Folder::id, &FoldersCompanion::id, true),
    column("parent_id", &Folder::parentId, &FoldersCompanion::parentId),
    column("name", &Folder::name, &FoldersCompanion::name, true),
    column("sort_order", &Folder::sortOrder, &FoldersCompanion::sortOrder),
    column("red_flag", &Folder::redFlag, &FoldersCompanion::redFlag),
    column("created_at", &Folder::createdAt, &FoldersCompanion::createdAt, true),
    column("updated_at", &Folder::updatedAt, &FoldersCompanion::updatedAt, true));
