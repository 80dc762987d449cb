// A painted line (or lines) of text in one of the system's styles, its colour taken from the palette
// of its place at every paint, so it follows theme changes by itself. It can be made of spans of
// their own colour and weight, with "\n" starting a new line; a single-style text may wrap. Too
// long a line is cut with an ellipsis, shrunk to fit, or wrapped, as chosen. A screen reader reads
// the text as the widget's name, and again when it changes.
#pragma once

#include "design_system/app_palette.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// A colour chosen from the palette in force (or a fixed colour that ignores it).
using PaletteColor = std::function<QColor(const AppPalette &)>;

// The colour of one palette field, whichever palette is current: paletteRole(&AppPalette::text).
inline PaletteColor paletteRole(QColor AppPalette::*field)
{
    return [field](const AppPalette &p) { return p.*field; };
}

inline PaletteColor fixedColor(QRgb value)
{
    return [c = argb(value)](const AppPalette &) { return c; };
}

struct TextStyleSpec
{
    double size = 13;
    int weight = 400;
    double letterSpacing = 0;
    // Line height as a factor of the size; 0 keeps the font's own.
    double lineHeight = 0;
    // Empty: the text families.
    QStringList families {};

    QFont font() const;
};

struct TextSpan
{
    QString text;
    PaletteColor color {}; // empty: the text's own colour
    int weight = 0; // 0: the text's own weight
};

class AppText : public QWidget
{
    Q_OBJECT
public:
    enum class Overflow { Ellipsis, ScaleDown, Wrap };
    // What is shown (and measured) at most: characters of a line (as a wrapping title shows), and
    // lines.
    static constexpr qsizetype kShownPerLine = 4096;
    static constexpr qsizetype kShownLines = 200;
    // A text of more characters than this is not kept shaped between paints.
    static constexpr qsizetype kKeptCharacters = 8192;

    AppText(QString text, TextStyleSpec style, PaletteColor color, QWidget *parent = nullptr);
    ~AppText() override;

    QString text() const;
    void setText(const QString &text);
    void setSpans(QList<TextSpan> spans);
    const QList<TextSpan> &spans() const { return _spans; }
    void setColor(PaletteColor color);
    // The colour the text is drawn in under the palette in force.
    QColor currentColor() const;
    void setStyle(TextStyleSpec style);
    const TextStyleSpec &style() const { return _style; }
    void setAlignment(Qt::Alignment alignment);
    void setOverflow(Overflow overflow);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        QList<TextSpan> spans;
    };
    QList<Line> lines() const;
    void syncName(const QString &before);
    QFont spanFont(const TextSpan &span) const;
    double lineAdvance(const QFont &font) const;
    double naturalWidth() const;
    QSizeF naturalSize() const;
    int wrappedHeight(int width) const;
    // What the measures were made of changed (text, spans, style, overflow).
    void forgetMeasures();
    struct PaintPlan;
    std::unique_ptr<PaintPlan> makePlan() const;

    QList<TextSpan> _spans;
    TextStyleSpec _style;
    PaletteColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Overflow _overflow = Overflow::Ellipsis;
    // The measures last made: the natural size and the heights of a few widths.
    struct HeightOfWidth
    {
        int width = 0;
        int height = 0;
    };
    mutable std::optional<QSizeF> _natural;
    mutable std::array<HeightOfWidth, 4> _heights {};
    mutable int _heightsKept = 0;
    mutable int _nextHeight = 0;
    // The texts laid out for the size last painted, as shaped: a text under a moving part is
    // painted again and again, and shaping and measuring it cost more than drawing it.
    std::unique_ptr<PaintPlan> _plan;
};
