// The contents of the standard dialogs: a rounded card with a title, a message, the controls and
// the buttons, cancelling first and confirming last. Each button closes its own route with the
// answer; keys (objectName) are "dialog-title", "dialog-message", "dialog-confirm",
// "dialog-cancel", "dialog-word-field", "dialog-text-field", "dialog-calendar", "action-" + id and "menu-" + id.
#pragma once

#include "platform/ui/dialog_service.h"

#include <QWidget>

namespace ui {

// The rounded surface the standard dialogs are drawn on.
class ModalCard : public QWidget
{
    Q_OBJECT
public:
    explicit ModalCard(const DialogTheme &theme, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _surface;
    double _radius;
};

// Closes with true from the confirm button, false from the cancel button.
QWidget *buildConfirmContent(const ConfirmRequest &request, const DialogTheme &theme);
// Closes with the text (QString) or with false from the cancel button.
QWidget *buildTextPromptContent(const TextPromptRequest &request, const DialogTheme &theme);
// Closes with the selected QDate or with false from the cancel button.
QWidget *buildDatePickContent(const DatePickRequest &request, const DialogTheme &theme);
// Closes with the action id (QString) or with false from the cancel button.
QWidget *buildActionSheetContent(const ActionSheetRequest &request, const DialogTheme &theme);
// Closes with the action id (QString); rows "menu-" + id under an optional "menu-title".
QWidget *buildMenuContent(const MenuRequest &request, const DialogTheme &theme);

} // namespace ui
