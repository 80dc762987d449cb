/*
 * Connects ModuleItem and ModuleItemsCompanion to the shared column templates, with
 * moduleItemsColumns deciding which fields take part and in what order. A field left out of that
 * tuple would be neither stored, read back nor hashed.
 */
#include "core/db/module_items.h"

ColumnMap ModuleItem::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, moduleItemsColumns);
}

ModuleItem ModuleItem::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<ModuleItem>(map, moduleItemsColumns);
}

ModuleItem ModuleItem::copyWith(const ModuleItemsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, moduleItemsColumns);
}

std::size_t qHash(const ModuleItem &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, moduleItemsColumns);
}

ModuleItemsCompanion ModuleItemsCompanion::insert(WorkModule module, QString title, QDateTime date, TaskStatus status)
{
    ModuleItemsCompanion c;
    // id, detail and both timestamps stay absent, so Table::insert does not name them in its
    // statement and the database fills them in.
    c.module = std::move(module);
    c.title = std::move(title);
    c.date = std::move(date);
    c.status = std::move(status);
    return c;
}

ModuleItemsCompanion ModuleItemsCompanion::copyWith(const ModuleItemsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, moduleItemsColumns);
}

ColumnMap ModuleItemsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, moduleItemsColumns);
}

QStringList ModuleItemsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, moduleItemsColumns);
}
