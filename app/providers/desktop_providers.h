// The state of the desktop three-pane shell that its panes share: the section shown, the pane
// layout with its stored widths and collapse flags, the search text of the middle column, the task
// shown in the detail pane and the two flags of the filter panel. Every holder lives as long as the
// root state scope, so a section, a search or a layout survives the shell leaving the screen.
#pragma once

#include "core/models/enum_names.h"
#include "core/models/task_enums.h"

#include "platform/state/state.h"

#include <QString>

#include <optional>

// What the desktop can show. Nothing stores a section or compares sections by position.
enum class DesktopSection {
    workbench,
    records,
    calendar,
    cabinet,
    knowledge,
    moduleMeeting,
    moduleDocument,
    moduleTrip,
    moduleSeal,
    moduleSupply,
    moduleSchedule,
    dataStats,
    dataWeekly,
    profile,
};

template<> struct EnumInfo<DesktopSection>
{
    static constexpr std::u16string_view typeName = u"DesktopSection";
    static constexpr std::array<EnumEntry, 14> entries {{
        {u"workbench", u""},
        {u"records", u""},
        {u"calendar", u""},
        {u"cabinet", u""},
        {u"knowledge", u""},
        {u"moduleMeeting", u""},
        {u"moduleDocument", u""},
        {u"moduleTrip", u""},
        {u"moduleSeal", u""},
        {u"moduleSupply", u""},
        {u"moduleSchedule", u""},
        {u"dataStats", u""},
        {u"dataWeekly", u""},
        {u"profile", u""},
    }};
};

namespace DesktopSectionX {
// The work module of the six module sections; none for every other section.
std::optional<WorkModule> module(DesktopSection section);
} // namespace DesktopSectionX

// The header title of the section: the module's label for a module section.
QString desktopSectionTitle(DesktopSection section);

struct DesktopLayoutState
{
    bool sideCollapsed = false;
    bool midCollapsed = false;
    double sideWidth = 216;
    double midWidth = 452;
    bool recordsExpanded = true;

    bool operator==(const DesktopLayoutState &) const = default;
};

namespace desktopprefs {
inline const QString sideCollapsed = QStringLiteral("desktop_side_collapsed");
inline const QString midCollapsed = QStringLiteral("desktop_mid_collapsed");
inline const QString sideWidth = QStringLiteral("desktop_side_width");
inline const QString midWidth = QStringLiteral("desktop_mid_width");
inline const QString recordsExpanded = QStringLiteral("desktop_records_expanded");
} // namespace desktopprefs

// The pane layout, read from the five preferences keys. Widths change live while a strip is
// dragged and are stored only when the drag ends or the width is reset; the flags are stored on
// every change. Writes are started and not awaited.
class DesktopLayoutNotifier : public state::Notifier<DesktopLayoutState>
{
public:
    static constexpr double kSideMin = 180;
    static constexpr double kSideMax = 280;
    static constexpr double kSideDefault = 216;
    static constexpr double kMidMin = 360;
    static constexpr double kMidMax = 640;
    static constexpr double kMidDefault = 452;

    DesktopLayoutState build();

    void setSideWidth(double width);
    void endSideDrag();
    void resetSideWidth();
    void setMidWidth(double width);
    void endMidDrag();
    void resetMidWidth();
    void toggleSide();
    void toggleMid();
    void toggleRecords();
    // The middle column shows on the workbench only; stored only when it changes.
    void applySectionLayout(DesktopSection section);
    // Whether the section folds the middle column away (all but the workbench).
    static bool sectionFoldsMid(DesktopSection section) { return section != DesktopSection::workbench; }

    // Not a number and either infinity give the minimum; anything else is held to the range.
    static double _clamp(double value, double min, double max);

private:
    void _persist(const QString &key, const QVariant &value);
};

class DesktopSectionNotifier : public state::Notifier<DesktopSection>
{
public:
    DesktopSection build() { return DesktopSection::workbench; }
    // Choosing the section already shown changes nothing, the layout included.
    void set(DesktopSection section);
};

// The raw text of the search field, blanks and all; trimming is the filter's business.
class DesktopSearchNotifier : public state::Notifier<QString>
{
public:
    QString build() { return {}; }
    void set(const QString &text) { state = text; }
};

// The task shown in the detail pane, or none.
class DesktopSelectedTaskNotifier : public state::Notifier<std::optional<qint64>>
{
public:
    std::optional<qint64> build() { return std::nullopt; }
    void set(std::optional<qint64> id) { state = id; }
};

class DesktopFilterPanelOpen : public state::Notifier<bool>
{
public:
    bool build() { return false; }
    bool toggle()
    {
        state = !state.get();
        return state.get();
    }
    bool close()
    {
        state = false;
        return false;
    }
};

// Whether the funnel is drawn active; nothing changes it.
class DesktopFilterChipsVisible : public state::Notifier<bool>
{
public:
    bool build() { return true; }
};

extern const state::NotifierProvider<DesktopSectionNotifier> desktopSectionProvider;
extern const state::NotifierProvider<DesktopLayoutNotifier> desktopLayoutProvider;
extern const state::NotifierProvider<DesktopSearchNotifier> desktopSearchProvider;
extern const state::NotifierProvider<DesktopSelectedTaskNotifier> desktopSelectedTaskProvider;
extern const state::NotifierProvider<DesktopFilterPanelOpen> desktopFilterPanelOpenProvider;
extern const state::NotifierProvider<DesktopFilterChipsVisible> desktopFilterChipsVisibleProvider;
