/*
 * Conversion, hashing, merging and the required check all walk the deletedRecordsColumns tuple
 * through the shared columns routines, so a field missing from that tuple is skipped by them.
 */
#include "core/db/deleted_records.h"

ColumnMap DeletedRecord::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, deletedRecordsColumns);
}

DeletedRecord DeletedRecord::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<DeletedRecord>(map, deletedRecordsColumns);
}

std::size_t qHash(const DeletedRecord &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, deletedRecordsColumns);
}

// Sets just the two required columns, so missingRequired comes back empty; id and deletedAt stay
// absent, and toColumns leaves them out instead of writing NULL.
DeletedRecordsCompanion DeletedRecordsCompanion::insert(QString kind, qint64 remoteId)
{
    DeletedRecordsCompanion c;
    c.kind = std::move(kind);
    c.remoteId = std::move(remoteId);
    return c;
}

DeletedRecordsCompanion DeletedRecordsCompanion::copyWith(const DeletedRecordsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, deletedRecordsColumns);
}

ColumnMap DeletedRecordsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, deletedRecordsColumns);
}

QStringList DeletedRecordsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, deletedRecordsColumns);
}
