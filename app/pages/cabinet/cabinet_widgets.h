// Small controls the cabinet's screens share: the tinted pill button with an icon and a label
// (collect buttons, source buttons, the "标签" button, "新建模板") and the centred empty block.
#pragma once

#include "design_system/components/app_text.h"

#include <QAbstractButton>

class CabinetPill : public QAbstractButton
{
    Q_OBJECT
public:
    // tint: the colour at 10 % behind icon and label in the colour; surface: the palette's surface
    // with a white border at 80 %, icon and label in the colour.
    enum class Look { tint, surface };

    CabinetPill(QString label, QString icon, PaletteColor colour, Look look = Look::tint, int height = 24,
        QWidget *parent = nullptr);

    // The border of a tinted pill, as an opacity of its colour; 0 draws none.
    void setBorderOpacity(double opacity);
    void setTextSize(double size);
    // Stretches across the width it is given, label centred.
    void setWide(bool wide);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString _icon;
    PaletteColor _colour;
    Look _look;
    double _border = 0;
    double _textSize = 11.5;
    bool _wide = false;
};

// A centred block: a large icon, a title and a hint, key given.
QWidget *cabinetEmptyBlock(const QString &key, const QString &icon, const QString &title, const QString &hint);

// The label made as every cabinet screen makes its texts: an AppText that speaks its text.
AppText *cabinetLabel(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key = {});
