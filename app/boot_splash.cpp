/*
 * Paints the boot screen with a looping three-dot animation and fades it out once on request. Two
 * animations drive it: one repaints the dots on every tick, the other lowers the opacity that
 * paintEvent applies to the whole picture. setReady stops the first and starts the second; when
 * the fade ends, the widget hides itself and emits gone. The layout is worked out again from the
 * current size and font metrics at each paint, so a resize needs no extra step.
 */
#include "boot_splash.h"

#include "design_system/components/brand_mark.h"
#include "design_system/theme_scope.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Fixed colours: the boot screen shows before any theme is known.
constexpr QRgb kBackground = 0xFF0A0D10;
constexpr QRgb kSealRed = 0xFFB23328;
constexpr QRgb kBlue = 0xFF0A84FF;
constexpr QRgb kDotRed = 0xFFFF453A;

constexpr double kBrandMarkSide = 72;
constexpr double kDotDiameter = 7;
constexpr double kDotGap = 8;
constexpr double kDotGlowBlur = 8;

const QString kProductName = QStringLiteral("Tolvane");
const QString kSlogan = QStringLiteral("个人Tolvane · 高效办公");
// Fixed text on purpose: this line is not the version record of the build.
const QString kVersionLine = QStringLiteral("v1.7.5 · 内测版");
const QString kSecurityLine = QStringLiteral("数据加密存储 · 等保二级");

// The alpha byte of rgb is replaced, not multiplied; alpha runs from 0 to 1.
QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor white(double alpha)
{
    return withAlpha(0xFFFFFFFF, alpha);
}

// top is the upper edge of the line, while drawText places text by its baseline, so the font's
// ascent is added.
void drawCentredLine(
    QPainter &p, const QFont &font, const QColor &colour, const QString &text, double centreX, double top)
{
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(text);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(centreX - width / 2, top + fm.ascent()), text);
}

} // namespace

// A triangle wave from 0 up to 1 and back over one period, each dot a third of a period behind the
// one before. At v = 0, dot 0 gives 0; dot 1 gives t = -1/3, wrapped to 2/3, hence 2 * (1 - 2/3) =
// 0.67.
double threeDotsPulse(double v, int index)
{
    double t = std::fmod(v - index / 3.0, 1.0);
    // fmod keeps the sign of its first argument, so a dot whose turn has not come yet must be
    // lifted back into 0..1.
    if (t < 0)
        t += 1.0;
    return t < 0.5 ? 2 * t : 2 * (1 - t);
}

// A resting dot stays faintly visible at 0.22; a pulse of 0.5 gives 0.61.
double threeDotsOpacity(double v, int index)
{
    return std::clamp(0.22 + 0.78 * threeDotsPulse(v, index), 0.22, 1.0);
}

BootSplash::BootSplash(QWidget *parent)
    : QWidget(parent)
    , _dotsCtrl(new QVariantAnimation(this))
    , _fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("boot-splash"));
    // Holds while the body is painted at full opacity, since its first fill covers the whole
    // rectangle; setReady takes it back before the fade.
    setAttribute(Qt::WA_OpaquePaintEvent);

    _dotsCtrl->setStartValue(0.0);
    _dotsCtrl->setEndValue(1.0);
    _dotsCtrl->setDuration(kDotsPeriodMs);
    // Loops until setReady stops it. The jump from 1 back to 0 does not show, because the pulse is
    // the same at both ends.
    _dotsCtrl->setLoopCount(-1);
    connect(_dotsCtrl, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _dotsCtrl->start();

    // Ease-out: quick at first, settling at the end.
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself; the last point has to be (1, 1) for the easing to end
    // at the full value.
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _fade->setStartValue(1.0);
    _fade->setEndValue(0.0);
    _fade->setDuration(kFadeMs);
    _fade->setEasingCurve(easeOut);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    connect(_fade, &QVariantAnimation::finished, this, [this] {
        _opacity = 0;
        // Set before gone is emitted, so receivers find the widget already hidden, and a later
        // paint draws nothing.
        _gone = true;
        // Nothing left to draw and nothing to catch: the root beneath takes every click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        Q_EMIT gone();
    });
}

BootSplash::~BootSplash() = default;

// One way only: false is ignored, and a repeated true does not restart the fade, so gone is
// emitted at most once.
void BootSplash::setReady(bool ready)
{
    if (!ready || _ready)
        return;
    _ready = true;
    _dotsCtrl->stop();
    // From here the paint is translucent; with the attribute still set, Qt would not draw what
    // lies beneath, and the root could not show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _fade->start();
}

double BootSplash::dotsValue() const
{
    return _dotsCtrl->currentValue().toDouble();
}

void BootSplash::paintEvent(QPaintEvent *)
{
    if (_gone)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(_opacity);
    paintSplashBody(p, dotsValue());
}

