// How a dialog or a bottom sheet sits over the page: its barrier, its insets and its widths.
// Defaults follow the common case of the app: a black barrier at 54 %, dismissed by a click on it
// or by Escape.
#pragma once

#include "platform/ui/sheet_rule.h"

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QString>

#include <optional>

namespace ui {

struct ModalOptions
{
    QColor barrierColor = QColor(0, 0, 0, 138);
    // A click on the barrier or Escape closes the route without a result.
    bool barrierDismissible = true;
    // objectName of the route's host widget, so tests and accessibility can find it.
    QString objectName {};
};

struct DialogOptions
{
    ModalOptions modal;
    // Space kept free between the window edges and the dialog.
    QMargins insets {24, 24, 24, 24};
    // 0: as wide as the space allows.
    int maxWidth = 0;
    // When set, the dialog opens with its top-left corner here (in the navigator's coordinates)
    // instead of centred, shifted or flipped so that it stays inside the insets: an anchored menu.
    std::optional<QPoint> anchor {};
};

struct BottomSheetOptions
{
    ModalOptions modal;
    // Space kept free at the sides and the bottom; the top is whatever the content leaves.
    QMargins margins {0, 0, 0, 0};
    // 0: as wide as the window. A narrower sheet is centred.
    int maxWidth = 0;
    // The highest the sheet may grow, as a share of the window height.
    double maxHeightFactor = 1.0;
};

// A sheet that becomes a dialog on a wide window (see sheet_rule.h).
struct SheetOptions
{
    ModalOptions modal;
    DialogOptions dialog;
    BottomSheetOptions sheet;
    WideEdge edge = WideEdge::Above;
};

} // namespace ui
