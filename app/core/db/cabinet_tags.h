// A tag of the file cabinet: one row of cabinet_tags, keyed by name.
//
// CabinetTag is the whole row as read; CabinetTagsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct CabinetTagsCompanion;

struct CabinetTag
{
    QString name; // the key
    QDateTime createdAt;

    bool operator==(const CabinetTag &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static CabinetTag fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const CabinetTag &record, std::size_t seed = 0);

struct CabinetTagsCompanion
{
    Value<QString> name{};
    Value<QDateTime> createdAt{};

    bool operator==(const CabinetTagsCompanion &) const = default;

    // A copy with the present fields of changes written over this one.
    CabinetTagsCompanion copyWith(const CabinetTagsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of cabinet_tags, in order.
inline constexpr const char *cabinetTagsTableName = "cabinet_tags";
inline constexpr auto cabinetTagsColumns = std::make_tuple(
    column("name", &CabinetTag::name, &CabinetTagsCompanion::name, true),
    column("created_at", &CabinetTag::createdAt, &CabinetTagsCompanion::createdAt));
