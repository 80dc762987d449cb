// Icons of the Material set, by name, drawn from the "Material Icons" font. Names map to the font's
// code points through a small table of the names the app uses; a name outside it is looked up once
// in the code-point list that the font package installs beside the font, and an unknown name draws
// nothing.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace MaterialIcons {

// The code point of the icon, or 0 when the name is unknown.
char32_t codepoint(const QString &name);

// The icon font at a size in logical pixels (an icon's size is its em box).
QFont font(double size);

// Draws the icon centred in box at the given size. Unknown names draw nothing.
void paint(QPainter &painter, const QString &name, const QRectF &box, double size, const QColor &colour);

// Opens the icon font and draws one icon off screen, so that the first screen's paint does not
// pay for opening the font file. Call it on the UI thread, in a turn of its own, before the first
// screen is shown.
void warmUp();

} // namespace MaterialIcons
