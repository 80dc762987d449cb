// The keyword category rules of the run: the holder filled from the unsynchronised settings row
// "category_rules" and replaced by every save, and the matcher in use. The holder lives for the
// whole run once created; it knows whether the stored rules have been read into it, so that no
// save ever starts from an empty list that merely has not been loaded yet.
#pragma once

#include "core/logic/tasks/category_rules.h"
#include "providers/core_providers.h"

#include "platform/state/state.h"

#include <qcoro/qcorotask.h>

#include <memory>

class AppDatabase;

class CategoryRulesNotifier : public state::Notifier<QList<CategoryRule>>
{
public:
    QList<CategoryRule> build() { return {}; }

    void set(QList<CategoryRule> rules)
    {
        _loaded = true;
        state = std::move(rules);
    }
    // Whether the stored rules have been read (or saved) in this run.
    bool isLoaded() const { return _loaded; }

private:
    bool _loaded = false;
};

extern const state::NotifierProvider<CategoryRulesNotifier> categoryRulesProvider;

extern const state::Provider<std::shared_ptr<const CategoryMatcher>> categoryMatcherProvider;

// The stored rules, read once: no row is no rules, and a text that does not read is no rules.
QCoro::Task<QList<CategoryRule>> getCategoryRulesOnce(AppDatabase *db);
// Writes the list into the row (insert, or a new value for the existing key).
QCoro::Task<> saveCategoryRules(AppDatabase *db, QList<CategoryRule> rules);
