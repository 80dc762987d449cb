// The first page of a navigator for the screens under test to open over, in a window of its own.
#pragma once

#include "platform/async/spawn.h"
#include "platform/ui/navigator.h"

#include <QSize>
#include <QWidget>

namespace testsupport {

// Routes "/" to an empty widget keyed "test-page" (kept in `page` each time it is built), shows the
// window at that size and pushes "/".
inline void showTestPage(ui::Navigator *nav, QWidget *window, QSize size, QWidget *&page)
{
    nav->addRoute(QStringLiteral("/"), [&page](const ui::RouteSettings &) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("test-page"));
        return page;
    });
    window->resize(size);
    window->show();
    async::spawn(nav->pushNamed(QStringLiteral("/")), QStringLiteral("[test]"));
}

} // namespace testsupport
