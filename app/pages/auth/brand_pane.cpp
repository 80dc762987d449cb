/*
 * Draws the brand side of the sign-in page: an opaque gradient, then an aura, a grid and a column
 * of texts and pictures stacked on it. The breathing motion repaints parts of the pane a few times
 * a second, so the costly drawings are kept as pictures or shaped texts and redone only when the
 * size or the pixel ratio they were made for changes. In the watermark a step signal leads to
 * stepArea(), which marks the old and new places of whatever moved, and the paint that follows
 * draws at that same stored step. Both call prepare() first, because the positions depend on the
 * metrics and origins it measures. The density picks the margins, the sizes and the rows the
 * column holds.
 */
#include "pages/auth/brand_pane.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/app_motion.h"
#include "design_system/components/app_text.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/material_icons.h"
#include "pages/auth/brand_motion.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace login {

namespace {

// Opaque ARGB values: kInk for the name, the slogan and the stressed feature words, kSoft for the
// quieter texts, kRed for the icons and the coloured part of the slogan.
constexpr QRgb kInk = 0xFFF0F3F8;
constexpr QRgb kSoft = 0xFFC6B9B7;
constexpr QRgb kRed = 0xFFE04A3C;

// True for the roomy layout alone. wideCompact counts as not wide, so wherever a size is chosen by
// this flag it takes the same smaller value as narrow.
bool isWide(BrandDensity d)
{
    return d == BrandDensity::wide;
}

TextStyleSpec mono(double size, double spacing)
{
    return {size, 600, spacing, 0, appfonts::monoFamilies()};
}

// An empty widget of fixed height used as a gap, since the column's own spacing is 0 and its gaps
// differ from row to row.
QWidget *spacer(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// Paints the tile and its letter in the painter's current coordinates, so a turned painter gives a
// turned tile. It leaves its own font, pen and brush set on the painter; both callers use it as
// their last drawing.
void paintSealTile(QPainter &p, const QRectF &box, double radius, double glyph)
{
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, argb(0xFFB23328));
    g.setColorAt(1, argb(0xFF8C211B));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, radius, radius);
    p.setFont(appfonts::serifFont(glyph, 700));
    p.setPen(argb(0xFFFFFFFF));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("V"));
}

// The small seal tile of the top row.
class SealTile : public QWidget
{
public:
    explicit SealTile(double side)
        : _side(side)
    {
        setFixedSize(static_cast<int>(side), static_cast<int>(side));
        a11y::setRole(this, A11yRole::graphic);
        setAccessibleName(QStringLiteral("Tolvane"));
        // The shape is computed from the side when asked for, with the same corner factor of 0.29
        // as paintEvent(), so that shadow and tile keep the same outline: 12.18 for a side of 42.
        ShadowCaster::attach(this, [this] {
            return ShadowCaster::Shape {
                QMarginsF(), 0.29 * _side, BoxShadow {argb(0x80B23328), QPointF(0, 4), 18}, 1.0};
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintSealTile(p, QRectF(rect()), 0.29 * _side, 0.55 * _side);
    }

private:
    double _side;
};

class IconTile : public QWidget
{
public:
    IconTile(QString icon, bool wide)
        : _icon(std::move(icon))
        , _iconSize(wide ? 14 : 12)
    {
        const int side = wide ? 28 : 24;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Drawn once: the breathing glow beneath repaints the tile a few times a second, and the
        // icon is a shaped text.
        const double dpr = devicePixelRatioF();
        // The tile's size is fixed, so the pixel ratio alone can make the picture stale, for
        // example when the window moves to a screen with another scale.
        if (_drawn.isNull() || _drawn.devicePixelRatio() != dpr) {
            QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            // A new QImage holds undefined pixels; without this fill the area outside the rounded
            // corners would show them.
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(argb(0x47E04A3C), 1));
                p.setBrush(argb(0x1FE04A3C));
                // The half-pixel inset centres the 1-px border on pixel middles and keeps all of
                // it inside the widget: a 24-px tile is outlined from 0.5 to 23.5.
                p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
                MaterialIcons::paint(p, _icon, QRectF(rect()), _iconSize, argb(kRed));
            }
            // The painter's own block has ended by now; an image must not be moved away while a
            // painter is still active on it.
            _drawn = QPixmap::fromImage(std::move(image));
            _drawn.setDevicePixelRatio(dpr);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, _drawn);
    }

private:
    QString _icon;
    double _iconSize;
    QPixmap _drawn;
};

