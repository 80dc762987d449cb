#include "platform/ui/dialog_service.h"

#include "platform/ui/navigator.h"
#include "platform/ui/standard_dialogs.h"

#include <QMetaType>
#include <QWidget>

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

SheetOptions standardSheet(const QString &key)
{
    SheetOptions o;
    o.modal.objectName = key;
    o.dialog.maxWidth = kStandardDialogWidth;
    o.sheet.maxWidth = kStandardSheetWidth;
    o.sheet.margins = QMargins(12, 0, 12, 12);
    return o;
}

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
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return false;
    auto *content = buildConfirmContent(request, _theme);
    const QVariant r = co_await nav->showDialog(content, standardDialog(QStringLiteral("confirm-dialog")));
    co_return r.typeId() == QMetaType::Bool &&r.toBool();
}

QCoro::Task<std::optional<QString>> NavigatorDialogService::promptText(TextPromptRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    auto *content = buildTextPromptContent(request, _theme);
    const QVariant r = co_await nav->showDialog(content, standardDialog(QStringLiteral("text-prompt-dialog")));
    co_return asText(r);
}

QCoro::Task<std::optional<QDate>> NavigatorDialogService::pickDate(DatePickRequest request)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav)
        co_return std::nullopt;
    auto *content = buildDatePickContent(request, _theme);
    const QVariant r = co_await nav->showDialog(content, standardDialog(QStringLiteral("date-pick-dialog")));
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
    const QVariant r = co_await nav->showSheet(content, standardSheet(QStringLiteral("action-sheet")));
    co_return asText(r);
}

QCoro::Task<QVariant> NavigatorDialogService::showDialog(QString name, ModalContentBuilder build, DialogOptions options)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav || !build)
        co_return QVariant();
    if (options.modal.objectName.isEmpty())
        options.modal.objectName = name;
    co_return co_await nav->showDialog(build(), std::move(options));
}

QCoro::Task<QVariant> NavigatorDialogService::showSheet(QString name, ModalContentBuilder build, SheetOptions options)
{
    QPointer<Navigator> nav = _navigator;
    if (!nav || !build)
        co_return QVariant();
    if (options.modal.objectName.isEmpty())
        options.modal.objectName = name;
    co_return co_await nav->showSheet(build(), std::move(options));
}

DialogService *dialogServiceFor(const QWidget *widget)
{
    auto *nav = Navigator::of(widget);
    return nav ? &nav->dialogs() : nullptr;
}

} // namespace ui
