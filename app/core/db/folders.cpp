/*
 * Connects Folder and FoldersCompanion to the shared column templates, each function passing its
 * record and foldersColumns along. Reading, writing, hashing and merging therefore all follow that
 * one tuple, and a column missing from it is missing from each of them.
 */
#include "core/db/folders.h"

ColumnMap Folder::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, foldersColumns);
}

Folder Folder::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<Folder>(map, foldersColumns);
}

std::size_t qHash(const Folder &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, foldersColumns);
}

FoldersCompanion FoldersCompanion::insert(QString id, QString name, qint64 createdAt, qint64 updatedAt)
{
    FoldersCompanion c;
    // Sets the four columns foldersColumns marks as required; parentId, sortOrder and redFlag stay
    // absent.
    c.id = std::move(id);
    c.name = std::move(name);
    c.createdAt = std::move(createdAt);
    c.updatedAt = std::move(updatedAt);
    return c;
}

FoldersCompanion FoldersCompanion::copyWith(const FoldersCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, foldersColumns);
}

ColumnMap FoldersCompanion::toColumns() const
{
    return columns::companionToColumns(*this, foldersColumns);
}

QStringList FoldersCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, foldersColumns);
}
