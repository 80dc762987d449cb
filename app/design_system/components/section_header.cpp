/*
 * Paints a title, subtitle and legend by hand, and measures them with the same font functions it
 * paints with, so the computed widths match what is drawn. The legend's width is taken off first,
 * and the subtitle is cut to what remains after the title. The texts for assistive tools are set
 * once, in the constructor, as the strings do not change afterwards.
 */
#include "design_system/components/section_header.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Left, top, right and bottom, in that order.
const QMarginsF kInsets(6, 2, 6, 6);
constexpr double kSubtitleGap = 4;
constexpr double kLegendGap = 9;
constexpr double kDot = 6;
constexpr double kDotGap = 3.5;

QFont titleFont()
{
    return appfonts::textFont(13, 800, 0.3);
}
QFont subtitleFont()
{
    return appfonts::textFont(9.5, 600);
}
QFont legendFont()
{
    return appfonts::textFont(9, 600);
}

} // namespace

SectionHeader::SectionHeader(QString title, QString subtitle, std::optional<TimelineLegend> legend, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _subtitle(std::move(subtitle))
    , _legend(std::move(legend))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    a11y::setRole(this, A11yRole::staticText);
    setAccessibleName(_title);
    // Painted text is invisible to a screen reader, so the subtitle and the legend labels are
    // joined into the description. The colours are left out.
    QStringList secondary;
    if (!_subtitle.isEmpty())
        secondary << _subtitle;
    if (_legend)
        for (const auto &item : _legend->items)
            secondary << item.second;
    setAccessibleDescription(secondary.join(QStringLiteral("，")));
}

double SectionHeader::legendWidth() const
{
    if (!_legend || _legend->items.isEmpty())
        return 0;
    const QFontMetricsF fm(legendFont());
    double w = 0;
    // The gap goes between items, not before the first: labels 20 and 30 wide give 6 + 3.5 + 20 +
    // 9 + 6 + 3.5 + 30 = 78.
    for (qsizetype i = 0; i < _legend->items.size(); ++i)
        w += (i ? kLegendGap : 0) + kDot + kDotGap + fm.horizontalAdvance(_legend->items[i].second);
    return w;
}

double SectionHeader::subtitleRoom() const
{
    const double titleW = QFontMetricsF(titleFont()).horizontalAdvance(_title);
    // With a width of 300, a title of 60 and a legend of 78, this leaves 300 - 12 - 60 - 4 - 78 =
    // 146. The clamp gives 0 once title and legend use up the line.
    return std::max(0.0, width() - kInsets.left() - kInsets.right() - titleW - kSubtitleGap - legendWidth());
}

QString SectionHeader::shownSubtitle() const
{
    if (_subtitle.isEmpty())
        return {};
    return QFontMetricsF(subtitleFont()).elidedText(_subtitle, Qt::ElideRight, subtitleRoom());
}

QSize SectionHeader::sizeHint() const
{
    const double titleW = QFontMetricsF(titleFont()).horizontalAdvance(_title);
    const double subW
        = _subtitle.isEmpty() ? 0 : kSubtitleGap + QFontMetricsF(subtitleFont()).horizontalAdvance(_subtitle);
    // The 12 before the legend is only asked for here. When the header is narrower than its hint,
    // subtitleRoom() lets the subtitle use that space.
    const double w = kInsets.left() + titleW + subW + (legendWidth() > 0 ? 12 + legendWidth() : 0) + kInsets.right();
    const double h = kInsets.top() + QFontMetricsF(titleFont()).height() + kInsets.bottom();
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

QSize SectionHeader::minimumSizeHint() const
{
    // A zero width lets a layout squeeze the header below its hint, which is when the subtitle
    // gets cut.
    return QSize(0, sizeHint().height());
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    const QFontMetricsF tm(titleFont());
    // drawText() at a point takes the baseline, so the three fonts line up by sharing this y.
    const double baseline = kInsets.top() + tm.ascent();
    double x = kInsets.left();

    p.setFont(titleFont());
    p.setPen(pal.textPrimary);
    p.drawText(QPointF(x, baseline), _title);
    x += tm.horizontalAdvance(_title);

    const QString sub = shownSubtitle();
    if (!sub.isEmpty()) {
        x += kSubtitleGap;
        p.setFont(subtitleFont());
        p.setPen(pal.textTertiary);
        p.drawText(QPointF(x, baseline), sub);
    }

    if (_legend && !_legend->items.isEmpty()) {
        const QFontMetricsF lm(legendFont());
        // Starts so that the last label ends at the right inset; the steps in the loop must add up
        // as in legendWidth().
        double lx = width() - kInsets.right() - legendWidth();
        p.setFont(legendFont());
        for (const auto &[colour, label] : _legend->items) {
            // The dot sits at the middle of the label's letters.
            const double mid = baseline - lm.ascent() + lm.height() / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(lx, mid - kDot / 2, kDot, kDot));
            lx += kDot + kDotGap;
            p.setPen(pal.textTertiary);
            p.drawText(QPointF(lx, baseline), label);
            lx += lm.horizontalAdvance(label) + kLegendGap;
        }
    }
}
