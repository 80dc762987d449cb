#include "platform/ui/engine_view.h"

#include <QResizeEvent>

namespace ui {

EngineView::EngineView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("engine-view"));
    setFocusPolicy(Qt::NoFocus);
}

void EngineView::setRootWidget(QWidget *root)
{
    if (root == _root)
        return;
    if (_root) {
        // Later, not now: the switch may come from inside the old root's own handlers.
        _root->hide();
        _root->setParent(nullptr);
        _root->deleteLater();
    }
    _root = root;
    if (!root)
        return;
    root->setParent(this);
    root->setGeometry(rect());
    root->show();
    root->setFocus();
}

void EngineView::resizeEvent(QResizeEvent *event)
{
    if (_root)
        _root->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

} // namespace ui
