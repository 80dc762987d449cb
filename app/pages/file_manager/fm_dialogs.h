// The frame of the file manager's dialogs and its anchored context menus: a frosted card with a
// title, a body and a row of buttons (cancel first, the filled confirm last), the menu placed by
// fmContextMenuRect with its entries keyed "fm-ctx-" + value, and the rule that places it.
#pragma once

#include "design_system/components/app_text.h"
#include "pages/file_manager/fm_widgets.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <optional>

namespace fm {

// The menu's anchor rectangle for a pointer at pos in a window of that size: opened to the right
// and below, flipped to the left or above where it would cross an edge, held within the window
// (its left or top edge when the window is smaller than the menu). The height is estimated as
// entries × 48 + 16.
QRect fmContextMenuRect(QPoint pos, QSize window, int entries, int menuW = 200);

// One menu entry: its value (the menu's result), icon, label and an optional colour for both.
struct CtxItem
{
    QString value;
    QString icon;
    QString label;
    PaletteColor color {};
};

// The menu of the items at the pointer (global coordinates); the chosen value, or none when it was
// dismissed. `name` is the dialog's name, by which tests answer it.
QCoro::Task<std::optional<QString>> showContextMenu(
    QWidget *context, QString name, QPoint globalPos, QList<CtxItem> items, int menuW);

// A dialog card: the title at the top, the body, then the buttons.
struct DialogFrame
{
    QWidget *card = nullptr;
    QVBoxLayout *body = nullptr;
    QHBoxLayout *buttons = nullptr;
};
DialogFrame makeDialogFrame(const QString &title, int width);
// A plain text button ("取消") and a filled one (primary, or danger when destructive).
FmPill *makeTextButton(const QString &label, const QString &key);
FmPill *makeFilledButton(const QString &label, const QString &key, bool destructive = false);

} // namespace fm
