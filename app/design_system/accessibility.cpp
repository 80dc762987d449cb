/*
 * Keeps what a painted widget says of itself in dynamic properties on the widget, and answers
 * screen readers by reading them back. Setting a role installs a factory, which gives a widget
 * with a role a PaintedAccessible; that one in turn makes a TargetAccessible for a painted target
 * when asked for it. Because Qt keeps the interface it has made for an object, the role belongs on
 * the widget before anything asks for that interface. Apart from this, an application-wide event
 * filter turns keys into clicks and moves one focus ring about. Both sides meet in
 * a11y::isPressable and a11y::activate, so a screen reader's press and a key press take the same
 * path.
 */
#include "design_system/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace {

// These properties are the state shared by the setters in a11y and the accessible classes. An
// absent property differs from a stored false: without kChecked a widget is not checkable at all,
// with false it is checkable and off.
constexpr char kRole[] = "tolvaneA11yRole";
constexpr char kChecked[] = "tolvaneA11yChecked";
constexpr char kSelected[] = "tolvaneA11ySelected";
constexpr char kTargetRole[] = "tolvaneA11yTargetRole";

QAccessible::Role qtRole(A11yRole role)
{
    switch (role) {
    case A11yRole::staticText:
        return QAccessible::StaticText;
    case A11yRole::button:
        return QAccessible::Button;
    case A11yRole::checkBox:
        return QAccessible::CheckBox;
    case A11yRole::radioButton:
        return QAccessible::RadioButton;
    case A11yRole::pageTab:
        return QAccessible::PageTab;
    case A11yRole::listItem:
        return QAccessible::ListItem;
    case A11yRole::cell:
        return QAccessible::Cell;
    case A11yRole::graphic:
        return QAccessible::Graphic;
    }
    // Reached only by a value outside the enumeration, since the roles are restored from plain
    // integers. The switch has no default, so a compiler can warn when a new role lacks a case.
    return QAccessible::Client;
}

// Decides by exclusion: a role added to the enumeration counts as pressable, and so gets a Tab
// stop, a press action and key handling, unless it is named here.
bool pressableRole(A11yRole role)
{
    return role != A11yRole::staticText && role != A11yRole::graphic;
}

// The validity check matters because an absent property converts to 0, which is staticText;
// without it every ordinary widget would pass for a painted text.
std::optional<A11yRole> roleOf(const QWidget *widget)
{
    const QVariant v = widget->property(kRole);
    if (!v.isValid())
        return std::nullopt;
    return static_cast<A11yRole>(v.toInt());
}

// Gives null for a null widget, for one that never went through setTargets, and for one that does
// not inherit PaintedTargets. The cast has to be dynamic because QWidget and PaintedTargets are
// unrelated bases.
PaintedTargets *targetsOf(QWidget *widget)
{
    return widget && widget->property(kTargetRole).isValid() ? dynamic_cast<PaintedTargets *>(widget) : nullptr;
}

