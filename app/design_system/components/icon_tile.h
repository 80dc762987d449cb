// A Material icon in the primary colour on a rounded square of the same colour, faintly tinted: the
// heading mark of sheets, cards and guides.
#pragma once

#include <QWidget>

class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(QString icon, int side, double radius, double iconSize, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    double _radius;
    double _iconSize;
};