// At 96 DPI a pixelSize of 16 becomes 12 points. The lower bound of 1 keeps the division valid,
// and letterSpacing is in pixels, not a percentage.
QFont BootSplash::textFont(double pixelSize, int weight, double letterSpacing) const
{
    QFont f;
    f.setFamilies({QStringLiteral("PingFang SC"), QStringLiteral("Hiragino Sans GB"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Noto Sans CJK SC")});
    // Sizes are logical pixels; QFont wants points, so go through this screen's logical DPI.
    f.setPointSizeF(pixelSize * 72.0 / std::max(1, logicalDpiY()));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

void BootSplash::paintSplashBody(QPainter &p, double dotsValue) const
{
    const double w = width();
    const double h = height();
    p.fillRect(rect(), QColor::fromRgba(kBackground));

    // The seal-red glow, centred across the top.
    {
        const QRectF box(w / 2 - 140, 110, 280, 280);
        // The colour is already clear at 0.68 of the radius, about 95 of 140, so the ellipse's
        // edge leaves no visible rim.
        QRadialGradient g(box.center(), 140);
        g.setColorAt(0.0, withAlpha(kSealRed, 0.3));
        g.setColorAt(0.45, withAlpha(kSealRed, 0.08));
        g.setColorAt(0.68, withAlpha(kSealRed, 0.0));
        g.setColorAt(1.0, withAlpha(kSealRed, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(box);
    }
    // The blue glow, mostly beyond the bottom-left corner.
    {
        const QRectF box(-60, h + 70 - 300, 300, 300);
        QRadialGradient g(box.center(), 150);
        g.setColorAt(0.0, withAlpha(kBlue, 0.14));
        g.setColorAt(0.65, withAlpha(kBlue, 0.0));
        g.setColorAt(1.0, withAlpha(kBlue, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(box);
    }

    // The centred column: brand mark, name, slogan, dots.
    const QFont nameFont = textFont(16, QFont::ExtraBold, 2);
    const QFont sloganFont = textFont(10.5, QFont::Normal, 1.2);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double sloganHeight = QFontMetricsF(sloganFont).height();
    // Has to match the steps added to y below, or the column sits off centre. The fixed parts come
    // to 72 + 22 + 7 + 34 + 7 = 142, plus the two text heights.
    const double columnHeight = kBrandMarkSide + 22 + nameHeight + 7 + sloganHeight + 34 + kDotDiameter;
    double y = (h - columnHeight) / 2;
    const double cx = w / 2;

    paintBrandMark(p, QRectF(cx - kBrandMarkSide / 2, y, kBrandMarkSide, kBrandMarkSide));
    y += kBrandMarkSide + 22;
    drawCentredLine(p, nameFont, white(1.0), kProductName, cx, y);
    y += nameHeight + 7;
    drawCentredLine(p, sloganFont, white(0.42), kSlogan, cx, y);
    y += sloganHeight + 34;
    paintThreeDots(p, QPointF(cx, y + kDotDiameter / 2), dotsValue);

    // The two small lines, the lower one 34 above the bottom edge.
    const QFont smallFont = textFont(9.5, QFont::Normal, 0.6);
    const double smallHeight = QFontMetricsF(smallFont).height();
    // Placed from the bottom up: this line ends 34 above the edge, and the other ends 5 above its
    // top.
    const double secondTop = h - 34 - smallHeight;
    drawCentredLine(p, smallFont, white(0.3), kVersionLine, cx, secondTop - 5 - smallHeight);
    drawCentredLine(p, smallFont, white(0.3), kSecurityLine, cx, secondTop);
}

void BootSplash::paintBrandMark(QPainter &p, const QRectF &box) const
{
    // The boot screen shows before any theme: the palette getter gives the light palette here.
    const BoxShadow shadow = PaletteContextExt::palette(this).sealShadow;
    ::paintBrandMark(p, box, BrandMarkSize::s72, &shadow);
}

void BootSplash::paintThreeDots(QPainter &p, const QPointF &centre, double dotsValue) const
{
    // 3 * 7 + 2 * 8 = 37, which puts the dot centres at -15, 0 and +15 from the middle.
    const double rowWidth = 3 * kDotDiameter + 2 * kDotGap;
    const double r = kDotDiameter / 2;
    for (int i = 0; i < 3; ++i) {
        const double b = threeDotsPulse(dotsValue, i);
        const QPointF c(centre.x() - rowWidth / 2 + r + i * (kDotDiameter + kDotGap), centre.y());
        p.save();
        // Multiplied into the painter's opacity so that the dots fade with the rest; without the
        // save and restore around it, each dot would also inherit the dimming of the one before.
        p.setOpacity(p.opacity() * threeDotsOpacity(dotsValue, i));
        // The glow: the dot's colour spread about the blur radius beyond its edge.
        const double glowRadius = r + kDotGlowBlur * 1.25;
        QRadialGradient glow(c, glowRadius);
        const QColor glowColour = withAlpha(kDotRed, 0.6 * b);
        glow.setColorAt(0.0, glowColour);
        // Full strength up to the dot's own edge, 3.5 of 13.5 or about 0.26, then 30% halfway to
        // the rim and nothing at it. With a pulse of 0 there is no glow, only the dim dot.
        glow.setColorAt(r / glowRadius, glowColour);
        glow.setColorAt((r / glowRadius + 1) / 2, withAlpha(kDotRed, 0.6 * b * 0.3));
        glow.setColorAt(1.0, withAlpha(kDotRed, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, glowRadius, glowRadius);
        p.setBrush(QColor::fromRgba(kDotRed));
        p.drawEllipse(c, r, r);
        p.restore();
    }
}
