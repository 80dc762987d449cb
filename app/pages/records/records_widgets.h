// The small painted controls of the Records tab and the knowledge base: pills and round buttons
// with an optional icon and text, every colour taken from the palette in force.
#pragma once

#include "design_system/components/app_text.h"

#include <QAbstractButton>

class QLineEdit;

namespace recordsui {

struct PillLook
{
    PaletteColor fill {}; // empty: no fill
    PaletteColor border {}; // empty: no border
    PaletteColor content = paletteRole(&AppPalette::textSecondary); // text and icon
    double radius = -1; // below 0: half the height (a pill or a circle)
    double textSize = 12;
    int weight = 600;
    double iconSize = 15;
    double opacity = 1;
    int padding = 12; // at each side of the content
};

class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    // An empty text draws the icon alone, centred; the button is then as wide as it is high.
    PillButton(QString text, QString icon, PillLook look, int height, QWidget *parent = nullptr);

    void setLook(PillLook look);
    const PillLook &look() const { return _look; }
    const QString &icon() const { return _icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    PillLook _look;
    int _height;
};

// A one-line text field on a rounded fill, with an optional leading icon. The field's own panel is
// clear, so the rounded fill shows; the key goes on the line edit itself.
class PillField : public QWidget
{
    Q_OBJECT
public:
    PillField(QString hint, QString key, QString icon, int height, double radius = -1, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *_edit;
    QString _icon;
    double _radius;
};

// A palette colour at a share of its own alpha.
inline PaletteColor tinted(QColor AppPalette::*field, double opacity)
{
    return [field, opacity](const AppPalette &p) { return withOpacity(p.*field, (p.*field).alphaF() * opacity); };
}

// Lets the text wrap. Its own minimum is the height at two characters a line, which would make a
// scroll area above it scroll for nothing: the height it gets at the width it has is enough.
void wrapText(AppText *text);

// A line of text that says what it shows to screen readers.
AppText *label(const QString &text, TextStyleSpec style, PaletteColor color);

} // namespace recordsui
