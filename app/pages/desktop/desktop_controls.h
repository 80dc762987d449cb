// Small controls the desktop panes share: the circular header button, the panel glyph drawn on the
// collapse and restore buttons, and the chip of one active filter.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class AppText;

// Strokes the 20 × 16 panel glyph: a rounded frame and two dividers, each drawn short and faint
// while its pane is collapsed.
void paintPanelBoxGlyph(QPainter &painter, const QRectF &box, const QColor &colour, bool leftCollapsed, bool rightCollapsed);

// A 34-px circle with a click cursor and a soft shadow: an icon (or a glyph drawn in the icon's
// colour), tinted with the primary colour while active.
class VBtn : public QAbstractButton
{
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter &, const QRectF &box, const QColor &colour)>;

    VBtn(QString icon, QString accessibleText, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    void setGlyph(Glyph glyph);
    void setActive(bool active);
    bool isActive() const { return _active; }
    // The colour the icon or glyph is drawn in now.
    QColor iconColor() const;

    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _icon;
    Glyph _glyph;
    bool _active = false;
    bool _hover = false;
};

// A glyph for VBtn::setGlyph with the pane flags of the panel glyph.
VBtn::Glyph panelBoxGlyph(bool leftCollapsed, bool rightCollapsed);

// One active filter: a pill with a 1-px border, its label one tap target and a small cross the other.
class ActiveDesktopChip : public QWidget
{
    Q_OBJECT
public:
    struct Colours
    {
        QColor foreground;
        QColor fill;
        QColor border;
    };
    ActiveDesktopChip(QString key, QString clearKey, QString label, Colours colours, std::function<void()> onTap,
        std::function<void()> onClear, QWidget *parent = nullptr);

    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    Colours _colours;
};
