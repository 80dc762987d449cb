// The one row shape of every settings card, 44 px high: a tinted icon tile, the title, a flexible
// gap, a short value and a chevron, with a hairline along the bottom unless it is the card's last
// row. A tap ripples and calls the handler; without one the row does nothing (the chevron stays).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

struct SettingRowOptions
{
    QString icon {}; // a Material icon name
    QColor color {}; // the tint of the tile and the icon
    QString title {};
    QString value {};
    bool isLast = false;
    std::function<void()> onTap {};
    QString key {}; // the row's objectName
};

class SettingRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kTileSize = 28;

    explicit SettingRow(SettingRowOptions options, QWidget *parent = nullptr);

    QString icon() const { return _o.icon; }
    QColor color() const { return _o.color; }
    QString title() const { return _o.title; }
    QString value() const { return _o.value; }
    bool isLast() const { return _o.isLast; }
    bool tappable() const { return static_cast<bool>(_o.onTap); }
    // Always true: the chevron is drawn on every row, also on rows whose tap does nothing.
    bool showsChevron() const { return true; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SettingRowOptions _o;
    QVariantAnimation *_ripple;
    QPointF _ripplePoint;
    bool _pressed = false;
};
