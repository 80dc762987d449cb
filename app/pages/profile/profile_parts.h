// The pieces the profile view and the profile edit page are both made of: a text that is also its
// accessible name, a see-through column, a glass card, and the page frame around everything else.
#pragma once

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"

#include <QMargins>

class CompactTopBar;
class QVBoxLayout;
class QWidget;

namespace profileparts {

AppText *text(const QString &t, TextStyleSpec style, PaletteColor color, const QString &key = {});
QWidget *column(QVBoxLayout **layout, int spacing);
// A glass card of radius 18 holding child, under key when there is one.
GlassContainer *card(
    GlassLevel level, QWidget *child, const QString &key = {}, QMargins padding = QMargins(16, 14, 16, 14));

struct Frame
{
    QVBoxLayout *main; // the centred column, the bar at its top
    CompactTopBar *bar;
};
// Fills page with a scroll area (key scrollKey) over the page background, holding a column of at most
// maxWidth centred between margins of 16, with the compact top bar of title and subtitle at its top;
// the bar's back pops the navigator when it can.
Frame buildFrame(QWidget *page, const QString &scrollKey, const QString &title, const QString &subtitle, int maxWidth);

} // namespace profileparts
