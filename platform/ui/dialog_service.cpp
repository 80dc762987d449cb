/*
 * Turns each request into a modal route on the navigator and awaits the QVariant that the route
 * closes with. The standard requests build their content from the request and the current theme,
 * then convert the result to a typed answer; the custom ones call the caller's builder and pass
 * the result through unchanged. A missing navigator gives the same answer as a cancel, so callers
 * need only one path for "no answer".
 */
#include "platform/ui/dialog_service.h"

#include "platform/ui/navigator.h"
#include "platform/ui/standard_dialogs.h"

#include <QMetaType>
#include <QWidget>

// Tasks are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace ui {

namespace {

constexpr int kStandardDialogWidth = 360;
constexpr int kStandardSheetWidth = 520;

DialogOptions standardDialog(const QString &key)
{
    DialogOptions o;
    o.maxWidth = kStandardDialogWidth;
    o.modal.objectName = key;
    return o;
}

// Both widths are set because the same content may open either way. As a bottom sheet in a host
// 600 px wide, the side margins leave 576 px, which the cap cuts to 520.
SheetOptions standardSheet(const QString &key)
{
    SheetOptions o;
    o.modal.objectName = key;
    o.dialog.maxWidth = kStandardDialogWidth;
    o.sheet.maxWidth = kStandardSheetWidth;
    o.sheet.margins = QMargins(12, 0, 12, 12);
    return o;
}

// The type is checked first because toString() would also turn a number or a bool into text. An
// empty string is still an answer and stays distinct from nullopt, which stands for a dismissal.
std::optional<QString> asText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

} // namespace

NavigatorDialogService::NavigatorDialogService(Navigator *navigator)
    : _navigator(navigator)
{
}

QCoro::Task<bool> NavigatorDialogService::confirm(ConfirmRequest request)
{
    // The QPointer reads as null once the navigator has been destroyed, so a late call answers no.
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return false;
    auto *content = buildConfirmContent(request, _theme);
    auto shown = nav->showDialog(content, standardDialog(QStringLiteral("confirm-dialog")));
    const QVariant r = co_await std::move(shown);
    // A dismissed route yields a null variant, which fails the type check. Without that check
    // toBool() would also accept a non-zero number or a non-empty string such as "ok" as consent.
    co_return r.typeId() == QMetaType::Bool &&r.toBool();
}

QCoro::Task<std::optional<QString>> NavigatorDialogService::promptText(TextPromptRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    auto *content = buildTextPromptContent(request, _theme);
    auto shown = nav->showDialog(content, standardDialog(QStringLiteral("text-prompt-dialog")));
    const QVariant r = co_await std::move(shown);
    co_return asText(r);
}

QCoro::Task<std::optional<QDate>> NavigatorDialogService::pickDate(DatePickRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    auto *content = buildDatePickContent(request, _theme);
    auto shown = nav->showDialog(content, standardDialog(QStringLiteral("date-pick-dialog")));
    const QVariant r = co_await std::move(shown);
    // An invalid date counts as no answer, so a caller that receives a value can use it without
    // checking isValid().
    if (r.typeId() == QMetaType::QDate && r.toDate().isValid())
        co_return r.toDate();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> NavigatorDialogService::chooseAction(ActionSheetRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    auto *content = buildActionSheetContent(request, _theme);
    auto shown = nav->showSheet(content, standardSheet(QStringLiteral("action-sheet")));
    const QVariant r = co_await std::move(shown);
    co_return asText(r);
}

QCoro::Task<QVariant> NavigatorDialogService::showDialog(QString name, ModalContentBuilder build, DialogOptions options)
{
    QPointer<Navigator> nav = _navigator;
    // An empty std::function would throw when called, so it is caught here, before anything opens,
    // and gives the same null result as a dismissal.
    if (!nav || !build)
        co_return QVariant();
    // A name the caller put in the options wins. This has to be settled before the options are
    // moved into the call below.
    if (options.modal.objectName.isEmpty())
        options.modal.objectName = name;
    auto shown = nav->showDialog(build(), std::move(options));
    co_return co_await std::move(shown);
}

QCoro::Task<QVariant> NavigatorDialogService::showSheet(QString name, ModalContentBuilder build, SheetOptions options)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav || !build)
        co_return QVariant();
    if (options.modal.objectName.isEmpty())
        options.modal.objectName = name;
    auto shown = nav->showSheet(build(), std::move(options));
    co_return co_await std::move(shown);
}

QCoro::Task<QVariant> NavigatorDialogService::showBottomSheet(
    QString name, ModalContentBuilder build, BottomSheetOptions options)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav || !build)
        co_return QVariant();
    if (options.modal.objectName.isEmpty())
        options.modal.objectName = name;
    auto shown = nav->showBottomSheet(build(), std::move(options));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<QString>> NavigatorDialogService::showMenu(MenuRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    DialogOptions options;
    options.modal.objectName = request.name;
    // A menu dims nothing: the page stays visible around it, and a click beside it closes it.
    options.modal.barrierColor = QColor(0, 0, 0, 0);
    options.insets = QMargins(8, 8, 8, 8);
    options.maxWidth = request.maxWidth;
    // The host places the menu in the navigator's own coordinates, hence the mapping. With 8 px
    // insets in an 800 px wide navigator, a 176 px menu anchored at x = 700 would end at 876, past
    // the limit of 792, so it flips to start at 524.
    options.anchor = nav->mapFromGlobal(request.globalPos);
    auto *content = buildMenuContent(request, _theme);
    auto shown = nav->showDialog(content, std::move(options));
    const QVariant r = co_await std::move(shown);
    co_return asText(r);
}

DialogService *dialogServiceFor(const QWidget *widget)
{
    auto *nav = Navigator::of(widget);
    return nav ? &nav->dialogs() : nullptr;
}

} // namespace ui
