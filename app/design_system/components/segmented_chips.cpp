/*
 * Shows the chips as child widgets of one row inside a scroll area whose bars are hidden. A chip
 * never changes after it is built, so a new list or index replaces the whole row while keeping the
 * scroll position. A tap only reports its position through the callback; the highlight moves when
 * setIndex() is called with it.
 */
#include "design_system/components/segmented_chips.h"

#include "design_system/accessibility.h"
#include "design_system/app_fonts.h"
#include "design_system/theme_scope.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// Chip, row and scroll area all take this height, which leaves nothing to scroll vertically.
constexpr int kHeight = 27;
constexpr int kEndInset = 2;
constexpr int kGap = 6;
constexpr double kPadH = 12;
constexpr double kLabelCountGap = 3;

QFont labelFont()
{
    return appfonts::textFont(10.5, 600);
}
QFont countFont()
{
    return appfonts::textFont(9.5, 400);
}

class Chip : public QWidget
{
public:
    Chip(ChipItem item, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _item(std::move(item))
        , _selected(selected)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // The chip is painted, so its label and count are also its name for assistive tools.
        setAccessibleName(_item.counted ? _item.label + QLatin1Char(' ') + countText() : _item.label);
        a11y::setRole(this, A11yRole::radioButton);
        a11y::setChecked(this, _selected);
        // A label 40 wide with a count 6 wide gives 12 + 40 + 3 + 6 + 12 = 73; without a count it
        // is 12 + 40 + 12 = 64. paintEvent() places the texts by the same numbers.
        const double w = kPadH + QFontMetricsF(labelFont()).horizontalAdvance(_item.label)
            + (_item.counted ? kLabelCountGap + QFontMetricsF(countFont()).horizontalAdvance(countText()) : 0) + kPadH;
        setFixedSize(static_cast<int>(std::ceil(w)), kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const AppPalette &pal = PaletteContextExt::palette(this);
        // The half-pixel inset keeps the one-pixel border, which is centred on its path, inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        p.setPen(QPen(_selected ? pal.primary : pal.glass2Border, 1));
        p.setBrush(_selected ? pal.primary : withOpacity(pal.glass2Fill, pal.glass2Fill.alphaF() * 0.96));
        p.drawRoundedRect(r, radius, radius);

        // Label and count share one line box of height 1 × size, centred in the chip.
        const QFontMetricsF lm(labelFont());
        const QFontMetricsF cm(countFont());
        const double mid = height() / 2.0;
        double x = kPadH;
        p.setFont(labelFont());
        p.setPen(_selected ? argb(0xFFFFFFFF) : pal.textSecondary);
        // Turns the centre line into a baseline: with ascent 10, descent 3 and mid 13.5 the
        // baseline is 17, so the letters' box runs from 7 to 20. The count reuses this baseline
        // although its font is smaller.
        p.drawText(QPointF(x, mid + (lm.ascent() - lm.descent()) / 2), _item.label);
        x += lm.horizontalAdvance(_item.label) + kLabelCountGap;
        p.setFont(countFont());
        p.setPen(_selected ? withOpacity(argb(0xFFFFFFFF), 0.86) : pal.textTertiary);
        if (_item.counted)
            p.drawText(QPointF(x, mid + (lm.ascent() - lm.descent()) / 2), countText());
    }
    QString countText() const { return QString::number(_item.count); }
    // Accepting the press keeps it from passing on to the parent and makes this chip receive the
    // release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the chip cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    ChipItem _item;
    bool _selected;
    std::function<void()> _onTap;
};

} // namespace

SegmentedChips::SegmentedChips(QList<ChipItem> items, int index, std::function<void(int)> onChanged, QWidget *parent)
    : QScrollArea(parent)
    , _items(std::move(items))
    , _index(index)
    , _onChanged(std::move(onChanged))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width instead of being fitted to the viewport; that is what makes it
    // scroll.
    setWidgetResizable(false);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    rebuild();
}

// The index is kept as it is. If it lies outside the new list, no chip is drawn as selected.
void SegmentedChips::setItems(QList<ChipItem> items)
{
    if (items == _items)
        return;
    _items = std::move(items);
    rebuild();
}

// Does not call _onChanged, so a caller can answer a tap with it without causing a loop.
void SegmentedChips::setIndex(int index)
{
    if (index == _index)
        return;
    _index = index;
    rebuild();
}

void SegmentedChips::rebuild()
{
    // Read before the swap, because setWidget() puts the scroll bars back to 0.
    const int scroll = horizontalScrollBar()->value();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(kEndInset, 0, kEndInset, 0);
    box->setSpacing(kGap);
    for (qsizetype i = 0; i < _items.size(); ++i) {
        // Captured by value below, since the chip's callback outlives the loop.
        const int position = static_cast<int>(i);
        auto *chip = new Chip(
            _items[i], position == _index,
            [this, position] {
                if (_onChanged)
                    _onChanged(position);
            },
            row);
        chip->setObjectName(QStringLiteral("chip-%1").arg(position));
        box->addWidget(chip);
    }
    // The scroll area does not size the row, so it must take the width its layout asks for before
    // it is handed over.
    row->adjustSize();
    row->setFixedHeight(kHeight);
    // The old row may hold the chip whose tap led here: it goes on the next turn of the loop.
    if (QWidget *old = takeWidget())
        old->deleteLater();
    setWidget(row);
    // The bar clamps the value, so a row that became shorter ends up at its new end.
    horizontalScrollBar()->setValue(scroll);
}

void SegmentedChips::wheelEvent(QWheelEvent *event)
{
    // A vertical wheel scrolls the row sideways: it has no other direction to go.
    const QPoint delta = event->angleDelta();
    // A sideways delta wins when there is one. A usual wheel notch down is -120, which moves the
    // row 60 pixels to the right end.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even at either end of the row, so an enclosing scroll area does not move as well.
    event->accept();
}
