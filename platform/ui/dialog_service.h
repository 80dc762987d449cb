// One way for every screen to ask the user something: confirmations, text prompts, date picks,
// action sheets and custom dialogs or sheets. Each call returns a task that completes when the
// user has answered; nothing spins a nested event loop. Only the explicit confirm button counts as
// yes: cancel, a click on the barrier, Escape and a dialog closed by anything else all count as no.
// NavigatorDialogService opens real dialogs over a navigator; ScriptedDialogService answers them
// in tests.
#pragma once

#include "platform/ui/modal_options.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

class Navigator;

struct ConfirmRequest
{
    QString title {};
    QString message {};
    QString confirmText = QStringLiteral("确定");
    QString cancelText = QStringLiteral("取消");
    // The confirm button takes the danger colour.
    bool destructive = false;
    // When set, the confirm button is enabled only while the trimmed input equals this word exactly.
    QString requiredWord {};
    // The confirm button's key; empty keeps the standard one.
    QString confirmKey {};
    // The cancel button's key; empty keeps the standard one.
    QString cancelKey {};
};

struct TextPromptRequest
{
    QString title {};
    QString message {};
    QString initialText {};
    QString placeholder {};
    QString confirmText = QStringLiteral("确定");
    QString cancelText = QStringLiteral("取消");
    // 0: no limit.
    int maxLength = 0;
    // When false, the confirm button waits for some non-blank text.
    bool allowEmpty = true;
};

struct DatePickRequest
{
    QString title {};
    QDate initial {};
    QDate minimum {};
    QDate maximum {};
    QString confirmText = QStringLiteral("确定");
    QString cancelText = QStringLiteral("取消");
};

struct SheetAction
{
    QString id {};
    QString label {};
    bool destructive = false;
    // A disabled action is shown greyed and cannot be chosen.
    bool enabled = true;
    // A Material icon ligature name shown before the label; empty for none.
    QString icon {};
};

struct ActionSheetRequest
{
    QString title {};
    QString message {};
    QList<SheetAction> actions {};
    QString cancelText = QStringLiteral("取消");
};

// A popup menu at a point, such as the one a right click opens. It opens to the right of and below
// the point and flips where the window has no room.
struct MenuRequest
{
    // The menu's objectName; tests answer menus by it.
    QString name = QStringLiteral("anchored-menu");
    // Where it opens, in global coordinates.
    QPoint globalPos {};
    // A header line above the actions; empty for none.
    QString title {};
    QList<SheetAction> actions {};
    int minWidth = 176;
    int maxWidth = 320;
};

// Builds the content of a custom dialog or sheet; called only when the dialog really opens. The
// content closes itself with closeEnclosingRoute(widget, result).
using ModalContentBuilder = std::function<QWidget *()>;

class DialogService
{
public:
    virtual ~DialogService() = default;

    // True only when the confirm button was pressed.
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // The text as typed (not trimmed), or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> promptText(TextPromptRequest request) = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) = 0;
    // The id of the chosen action, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseAction(ActionSheetRequest request) = 0;
    // `name` says which dialog this is (tests answer by it); it also becomes the host's objectName
    // when the options give none. The result is what the content closed with; null when dismissed.
    virtual QCoro::Task<QVariant> showDialog(QString name, ModalContentBuilder build, DialogOptions options = {}) = 0;
    // A dialog on a wide window, a bottom sheet on a narrow one.
    virtual QCoro::Task<QVariant> showSheet(QString name, ModalContentBuilder build, SheetOptions options = {}) = 0;
    // A bottom sheet whatever the width of the window.
    virtual QCoro::Task<QVariant> showBottomSheet(
        QString name, ModalContentBuilder build, BottomSheetOptions options = {})
        = 0;
    // The id of the chosen menu action, or nothing on Escape or a click outside the menu.
    virtual QCoro::Task<std::optional<QString>> showMenu(MenuRequest request) = 0;
};

// Colours and corner radius of the standard dialogs; the design system sets its own.
struct DialogTheme
{
    QColor surface = QColor(0xFF, 0xFF, 0xFF);
    QColor text = QColor(0x1C, 0x1C, 0x1E);
    QColor secondaryText = QColor(0x6B, 0x72, 0x80);
    QColor accent = QColor(0x0A, 0x84, 0xFF);
    QColor danger = QColor(0xFF, 0x3B, 0x30);
    QColor onFilled = QColor(0xFF, 0xFF, 0xFF);
    double radius = 16;
};

class NavigatorDialogService final : public DialogService
{
public:
    explicit NavigatorDialogService(Navigator *navigator);

    void setTheme(DialogTheme theme) { _theme = std::move(theme); }
    const DialogTheme &theme() const { return _theme; }

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> promptText(TextPromptRequest request) override;
    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override;
    QCoro::Task<std::optional<QString>> chooseAction(ActionSheetRequest request) override;
    QCoro::Task<QVariant> showDialog(QString name, ModalContentBuilder build, DialogOptions options = {}) override;
    QCoro::Task<QVariant> showSheet(QString name, ModalContentBuilder build, SheetOptions options = {}) override;
    QCoro::Task<QVariant> showBottomSheet(
        QString name, ModalContentBuilder build, BottomSheetOptions options = {}) override;
    QCoro::Task<std::optional<QString>> showMenu(MenuRequest request) override;

private:
    QPointer<Navigator> _navigator;
    DialogTheme _theme;
};

// The service of the navigator that holds the widget; nullptr outside any navigator.
DialogService *dialogServiceFor(const QWidget *widget);

} // namespace ui