// One painted target of a widget (a day of a heat map, a bar): a child without an object of its own.
class TargetAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TargetAccessible(QWidget *owner, int index, QAccessible::Role role)
        : _owner(owner)
        , _index(index)
        , _role(role)
    {
    }

    // Turns false when the owner is destroyed or its targets become fewer: an interface made for
    // index 5 is invalid once five targets (0 to 4) remain. The methods that reach into the
    // targets ask this first, since a screen reader may hold the interface longer than the target
    // exists.
    bool isValid() const override { return targets() && _index < targets()->targetCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _owner ? _owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_owner.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? targets()->targetName(_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = targets()->targetRect(_index);
        // Only the corner is mapped, as going from widget to screen coordinates moves the
        // rectangle without changing its size.
        return QRect(_owner->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return _role; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !_owner->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.selectable = true;
        s.selected = targets()->targetSelected(_index);
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            targets()->pressTarget(_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    PaintedTargets *targets() const { return targetsOf(_owner.data()); }

    // Becomes null when the widget is destroyed, which is how targets() and isValid() notice it.
    QPointer<QWidget> _owner;
    int _index;
    QAccessible::Role _role;
};

// A painted widget as a screen reader sees it: the role and state set through a11y, the name the
// widget was given (a painted button falls back to its text), and a press that clicks it.
class PaintedAccessible : public QAccessibleWidget
{
public:
    PaintedAccessible(QWidget *widget, A11yRole role)
        : QAccessibleWidget(widget, qtRole(role))
    {
    }
    // The target interfaces have no QObject whose end would remove them from Qt's registry, so
    // they are deleted here by id along with the widget's own interface.
    ~PaintedAccessible() override
    {
        for (QAccessible::Id id : std::as_const(_targets))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Painted targets take the place of child widgets: while a widget reports targets, child,
    // indexOfChild and childAt also speak of targets alone, so that counts and indexes agree.
    int childCount() const override
    {
        PaintedTargets *t = targetsOf(widget());
        return t ? t->targetCount() : QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        PaintedTargets *t = targetsOf(widget());
        if (!t)
            return QAccessibleWidget::child(index);
        if (index < 0 || index >= t->targetCount())
            return nullptr;
        // A target keeps the interface made for it at the first request. Returning a new one each
        // time would break indexOfChild, which compares pointers, and would leave registered
        // interfaces behind.
        if (const auto found = _targets.constFind(index); found != _targets.cend())
            return QAccessible::accessibleInterface(*found);
        auto *iface = new TargetAccessible(
            widget(), index, qtRole(static_cast<A11yRole>(widget()->property(kTargetRole).toInt())));
        // Registering hands the interface to Qt and yields the id by which it is found and later
        // deleted; the hash stores that id, not the pointer.
        _targets.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!targetsOf(widget()))
            return QAccessibleWidget::indexOfChild(child);
        // Finds just the targets child() has already handed out, which suffices because a caller
        // can hold no other.
        for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        PaintedTargets *t = targetsOf(widget());
        if (!t)
            return QAccessibleWidget::childAt(x, y);
        // Screen readers ask in screen coordinates while targetRect answers in the widget's. Where
        // targets overlap, the lowest index wins; a point between targets gives null.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < t->targetCount(); ++i)
            if (t->targetRect(i).contains(local))
                return child(i);
        return nullptr;
    }

    QAccessible::Role role() const override
    {
        // Read at each call, so a later setRole shows through an interface that already exists.
        const std::optional<A11yRole> r = roleOf(widget());
        return r ? qtRole(*r) : QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QVariant c = widget()->property(kChecked); c.isValid()) {
            s.checkable = true;
            s.checked = c.toBool();
        }
        if (const QVariant sel = widget()->property(kSelected); sel.isValid()) {
            s.selectable = true;
            s.selected = sel.toBool();
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isDown())
            s.pressed = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // A button without an accessible name is spoken by its text, less the mnemonic mark:
        // "&Save" becomes "Save".
        if (t == QAccessible::Name && s.isEmpty())
            if (auto *button = qobject_cast<QAbstractButton *>(widget()))
                s = button->text().remove(QLatin1Char('&'));
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!widget()->isEnabled() || !a11y::isPressable(widget()))
            return names;
        // Press goes first as the main action; toggle is added for a widget that has a checked
        // state. A disabled or unpressable widget keeps just the actions Qt gives it.
        names.prepend(pressAction());
        if (widget()->property(kChecked).isValid())
            names << toggleAction();
        return names;
    }

    void doAction(const QString &name) override
    {
        // Press and toggle both end in a click and write no state here; the widget's own click
        // handling has to change the state and report it through setChecked.
        if ((name == pressAction() || name == toggleAction()) && a11y::isPressable(widget()))
            a11y::activate(widget());
        else
            QAccessibleWidget::doAction(name);
    }

private:
    mutable QHash<int, QAccessible::Id> _targets;
};

// The class name Qt passes is ignored, because the role property decides and not the type. Null
// leaves the object to Qt's other factories and its built-in interfaces.
QAccessibleInterface *paintedFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const std::optional<A11yRole> role = roleOf(widget);
    return role ? new PaintedAccessible(widget, *role) : nullptr;
}

