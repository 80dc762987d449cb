/*
 * Turns spans of text into lines, measures them for the layouts and lays them out in a plan that
 * paintEvent draws. Both measuring and planning start from lines(), so they work on the same
 * shortened text. Setters that change the text, style or overflow call forgetMeasures and then
 * updateGeometry, while colour and alignment affect no measure and only ask for a repaint. The
 * plan holds positions and shaped glyphs but no resolved colours, and is made again when the
 * widget's size differs from the one it was made for.
 */
#include "design_system/components/app_text.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/theme_scope.h"

#include "core/utils/text_util.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

QFont TextStyleSpec::font() const
{
    return appfonts::font(families.isEmpty() ? appfonts::textFamilies() : families, size, weight, letterSpacing);
}

AppText::AppText(QString text, TextStyleSpec style, PaletteColor color, QWidget *parent)
    : QWidget(parent)
    , _spans({TextSpan {std::move(text)}})
    , _style(std::move(style))
    , _color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    a11y::setRole(this, A11yRole::staticText);
    syncName({});
}

static_assert(AppText::kShownPerLine == textutil::kBlockTextLimit, "a line shows as much as a wrapping title");

namespace {

// The name a screen reader is given for a text: as much as a line shows.
QString spokenName(const QString &text)
{
    return textutil::boundedForDisplay(text, AppText::kShownPerLine);
}

} // namespace

// The argument is the text as it was before the change, so setters must read it before they
// replace the spans; with the new text, the name given earlier would be taken for one chosen by
// the page.
void AppText::syncName(const QString &before)
{
    // A name a page chose itself stays; the one this text gave follows the text.
    if (accessibleName().isEmpty() || accessibleName() == spokenName(before))
        a11y::setName(this, spokenName(text()));
}

QString AppText::text() const
{
    QString out;
    for (const TextSpan &s : _spans)
        out += s.text;
    return out;
}

void AppText::setText(const QString &text)
{
    // Only a text that is already one span can be left alone. Several spans that read the same are
    // still replaced by one span without colour or weight of its own.
    if (_spans.size() == 1 && _spans.first().text == text)
        return;
    const QString before = this->text();
    _spans = {TextSpan {text}};
    forgetMeasures();
    syncName(before);
    updateGeometry();
    update();
}

void AppText::setSpans(QList<TextSpan> spans)
{
    const QString before = text();
    _spans = std::move(spans);
    forgetMeasures();
    syncName(before);
    updateGeometry();
    update();
}

void AppText::setColor(PaletteColor color)
{
    // The plan stays valid, since pieces ask for their colour only while being drawn.
    _color = std::move(color);
    update();
}

QColor AppText::currentColor() const
{
    return _color ? _color(PaletteContextExt::palette(this)) : PaletteContextExt::palette(this).textPrimary;
}

void AppText::setStyle(TextStyleSpec style)
{
    _style = std::move(style);
    forgetMeasures();
    updateGeometry();
    update();
}

void AppText::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    // Alignment moves the pieces but changes no width or height, so only the plan is dropped.
    _plan.reset();
    update();
}

