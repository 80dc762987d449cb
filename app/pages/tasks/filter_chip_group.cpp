/*
 * Shows options as pill-shaped chips that wrap into rows, and reports a tap by the option's
 * position. setOptions() fits the number of chips to the options, gives each a new painter and
 * lays them out. place() holds the one wrapping rule, used both to move the chips and to answer
 * the layout's height questions, so measured and real rows agree.
 */
#include "pages/tasks/filter_chip_group.h"

#include "design_system/app_fonts.h"
#include "pages/tasks/row_parts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kGap = 6;

int chipHeight(FilterChipGroup::Look look)
{
    return look == FilterChipGroup::Look::panelChip ? 29 : 28;
}

QFont labelFont(bool chosen)
{
    return appfonts::textFont(12, chosen ? 600 : 500);
}
QFont countFont()
{
    return appfonts::textFont(10.5, 600);
}

} // namespace

FilterChipGroup::FilterChipGroup(Look look, PaletteColor colour, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent)
    , _look(look)
    , _colour(std::move(colour))
    , _onTap(std::move(onTap))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapped rows would not
    // get the height they need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measured in the heavier chosen font even for an unchosen chip, so choosing one does not change
// its width and move its neighbours. Example: a label of 24.3 and a count of 6.2 give ceil(35.5) +
// 24 = 60; the same label without a count gives 25 + 24 = 49.
int FilterChipGroup::chipWidth(const FilterOption &option) const
{
    const double label = QFontMetricsF(labelFont(true)).horizontalAdvance(option.label);
    if (!option.counted)
        return int(std::ceil(label)) + 24;
    const double count = QFontMetricsF(countFont()).horizontalAdvance(QString::number(option.count));
    return int(std::ceil(label + 5 + count)) + 24;
}

void FilterChipGroup::setOptions(QList<FilterOption> options)
{
    if (options == _options && _chips.size() == options.size())
        return;
    _options = std::move(options);
    // Chips are removed and added at the end only, so chip i stands for option i throughout and
    // the index captured at its creation stays right.
    while (_chips.size() > _options.size()) {
        QWidget *chip = _chips.takeLast();
        chip->hide();
        chip->setParent(nullptr);
        // A tap can change the filter and lead back here while that chip's handler is still
        // running, so the chip must not be deleted at once.
        chip->deleteLater();
    }
    while (_chips.size() < _options.size()) {
        const int index = int(_chips.size());
        auto *chip = new TapBox({}, [this, index] {
            if (auto tap = _onTap)
                tap(index);
        }, this);
        chip->setObjectName(QStringLiteral("chip-") + QString::number(index));
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
        _chips.append(chip);
    }
    for (int i = 0; i < _options.size(); ++i) {
        const FilterOption o = _options[i];
        auto *chip = static_cast<TapBox *>(_chips[i]);
        chip->setAccessibleName(o.counted ? o.label + QLatin1Char(' ') + QString::number(o.count) : o.label);
        const Look look = _look;
        const PaletteColor colour = _colour;
        // The painter runs later, so it captures copies of the option, look and colour; a changed
        // count or choice reaches the screen through the new painter set here.
        chip->setPainter([o, look, colour](QPainter &p, const QRectF &r, const AppPalette &pal) {
            // Half a pixel on each side keeps a 1 px outline inside the chip. At a height of 28
            // the box is 27 high and the radius 13.5, which makes the ends half circles.
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            const double radius = box.height() / 2;
            QColor labelColour;
            QColor countColour;
            if (look == Look::panelChip) {
                // An empty colour function falls back to the primary colour. The desktop look does
                // not use the group's colour.
                const QColor c = colour ? colour(pal) : pal.primary;
                if (o.chosen) {
                    p.setPen(Qt::NoPen);
                    // The shadow is drawn first so that the chip covers its middle. Its opacity
                    // scales with the colour's own: a half-transparent colour gives 0.15.
                    p.setBrush(withOpacity(c, 0.3 * c.alphaF()));
                    p.drawRoundedRect(box.adjusted(-1, 0, 1, 2), radius, radius);
                    p.setBrush(c);
                    p.drawRoundedRect(box, radius, radius);
                    labelColour = Qt::white;
                    countColour = withOpacity(Qt::white, 0.85);
                } else {
                    p.setPen(Qt::NoPen);
                    p.setBrush(withOpacity(pal.textSecondary, 0.08));
                    p.drawRoundedRect(box, radius, radius);
                    labelColour = pal.textSecondary;
                    countColour = pal.textTertiary;
                }
            } else if (o.chosen) {
                p.setBrush(withOpacity(pal.primary, 0.14));
                p.setPen(QPen(withOpacity(pal.primary, 0.45), 1));
                p.drawRoundedRect(box, radius, radius);
                labelColour = pal.primary;
                countColour = withOpacity(pal.primary, 0.8);
            } else {
                p.setBrush(pal.surface);
                p.setPen(QPen(withOpacity(Qt::white, 0.8), 1));
                p.drawRoundedRect(box, radius, radius);
                labelColour = pal.textSecondary;
                countColour = pal.textTertiary;
            }
            const QFont lf = labelFont(o.chosen && look == Look::panelChip ? true : o.chosen);
            const QFont cf = countFont();
            const double lw = QFontMetricsF(lf).horizontalAdvance(o.label);
            const QString figure = o.counted ? QString::number(o.count) : QString();
            // The -5 cancels the gap in the next line, so a label without a count is centred
            // alone: width 49 and label 24.3 give an offset of 12.35.
            const double cw = o.counted ? QFontMetricsF(cf).horizontalAdvance(figure) : -5;
            const double x = r.left() + (r.width() - lw - 5 - cw) / 2;
            p.setFont(lf);
            p.setPen(labelColour);
            p.drawText(QRectF(x, r.top(), lw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, o.label);
            p.setFont(cf);
            p.setPen(countColour);
            if (o.counted)
                p.drawText(QRectF(x + lw + 5, r.top(), cw + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, figure);
        });
    }
    // New options at an unchanged width cause no resize event, so the chips are placed here;
    // updateGeometry() then makes the parent layout ask for the height again.
    place(width(), true);
    updateGeometry();
}

// Fills rows from the left and returns the height used, 0 without options; chips move only when
// apply is set, which needs one chip per option. Example: three chips of 80 px in a width of 200,
// each 28 high: the first two start at 0 and 86, the third would end at 252 and goes to (0, 34),
// total height 62.
int FilterChipGroup::place(int width, bool apply) const
{
    const int h = chipHeight(_look);
    int x = 0;
    int y = 0;
    for (int i = 0; i < _options.size(); ++i) {
        const int w = chipWidth(_options[i]);
        // The x > 0 test keeps a chip wider than the whole group on its row instead of leaving an
        // empty row before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kGap;
        }
        if (apply)
            _chips[i]->setGeometry(x, y, w, h);
        x += w + kGap;
    }
    return _options.isEmpty() ? 0 : y + h;
}

int FilterChipGroup::heightForWidth(int width) const
{
    return place(width, false);
}

QSize FilterChipGroup::sizeHint() const
{
    // The height is measured at 320 px or more, so a group that is still narrow does not ask for a
    // tall stack of rows.
    return QSize(320, place(std::max(width(), 320), false));
}

QSize FilterChipGroup::minimumSizeHint() const
{
    // A width of 0 lets the layout make the group narrower than its hint; the chips then wrap.
    return QSize(0, chipHeight(_look));
}

void FilterChipGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}
