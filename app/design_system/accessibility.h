// What a widget that paints itself tells a screen reader beyond its name: the kind of thing it is
// (a text, a button, a chip that can be on, a row that can be selected) and its state. Qt's own
// widgets say this by themselves; a painted one says it here, once when it is made and again when
// its state changes. A control given a pressable role is reached by Tab and acts on Return and
// Space as on a click, as Qt's buttons do.
//
//   a11y::setRole(this, A11yRole::button);
//   a11y::setName(this, title);            // follows the painted title
//   a11y::setChecked(chip, selected);      // a chip, a switch
#pragma once

class QRect;
class QString;
class QWidget;

enum class A11yRole {
    staticText,
    button,
    checkBox, // a chip or a switch that is on or off
    radioButton, // one of a group of chips of which one is on
    pageTab,
    listItem, // a row
    cell, // a day of a calendar
    graphic,
};

// A painted widget that holds several targets (the days of a heat map, the bars of a chart) gives
// each one to a screen reader as a child of its own: it inherits this and calls a11y::setTargets.
class PaintedTargets
{
public:
    virtual ~PaintedTargets() = default;
    virtual int targetCount() const = 0;
    // In the widget's coordinates.
    virtual QRect targetRect(int index) const = 0;
    virtual QString targetName(int index) const = 0;
    virtual bool targetSelected(int index) const;
    // What pressing the target does; nothing by default.
    virtual void pressTarget(int index);
};

namespace a11y {

// The widget (which inherits PaintedTargets) reports its targets as children of this role.
void setTargets(QWidget *widget, A11yRole widgetRole, A11yRole targetRole);

void setRole(QWidget *widget, A11yRole role);
// Back to what Qt says of the widget by itself (a card that no longer takes taps).
void clearRole(QWidget *widget);
// The name a screen reader speaks; only a change is passed on, so a paint may call it freely.
void setName(QWidget *widget, const QString &name);
// A secondary line (a subtitle, a value) spoken after the name.
void setDescription(QWidget *widget, const QString &description);
// Makes the widget checkable, in this state.
void setChecked(QWidget *widget, bool checked);
// Makes the widget selectable, in this state.
void setSelected(QWidget *widget, bool selected);

// Whether the role is one a user presses (a button, a chip, a tab, a row, a cell).
bool isPressable(const QWidget *widget);
// What Return or Space on the focused control does: a click at its centre.
void activate(QWidget *widget);

// Puts the Tab stops below root in the order its layouts show them (top to bottom, in reading
// order), whatever order they were made in; a screen that rebuilds a part calls it again.
void orderTabsByLayout(QWidget *root);

// Turns Return and Space on a focused button or pressable painted control into its click, for the
// whole application; installed once, when the first theme scope is made.
void installKeyboardActivation();

} // namespace a11y