// One feature line: an icon tile and a text whose every second segment stands out.
QWidget *featureRow(const QString &icon, const QStringList &segments, bool wide)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(wide ? 12 : 10);
    box->addWidget(new IconTile(icon, wide));
    QList<TextSpan> spans;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // Odd positions are the stressed ones: of three segments the middle one gets the ink
        // colour and weight 700, while the first and third keep the style of the whole text.
        if (i % 2 == 1)
            spans.append({segments[i], fixedColor(kInk), 700});
        else
            spans.append({segments[i]});
    }
    auto *text = new AppText(QString(), {wide ? 12.5 : 11.0, 400, 1}, fixedColor(kSoft));
    text->setSpans(spans);
    box->addWidget(text, 1);
    return row;
}

// The foot's two captions at the ends of one row, shrunk from the left when short of room.
class FootRow : public QWidget
{
public:
    explicit FootRow(bool wide)
        : _font(appfonts::monoFont(wide ? 9 : 8, 2))
        , _left(caption(QStringLiteral("EST. 2026 · 内测版 v1.7.5"), _font))
        , _right(caption(QStringLiteral("Tolvane · 出品"), _font))
    {
        // The height comes from the unscaled font, so the row keeps it even when its captions are
        // drawn smaller.
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(_font).height())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        a11y::setRole(this, A11yRole::staticText);
        // The captions are painted rather than held in child widgets, so the row itself carries
        // both as one text for accessibility. It must be changed together with the two captions
        // above.
        setAccessibleName(QStringLiteral("EST. 2026 · 内测版 v1.7.5，Tolvane · 出品"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At least 16 is kept between the captions. With advances of 150 and 70 the need is 236; a
        // row 200 wide is then drawn at a scale of about 0.85, a row 300 wide at 1.
        const double need = _left.advance + 16 + _right.advance;
        const double scale = need > width() ? width() / need : 1.0;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        p.setPen(argb(0xFF6E5F5D));
        // The row's width in scaled coordinates, so that the right caption still ends at the right
        // edge: 200 wide at 200/236 gives 236, and a caption of 70 starts at 166.
        const double room = width() / scale;
        _left.layout->draw(&p, QPointF(0, 0));
        _right.layout->draw(&p, QPointF(room - _right.advance, 0));
    }

private:
    // A caption shaped once, its line's top at the row's top: the glow beneath repaints the row.
    struct Caption
    {
        // Held by pointer because a QTextLayout can't be copied or moved, while a Caption is
        // returned by value and stored in a member.
        std::unique_ptr<QTextLayout> layout;
        double advance = 0;
    };
    static Caption caption(const QString &text, const QFont &font)
    {
        Caption c {std::make_unique<QTextLayout>(text, font), QFontMetricsF(font).horizontalAdvance(text)};
        // Keeps the shaped glyphs after the layout ends, so that a repaint doesn't shape the text
        // again.
        c.layout->setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        // The options have to be in place before beginLayout(): no wrapping keeps the text on the
        // single line created below, and the fixed direction keeps it independent of the
        // application's layout direction.
        c.layout->setTextOption(option);
        c.layout->beginLayout();
        QTextLine line = c.layout->createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        c.layout->endLayout();
        return c;
    }

    // Declared before the captions because members are initialised in this order and both captions
    // are shaped with this font.
    QFont _font;
    Caption _left;
    Caption _right;
};

// A 1-px line across the pane.
class HairLine : public QWidget
{
public:
    HairLine()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), argb(0x14FFFFFF));
    }
};

