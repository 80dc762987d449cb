/*
 * Holds the shared state of the desktop shell and carries its pane layout over from one run to the
 * next through the preferences. Choosing a section records it first and then has the layout holder
 * fold or show the middle column to suit. A layout change copies the current state, alters one
 * field and assigns the whole back, so the other fields carry over. At the next start the layout
 * is built from the stored values, except for the middle column's fold.
 */
#include "providers/desktop_providers.h"

#include "core/logic/records/module_schemas.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"

#include <cmath>

const state::NotifierProvider<DesktopSectionNotifier> desktopSectionProvider = state::NotifierProvider<DesktopSectionNotifier>();

const state::NotifierProvider<DesktopLayoutNotifier> desktopLayoutProvider = state::NotifierProvider<DesktopLayoutNotifier>();

// Both desktop list providers watch this text and take one made only of blanks as no search.
const state::NotifierProvider<DesktopSearchNotifier> desktopSearchProvider = state::NotifierProvider<DesktopSearchNotifier>();

const state::NotifierProvider<DesktopSelectedTaskNotifier> desktopSelectedTaskProvider = state::NotifierProvider<DesktopSelectedTaskNotifier>();

const state::NotifierProvider<DesktopFilterPanelOpen> desktopFilterPanelOpenProvider = state::NotifierProvider<DesktopFilterPanelOpen>();

const state::NotifierProvider<DesktopFilterChipsVisible> desktopFilterChipsVisibleProvider = state::NotifierProvider<DesktopFilterChipsVisible>();


namespace DesktopSectionX {

std::optional<WorkModule> module(DesktopSection section)
{
    switch (section) {
    case DesktopSection::moduleMeeting:
        return WorkModule::meeting;
    case DesktopSection::moduleDocument:
        return WorkModule::document;
    case DesktopSection::moduleTrip:
        return WorkModule::trip;
    case DesktopSection::moduleSeal:
        return WorkModule::seal;
    case DesktopSection::moduleSupply:
        return WorkModule::supply;
    case DesktopSection::moduleSchedule:
        return WorkModule::schedule;
    // A new module section needs its own case above; left to this branch it counts as no module,
    // and its title comes out empty.
    default:
        return std::nullopt;
    }
}

} // namespace DesktopSectionX

QString desktopSectionTitle(DesktopSection section)
{
    // Module sections return here, so the switch below names only the other eight.
    if (const std::optional<WorkModule> m = DesktopSectionX::module(section))
        return kModuleSchemas().at(*m).label;
    switch (section) {
    case DesktopSection::workbench:
        return QStringLiteral("工作台");
    case DesktopSection::records:
        return QStringLiteral("记录");
    case DesktopSection::calendar:
        return QStringLiteral("日历");
    case DesktopSection::cabinet:
        return QStringLiteral("文件管理");
    case DesktopSection::knowledge:
        return QStringLiteral("知识库");
    case DesktopSection::dataStats:
        return QStringLiteral("数据统计");
    case DesktopSection::dataWeekly:
        return QStringLiteral("周报生成");
    case DesktopSection::profile:
        return QStringLiteral("设置");
    default:
        return {};
    }
}

double DesktopLayoutNotifier::_clamp(double value, double min, double max)
{
    // NaN compares false with both bounds, so std::clamp could not be relied on to bring it into
    // range.
    if (!std::isfinite(value))
        return min;
    return std::clamp(value, min, max);
}

DesktopLayoutState DesktopLayoutNotifier::build()
{
    const plugins::PreferencesStore &prefs = *ref().read(prefsProvider);
    DesktopLayoutState s;
    s.sideCollapsed = prefs.getBool(desktopprefs::sideCollapsed).value_or(false);
    // Every run starts on the workbench, whose hint points at the task column: the workbench's
    // layout applies from the start, whatever section the last run ended on. The stored flag
    // follows at the next change.
    s.midCollapsed = false;
    // A width never stored takes the default, and a stored one is held to today's range: 300 for
    // the side pane becomes 280.
    s.sideWidth = _clamp(prefs.getDouble(desktopprefs::sideWidth).value_or(kSideDefault), kSideMin, kSideMax);
    s.midWidth = _clamp(prefs.getDouble(desktopprefs::midWidth).value_or(kMidDefault), kMidMin, kMidMax);
    s.recordsExpanded = prefs.getBool(desktopprefs::recordsExpanded).value_or(true);
    return s;
}

