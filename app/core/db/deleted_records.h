// A row deleted for good, kept until synchronisation has passed it on: one row of deleted_records.
//
// DeletedRecord is the whole row as read; DeletedRecordsCompanion a partial row, the form in which inserts and
// partial updates are written: each field absent, present, or (nullable columns) present as NULL.
#pragma once

#include "core/db/columns.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct DeletedRecordsCompanion;

struct DeletedRecord
{
    qint64 id = 0;
    QString kind; // kind of the deleted row
    qint64 remoteId = 0; // id of the deleted row
    QDateTime deletedAt;

    bool operator==(const DeletedRecord &) const = default;

    // Every column; an optional field without a value is left out when nullToAbsent is set, NULL otherwise.
    ColumnMap toColumns(bool nullToAbsent) const;
    // The record of a row given as every column (as toColumns writes it without nullToAbsent).
    static DeletedRecord fromColumns(const ColumnMap &columns);
};

std::size_t qHash(const DeletedRecord &record, std::size_t seed = 0);

struct DeletedRecordsCompanion
{
    Value<qint64> id{};
    Value<QString> kind{};
    Value<qint64> remoteId{};
    Value<QDateTime> deletedAt{};

    bool operator==(const DeletedRecordsCompanion &) const = default;

    // The columns an insert must give; set any other column on the result.
    static DeletedRecordsCompanion insert(QString kind, qint64 remoteId);
    // A copy with the present fields of changes written over this one.
    DeletedRecordsCompanion copyWith(const DeletedRecordsCompanion &changes) const;
    // The present columns in column order; present without a value is NULL.
    ColumnMap toColumns() const;
    // Required columns (NOT NULL without default) this row leaves out; an insert must refuse them.
    QStringList missingRequired() const;
};

// The columns of deleted_records, in order.
inline constexpr const char *deletedRecordsTableName = "deleted_records";
inline constexpr auto deletedRecordsColumns = std::make_tuple(
    column("id", &DeletedRecord::id, &DeletedRecordsCompanion::id),
    column("kind", &DeletedRecord::kind, &DeletedRecordsCompanion::kind, true),
    column("remote_id", &DeletedRecord::remoteId, &DeletedRecordsCompanion::remoteId, true),
    column("deleted_at", &DeletedRecord::deletedAt, &DeletedRecordsCompanion::deletedAt));
