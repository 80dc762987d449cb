// The frame of a form shown as a bottom sheet: a g3 card of radius 26 at most maxCardWidth wide,
// centred, inside the unsaved-input guard, holding a scroll area without bars over the form's column;
// the sheet is as high as the form needs, up to the window less a strip at the top.
#pragma once

#include <QSize>

#include <functional>

class GlassContainer;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace formsheet {

struct Frame
{
    GlassContainer *card = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr;
    // Padded 20 at the sides, 18 at the top and 20 at the bottom, 12 between rows.
    QVBoxLayout *column = nullptr;
};

// Lays the frame into sheet, 12 clear of its sides and bottom; the guard asks isDirty.
Frame build(QWidget *sheet, int maxCardWidth, std::function<bool()> isDirty);

// The sheet's height at width: the column's, up to the navigator's height less 48; never below 160.
int heightForWidth(const QWidget *sheet, int width, int maxCardWidth, const QVBoxLayout *column, const QWidget *body);
// As wide as the sheet's holder, as high as heightForWidth gives for that.
QSize sizeHint(const QWidget *sheet, int maxCardWidth);

} // namespace formsheet
