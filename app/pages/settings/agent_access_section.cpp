#include "pages/settings/agent_access_section.h"

#include <QVBoxLayout>

AgentAccessSection::AgentAccessSection(QWidget *parent)
    : QWidget(parent)
    , _rows(new QVBoxLayout(this))
{
}

bool AgentAccessSection::event(QEvent *event)
{
    return QWidget::event(event);
}
