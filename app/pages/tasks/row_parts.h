// Small painted pieces the task rows and bars are made of: a box that paints with a function, the
// title line with its strike, the selection tick, and the rules shared by the timeline and the
// to-do rows (the overdue badge text, the meta-line spans). Every piece takes no mouse events, so
// the row beneath gets the whole gesture.
#pragma once

#include "core/logic/tasks/timeline_records.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"

#include <QWidget>

#include <functional>

class QPainter;

// A widget painted by a function of its rectangle and the palette in force.
class PaintBox : public QWidget
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const AppPalette &)>;
    explicit PaintBox(Painter painter, QWidget *parent = nullptr);
    void setPainter(Painter painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Painter _painter;
};

// One line of text cut with an ellipsis, optionally struck through in its own colour.
class RowTitle : public QWidget
{
    Q_OBJECT
public:
    RowTitle(TextStyleSpec style, QWidget *parent = nullptr);
    void setContent(const QString &text, PaletteColor colour, PaletteColor strike);
    QString text() const { return _text; }
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    TextStyleSpec _style;
    PaletteColor _colour;
    PaletteColor _strike;
};

// The 20-px selection tick: the fixed blue gradient with a white check when ticked, else a ringed
// circle.
void paintSelectTick(QPainter &p, const QRectF &box, bool ticked, const AppPalette &palette);
// A check mark inside box, in colour.
void paintCheckMark(QPainter &p, const QRectF &box, const QColor &colour, double width);

// The overdue badge: the first "超期 " becomes "逾" and every blank goes ("超期 3 天" → "逾3天").
QString overdueBadgeText(const QString &whenText);

// The meta line's spans: emphasised fragments semi-bold in the secondary colour, the others in the
// tertiary one; with useOwnColours a fragment's own colour (the category's) wins.
QList<TextSpan> metaSpans(const MetaLine &parts, bool useOwnColours);
QString metaText(const MetaLine &parts);

// Sets the key and the text a screen reader speaks.
void keyWidget(QWidget *widget, const QString &key, const QString &spoken = {});

// A painted control that takes a tap: the whole box is the target.
class TapBox : public QWidget
{
    Q_OBJECT
public:
    TapBox(PaintBox::Painter painter, std::function<void()> onTap, QWidget *parent = nullptr);
    void setPainter(PaintBox::Painter painter);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PaintBox::Painter _painter;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A capsule filled with colour at 0.1, ringed at 0.35, its label bold in the colour.
void paintTintPill(QPainter &p, const QRectF &r, const QColor &colour, const QString &label, double fontSize = 11.5);
// The width a tint pill needs for its label.
int tintPillWidth(const QString &label, double fontSize = 11.5);
