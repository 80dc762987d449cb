// The stand-in of a route whose screen this program does not have yet: a page with the compact top
// bar, named after the route, that goes back on the back button. It keeps what the route resolved
// to, so the way to a screen can be followed before the screen exists.
#pragma once

#include "app_root/app_routes.h"

#include <QWidget>

class RoutePendingPage : public QWidget
{
    Q_OBJECT
public:
    RoutePendingPage(QString routeName, AppRoute route, QWidget *parent = nullptr);

    const QString &routeName() const { return _routeName; }
    const AppRoute &route() const { return _route; }

private:
    QString _routeName;
    AppRoute _route;
};
