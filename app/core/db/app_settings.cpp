/*
 * Turns settings rows into column maps and back, and hashes, merges and checks them, by passing
 * the single appSettingsColumns tuple to the shared columns helpers, so a field missing from that
 * tuple is skipped by them all.
 */
#include "core/db/app_settings.h"

ColumnMap AppSetting::toColumns(bool nullToAbsent) const
{
    return columns::recordToColumns(*this, nullToAbsent, appSettingsColumns);
}

AppSetting AppSetting::fromColumns(const ColumnMap &map)
{
    return columns::recordFromColumns<AppSetting>(map, appSettingsColumns);
}

std::size_t qHash(const AppSetting &record, std::size_t seed)
{
    return columns::hashRecord(record, seed, appSettingsColumns);
}

AppSettingsCompanion AppSettingsCompanion::insert(QString key, QString value)
{
    // Both columns are marked required in the tuple, so a row started here leaves missingRequired
    // nothing to report.
    AppSettingsCompanion c;
    c.key = std::move(key);
    c.value = std::move(value);
    return c;
}

AppSettingsCompanion AppSettingsCompanion::copyWith(const AppSettingsCompanion &changes) const
{
    return columns::applyCompanion(*this, changes, appSettingsColumns);
}

ColumnMap AppSettingsCompanion::toColumns() const
{
    return columns::companionToColumns(*this, appSettingsColumns);
}

QStringList AppSettingsCompanion::missingRequired() const
{
    return columns::missingRequiredColumns(*this, appSettingsColumns);
}