// Takes the height left over and centres the watermark in it, sized from that height.
class WatermarkHolder : public QWidget
{
public:
    WatermarkHolder(BrandDensity density, WatermarkPane *pane)
        : _density(density)
        , _pane(pane)
    {
        markSeeThrough(this);
        pane->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The height of the smallest watermark, 140 * 1.06 rounded up to 149, so that the clamped
        // minimum still fits in the holder.
        setMinimumHeight(static_cast<int>(std::ceil(140 * 1.06)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The size must be set first, because the hint read next derives from it. In a wide holder
        // of 400 by 300 the size is 186, the hint 186 by 198, and the pane lands at (107, 51).
        _pane->setPaneSize(watermarkSizeFor(_density, height()));
        const QSize s = _pane->sizeHint();
        _pane->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
    QSize sizeHint() const override { return QSize(200, 200); }

private:
    BrandDensity _density;
    WatermarkPane *_pane;
};

struct Margins
{
    int left, top, right, bottom;
};

// The space between the pane's edges and the column, in the order left, top, right, bottom.
Margins columnMargins(BrandDensity d)
{
    switch (d) {
    case BrandDensity::wide:
        return {56, 48, 56, 40};
    case BrandDensity::wideCompact:
        return {44, 30, 44, 24};
    case BrandDensity::narrow:
        return {24, 22, 24, 24};
    }
    // Reached only by a value outside the enumerators; it falls back to the narrow margins.
    return {24, 22, 24, 24};
}

} // namespace

// The watermark's size for the height it may fill, held between 140 and a maximum per density. A
// height of 400 gives 232 in wideCompact and 248 otherwise; 200 gives 140 in both. The pane is
// 1.06 times as tall as its size, so the factors leave room above and below it.
double watermarkSizeFor(BrandDensity density, double availableHeight)
{
    if (density == BrandDensity::wideCompact)
        return std::clamp(availableHeight * 0.58, 140.0, 240.0);
    return std::clamp(availableHeight * 0.62, 140.0, 330.0);
}

// ---- WatermarkPane ----

namespace {

// The seal tile's shadow, the tile's side and its tilt at a step's eased value.
const BoxShadow kWatermarkShadow {argb(0x66B23328), QPointF(0, 18), 48};

double tileSide(double size)
{
    return 0.291 * size;
}

// In degrees, from -4 at rest through -3.4 in the middle to -2.8 at the top of the breath.
double tileAngle(double e)
{
    return 1.2 * e - 4;
}

// A transparent picture of the whole pixels around an area, drawn in the area's coordinates; its
// top left is given back as `origin`.
QPixmap pictureAround(const QRectF &area, double dpr, QPointF &origin, const std::function<void(QPainter &)> &draw)
{
    // Rounded outwards on all sides, so nothing at the rim is cut and the origin is whole: an area
    // from -3.4 to 10.2 gives an origin of -4 and a width of 15, or 30 pixels at a ratio of 2.
    origin = QPointF(std::floor(area.left()), std::floor(area.top()));
    const QSizeF size(std::ceil(area.right()) - origin.x(), std::ceil(area.bottom()) - origin.y());
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(-origin);
        draw(p);
    }
    QPixmap picture = QPixmap::fromImage(std::move(image));
    picture.setDevicePixelRatio(dpr);
    return picture;
}

} // namespace

WatermarkPane::WatermarkPane(double size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _motion(new BreathingMotion(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("login-watermark"));
    a11y::setRole(this, A11yRole::graphic);
    setAccessibleName(QStringLiteral("Tolvane"));
    // Repainted at each step (about a pixel of the tile's move), and only where the drawing moves.
    connect(_motion, &BreathingMotion::stepChanged, this, [this](int step) {
        // The old step has to be read before it is overwritten: the area covers where the drawing
        // was as well as where it goes, otherwise a trace of the old tile would stay.
        const QRegion area = stepArea(_step, step);
        _step = step;
        update(area);
    });
    setPaneSize(size);
}

// Changes the drawing size and fixes the widget to match. The pictures aren't redone here;
// prepare() notices the new size at the next step or paint.
void WatermarkPane::setPaneSize(double size)
{
    _size = size;
    setFixedSize(sizeHint());
    update();
}

double WatermarkPane::eased() const
{
    return _motion->eased();
}

QSize WatermarkPane::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(_size)), static_cast<int>(std::ceil(_size * 1.06)));
}

