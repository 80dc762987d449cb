/*
 * Maps each settings row's optional text to the value readers get, and works out what start-up
 * should write. The bootstrap routines build on the same defaults as the readers, so seeding a row
 * does not change what is seen.
 */
#include "core/logic/settings/settings_kv_rows.h"

#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/departments.h"

QStringList categoriesFromRow(const std::optional<QString> &text)
{
    if (!text)
        return builtinCategories();
    // Tested before merging, since adding the built-ins to a current-form list would bring back
    // ones the user removed.
    if (isCategoriesRowMigrated(*text))
        return decodeCustomCategories(*text);
    return allCategoryOptions(decodeCustomCategories(*text));
}

std::optional<QString> categoriesBootstrapText(const std::optional<QString> &text)
{
    if (text && isCategoriesRowMigrated(*text))
        return std::nullopt;
    // Going through the reader carries an older row's own names into the rewritten text.
    return encodeCustomCategories(categoriesFromRow(text));
}

QStringList departmentsFromRow(const std::optional<QString> &text)
{
    return text ? decodeDepartments(*text) : QStringList();
}

QList<DocTemplate> docTemplatesFromRow(const std::optional<QString> &text)
{
    return text ? decodeDocTemplates(*text) : builtinDocTemplates();
}

std::optional<QString> docTemplatesBootstrapText(const std::optional<QString> &text)
{
    if (text)
        return std::nullopt;
    return encodeDocTemplates(builtinDocTemplates());
}

QList<NotifyTemplate> notifyTemplatesFromRow(const std::optional<QString> &text)
{
    return text ? decodeNotifyTemplates(*text) : QList<NotifyTemplate>();
}

std::optional<UserProfileKv> userProfileFromRow(const std::optional<QString> &text)
{
    return text ? UserProfileKv::decode(*text) : std::nullopt;
}
