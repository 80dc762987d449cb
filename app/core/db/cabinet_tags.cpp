/*
 * Each function here passes its object and the cabinetTagsColumns tuple to a shared columns
 * routine, so the tuple alone decides which fields are converted, hashed, merged or reported
 * missing, and a field left out of it is silently skipped.
 */
#include "core/db/cabinet_tags.h"

ColumnMap CabinetTag::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, cabinetTagsColumns);
}

CabinetTag CabinetTag::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<CabinetTag>(map, cabinetTagsColumns);
}

std::size_t qHash(const CabinetTag &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, cabinetTagsColumns);
}

CabinetTagsCompanion CabinetTagsCompanion::copyWith(const CabinetTagsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, cabinetTagsColumns);
}

ColumnMap CabinetTagsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, cabinetTagsColumns);
}

QStringList CabinetTagsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, cabinetTagsColumns);
}
