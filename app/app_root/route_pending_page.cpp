/*
 * Lays out a placeholder page: a top bar titled with the route name, empty space below it, and a
 * back button that closes the enclosing route.
 */
#include "app_root/route_pending_page.h"

#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"

#include "platform/ui/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

RoutePendingPage::RoutePendingPage(QString routeName, AppRoute route, QWidget *parent)
    : QWidget(parent)
    , _routeName(std::move(routeName))
    , _route(route)
{
    setObjectName(QStringLiteral("route-pending"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 12, 16, 0);
    CompactTopBarOptions bar;
    // Read from the member, since the parameter was moved from above.
    bar.title = _routeName;
    // The guarded pointer turns a late back press into a no-op once the page is gone.
    QPointer<RoutePendingPage> self(this);
    bar.onBack = [self] {
        if (self)
            ui::closeEnclosingRoute(self);
    };
    rows->addWidget(new CompactTopBar(std::move(bar)));
    rows->addStretch(1);
    box->addWidget(new AppPageBackground(column));
}
