#include "engine_view_controller.h"

#include "app_main.h"

#include "platform/ui/engine_view.h"

EngineViewController::EngineViewController(QObject *parent)
    : QObject(parent)
    , _view(new ui::EngineView)
{
}

EngineViewController::~EngineViewController()
{
    // A view nobody took into a window would otherwise be left behind.
    if (_view && !_view->parent())
        delete _view.data();
}

ui::EngineContext EngineViewController::context()
{
    return ui::EngineContext {&_messenger, &_registry, _view.data()};
}

void EngineViewController::run()
{
    if (_hasRun)
        return;
    _hasRun = true;
    tolvane::appMain(context());
}
