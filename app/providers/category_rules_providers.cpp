/*
 * Reads the stored category rules through the task DAO and decodes their text, without putting
 * them into the shared notifier.
 */
#include "providers/category_rules_providers.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"

QCoro::Task<QList<CategoryRule>> getCategoryRulesOnce(AppDatabase &db)
{
    auto reading = db.taskDao().getSetting(QString::fromLatin1(categoryRulesSettingKey));
    const std::optional<QString> text = co_await reading;
    co_return text ? decodeCategoryRules(*text) : QList<CategoryRule> {};
}
