/*
 * Maps attachment rows to and from column maps through the attachmentsColumns tuple, which pairs
 * each column name with its record field and companion field.
 */
#include "core/db/attachments.h"

ColumnMap Attachment::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, attachmentsColumns);
}

Attachment Attachment::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<Attachment>(map, attachmentsColumns);
}

std::size_t qHash(const Attachment &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, attachmentsColumns);
}

AttachmentsCompanion AttachmentsCompanion::insert(QString name, QString path)
{
    // The other seventeen columns, id included, stay absent, so toColumns omits them unless the
    // caller sets them.
    AttachmentsCompanion c;
    c.name = std::move(name);
    c.path = std::move(path);
    return c;
}

AttachmentsCompanion AttachmentsCompanion::copyWith(const AttachmentsCompanion &changes) const
{
    // A folderId present as NULL in changes clears the folder, while an absent one keeps this
    // row's value.
    return columns::applyCompanion(*this, changes, attachmentsColumns);
}

ColumnMap AttachmentsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, attachmentsColumns);
}

QStringList AttachmentsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, attachmentsColumns);
}
