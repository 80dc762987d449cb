/*
 * Keeps a stack of pages, dialogs and sheets as child widgets and ties each one to a completer
 * whose value the opener awaits. Openings pass through insertRoute(); closings pass through
 * removeRouteAt(), or through forgetDestroyed() when a widget was deleted from elsewhere. These
 * change _routes first and restack the widgets next, and a closing completes its route only after
 * that, so awaiting code meets a stack that is already up to date. Dismissals ask a route's guard
 * first, while pop() and closeRouteOf() go straight to the removal.
 */
#include "platform/ui/navigator.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/modal_route_host.h"
#include "platform/ui/overlay_layer.h"
#include "platform/ui/sheet_rule.h"

#include <QApplication>
#include <QDebug>
#include <QResizeEvent>

namespace ui {

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , _overlay(new OverlayLayer(this))
{
    setObjectName(QStringLiteral("navigator"));
}

// The stack is moved out before the first completion, so code that reaches back into the navigator
// meanwhile finds no routes.
Navigator::~Navigator()
{
    // Whoever awaits a route hears of its end even when the whole window goes.
    auto routes = std::move(_routes);
    for (auto &r : routes) {
        // The child widgets are deleted later, by the QWidget destructor, when _routes is already
        // gone. A destroyed() connection still in place would then run forgetDestroyed() on dead
        // members.
        if (r->widget)
            disconnect(r->widget, &QObject::destroyed, this, nullptr);
        r->completer.complete(QVariant());
    }
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The walk starts at the widget itself, so a navigator passed in returns itself. With nested
    // navigators the innermost wins.
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return nullptr;
}

void Navigator::addRoute(const QString &name, RouteBuilder builder)
{
    // A second builder under the same name replaces the first.
    _builders.insert(name, std::move(builder));
}

bool Navigator::hasRoute(const QString &name) const
{
    return _builders.contains(name);
}

void Navigator::setUnknownRouteHandler(RouteBuilder builder)
{
    _unknownRoute = std::move(builder);
}

QWidget *Navigator::buildPage(const RouteSettings &settings) const
{
    QWidget *page = nullptr;
    // An empty builder counts as no route and falls through to the unknown-route handler. A
    // registered builder that returns null does not: the handler is skipped and the throw below
    // follows.
    if (auto it = _builders.constFind(settings.name); it != _builders.constEnd() && *it)
        page = (*it)(settings);
    else if (_unknownRoute)
        page = _unknownRoute(settings);
    if (!page) {
        qDebug() << "[nav] unknown route" << settings.name;
        throw UnknownRouteError(settings.name);
    }
    return page;
}

// Deliberately no coroutine: without co_await or co_return in the body, an UnknownRouteError from
// buildPage() leaves this call directly instead of being stored in the task until someone awaits
// it.
QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, QVariant arguments)
{
    RouteSettings settings {name, std::move(arguments)};
    QWidget *page = buildPage(settings);
    return push(page, std::move(settings));
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, RouteSettings settings)
{
    // A null page leaves the stack untouched and gives a task that is already finished.
    if (!page)
        co_return QVariant();
    // Inserted before the first suspension: the page is up as soon as push() returns.
    auto completer = insertRoute(RouteKind::Page, page, std::move(settings));
    co_return co_await completer;
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(const QString &name, QVariant arguments, QVariant result)
{
    RouteSettings settings {name, std::move(arguments)};
    // Built before the stack is touched, so an unknown name throws with every open route still in
    // place.
    QWidget *page = buildPage(settings);
    const bool hadTop = !_routes.empty();
    auto completer = insertRoute(RouteKind::Page, page, std::move(settings));
    // The new page already lies on top, so the one it replaces is second from the end: with A, B
    // open, pushing C gives size 3, and index 1 removes B. On an empty stack there is nothing to
    // replace.
    if (hadTop)
        removeRouteAt(_routes.size() - 2, std::move(result));
    // The completer is passed as a parameter because a coroutine keeps its parameters in its own
    // frame. A capture would live in the lambda object, which is gone at the end of this statement
    // while the task still waits.
    return [](Completer<QVariant> c) -> QCoro::Task<QVariant> { co_return co_await c; }(std::move(completer));
}

// With A, B, C open and D pushed, the loop removes index 2, then 1, then 0, and D remains alone at
// the bottom, where pop() no longer closes it.
QCoro::Task<QVariant> Navigator::pushNamedAndRemoveAll(const QString &name, QVariant arguments)
{
    RouteSettings settings {name, std::move(arguments)};
    QWidget *page = buildPage(settings);
    auto completer = insertRoute(RouteKind::Page, page, std::move(settings));
    // Newest first, so each closing route hands focus to one that is still there.
    while (_routes.size() > 1)
        removeRouteAt(_routes.size() - 2, QVariant());
    return [](Completer<QVariant> c) -> QCoro::Task<QVariant> { co_return co_await c; }(std::move(completer));
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget *content, DialogOptions options)
{
    auto completer = insertModal(RouteKind::Dialog, content, std::move(options), {});
    co_return co_await completer;
}

QCoro::Task<QVariant> Navigator::showBottomSheet(QWidget *content, BottomSheetOptions options)
{
    auto completer = insertModal(RouteKind::BottomSheet, content, {}, std::move(options));
    co_return co_await completer;
}

QCoro::Task<QVariant> Navigator::showSheet(QWidget *content, SheetOptions options)
{
    // The outer modal flag overrides the one in both option sets, since either may be the one
    // used.
    options.dialog.modal = options.modal;
    options.sheet.modal = options.modal;
    // Decided once, at opening: a later resize changes the geometry of the route but not its kind.
    const auto kind = sheetPresentationFor(windowWidth(), options.edge) == SheetPresentation::CentredDialog
        ? RouteKind::Dialog
        : RouteKind::BottomSheet;
    auto completer = insertModal(kind, content, std::move(options.dialog), std::move(options.sheet));
    co_return co_await completer;
}

Completer<QVariant> Navigator::insertModal(
    RouteKind kind, QWidget *content, DialogOptions dialog, BottomSheetOptions sheet)
{
    if (!content) {
        // Nothing to show: the route ends at once, as if dismissed.
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    const auto placement
        = kind == RouteKind::Dialog ? ModalRouteHost::Placement::Centred : ModalRouteHost::Placement::Bottom;
    auto *host = new ModalRouteHost(content, placement, std::move(dialog), std::move(sheet), this);
    // A modal has no registered name, so currentRouteName() reports the object name of its host.
    RouteSettings settings {host->objectName(), {}};
    auto completer = insertRoute(kind, host, std::move(settings));
    QPointer<ModalRouteHost> guard(host);
    // The host only asks to be closed. Going through dismissRouteOf() gives a guard set on the
    // route its say.
    connect(host, &ModalRouteHost::dismissRequested, this, [this, guard] {
        if (guard)
            dismissRouteOf(guard);
    });
    return completer;
}

// Puts a route on top and returns the completer its opener waits on. Parent, geometry and the
// destroyed() connection are set before the route joins the stack; focus moves only after
// updateStacking() has made the widget visible.
Completer<QVariant> Navigator::insertRoute(RouteKind kind, QWidget *widget, RouteSettings settings)
{
    auto route = std::make_unique<Route>();
    route->kind = kind;
    route->settings = std::move(settings);
    route->widget = widget;
    // QPointers are already cleared when destroyed() is emitted, so forgetDestroyed() needs the
    // plain address to recognise the route. It is compared, never dereferenced.
    route->raw = widget;
    // Read before updateStacking(), because hiding a covered page takes the focus away from it.
    // Focus outside this navigator is not remembered.
    if (auto *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        route->focusBefore = focus;
    // The opener awaits this copy while the route completes its own, so copies of a completer must
    // share one outcome.
    auto completer = route->completer;
    if (widget) {
        // Reparenting hides a widget; updateStacking() shows it again once the route is on the
        // stack.
        widget->setParent(this);
        widget->setGeometry(rect());
        // A page or dialog that deletes itself leaves the stack as if popped without a result.
        connect(widget, &QObject::destroyed, this, [this, widget] { forgetDestroyed(widget); });
    }
    _routes.push_back(std::move(route));
    updateStacking();
    if (widget) {
        if (kind == RouteKind::Page) {
            widget->setFocus();
        } else {
            // Focus goes into the dialog so Escape and typing reach it, not the page beneath.
            auto *host = static_cast<ModalRouteHost *>(widget);
            // The host takes the focus first and keeps it when the content offers no candidate.
            host->setFocus();
            if (auto *content = host->content()) {
                QWidget *first = content->focusPolicy() != Qt::NoFocus ? content : nullptr;
                if (!first) {
                    // Takes the first enabled descendant that accepts Tab, in child order. A
                    // label, a disabled line edit and a button in that order give the button; a
                    // child that takes focus by click only is passed over.
                    for (auto *child : content->findChildren<QWidget *>()) {
                        if (child->focusPolicy() & Qt::TabFocus && child->isEnabled()) {
                            first = child;
                            break;
                        }
                    }
                }
                if (first)
                    first->setFocus();
            }
        }
    }
    Q_EMIT routesChanged();
    return completer;
}

// Reached through destroyed() when a widget was deleted without its route being closed. Closing a
// route normally cuts that connection first, so a route is not completed from both places.
void Navigator::forgetDestroyed(const QObject *widget)
{
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        if (_routes[i]->raw == widget) {
            // Moved out before the erase, so the route lives on until its completer has been
            // called.
            auto gone = std::move(_routes[i]);
            _routes.erase(_routes.begin() + static_cast<std::ptrdiff_t>(i));
            updateStacking();
            gone->completer.complete(QVariant());
            Q_EMIT routesChanged();
            return;
        }
    }
}

// The one way a living route leaves the stack, at any position. An index past the end does nothing
// and drops the result.
void Navigator::removeRouteAt(std::size_t index, QVariant result)
{
    if (index >= _routes.size())
        return;
    // Held locally: the completion and routesChanged() below may run code that opens or closes
    // other routes, which must not affect this one.
    auto route = std::move(_routes[index]);
    _routes.erase(_routes.begin() + static_cast<std::ptrdiff_t>(index));
    if (route->widget) {
        disconnect(route->widget, &QObject::destroyed, this, nullptr);
        route->widget->hide();
        // Out of the tree at once, so nothing finds a closed route's widgets; deleted later,
        // because the close usually comes from a click inside them.
        route->widget->setParent(nullptr);
        route->widget->deleteLater();
    }
    updateStacking();
    // Comes after updateStacking(), when the page beneath is visible again. If the earlier focus
    // widget has been deleted, or none was remembered, the top route takes the focus.
    if (route->focusBefore)
        route->focusBefore->setFocus();
    else if (auto *top = topRouteWidget())
        top->setFocus();
    route->completer.complete(std::move(result));
    Q_EMIT routesChanged();
}

bool Navigator::pop(QVariant result)
{
    if (!canPop())
        return false;
    removeRouteAt(_routes.size() - 1, std::move(result));
    return true;
}

Navigator::Route *Navigator::routeOf(const QWidget *inside) const
{
    // Climbs from the widget to the nearest route that holds it, passing through a nested
    // navigator if there is one. The navigator itself, or a widget outside it, gives null. The
    // pointer returned is valid only while that route stays on the stack.
    for (auto *w = inside; w && w != this; w = w->parentWidget())
        for (const auto &r : _routes)
            if (r->widget.data() == w)
                return r.get();
    return nullptr;
}

bool Navigator::setDismissGuard(const QWidget *inside, DismissGuard guard)
{
    Route *route = routeOf(inside);
    if (!route)
        return false;
    route->dismissGuard = std::move(guard);
    return true;
}

void Navigator::dismissRouteOf(const QWidget *inside)
{
    Route *route = routeOf(inside);
    if (!route)
        return;
    if (route->dismissGuard) {
        // Copied: the guard may close the route, and the route with it, while it runs.
        auto ask = route->dismissGuard;
        ask();
        return;
    }
    // Without a guard a dismissal is a close with a null result; closeRouteOf() still refuses the
    // bottom page.
    closeRouteOf(inside, QVariant());
}

bool Navigator::maybePop()
{
    if (!canPop())
        return false;
    Route *top = _routes.back().get();
    if (top->dismissGuard) {
        auto ask = top->dismissGuard;
        ask();
        // True means the request was handled, not that the route is gone: the guard may keep it
        // open or close it later.
        return true;
    }
    return pop();
}

bool Navigator::canPop() const
{
    // The bottom route is never popped, so an empty stack and a stack of one both answer false.
    return _routes.size() > 1;
}

// Can close a route in the middle of the stack: called from inside B with A, B, C open, it leaves
// A, C. It repeats the walk of routeOf() because the removal needs the index.
bool Navigator::closeRouteOf(const QWidget *inside, QVariant result)
{
    for (auto *w = inside; w && w != this; w = w->parentWidget()) {
        for (std::size_t i = 0; i < _routes.size(); ++i) {
            if (_routes[i]->widget.data() == w) {
                // Only a page is protected at the bottom. A dialog opened on an empty stack also
                // has index 0 and can be closed here, though pop() refuses it.
                if (i == 0 && _routes[i]->kind == RouteKind::Page)
                    return false;
                removeRouteAt(i, std::move(result));
                return true;
            }
        }
    }
    return false;
}

// With home, list, detail and a dialog open, popUntil("list") pops the dialog and detail, each
// completing with a null result and without its guard being asked. A modal whose name happens to
// match does not stop the loop.
void Navigator::popUntil(const QString &name)
{
    while (canPop()) {
        const auto &top = _routes.back();
        if (top->kind == RouteKind::Page && top->settings.name == name)
            return;
        pop();
    }
}

Navigator::RouteKind Navigator::topKind() const
{
    // An empty stack also reads as Page; depth() tells the two apart.
    return _routes.empty() ? RouteKind::Page : _routes.back()->kind;
}

QString Navigator::currentRouteName() const
{
    return _routes.empty() ? QString() : _routes.back()->settings.name;
}

QWidget *Navigator::currentPage() const
{
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it)
        if ((*it)->kind == RouteKind::Page)
            return (*it)->widget;
    return nullptr;
}

bool Navigator::hasModal() const
{
    // Searches the whole stack, so a dialog covered by a later page still counts, even though
    // topKind() is then Page.
    for (const auto &r : _routes)
        if (r->kind != RouteKind::Page)
            return true;
    return false;
}

QWidget *Navigator::topRouteWidget() const
{
    return _routes.empty() ? nullptr : _routes.back()->widget.data();
}

int Navigator::windowWidth() const
{
    return window()->width();
}

DialogService &Navigator::dialogs()
{
    // Created on first use. Setting a null service therefore brings the default one back at the
    // next call.
    if (!_dialogs)
        _dialogs = std::make_shared<NavigatorDialogService>(this);
    return *_dialogs;
}

// A reference taken from dialogs() earlier stays valid only while something still owns the
// replaced service.
void Navigator::setDialogService(std::shared_ptr<DialogService> service)
{
    _dialogs = std::move(service);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    // Hidden routes are resized too, so a covered page has the right size when it is shown again.
    for (const auto &r : _routes)
        if (r->widget)
            r->widget->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void Navigator::updateStacking()
{
    // Routes are stacked in order; only the top page and what lies above it are shown, so a
    // covered page keeps its state without being painted.
    bool covered = false;
    // Walks from the top down: for page A, page B and a dialog, the dialog and B are shown, B sets
    // covered, and A is hidden.
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        auto *w = (*it)->widget.data();
        if (!w)
            continue;
        w->setVisible(!covered);
        if ((*it)->kind == RouteKind::Page)
            covered = true;
    }
    // Raising from the bottom up leaves the newest route in front. The overlay entries follow
    // last, or the routes would cover them.
    for (const auto &r : _routes)
        if (r->widget)
            r->widget->raise();
    _overlay->raiseEntries();
}

bool closeEnclosingRoute(const QWidget *inside, QVariant result)
{
    // Only the nearest navigator is asked; when it refuses, as for its first page, an outer one is
    // not tried.
    auto *nav = Navigator::of(inside);
    return nav && nav->closeRouteOf(inside, std::move(result));
}

} // namespace ui
