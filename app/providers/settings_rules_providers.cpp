/*
 * Reads and writes the category rules as one encoded text in a settings row. Neither function
 * touches the holder: callers pass the list to its set() themselves, which also marks it as
 * loaded.
 */
#include "providers/settings_rules_providers.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"

const state::NotifierProvider<CategoryRulesNotifier> categoryRulesProvider = state::NotifierProvider<CategoryRulesNotifier>();

const state::Provider<std::shared_ptr<const CategoryMatcher>> categoryMatcherProvider = state::Provider<std::shared_ptr<const CategoryMatcher>>(
    [](state::Ref &) { return std::shared_ptr<const CategoryMatcher>(std::make_shared<KeywordCategoryMatcher>()); });


QCoro::Task<QList<CategoryRule>> getCategoryRulesOnce(AppDatabase *db)
{
    auto reading = db->taskDao().getSetting(QString::fromLatin1(categoryRulesSettingKey));
    const std::optional<QString> text = co_await reading;
    co_return text ? decodeCategoryRules(*text) : QList<CategoryRule>();
}

QCoro::Task<> saveCategoryRules(AppDatabase *db, QList<CategoryRule> rules)
{
    // The whole list is encoded each time, so a save replaces the earlier rules and merges
    // nothing.
    auto writing = db->taskDao().putSetting(QString::fromLatin1(categoryRulesSettingKey), encodeCategoryRules(rules));
    co_await writing;
}
