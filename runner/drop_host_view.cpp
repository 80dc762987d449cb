#include "drop_host_view.h"

#include "platform/ui/engine_view.h"

#include <QVBoxLayout>

DropHostView::DropHostView(ui::EngineView *engineView, QWidget *parent)
    : QWidget(parent)
    , _engineView(engineView)
{
    setObjectName(QStringLiteral("drop-host-view"));
    // The engine's view is the only child and follows this view's size.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (engineView)
        layout->addWidget(engineView);
}
