// One Material icon drawn at a size in a colour of the palette in force; it takes no pointer
// events, so the control around it gets them.
#pragma once

#include "design_system/components/app_text.h"

#include <QWidget>

class AppIcon : public QWidget
{
    Q_OBJECT
public:
    AppIcon(QString name, double size, PaletteColor colour, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    void setColour(PaletteColor colour);
    const QString &iconName() const { return _name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    double _size;
    PaletteColor _colour;
};
