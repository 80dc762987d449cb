/*
 * Turns route names into pages in two stages: a name and its argument are first resolved to an
 * AppRoute value, which creates no widget, and that value then selects the page to construct. One
 * static table feeds the name listing, the lookup and the registration with the navigator, so a
 * new row reaches all three, though a new screen also needs its case in buildScreen. Resolution
 * runs again whenever the navigator calls a route's builder, so the argument is checked each time.
 * An unresolved route travels on as an empty optional and then a null page.
 */
#include "app_root/app_routes.h"

#include "app_root/auth_gate.h"
#include "pages/auth/login_page.h"
#include "pages/cabinet/cabinet_page.h"
#include "pages/duty/duty_roster_page.h"
#include "pages/home/home_shell.h"
#include "pages/knowledge/knowledge_page.h"
#include "pages/modules/module_detail.h"
#include "pages/modules/module_list.h"
#include "pages/profile/profile_edit_page.h"
#include "pages/profile/profile_view_page.h"
#include "pages/recycle/recycle_bin_page.h"
#include "pages/share_in/share_in_page.h"
#include "pages/stats/stats_page.h"
#include "pages/task_detail/task_detail_page.h"
#include "pages/weekly/weekly_view.h"
#include "pages/changelog_page.h"
#include "pages/settings/settings_hub.h"

#include "platform/ui/navigator.h"

#include <QMetaType>

#include <stdexcept>

namespace {

// The rule for a route's argument: none ignores whatever is passed, id takes an integer or
// nothing, module insists on a WorkModule.
enum class Argument { none, id, module };

struct Entry
{
    QString name;
    AppScreen screen;
    // Matters only to homeShell rows: tasks, calendar and profile share that screen and differ
    // just by tab 0, 2 and 4.
    int tab;
    Argument argument;
};

const QList<Entry> &table()
{
    // Built on the first call and kept until the program ends, so the row pointers that entryFor
    // hands out stay valid.
    static const QList<Entry> entries = {
        {routes::root, AppScreen::authGate, 0, Argument::none},
        {routes::login, AppScreen::login, 0, Argument::none},
        {routes::taskDetail, AppScreen::taskDetail, 0, Argument::id},
        {routes::tasks, AppScreen::homeShell, 0, Argument::none},
        {routes::calendar, AppScreen::homeShell, 2, Argument::none},
        {routes::profile, AppScreen::homeShell, 4, Argument::none},
        {routes::cabinet, AppScreen::cabinet, 0, Argument::none},
        {routes::knowledge, AppScreen::knowledge, 0, Argument::none},
        {routes::module, AppScreen::moduleList, 0, Argument::module},
        {routes::moduleDetail, AppScreen::moduleDetail, 0, Argument::id},
        {routes::stats, AppScreen::stats, 0, Argument::none},
        {routes::weekly, AppScreen::weekly, 0, Argument::none},
        {routes::settings, AppScreen::settings, 0, Argument::none},
        {routes::profileView, AppScreen::profileView, 0, Argument::none},
        {routes::profileEdit, AppScreen::profileEdit, 0, Argument::none},
        {routes::changelog, AppScreen::changelog, 0, Argument::none},
        {routes::dutyRoster, AppScreen::dutyRoster, 0, Argument::none},
        {routes::recycleBin, AppScreen::recycleBin, 0, Argument::none},
        {routes::shareIn, AppScreen::shareIn, 0, Argument::none},
    };
    return entries;
}

const Entry *entryFor(const QString &name)
{
    for (const Entry &e : table())
        if (e.name == name)
            return &e;
    return nullptr;
}

// Judges the type held, not whether it could be converted: a string "42" or a double 3.0 is
// refused, although toLongLong would accept both.
bool isInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QWidget *buildScreen(const AppRoute &route)
{
    switch (route.screen) {
    case AppScreen::authGate:
        return new AuthGate;
    case AppScreen::login:
        return new LoginPage;
    case AppScreen::homeShell:
        return new HomeShell(route.tab);
    case AppScreen::stats:
        return new StatsPage;
    case AppScreen::taskDetail:
        return new TaskDetailPage(route.id);
    case AppScreen::settings:
        return new SettingsPage;
    case AppScreen::changelog:
        return new ChangelogPage;
    case AppScreen::dutyRoster:
        return new DutyRosterPage;
    case AppScreen::weekly:
        return new WeeklyPage;
    case AppScreen::moduleList:
        // resolveAppRoute gives no moduleList route without its module; the test keeps the
        // dereference valid should a route ever be put together another way.
        return route.module ? new ModuleListPage(*route.module) : nullptr;
    case AppScreen::moduleDetail:
        return new ModuleDetailPage(route.id);
    case AppScreen::profileView:
        return new ProfileViewPage;
    case AppScreen::profileEdit:
        return new ProfileEditPage;
    case AppScreen::cabinet:
        return new CabinetPage;
    case AppScreen::knowledge:
        return new KnowledgePage;
    case AppScreen::recycleBin:
        return new RecycleBinPage;
    case AppScreen::shareIn:
        return new ShareInPage;
    default:
        return nullptr;
    }
}

} // namespace

QStringList appRouteNames()
{
    QStringList names;
    for (const Entry &e : table())
        names << e.name;
    return names;
}

std::optional<AppRoute> resolveAppRoute(const QString &name, const QVariant &argument)
{
    // An unknown name ends here, before its argument is looked at, so it gives an empty result and
    // never the exception.
    const Entry *entry = entryFor(name);
    if (!entry)
        return std::nullopt;
    AppRoute route;
    route.screen = entry->screen;
    route.tab = entry->tab;
    switch (entry->argument) {
    case Argument::none:
        break;
    case Argument::id:
        // An invalid variant and a null one both count as absent and give id 0; an int 7 gives 7,
        // while a string "7" throws.
        if (!argument.isValid() || argument.isNull())
            route.id = 0;
        else if (isInteger(argument))
            route.id = argument.toLongLong();
        else
            throw std::invalid_argument(QStringLiteral("route %1 takes an integer id").arg(name).toStdString());
        break;
    case Argument::module:
        // The type must match exactly. Without this test, an argument that cannot be converted
        // would leave value() as a default WorkModule and open a list nobody asked for.
        if (argument.metaType() != QMetaType::fromType<WorkModule>())
            return std::nullopt;
        route.module = argument.value<WorkModule>();
        break;
    }
    return route;
}

void installAppRoutes(ui::Navigator &navigator)
{
    for (const Entry &e : table()) {
        // The closure keeps its own copy of the name and resolves only when a page is wanted,
        // because the argument arrives with the settings of that push.
        navigator.addRoute(e.name, [name = e.name](const ui::RouteSettings &settings) -> QWidget * {
            const std::optional<AppRoute> route = resolveAppRoute(name, settings.arguments);
            return route ? buildScreen(*route) : nullptr;
        });
    }
}