// The flags name which states changed, not their new values: switching a chip off also passes
// checked as true. A listener then reads the value from state(), so the property must be written
// before this call.
void notifyState(QWidget *widget, bool checked, bool selected)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.checked = checked;
    changed.selected = selected;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

// The ring around the control the keyboard reached, painted over the window so that painted
// controls need not draw one each. It takes no clicks and shows only after Tab.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("keyboard-focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow(QWidget *target)
    {
        _target = target;
        place();
    }

    void place()
    {
        // The window comparison also guards mapTo below, which needs the ring's parent to be an
        // ancestor of the target.
        if (!_target || !_target->isVisible() || _target->window() != parentWidget()) {
            hide();
            return;
        }
        const QRect r(_target->mapTo(parentWidget(), QPoint(0, 0)), _target->size());
        // Three pixels of room on each side: a 40 by 20 control at (10, 10) gets a 46 by 26 ring
        // at (7, 7).
        setGeometry(r.adjusted(-3, -3, 3, 3));
        raise();
        show();
        update();
    }

    QWidget *target() const { return _target; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = palette().color(QPalette::Highlight);
        c.setAlphaF(0.9);
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is two pixels wide and straddles its path, so insetting by one keeps the stroke
        // inside the widget. The radius stops at half the height: a ring 16 high leaves 14 and
        // gets 7 instead of 10.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = std::min(10.0, r.height() / 2);
        p.drawRoundedRect(r, radius, radius);
    }

private:
    QPointer<QWidget> _target;
};

// Qt's buttons act on Space by themselves; Return, and both keys on a painted control, come here.
class KeyboardActivation : public QObject
{
public:
    using QObject::QObject;

protected:
    // Sees the events of the whole application, so it returns false for whatever it does not use
    // up. Focus events are merely observed; returning true for them would keep them from their
    // widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            followFocus(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
        if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
            // Losing focus hides the ring whatever the reason, and focus that returns by a click
            // does not bring it back.
            if (_ring && _ring->target() == watched)
                _ring->hide();
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space)
            return false;
        // Enter on the number pad carries the keypad modifier and still counts; combinations such
        // as Ctrl+Return pass through untouched.
        if ((key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // A key press its widget ignores travels on to the parents and passes this filter again
        // for them. Without the focus check, Return in a field inside a pressable card could click
        // the card.
        if (!widget->hasFocus() || !widget->isEnabled())
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // Qt clicks the button for Space itself, so handling it here as well would click
            // twice.
            if (k == Qt::Key_Space)
                return false;
            // A held key clicks once; its repeats are still consumed, so they do not reach a
            // parent or a dialog's default button.
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        if (!a11y::isPressable(widget))
            return false;
        if (!key->isAutoRepeat())
            a11y::activate(widget);
        return true;
    }

private:
    void followFocus(QWidget *widget, Qt::FocusReason reason)
    {
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return;
        if (!qobject_cast<QAbstractButton *>(widget) && !a11y::isPressable(widget))
            return;
        QWidget *window = widget->window();
        // One ring serves the application and is a child of the window it paints over, so it is
        // made anew when focus enters another window. It may also have been destroyed with its
        // window, which the QPointer shows as null.
        if (!_ring || _ring->parentWidget() != window) {
            delete _ring;
            _ring = new FocusRing(window);
        }
        _ring->follow(widget);
        // A scroll area brings the control into view after the focus moved.
        QTimer::singleShot(0, _ring, [ring = _ring] {
            if (ring)
                ring->place();
        });
    }

    QPointer<FocusRing> _ring;
};

} // namespace

bool PaintedTargets::targetSelected(int) const
{
    return false;
}

void PaintedTargets::pressTarget(int) {}

