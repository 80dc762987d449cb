#include "pages/settings/category_rules_section.h"

#include <QVBoxLayout>

CategoryRulesSection::CategoryRulesSection(QWidget *parent)
    : QWidget(parent)
    , _rows(new QVBoxLayout(this))
{
}

bool CategoryRulesSection::event(QEvent *event)
{
    return QWidget::event(event);
}
