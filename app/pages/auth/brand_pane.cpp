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
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace login {

namespace {

constexpr QRgb kInk = 0xFFF0F3F8;
constexpr QRgb kSoft = 0xFFC6B9B7;
constexpr QRgb kRed = 0xFFE04A3C;

bool isWide(BrandDensity d)
{
    return d == BrandDensity::wide;
}

TextStyleSpec mono(double size, double spacing)
{
    return {size, 600, spacing, 0, appfonts::monoFamilies()};
}

QWidget *spacer(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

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
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(argb(0x47E04A3C), 1));
        p.setBrush(argb(0x1FE04A3C));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        MaterialIcons::paint(p, _icon, QRectF(rect()), _iconSize, argb(kRed));
    }

private:
    QString _icon;
    double _iconSize;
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
    {
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(_font).height())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        a11y::setRole(this, A11yRole::staticText);
        setAccessibleName(QStringLiteral("EST. 2026 · 内测版 v1.7.5，Tolvane · 出品"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString left = QStringLiteral("EST. 2026 · 内测版 v1.7.5");
        const QString right = QStringLiteral("Tolvane · 出品");
        const QFontMetricsF fm(_font);
        const double need = fm.horizontalAdvance(left) + 16 + fm.horizontalAdvance(right);
        const double scale = need > width() ? width() / need : 1.0;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        p.setFont(_font);
        p.setPen(argb(0xFF6E5F5D));
        const double room = width() / scale;
        p.drawText(QPointF(0, fm.ascent()), left);
        p.drawText(QPointF(room - fm.horizontalAdvance(right), fm.ascent()), right);
    }

private:
    QFont _font;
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
        setMinimumHeight(static_cast<int>(std::ceil(140 * 1.06)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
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
    return {24, 22, 24, 24};
}

} // namespace

double watermarkSizeFor(BrandDensity density, double availableHeight)
{
    if (density == BrandDensity::wideCompact)
        return std::clamp(availableHeight * 0.58, 140.0, 240.0);
    return std::clamp(availableHeight * 0.62, 140.0, 330.0);
}

// ---- WatermarkPane ----

WatermarkPane::WatermarkPane(double size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _motion(makeBreathingMotion(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("login-watermark"));
    a11y::setRole(this, A11yRole::graphic);
    setAccessibleName(QStringLiteral("Tolvane"));
    // Repainted only when the drawing has moved by a step (about a pixel), not at every frame.
    connect(_motion, &QVariantAnimation::valueChanged, this, [this] {
        const int step = int(std::lround(breathingStep(eased()) * kBreathingSteps));
        if (step != _step) {
            _step = step;
            update();
        }
    });
    setPaneSize(size);
}

void WatermarkPane::setPaneSize(double size)
{
    _size = size;
    setFixedSize(sizeHint());
    update();
}

double WatermarkPane::eased() const
{
    return appEase(_motion->currentValue().toDouble());
}

QSize WatermarkPane::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(_size)), static_cast<int>(std::ceil(_size * 1.06)));
}

void WatermarkPane::paintEvent(QPaintEvent *)
{
    ++_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double S = _size;
    const double H = S * 1.06;
    const double e = double(_step) / kBreathingSteps;

    // The outlined monogram, one line of height S centred in its band. Its outline is drawn once
    // per size into a picture that each step places: shaping and stroking a glyph this large cost
    // more than the rest of the step.
    {
        const double dpr = devicePixelRatioF();
        if (_glyphSize != S || _glyph.devicePixelRatio() != dpr) {
            const QFont f = appfonts::serifFont(S, 900);
            const QFontMetricsF fm(f);
            QPainterPath path;
            path.addText(QPointF(0, 0), f, QStringLiteral("V"));
            const double pen = S >= 240 ? 1.5 : 1.2;
            const QRectF bounds = path.boundingRect().adjusted(-pen, -pen, pen, pen);
            _glyphOrigin = QPointF(std::floor(bounds.left()), std::floor(bounds.top()));
            QImage image((QSizeF(std::ceil(bounds.right()) - _glyphOrigin.x(),
                              std::ceil(bounds.bottom()) - _glyphOrigin.y())
                             * dpr)
                    .toSize(),
                QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            {
                QPainter ip(&image);
                ip.setRenderHint(QPainter::Antialiasing);
                ip.translate(-_glyphOrigin);
                ip.setPen(QPen(argb(0x57E04A3C), pen));
                ip.setBrush(Qt::NoBrush);
                ip.drawPath(path);
            }
            _glyph = QPixmap::fromImage(std::move(image));
            _glyph.setDevicePixelRatio(dpr);
            _glyphAdvance = fm.horizontalAdvance(QStringLiteral("V"));
            _glyphHeight = fm.height();
            _glyphAscent = fm.ascent();
            _glyphSize = S;
        }
        const double bandLeft = -0.042 * S;
        const double x = bandLeft + (1.04 * S - _glyphAdvance) / 2;
        const double lineTop = (H - S) / 2 - 0.02 * S * e;
        const double baseline = lineTop + (S - _glyphHeight) / 2 + _glyphAscent;
        // On whole pixels: the picture stays as sharp as the outline it was drawn from.
        const QPointF at = QPointF(x, baseline) + _glyphOrigin;
        p.drawPixmap(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), _glyph);
    }

    // The seal tile, slightly below the middle of its band and tilting with the motion.
    {
        const double T = 0.291 * S;
        const double bandLeft = 0.115 * S;
        const double cx = bandLeft + (S - bandLeft) / 2;
        const double cy = (H - T) / 2 * (1 + 0.12) + T / 2 - 0.03 * T * e;
        p.save();
        p.translate(cx, cy);
        p.rotate(1.2 * e - 4);
        const QRectF tile(-T / 2, -T / 2, T, T);
        shadowpaint::paintBoxShadow(p, tile, T / 4, BoxShadow {argb(0x66B23328), QPointF(0, 18), 48});
        paintSealTile(p, tile, T / 4, 0.58 * T);
        p.restore();
    }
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
    const bool wide = isWide(density);
    const bool narrow = density == BrandDensity::narrow;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_column);

    auto *col = new QVBoxLayout(_column);
    const Margins m = columnMargins(density);
    col->setContentsMargins(m.left, m.top, m.right, m.bottom);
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
        col->addWidget(new PaneIn(0, row));
    }

    // Watermark.
    if (narrow) {
        col->addWidget(spacer(8));
        _watermark = new WatermarkPane(150);
        col->addWidget(_watermark, 0, Qt::AlignLeft);
    } else {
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
    _grid->stackUnder(_column);
    placeBackdrop();
}

QList<PaneIn *> BrandPane::paneIns() const
{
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
    if (_backdrop.size() != pixels) {
        QImage image(pixels, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        {
            QPainter ip(&image);
            const QRectF r(rect());
            const QPointF c = r.center();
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
    p.drawPixmap(dirty, _backdrop, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

} // namespace login
