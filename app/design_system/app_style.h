// The application's style over Fusion: the few standard controls the pages use as they come
// (scroll bars, push buttons, line edits, check boxes) drawn in the theme's colours and shapes, so
// that they sit beside the painted components instead of looking like another program's. The
// colours come from the palette a ThemeScope gives its subtree, so light and dark follow it.
#pragma once

#include <QProxyStyle>

class AppStyle : public QProxyStyle
{
public:
    AppStyle();

    // How wide a scroll bar is across, and how short its handle may get.
    static constexpr int kScrollBarExtent = 10;
    static constexpr int kScrollHandleMin = 28;
    // The height of a push button.
    static constexpr int kButtonHeight = 34;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
        const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override;
};

// Makes AppStyle the application's style (once; later calls keep it).
void installAppStyle();
