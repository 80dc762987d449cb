// The stack of screens of one window: named routes built on demand, pages pushed and popped with a
// result, and dialogs and bottom sheets that are routes too, so a pop closes whatever is on top.
// Every push returns a task that completes with the value the route was popped with (a null
// QVariant when it was dismissed or removed without one). Above all routes lies the overlay layer
// for toasts and menus.
#pragma once

#include "platform/async/app_error.h"
#include "platform/ui/completer.h"
#include "platform/ui/modal_options.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class DialogService;
class OverlayLayer;

struct RouteSettings
{
    QString name {};
    QVariant arguments {};
};

// Builds the page of a route; the navigator takes ownership of the widget.
using RouteBuilder = std::function<QWidget *(const RouteSettings &)>;

class UnknownRouteError : public AppError
{
public:
    explicit UnknownRouteError(const QString &name)
        : AppError(QStringLiteral("找不到页面：") + name)
        , _name(name)
    {
    }
    const QString &routeName() const { return _name; }

private:
    QString _name;
};

class Navigator : public QWidget
{
    Q_OBJECT
public:
    enum class RouteKind { Page, Dialog, BottomSheet };

    explicit Navigator(QWidget *parent = nullptr);
    // Routes still open are completed without a result.
    ~Navigator() override;

    // The nearest navigator at or above the widget, or nullptr.
    static Navigator *of(const QWidget *widget);

    void addRoute(const QString &name, RouteBuilder builder);
    bool hasRoute(const QString &name) const;
    // Asked for a name that has no route; may return nullptr, which then counts as unknown.
    void setUnknownRouteHandler(RouteBuilder builder);

    // Throws UnknownRouteError at once when neither a route nor the unknown-route handler gives a page.
    QCoro::Task<QVariant> pushNamed(const QString &name, QVariant arguments = {});
    QCoro::Task<QVariant> push(QWidget *page, RouteSettings settings = {});
    // Leaves only the new page: every other route, pages and dialogs alike, is removed and completes
    // without a result (the sign-in page after a sign-out, say).
    QCoro::Task<QVariant> pushNamedAndRemoveAll(const QString &name, QVariant arguments = {});
    // Puts the new page in place of the top route, which completes with `result`.
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name, QVariant arguments = {}, QVariant result = {});

    QCoro::Task<QVariant> showDialog(QWidget *content, DialogOptions options = {});
    QCoro::Task<QVariant> showBottomSheet(QWidget *content, BottomSheetOptions options = {});
    // A dialog on a wide window, a bottom sheet on a narrow one, by the width of the window.
    QCoro::Task<QVariant> showSheet(QWidget *content, SheetOptions options = {});

    // Closes the top route with `result`. The first page stays: returns false when nothing was popped.
    // Unguarded: the route's dismissal guard is not asked.
    bool pop(QVariant result = {});
    // A route's dismissal guard is asked in place of a dismissal (a click on the barrier, Escape,
    // a back button, maybePop) and closes the route itself when it agrees. Set on the route that
    // holds `inside`; false when there is none. An empty guard removes it.
    using DismissGuard = std::function<void()>;
    bool setDismissGuard(const QWidget *inside, DismissGuard guard);
    // The top route's dismissal: asks its guard when it has one, else pops. False when the first page
    // is all that is left.
    bool maybePop();
    bool canPop() const;
    // Closes the route that holds `inside` (a button in a dialog closing its own dialog).
    bool closeRouteOf(const QWidget *inside, QVariant result = {});
    // Pops until the top route is a page named `name` or only the first page is left.
    void popUntil(const QString &name);

    int depth() const { return static_cast<int>(_routes.size()); }
    // The top route's kind and name; the page beneath a dialog is still currentPage().
    RouteKind topKind() const;
    QString currentRouteName() const;
    QWidget *currentPage() const;
    bool hasModal() const;
    // The widget the top route lives in: the page, or the host around a dialog's content.
    QWidget *topRouteWidget() const;

    OverlayLayer *overlay() const { return _overlay; }
    // The width that decides wide or narrow: the window this navigator is shown in.
    int windowWidth() const;

    // Dialogs, prompts and sheets opened over this navigator. Tests put a scripted service here.
    DialogService &dialogs();
    void setDialogService(std::shared_ptr<DialogService> service);

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route
    {
        RouteKind kind;
        RouteSettings settings;
        QPointer<QWidget> widget;
        const QObject *raw = nullptr; // identity only, for the destroyed() signal
        QPointer<QWidget> focusBefore;
        Completer<QVariant> completer;
        DismissGuard dismissGuard;
    };

    QWidget *buildPage(const RouteSettings &settings) const;
    Completer<QVariant> insertRoute(RouteKind kind, QWidget *widget, RouteSettings settings);
    void removeRouteAt(std::size_t index, QVariant result);
    Route *routeOf(const QWidget *inside) const;
    void dismissRouteOf(const QWidget *inside);
    void forgetDestroyed(const QObject *widget);
    Completer<QVariant> insertModal(RouteKind kind, QWidget *content, DialogOptions dialog, BottomSheetOptions sheet);
    void updateStacking();

    QHash<QString, RouteBuilder> _builders;
    RouteBuilder _unknownRoute;
    std::vector<std::unique_ptr<Route>> _routes;
    OverlayLayer *_overlay;
    std::shared_ptr<DialogService> _dialogs;
};

// Closes the route (dialog, sheet or page) that holds the widget; false when there is none.
bool closeEnclosingRoute(const QWidget *inside, QVariant result = {});

} // namespace ui