void AppText::setOverflow(Overflow overflow)
{
    _overflow = overflow;
    forgetMeasures();
    setSizePolicy(
        overflow == Overflow::Wrap ? QSizePolicy::Preferred : sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // The call above builds a new policy, which clears the height-for-width flag, so the flag is
    // set after it and only for wrapping text.
    if (overflow == Overflow::Wrap) {
        QSizePolicy p = sizePolicy();
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    updateGeometry();
    update();
}

QList<AppText::Line> AppText::lines() const
{
    // Each line at most kShownPerLine characters and at most kShownLines lines, the rest cut with an
    // ellipsis: no screen has room for more, and shaping a longer text (a name of megabytes brought
    // by a sync) holds the UI thread for seconds at every layout and paint. Rows and titles that
    // bound their own text first show the same.
    QList<Line> out {Line {}};
    qsizetype lineChars = 0;
    bool lineCut = false;
    for (const TextSpan &span : _spans) {
        qsizetype from = 0;
        // The test includes the end of the text, so a trailing newline opens one more, empty line:
        // "a\n" gives two lines. A span without a newline leaves its line open, and the next span
        // goes on in it with the same character count.
        while (from <= span.text.size()) {
            qsizetype end = span.text.indexOf(QLatin1Char('\n'), from);
            const bool lastPiece = end < 0;
            if (lastPiece)
                end = span.text.size();
            if (!lineCut && end > from) {
                TextSpan piece = span;
                const qsizetype room = kShownPerLine - lineChars;
                if (end - from > room) {
                    // One character more than fits is enough to show that the text is too long,
                    // and spares copying the rest of a huge line. Once a line is cut, later pieces
                    // are skipped up to the next newline.
                    piece.text = textutil::boundedForDisplay(span.text.mid(from, room + 1), room);
                    lineCut = true;
                } else {
                    piece.text = span.text.mid(from, end - from);
                }
                lineChars += piece.text.size();
                out.last().spans.append(std::move(piece));
            }
            if (lastPiece)
                break;
            // A newline after the last permitted line means there is more text, so that line gets
            // an ellipsis in the current span's colour and weight and the rest is dropped.
            if (out.size() == kShownLines) {
                out.last().spans.append(TextSpan {QString(QChar(0x2026)), span.color, span.weight});
                return out;
            }
            out.append(Line {});
            lineChars = 0;
            lineCut = false;
            from = end + 1;
        }
    }
    return out;
}

QFont AppText::spanFont(const TextSpan &span) const
{
    TextStyleSpec s = _style;
    if (span.weight > 0)
        s.weight = span.weight;
    return s.font();
}

double AppText::lineAdvance(const QFont &font) const
{
    // A size of 13 with a line height of 1.5 gives 19.5 a line, whatever the font's own height.
    return _style.lineHeight > 0 ? _style.size * _style.lineHeight : QFontMetricsF(font).height();
}

double AppText::naturalWidth() const
{
    // Spans are measured each in its own weight and added up along a line; the widest line counts.
    double widest = 0;
    for (const Line &line : lines()) {
        double w = 0;
        for (const TextSpan &span : line.spans)
            w += QFontMetricsF(spanFont(span)).horizontalAdvance(span.text);
        widest = std::max(widest, w);
    }
    return widest;
}

QSizeF AppText::naturalSize() const
{
    if (!_natural)
        _natural = QSizeF(naturalWidth(), lines().size() * lineAdvance(_style.font()));
    return *_natural;
}

void AppText::forgetMeasures()
{
    _natural.reset();
    _heightsKept = 0;
    _plan.reset();
}

QSize AppText::sizeHint() const
{
    const QSizeF s = naturalSize();
    return QSize(static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height())));
}

QSize AppText::minimumSizeHint() const
{
    if (_overflow == Overflow::Wrap)
        return QSize(static_cast<int>(std::ceil(_style.size * 2)), heightForWidth(static_cast<int>(_style.size * 2)));
    // With no minimum width a layout may squeeze the text as far as it likes, and painting then
    // cuts or shrinks it; the height is still kept in full.
    const int h = static_cast<int>(std::ceil(naturalSize().height()));
    return QSize(0, h);
}

bool AppText::hasHeightForWidth() const
{
    return _overflow == Overflow::Wrap;
}

int AppText::heightForWidth(int width) const
{
    if (_overflow != Overflow::Wrap)
        return sizeHint().height();
    // A pass of the layouts asks for the same few widths many times over; each answer lays the
    // whole text out.
    for (int i = 0; i < _heightsKept; ++i)
        if (_heights[i].width == width)
            return _heights[i].height;
    const int height = wrappedHeight(width);
    _heights[_nextHeight] = {width, height};
    _nextHeight = (_nextHeight + 1) % int(_heights.size());
    _heightsKept = std::min(_heightsKept + 1, int(_heights.size()));
    return height;
}

int AppText::wrappedHeight(int width) const
{
    const QFont f = _style.font();
    const double advance = lineAdvance(f);
    int count = 0;
    for (const Line &line : lines()) {
        QString text;
        for (const TextSpan &s : line.spans)
            text += s.text;
        QTextLayout layout(text, f);
        layout.beginLayout();
        int n = 0;
        while (true) {
            QTextLine l = layout.createLine();
            if (!l.isValid())
                break;
            // A layout may ask about a width of zero or less, so at least 1 is used.
            l.setLineWidth(std::max(1, width));
            ++n;
        }
        layout.endLayout();
        // An empty line has nothing to wrap but still takes up one line of height.
        count += std::max(1, n);
    }
    return static_cast<int>(std::ceil(count * advance));
}

// Everything a paint needs apart from colours. Piece positions are in unscaled coordinates below
// top; size is the widget size the plan was made for, and characters decides whether it is kept.
struct AppText::PaintPlan
{
    struct Piece
    {
        std::unique_ptr<QTextLayout> layout;
        QPointF at;
        PaletteColor color; // empty: the text's own colour
    };
    QSize size;
    double top = 0;
    double scale = 1;
    qsizetype characters = 0;
    std::vector<Piece> pieces;
};

