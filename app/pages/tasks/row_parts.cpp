/*
 * Paints and measures the small parts that task rows and bars are built from. The widgets store a
 * function or a few values and draw on the next paint event, which a new painter or content asks
 * for through update(). Colours are looked up during that paint from the palette then in force.
 * The free functions either draw with a painter handed to them, leaving its pen and brush changed,
 * or turn timeline records into text and spans.
 */
#include "pages/tasks/row_parts.h"

#include "design_system/app_fonts.h"
#include "design_system/theme_scope.h"
#include "core/utils/text_util.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PaintBox::PaintBox(Painter painter, QWidget *parent)
    : QWidget(parent)
    , _painter(std::move(painter))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintBox::setPainter(Painter painter)
{
    _painter = std::move(painter);
    update();
}

void PaintBox::paintEvent(QPaintEvent *)
{
    // An empty painter is allowed and paints nothing, so a box can be built first and given its
    // painter later.
    if (!_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    _painter(p, QRectF(rect()), PaletteContextExt::palette(this));
}

RowTitle::RowTitle(TextStyleSpec style, QWidget *parent)
    : QWidget(parent)
    , _style(std::move(style))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowTitle::setContent(const QString &text, PaletteColor colour, PaletteColor strike)
{
    // Only what a line can show is kept: a name of megabytes is measured and elided at every paint.
    _text = textutil::boundedForDisplay(text);
    _colour = std::move(colour);
    _strike = std::move(strike);
    setAccessibleName(_text);
    update();
}

int RowTitle::naturalWidth() const
{
    // Rounded up and one pixel more, so a widget of exactly this width does not lose its last
    // letter to the ellipsis: an advance of 80.2 gives 82.
    return int(std::ceil(QFontMetricsF(_style.font()).horizontalAdvance(_text))) + 1;
}

void RowTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const QFont f = _style.font();
    const QFontMetricsF fm(f);
    const QString shown = fm.elidedText(_text, Qt::ElideRight, width());
    p.setFont(f);
    p.setPen(_colour ? _colour(pal) : pal.textPrimary);
    const double baseline = (height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(0, baseline), shown);
    if (_strike) {
        const double y = baseline - fm.strikeOutPos();
        p.setPen(QPen(_strike(pal), 1.2));
        p.drawLine(QPointF(0, y), QPointF(std::min<double>(width(), fm.horizontalAdvance(shown)), y));
    }
}

void paintCheckMark(QPainter &p, const QRectF &box, const QColor &colour, double width)
{
    // The three points are fractions of the box, so the mark scales with it: in a 20-px box at the
    // origin they are (5.4, 10.4), (8.8, 13.6) and (14.8, 7.2).
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    path.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.36);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath also fills an open path, so the brush must go; paintSelectTick arrives here with
    // its gradient still set.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void paintSelectTick(QPainter &p, const QRectF &box, bool ticked, const AppPalette &palette)
{
    const double d = 20;
    const QRectF c(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    if (ticked) {
        QLinearGradient g(c.topLeft(), c.bottomRight());
        g.setColorAt(0, argb(0xFF2E9BFF));
        g.setColorAt(1, argb(0xFF0A6BFF));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c);
        paintCheckMark(p, c, Qt::white, 2);
        return;
    }
    const bool dark = palette.isDark();
    p.setBrush(dark ? argb(0x14FFFFFF) : QColor(Qt::white));
    p.setPen(QPen(dark ? argb(0xFF8B8BA3) : argb(0xFF6B6B85), 1.5));
    // Half of the 1.5 pen lies outside the path, so the inset keeps the ring's outer edge within
    // 20 px, the size of the ticked circle.
    p.drawEllipse(c.adjusted(0.75, 0.75, -0.75, -0.75));
}

QString overdueBadgeText(const QString &whenText)
{
    QString text = whenText;
    const QString from = QStringLiteral("超期 ");
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), QStringLiteral("逾"));
    // Runs with or without a match, so a text lacking the marker still loses its spaces.
    text.remove(QLatin1Char(' '));
    return text;
}

QList<TextSpan> metaSpans(const MetaLine &parts, bool useOwnColours)
{
    QList<TextSpan> spans;
    for (const SubPart &part : parts) {
        TextSpan s {part.text};
        if (useOwnColours && part.color)
            s.color = fixedColor(*part.color);
        else
            s.color = paletteRole(part.emphasis ? &AppPalette::textSecondary : &AppPalette::textTertiary);
        // Weight follows emphasis even where the fragment's own colour replaced the emphasis
        // colour.
        s.weight = part.emphasis ? 600 : 400;
        spans.append(std::move(s));
    }
    return spans;
}

QString metaText(const MetaLine &parts)
{
    QString out;
    parts.forEachText([&](QStringView before, const QString &text, const SubPart &) {
        out += before;
        out += text;
    });
    return out;
}

void keyWidget(QWidget *widget, const QString &key, const QString &spoken)
{
    // An empty spoken text leaves the accessible name as it was, so a caller can set the key alone
    // and name the widget elsewhere.
    widget->setObjectName(key);
    if (!spoken.isEmpty())
        widget->setAccessibleName(spoken);
}

TapBox::TapBox(PaintBox::Painter painter, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _painter(std::move(painter))
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapBox::setPainter(PaintBox::Painter painter)
{
    _painter = std::move(painter);
    update();
}

void TapBox::paintEvent(QPaintEvent *)
{
    if (!_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    _painter(p, QRectF(rect()), PaletteContextExt::palette(this));
}

void TapBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press of another button while the left one is held clears this, so that gesture no longer
    // counts as a tap.
    _pressed = event->button() == Qt::LeftButton;
}

void TapBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, because the action may delete this widget and no member may
    // be touched afterwards.
    _pressed = false;
    if (tap && _onTap) {
        // The action may take this control away; hold the call until it is done.
        auto action = _onTap;
        action();
    }
}

void paintTintPill(QPainter &p, const QRectF &r, const QColor &colour, const QString &label, double fontSize)
{
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(colour, 0.35), 1));
    p.setBrush(withOpacity(colour, 0.1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(appfonts::textFont(fontSize, 700));
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, label);
}

int tintPillWidth(const QString &label, double fontSize)
{
    // Must measure with the same font paintTintPill draws with. The 22 leaves 11 on either side of
    // the centred label: an advance of 30.2 needs 31 + 22 = 53.
    return int(std::ceil(QFontMetricsF(appfonts::textFont(fontSize, 700)).horizontalAdvance(label))) + 22;
}
