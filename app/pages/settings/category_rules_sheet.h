// The sheet that edits the keyword category rules: the rules in priority order with their arrows,
// edit, delete and switch, and below them the field and the category chips of a new rule.
#pragma once

#include "core/logic/tasks/category_rules.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class FlowLayout;
class QLineEdit;
class QVBoxLayout;

class CategoryRulesSheet : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryRulesSheet(QWidget *parent = nullptr);

    const std::optional<QString> &chosenCategory() const { return _chosen; }

protected:
    bool event(QEvent *event) override;

private:
    void renderRules();
    void renderChips();
    QWidget *ruleRow(const CategoryRule &rule, int index, int count);
    QList<CategoryRule> currentRules() const;
    QCoro::Task<> save(QList<CategoryRule> rules, QString toast);
    void add();
    void edit(CategoryRule rule);
    void remove(CategoryRule rule);

    QLineEdit *_keyword;
    std::optional<QString> _chosen;
    QStringList _options;
    QList<CategoryRule> _rules;
    QVBoxLayout *_list;
    FlowLayout *_chips;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// Reads the stored rules into the holder, then opens the sheet ("category-rules-sheet").
void showCategoryRulesSheet(QWidget *context);