namespace {

// One line of one font, shaped as a painter's drawText would shape it.
std::unique_ptr<QTextLayout> singleLine(const QString &text, const QFont &font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    // Kept as shaped: a layout otherwise drops its glyphs once laid out, and shapes again at each draw.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

} // namespace

// Defined here because the unique_ptr member can delete a PaintPlan only where that type is
// complete.
AppText::~AppText() = default;

std::unique_ptr<AppText::PaintPlan> AppText::makePlan() const
{
    auto plan = std::make_unique<PaintPlan>();
    plan->size = size();
    const QFont baseFont = _style.font();
    const double advance = lineAdvance(baseFont);
    const QFontMetricsF baseMetrics(baseFont);
    const double w = width();

    if (_overflow == Overflow::Wrap) {
        double y = 0;
        for (const Line &line : lines()) {
            QString text;
            for (const TextSpan &s : line.spans)
                text += s.text;
            auto layout = std::make_unique<QTextLayout>(text, baseFont);
            layout->setCacheEnabled(true);
            QTextOption option;
            option.setAlignment(_alignment & Qt::AlignHorizontal_Mask);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            layout->beginLayout();
            int n = 0;
            while (true) {
                QTextLine l = layout->createLine();
                if (!l.isValid())
                    break;
                l.setLineWidth(w);
                l.setPosition(QPointF(0, y + (advance - l.height()) / 2));
                y += advance;
                ++n;
            }
            layout->endLayout();
            if (n == 0)
                y += advance;
            plan->characters += text.size();
            // Wrapped text is one layout per line in the style's font, so the weight and colour of
            // single spans are not applied.
            plan->pieces.push_back({std::move(layout), QPointF(0, 0), {}});
        }
        return plan;
    }

    const QList<Line> all = lines();
    const double natural = naturalSize().width();
    double scale = 1;
    // A text 200 wide in a widget of 150 gets a scale of 0.75. The room below is then 150 / 0.75 =
    // 200 in unscaled units, so the widest line fits without an ellipsis.
    if (_overflow == Overflow::ScaleDown && natural > w && natural > 0)
        scale = w / natural;
    const double blockHeight = all.size() * advance * scale;
    double top = 0;
    if (_alignment & Qt::AlignVCenter)
        top = (height() - blockHeight) / 2;
    else if (_alignment & Qt::AlignBottom)
        top = height() - blockHeight;
    plan->top = top;
    plan->scale = scale;

    const double room = w / scale;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Line &line = all[i];
        double lineWidth = 0;
        for (const TextSpan &s : line.spans)
            lineWidth += QFontMetricsF(spanFont(s)).horizontalAdvance(s.text);
        double x = 0;
        // Limited to the room so that a line too wide starts at the left edge instead of at a
        // negative x.
        const double shown = std::min(lineWidth, room);
        if (_alignment & Qt::AlignHCenter)
            x = (room - shown) / 2;
        else if (_alignment & Qt::AlignRight)
            x = room - shown;
        // Taken from the style's font for all spans, so that different weights stand on one
        // baseline. With an advance of 20, a height of 16 and an ascent of 12, the second line's
        // baseline is 20 + 2 + 12 = 34.
        const double baseline = i * advance + (advance - baseMetrics.height()) / 2 + baseMetrics.ascent();
        for (const TextSpan &s : line.spans) {
            const QFont f = spanFont(s);
            const QFontMetricsF fm(f);
            QString text = s.text;
            double sw = fm.horizontalAdvance(text);
            const double left = room - x;
            // Half a pixel of tolerance keeps rounding in the summed widths from cutting a text
            // that fits. With 20 left, a span of 20.4 stays whole and one of 30 is elided to 20.
            if (sw > left + 0.5) {
                text = fm.elidedText(text, Qt::ElideRight, std::max(0.0, left));
                sw = fm.horizontalAdvance(text);
            }
            plan->characters += text.size();
            std::unique_ptr<QTextLayout> layout = singleLine(text, f);
            const double ascent = layout->lineCount() > 0 ? layout->lineAt(0).ascent() : fm.ascent();
            // A layout is drawn from its top-left corner, so its own ascent is taken off to put
            // its glyphs on the shared baseline.
            plan->pieces.push_back({std::move(layout), QPointF(x, baseline - ascent), s.color});
            x += sw;
            if (x >= room - 0.5)
                break;
        }
    }
    return plan;
}

void AppText::paintEvent(QPaintEvent *)
{
    if (!_plan || _plan->size != size())
        _plan = makePlan();
    // A long text's shaped glyphs take tens of bytes a character: a text of many lines is shaped
    // for each paint, as before, and not kept.
    std::unique_ptr<PaintPlan> once;
    if (_plan->characters > kKeptCharacters)
        once = std::move(_plan);
    const PaintPlan &plan = once ? *once : *_plan;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = currentColor();
    const AppPalette &pal = PaletteContextExt::palette(this);
    // Moved before scaling, because top is in widget pixels and already allows for the scaled
    // height.
    p.translate(0, plan.top);
    p.scale(plan.scale, plan.scale);
    for (const PaintPlan::Piece &piece : plan.pieces) {
        p.setPen(piece.color ? piece.color(pal) : base);
        piece.layout->draw(&p, piece.at);
    }
}
