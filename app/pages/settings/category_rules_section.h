// The category-rules block of the general page: the row that sums up the keyword rules and opens
// the sheet that edits them.
#pragma once

#include "core/logic/tasks/category_rules.h"

#include "platform/state/consumer.h"

#include <QWidget>

class QVBoxLayout;

// The row's value and whether any rule is enabled: "未设置", or enabled + "/" + total + " 条 · 关键词".
QString categoryRulesRowValue(const QList<CategoryRule> &rules);

class CategoryRulesSection : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryRulesSection(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void render(const QList<CategoryRule> &rules);

    QVBoxLayout *_rows;
    bool _bound = false;
    state::Consumer _consumer {this};
};
