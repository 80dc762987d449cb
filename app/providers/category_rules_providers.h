// The keyword rules of categories as the screens share them: the rules editor of the settings and
// the task edit sheet both load the stored rules once and put them here, and the sheet reads the
// rules from here when it files a new task by its name.
#pragma once

#include "core/logic/category_rules.h"

#include "platform/state/state.h"

#include <qcoro/qcorotask.h>

class AppDatabase;

class CategoryRulesNotifier : public state::Notifier<QList<CategoryRule>>
{
public:
    QList<CategoryRule> build() { return {}; }
    void set(QList<CategoryRule> rules) { state = std::move(rules); }
};

// Empty until a screen has loaded or edited the rules.
inline const auto categoryRulesProvider = state::NotifierProvider<CategoryRulesNotifier>();

// The rules of the settings row "category_rules", read once; the empty list without the row.
QCoro::Task<QList<CategoryRule>> getCategoryRulesOnce(AppDatabase &db);