// Makes the glyph and shadow pictures, and the metrics that place them, for the current size and
// pixel ratio; it returns at once when both are unchanged. The exact comparison works because the
// stored values are plain copies of the ones compared.
void WatermarkPane::prepare()
{
    const double S = _size;
    const double dpr = devicePixelRatioF();
    if (_preparedSize == S && _preparedRatio == dpr)
        return;
    _preparedSize = S;
    _preparedRatio = dpr;

    // The outlined monogram, drawn once per size: shaping and stroking a glyph this large cost
    // more than the rest of a step.
    {
        const QFont f = appfonts::serifFont(S, 900);
        const QFontMetricsF fm(f);
        QPainterPath path;
        // The baseline starts at (0, 0), so _glyphOrigin becomes the offset from the baseline's
        // start to the picture's top left, which glyphAt() adds back.
        path.addText(QPointF(0, 0), f, QStringLiteral("V"));
        const double pen = S >= 240 ? 1.5 : 1.2;
        // The path's bounds leave out the stroke, half of which lies outside the outline; a full
        // pen width on each side holds it and its soft edge.
        const QRectF bounds = path.boundingRect().adjusted(-pen, -pen, pen, pen);
        _glyph = pictureAround(bounds, dpr, _glyphOrigin, [&](QPainter &ip) {
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setPen(QPen(argb(0x57E04A3C), pen));
            ip.setBrush(Qt::NoBrush);
            ip.drawPath(path);
        });
        _glyphAdvance = fm.horizontalAdvance(QStringLiteral("V"));
        _glyphHeight = fm.height();
        _glyphAscent = fm.ascent();
    }

    // The tile's shadow, drawn once per size at the tile's middle tilt and placed on whole pixels.
    // Blurred this much, neither the tilt's 0.6° either way nor a fraction of a pixel shows; drawing
    // it turned at every step cost most of the step, over the largest area.
    {
        const double T = tileSide(S);
        const double middle = tileAngle(0.5);
        const QRectF tile(-T / 2, -T / 2, T, T);
        QTransform turn;
        turn.rotate(middle);
        // The bounds of the turned tile with its shadow margins, so the tilted shadow isn't cut at
        // the corners.
        const QRectF reach = turn.mapRect(tile.marginsAdded(shadowpaint::extentOf(kWatermarkShadow)));
        _shadow = pictureAround(reach, dpr, _shadowOrigin, [&](QPainter &ip) {
            ip.setRenderHint(QPainter::SmoothPixmapTransform);
            ip.rotate(middle);
            shadowpaint::paintBoxShadow(ip, tile, T / 4, kWatermarkShadow);
        });
    }
}

// The top left of the glyph's picture at an eased value. The glyph is centred in a band from
// -0.042 to 0.998 of the size, and its line rises by 0.02 of the size over a breath. At size 200
// the line top goes from 6 to 2, so over 24 steps the rounded position mostly stays the same and
// the glyph needs no repaint. Valid only after prepare().
QPoint WatermarkPane::glyphAt(double e) const
{
    const double S = _size;
    const double H = S * 1.06;
    const double bandLeft = -0.042 * S;
    const double x = bandLeft + (1.04 * S - _glyphAdvance) / 2;
    const double lineTop = (H - S) / 2 - 0.02 * S * e;
    const double baseline = lineTop + (S - _glyphHeight) / 2 + _glyphAscent;
    // On whole pixels: the picture stays as sharp as the outline it was drawn from.
    const QPointF at = QPointF(x, baseline) + _glyphOrigin;
    return QPoint(int(std::lround(at.x())), int(std::lround(at.y())));
}

QPointF WatermarkPane::tileCentre(double e) const
{
    // Slightly below the middle of its band, rising a little with the motion.
    const double S = _size;
    const double H = S * 1.06;
    const double T = tileSide(S);
    const double bandLeft = 0.115 * S;
    // The 1.12 moves the tile 12% of its upper gap downwards. At size 200 the tile is 58.2 wide
    // and its centre goes from about y 115.2 to 113.5.
    return QPointF(bandLeft + (S - bandLeft) / 2, (H - T) / 2 * (1 + 0.12) + T / 2 - 0.03 * T * e);
}

// The top left of the shadow's picture, which moves with the tile's centre but never turns. Valid
// only after prepare().
QPoint WatermarkPane::shadowAt(double e) const
{
    const QPointF at = tileCentre(e) + _shadowOrigin;
    return QPoint(int(std::lround(at.x())), int(std::lround(at.y())));
}