namespace a11y {

void setTargets(QWidget *widget, A11yRole widgetRole, A11yRole targetRole)
{
    // Written before the role, so an interface made from the role on already finds the targets.
    // The target role alone would not do, as paintedFactory looks for the widget's role.
    widget->setProperty(kTargetRole, static_cast<int>(targetRole));
    setRole(widget, widgetRole);
}

void setRole(QWidget *widget, A11yRole role)
{
    // The static's initialiser runs on the first call alone, so the factory is in place as soon as
    // any widget has a role.
    static const bool installed = [] {
        QAccessible::installFactory(&paintedFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRole, static_cast<int>(role));
    // A pressable control is one stop of the Tab chain; a click does not take the focus from a field.
    if (pressableRole(role) && !qobject_cast<QAbstractButton *>(widget) && widget->focusPolicy() == Qt::NoFocus)
        widget->setFocusPolicy(Qt::TabFocus);
}

void clearRole(QWidget *widget)
{
    // Leaves early so that the focus policy of a widget without a role stays untouched.
    if (!roleOf(widget))
        return;
    // Setting an invalid QVariant removes the dynamic property, after which roleOf gives none.
    widget->setProperty(kRole, QVariant());
    if (widget->focusPolicy() == Qt::TabFocus && !qobject_cast<QAbstractButton *>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
}

void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setDescription(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

void setChecked(QWidget *widget, bool checked)
{
    // The first call goes through even for false, because it is what makes the widget checkable;
    // later calls with the same value send no event.
    const QVariant before = widget->property(kChecked);
    if (before.isValid() && before.toBool() == checked)
        return;
    widget->setProperty(kChecked, checked);
    notifyState(widget, true, false);
}

void setSelected(QWidget *widget, bool selected)
{
    const QVariant before = widget->property(kSelected);
    if (before.isValid() && before.toBool() == selected)
        return;
    widget->setProperty(kSelected, selected);
    notifyState(widget, false, true);
}

// False for an ordinary QAbstractButton without a role, which is why the key filter tests for
// buttons separately.
bool isPressable(const QWidget *widget)
{
    const std::optional<A11yRole> role = roleOf(widget);
    return role && pressableRole(*role);
}

void activate(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->click();
        return;
    }
    // The press is delivered at once, and its handler may delete the widget, for instance by
    // closing its page; the release is then dropped.
    QPointer<QWidget> target = widget;
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    if (!target)
        return;
    // The held buttons are none here, since a release reports the state after the button has gone
    // up.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

namespace {

void collectStops(QWidget *widget, QList<QWidget *> &out, QSet<QWidget *> &seen);

// Walks the items in the layout's own order and descends into nested layouts; spacers are neither
// widget nor layout and fall through.
void collectLayout(QLayout *layout, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collectStops(w, out, seen);
        else if (QLayout *inner = item->layout())
            collectLayout(inner, out, seen);
    }
}

void collectStops(QWidget *widget, QList<QWidget *> &out, QSet<QWidget *> &seen)
{
    // A laid-out widget is met twice, through the layout and among its parent's children; the set
    // keeps its first place. The window test lets root itself be a window, while one met after the
    // first stop is left out, as Tab order does not cross windows.
    if (seen.contains(widget) || (widget->isWindow() && !out.isEmpty()))
        return;
    seen.insert(widget);
    // A scroll area is a frame around stops, not a stop.
    if ((widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QScrollArea *>(widget))
        out << widget;
    // The content is visited directly because it sits below the area's viewport and not in a
    // layout of the area.
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget())
        collectStops(area->widget(), out, seen);
    if (QLayout *layout = widget->layout())
        collectLayout(layout, out, seen);
    // Widgets placed by hand come after the laid-out ones, in the order they were made.
    for (QObject *child : widget->children())
        if (child->isWidgetType())
            collectStops(static_cast<QWidget *>(child), out, seen);
}

} // namespace

void orderTabsByLayout(QWidget *root)
{
    QList<QWidget *> stops;
    QSet<QWidget *> seen;
    collectStops(root, stops, seen);
    // Links neighbours from front to back: stops A, B, C give (A, B), then (B, C). The order of
    // calls matters, since each one moves the second widget behind the first. With fewer than two
    // stops nothing happens.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void installKeyboardActivation()
{
    static QPointer<KeyboardActivation> filter;
    // Repeated calls do nothing while the filter lives, so keys are not handled twice. A call
    // before the application exists has no effect and can be repeated later; the filter is the
    // application's child and goes with it.
    if (filter || !qApp)
        return;
    filter = new KeyboardActivation(qApp);
    qApp->installEventFilter(filter);
}

} // namespace a11y
