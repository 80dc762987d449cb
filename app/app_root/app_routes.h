// The route table of the root navigator: every name a screen may push, the argument it takes and
// the screen it gives. Names are matched exactly. "/module" needs a WorkModule; the id of
// "/task-detail" and "/module-detail" is an integer or absent (absent means 0).
#pragma once

#include "core/models/task_enums.h"
#include "pages/route_names.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ui {
class Navigator;
}


enum class AppScreen {
    authGate,
    login,
    taskDetail,
    homeShell,
    cabinet,
    knowledge,
    moduleList,
    moduleDetail,
    stats,
    weekly,
    settings,
    profileView,
    profileEdit,
    changelog,
    dutyRoster,
    recycleBin,
    shareIn,
};

// What a name and its argument resolve to.
struct AppRoute
{
    AppScreen screen = AppScreen::authGate;
    int tab = 0; // the home shell's tab
    qint64 id = 0; // the task or record of a detail page
    std::optional<WorkModule> module; // the module of a module list

    bool operator==(const AppRoute &) const = default;
};

// Every name of the table, in the table's order.
QStringList appRouteNames();

// The route of a name with its argument, or none: a name outside the table, or "/module" whose
// argument is not a WorkModule. An id argument that is neither an integer nor absent is the caller's
// error: std::invalid_argument.
std::optional<AppRoute> resolveAppRoute(const QString &name, const QVariant &argument);

// Gives the navigator the table, every name a route of its own. Names outside the table, and
// "/module" without a module, yield no page, so the pusher gets ui::UnknownRouteError and nothing
// is shown.
void installAppRoutes(ui::Navigator &navigator);