QRect WatermarkPane::tileArea(double e) const
{
    const double T = tileSide(_size);
    QTransform place;
    place.translate(tileCentre(e).x(), tileCentre(e).y());
    place.rotate(tileAngle(e));
    // The bounds of the tilted tile, rounded out to whole pixels, with one more pixel for its
    // smoothed edges.
    return place.mapRect(QRectF(-T / 2, -T / 2, T, T)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRegion WatermarkPane::stepArea(int from, int to)
{
    // A step can arrive before the first paint or after a change of size, and the positions below
    // need the current pictures and metrics.
    prepare();
    const double a = double(from) / kBreathingSteps;
    const double b = double(to) / kBreathingSteps;
    // The tile turns at each step, so its two areas are always included; the glyph and the shadow
    // are added only when their rounded positions differ.
    QRegion area = QRegion(tileArea(a)) | tileArea(b);
    if (glyphAt(a) != glyphAt(b)) {
        // One more pixel each way makes up for a logical size that was rounded down, which can
        // happen at a fractional pixel ratio.
        const QSize s = _glyph.deviceIndependentSize().toSize() + QSize(1, 1);
        area |= QRect(glyphAt(a), s);
        area |= QRect(glyphAt(b), s);
    }
    if (shadowAt(a) != shadowAt(b)) {
        const QSize s = _shadow.deviceIndependentSize().toSize() + QSize(1, 1);
        area |= QRect(shadowAt(a), s);
        area |= QRect(shadowAt(b), s);
    }
    // Parts of the drawing can reach past the widget, where there is nothing to repaint.
    return area & rect();
}

void WatermarkPane::paintEvent(QPaintEvent *)
{
    ++_paints;
    prepare();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Taken from the stored step rather than the motion's running value: the marked area was
    // worked out for this step, and a value in between would draw the tile slightly outside it.
    const double e = double(_step) / kBreathingSteps;
    p.drawPixmap(glyphAt(e), _glyph);
    // Drawn over the glyph and before the tile, which covers the shadow's middle.
    p.drawPixmap(shadowAt(e), _shadow);
    // The seal tile, tilting with the motion.
    const double T = tileSide(_size);
    p.translate(tileCentre(e));
    p.rotate(tileAngle(e));
    paintSealTile(p, QRectF(-T / 2, -T / 2, T, T), T / 4, 0.58 * T);
}

// ---- BrandPane ----

BrandPane::BrandPane(BrandDensity density, QWidget *parent)
    : QWidget(parent)
    , _density(density)
    , _aura(new Aura(density == BrandDensity::narrow ? 440 : 640, this))
    , _grid(new FineGrid(this))
    , _column(new QWidget(this))
    , _watermark(nullptr)
{
    // Its backdrop covers it: what lies beneath need not be drawn again when its motions repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const bool wide = isWide(density);
    const bool narrow = density == BrandDensity::narrow;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_column);

    auto *col = new QVBoxLayout(_column);
    const Margins m = columnMargins(density);
    col->setContentsMargins(m.left, m.top, m.right, m.bottom);
    // The gaps between the rows come from the spacers instead, whose heights depend on the
    // density.
    col->setSpacing(0);

    // Top row.
    {
        auto *row = new QWidget;
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        box->addWidget(new SealTile(wide ? 42 : 36));
        auto *names = new QVBoxLayout;
        names->setContentsMargins(0, 0, 0, 0);
        names->setSpacing(2);
        names->addStretch();
        names->addWidget(new AppText(QStringLiteral("Tolvane"), {wide ? 16.0 : 14.5, 800, 3}, fixedColor(kInk)));
        names->addWidget(
            new AppText(QStringLiteral("VELDO · WORKBENCH"), mono(wide ? 9 : 8, 3), fixedColor(0xFF7A5B58)));
        names->addStretch();
        box->addLayout(names, 1);
        // The pane-ins start one after another, at 0, 180, 260 and 340 ms. The last one is in
        // place after 940 ms; the narrow layout has no feature rows and so skips 260.
        col->addWidget(new PaneIn(0, row));
    }

    // Watermark.
    if (narrow) {
        col->addWidget(spacer(8));
        // The narrow watermark keeps this size. Neither watermark sits in a pane-in, so it shows
        // from the start.
        _watermark = new WatermarkPane(150);
        col->addWidget(_watermark, 0, Qt::AlignLeft);
    } else {
        // 140 is only a starting size: the holder sets the real one at each resize. The stretch of
        // 1 gives the holder the column's spare height.
        _watermark = new WatermarkPane(140);
        col->addWidget(new WatermarkHolder(density, _watermark), 1);
    }

    // Slogan.
    {
        col->addWidget(spacer(wide ? 10 : 6));
        auto *block = new QWidget;
        auto *box = new QVBoxLayout(block);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(wide ? 10 : 6);
        const double size = wide ? 38 : (density == BrandDensity::wideCompact ? 28 : 26);
        auto *slogan
            = new AppText(QString(), {size, 900, wide ? 6.0 : 4.0, 1.35, appfonts::serifFamilies()}, fixedColor(kInk));
        slogan->setSpans(
            {{QStringLiteral("Tolvane有条\n")}, {QStringLiteral("案牍"), fixedColor(kRed)}, {QStringLiteral("无双")}});
        slogan->setObjectName(QStringLiteral("login-slogan"));
        box->addWidget(slogan);
        box->addWidget(new AppText(
            QStringLiteral("个人Tolvane · 高效办公一体化"), {wide ? 11.0 : 10.0, 500, 3}, fixedColor(kSoft)));
        auto *motto = new AppText(QStringLiteral("PERSONAL AFFAIRS · ONE WORKBENCH · ZERO CHAOS"),
            mono(wide ? 10 : 8.5, 3.2), fixedColor(0xFF8A7472));
        motto->setOverflow(AppText::Overflow::ScaleDown);
        box->addWidget(motto);
        col->addWidget(new PaneIn(180, block));
    }

    // Feature rows.
    if (!narrow) {
        col->addWidget(spacer(wide ? 34 : 16));
        auto *rows = new QWidget;
        auto *box = new QVBoxLayout(rows);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(wide ? 13 : 9);
        box->addWidget(featureRow(
            QStringLiteral("check"), {QStringLiteral("日程 · 待办 · 档案"), QStringLiteral(" 一体收纳")}, wide));
        box->addWidget(featureRow(
            QStringLiteral("shield"), {QStringLiteral("本地优先存储，"), QStringLiteral("隐私不出院墙")}, wide));
        box->addWidget(featureRow(QStringLiteral("devices"),
            {QStringLiteral("多端同步，"), QStringLiteral("Mac / 手机"), QStringLiteral(" 同帐通行")}, wide));
        col->addWidget(new PaneIn(260, rows));
    }

    // Foot.
    {
        col->addWidget(spacer(wide ? 20 : 10));
        auto *foot = new QWidget;
        auto *box = new QVBoxLayout(foot);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(new HairLine);
        box->addWidget(spacer(wide ? 18 : 12));
        box->addWidget(new FootRow(wide));
        col->addWidget(new PaneIn(340, foot));
    }

    _aura->lower();
    // The order from bottom to top is aura, grid, column; the texts have to stay above both
    // decorations.
    _grid->stackUnder(_column);
    placeBackdrop();
}

QList<PaneIn *> BrandPane::paneIns() const
{
    // Adding a pane-in to the column's layout makes it a direct child of the column, so this finds
    // the top row, the slogan, the feature rows unless narrow, and the foot, without searching
    // inside them.
    return _column->findChildren<PaneIn *>(QString(), Qt::FindDirectChildrenOnly);
}

QSize BrandPane::sizeHint() const
{
    return _column->sizeHint();
}

void BrandPane::placeBackdrop()
{
    // The aura reaches 160 beyond the left and 220 beyond the bottom edge.
    const double d = _aura->diameter();
    const QSize s = _aura->size();
    const double cx = -160 + d / 2;
    // The centre is tied to the bottom edge, so it has to be placed again at each resize. A
    // diameter of 640 puts it at x 160 and 100 above the bottom; 440 puts it at x 60, right on the
    // bottom edge.
    const double cy = height() + 220 - d / 2;
    _aura->move(
        static_cast<int>(std::lround(cx - s.width() / 2.0)), static_cast<int>(std::lround(cy - s.height() / 2.0)));
    _grid->setGeometry(rect());
}

void BrandPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBackdrop();
}