void DesktopLayoutNotifier::_persist(const QString &key, const QVariant &value)
{
    // The variant's own type picks the setter, and a value of any other type is not written. A
    // width must therefore arrive as a double: the integer 216 would be dropped without a word.
    plugins::PreferencesStore *prefs = ref().read(prefsProvider);
    const QString tag = QStringLiteral("[desktop-layout]");
    if (value.typeId() == QMetaType::Bool)
        async::spawn(prefs->setBool(key, value.toBool()), tag);
    else if (value.typeId() == QMetaType::Double)
        async::spawn(prefs->setDouble(key, value.toDouble()), tag);
}

void DesktopLayoutNotifier::setSideWidth(double width)
{
    DesktopLayoutState s = state;
    s.sideWidth = _clamp(width, kSideMin, kSideMax);
    state = s;
}

void DesktopLayoutNotifier::endSideDrag()
{
    // Stores the width the last setSideWidth left, already clamped, so it has to run after that
    // call.
    _persist(desktopprefs::sideWidth, state->sideWidth);
}

void DesktopLayoutNotifier::resetSideWidth()
{
    DesktopLayoutState s = state;
    s.sideWidth = kSideDefault;
    state = s;
    // No drag ends after a reset, so the width is stored here.
    _persist(desktopprefs::sideWidth, kSideDefault);
}

void DesktopLayoutNotifier::setMidWidth(double width)
{
    DesktopLayoutState s = state;
    // A drag to 700 stops at 640, and the state never holds the raw width.
    s.midWidth = _clamp(width, kMidMin, kMidMax);
    state = s;
}

void DesktopLayoutNotifier::endMidDrag()
{
    _persist(desktopprefs::midWidth, state->midWidth);
}

void DesktopLayoutNotifier::resetMidWidth()
{
    DesktopLayoutState s = state;
    s.midWidth = kMidDefault;
    state = s;
    _persist(desktopprefs::midWidth, kMidDefault);
}

void DesktopLayoutNotifier::toggleSide()
{
    DesktopLayoutState s = state;
    // No section changes this flag, unlike the middle column's, so it stays until the next toggle.
    s.sideCollapsed = !s.sideCollapsed;
    state = s;
    _persist(desktopprefs::sideCollapsed, s.sideCollapsed);
}

void DesktopLayoutNotifier::toggleMid()
{
    DesktopLayoutState s = state;
    // This holds only until a section wants otherwise: unfolded by hand on the calendar, the
    // column folds again on moving to the cabinet.
    s.midCollapsed = !s.midCollapsed;
    state = s;
    _persist(desktopprefs::midCollapsed, s.midCollapsed);
}

void DesktopLayoutNotifier::toggleRecords()
{
    DesktopLayoutState s = state;
    s.recordsExpanded = !s.recordsExpanded;
    state = s;
    _persist(desktopprefs::recordsExpanded, s.recordsExpanded);
}

void DesktopLayoutNotifier::applySectionLayout(DesktopSection section)
{
    const bool wanted = sectionFoldsMid(section);
    // Going from the calendar to the cabinet wants the column folded both times, so nothing is
    // assigned or written.
    if (state->midCollapsed == wanted)
        return;
    DesktopLayoutState s = state;
    s.midCollapsed = wanted;
    state = s;
    _persist(desktopprefs::midCollapsed, wanted);
}

void DesktopSectionNotifier::set(DesktopSection section)
{
    // Returning here also keeps a fold made by hand on the workbench when the workbench is chosen
    // again.
    if (state == section)
        return;
    state = section;
    ref().read(desktopLayoutProvider.notifier()).applySectionLayout(section);
}
