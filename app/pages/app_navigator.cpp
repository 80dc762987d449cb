/*
 * Hands out the navigator last given to attach(), or nullptr once that navigator is destroyed.
 */
#include "pages/app_navigator.h"

#include "platform/ui/navigator.h"

ui::Navigator *AppNavigatorKey::currentState() const
{
    return _navigator.data();
}

QWidget *AppNavigatorKey::currentContext() const
{
    ui::Navigator *nav = _navigator.data();
    if (!nav)
        return nullptr;
    if (QWidget *top = nav->topRouteWidget())
        return top;
    return nav;
}

void AppNavigatorKey::attach(ui::Navigator *navigator)
{
    // A null argument skips the label but still clears the key.
    if (navigator)
        navigator->setProperty("debugLabel", QString::fromLatin1(kDebugLabel));
    _navigator = navigator;
}