void BrandPane::paintEvent(QPaintEvent *event)
{
    // The gradient is made once per size: the breathing glow above repaints parts of it a few
    // times a second, and a copy costs a fraction of filling the gradient again.
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The pixel size is enough as a key: the gradient is laid out in proportion to the pane, so
    // equal pixel sizes give the same picture at any ratio.
    if (_backdrop.size() != pixels) {
        QImage image(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        {
            QPainter ip(&image);
            const QRectF r(rect());
            const QPointF c = r.center();
            // The gradient runs steeply down through the centre, its ends scaled with width and
            // height: a pane of 400 by 800 goes from about (125, 29) to (275, 771). Beyond the
            // ends the end colours continue, so the whole pane is covered, as an opaque widget has
            // to be.
            QLinearGradient g(QPointF(c.x() - 0.374 * r.width() / 2, c.y() - 0.927 * r.height() / 2),
                QPointF(c.x() + 0.374 * r.width() / 2, c.y() + 0.927 * r.height() / 2));
            g.setColorAt(0, argb(0xFF131318));
            g.setColorAt(0.55, argb(0xFF1A1214));
            g.setColorAt(1, argb(0xFF221118));
            ip.fillRect(r, g);
        }
        _backdrop = QPixmap::fromImage(std::move(image));
        _backdrop.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    const QRect dirty = event->rect();
    // Copies only the part to be repainted. The source is given in the picture's own pixels, hence
    // the ratio: at 2, a part at (10, 20) of 30 by 40 is read from (20, 40) at 60 by 80.
    p.drawPixmap(dirty, _backdrop, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

} // namespace login
