/*
 * Draws and lays out the metric rows and the domain cards of the statistics view from plain data
 * structs. The containers take data through setCells and setCards and a width through
 * setAvailableWidth, and either can lead to a relayout. Until a width is handed in, their own
 * width decides the breaks. A row rebuilds its cells when the data differ, while the cockpit keeps
 * its cards and refills them as long as their number stays the same. Each card shows either a ring
 * or bars, depending on whether its data carry weekly counts, and passes its key to the callback
 * when clicked.
 */
#include "pages/stats/stats_cards.h"

#include "core/logic/tasks/category_style.h"
#include "core/utils/date_util.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Content width from which the cockpit has three columns; the bound is inclusive, so 620 gives
// three and 619 gives two.
constexpr int kWideCards = 620;

// The two fixed keys are settled first, then a task category lends its own colour; a key that
// matches neither gets the blue at the end. domainIcon follows the same order, so a new key has to
// be considered in both.
QColor domainColour(const DomainCardData &d)
{
    if (d.key == QStringLiteral("cabinet"))
        return argb(0xFFD9820A);
    if (d.key == QStringLiteral("knowledge"))
        return argb(0xFF30B15C);
    if (const auto category = taskCategoryOfDomain(d.key))
        return argb(CategoryStyle::colorOf(*category));
    return argb(0xFF0A84FF);
}

MaterialIcon domainIcon(const DomainCardData &d)
{
    if (d.key == QStringLiteral("cabinet"))
        return {QStringLiteral("folder_open"), true};
    if (d.key == QStringLiteral("knowledge"))
        return {QStringLiteral("menu_book"), true};
    if (const auto category = taskCategoryOfDomain(d.key))
        return CategoryStyle::of(*category).icon;
    return {QStringLiteral("category"), true};
}

// Decided by the presence of weekly counts, not by the key. setData relies on this before it
// dereferences `weekly`.
bool isStock(const DomainCardData &d)
{
    return d.weekly.has_value();
}

// A tinted square holding the domain's icon.
class IconBadge : public QWidget
{
public:
    IconBadge() { setFixedSize(26, 26); }
    void set(MaterialIcon icon, QColor colour)
    {
        _icon = std::move(icon);
        _colour = colour;
        // The badge paints itself, so new values show only after a repaint is requested.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(_colour, 0.14));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        MaterialIcons::paint(p, _icon.name, QRectF(rect()), 16, _colour);
    }

private:
    MaterialIcon _icon;
    QColor _colour;
};

class Chevron : public QWidget
{
public:
    Chevron() { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The palette is looked up at each paint rather than stored, so a repaint is enough to
        // pick up changed colours.
        MaterialIcons::paint(p, QStringLiteral("chevron_right"), QRectF(rect()), 14,
            PaletteContextExt::palette(this).textTertiary);
    }
};

class Hairline : public QWidget
{
public:
    // Only the thickness is fixed; the length is left to the surrounding layout.
    Hairline(Qt::Orientation o)
    {
        if (o == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PaletteContextExt::palette(this).hairline);
    }
};

// One cell of a metrics row: the value big, the label and the optional sub-text small.
class MetricCell : public QWidget
{
public:
    // Reads its data once and has no setter: new values reach the screen because the row builds
    // new cells.
    explicit MetricCell(const MetricCellData &d)
    {
        setObjectName(d.key);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 4, 6, 4);
        column->setSpacing(2);
        // An empty colour function means the primary text colour.
        PaletteColor colour = d.colour ? PaletteColor(d.colour) : paletteRole(&AppPalette::textPrimary);
        auto *value = new AppText(d.value, {20, 700}, colour);
        value->setObjectName(d.key + QStringLiteral("_value"));
        value->setOverflow(AppText::Overflow::ScaleDown);
        auto *label = new AppText(d.label, {11, 400}, paletteRole(&AppPalette::textSecondary));
        label->setObjectName(d.key + QStringLiteral("_label"));
        auto *sub = new AppText(d.sub, {10, 400}, paletteRole(&AppPalette::textTertiary));
        sub->setObjectName(d.key + QStringLiteral("_sub"));
        for (AppText *t : {value, label, sub}) {
            t->setAccessibleName(t->text());
            column->addWidget(t, 0, Qt::AlignHCenter);
        }
        // Joined as label, value, sub-text, for example "单日峰值 7 3月5日"; without a sub-text the
        // trailing space is dropped too.
        setAccessibleName(d.label + QStringLiteral(" ") + d.value + (d.sub.isEmpty() ? QString() : QStringLiteral(" ") + d.sub));
    }
};

} // namespace

// ---- metrics row --------------------------------------------------------------------------------

StatsMetricsRow::StatsMetricsRow(int breakAt, int firstRow, QWidget *parent)
    : QWidget(parent)
    , _breakAt(breakAt)
    , _firstRow(firstRow)
{
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(0);
    _grid->setVerticalSpacing(10);
}

// Skips the rebuild when key, value, sub-text and label are all equal. The colour functions cannot
// be compared, so a different colour alone does not replace the cells.
void StatsMetricsRow::setCells(const QList<MetricCellData> &cells)
{
    bool same = cells.size() == _data.size();
    // `same` is part of the loop condition: it stops at the first difference and keeps `_data[i]`
    // from being read when the sizes differ.
    for (int i = 0; same && i < cells.size(); ++i)
        same = cells[i].key == _data[i].key && cells[i].value == _data[i].value && cells[i].sub == _data[i].sub
            && cells[i].label == _data[i].label;
    if (same)
        return;
    // Stored first because relayout builds from `_data`.
    _data = cells;
    relayout();
}

// From the first non-negative width on, this value decides the break and resizeEvent no longer
// does. Cells are rebuilt only when the row count changes: with a break at 620, going from 700 to
// 650 does nothing, while 619 gives two rows.
void StatsMetricsRow::setAvailableWidth(int width)
{
    _available = width;
    const int rows = (_breakAt > 0 && width < _breakAt) ? 2 : 1;
    if (rows != _rows)
        relayout();
}

void StatsMetricsRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Applies only while no width has been handed in, which -1 marks.
    if (_available < 0) {
        const int rows = (_breakAt > 0 && width() < _breakAt) ? 2 : 1;
        if (rows != _rows)
            relayout();
    }
}

// Throws away every cell and builds the rows anew from `_data`, so pointers to cells do not
// survive a call.
void StatsMetricsRow::relayout()
{
    while (QLayoutItem *item = _grid->takeAt(0)) {
        // Deleting the line widget also deletes the cells and hairlines inside it; the pointers in
        // `_cells` are dangling from here until the clear below.
        delete item->widget();
        delete item;
    }
    _cells.clear();
    const int available = _available >= 0 ? _available : width();
    _rows = (_breakAt > 0 && available < _breakAt) ? 2 : 1;
    // Rows of equal columns with a hairline between neighbours.
    QList<QList<MetricCellData>> rows;
    // With five cells and `_firstRow` 2, the rows hold two and three cells.
    if (_rows == 2)
        rows = {_data.mid(0, _firstRow), _data.mid(_firstRow)};
    else
        rows = {_data};
    int r = 0;
    for (const auto &row : rows) {
        // Each row has its own horizontal layout, so two cells above take halves while three below
        // take thirds, instead of sharing grid columns.
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                h->addWidget(new Hairline(Qt::Vertical));
            auto *cell = new MetricCell(row[i]);
            _cells.append(cell);
            // Cells share the width by equal stretch; the hairlines have none and keep their one
            // pixel.
            h->addWidget(cell, 1);
        }
        _grid->addWidget(line, r++, 0);
    }
}

// ---- ring and bars ------------------------------------------------------------------------------

DoneRing::DoneRing(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stats_domain_ring"));
    setFixedSize(46, 46);
}

void DoneRing::setRate(double rate, QColor colour)
{
    // `_colour` starts out invalid, so the first call with a real colour gets through even at rate
    // 0 and sets the accessible name.
    if (rate == _rate && colour == _colour)
        return;
    _rate = rate;
    _colour = colour;
    setAccessibleName(QStringLiteral("办结率 ") + centreText());
    update();
}

// Rounded to whole percent: 2 of 3 reads "67%", and 0.996 reads "100%" although the arc is not
// quite closed.
QString DoneRing::centreText() const
{
    return QString::number(qRound(_rate * 100)) + QStringLiteral("%");
}

double DoneRing::sweepRadians() const
{
    if (_rate <= 0)
        return 0;
    return std::max(0.03, _rate * 2 * std::numbers::pi);
}

void DoneRing::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width of 5, which keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QPen track(withOpacity(_colour, palette.isDark() ? 0.16 : 0.13), 5);
    p.setPen(track);
    p.drawEllipse(box);
    // At rate 0 the arc is left out and only the pale track remains.
    if (const double sweep = sweepRadians(); sweep > 0) {
        QPen arc(_colour, 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // From the top, clockwise: Qt counts angles anticlockwise in 1/16 degrees.
        p.drawArc(box, 90 * 16, -static_cast<int>(std::round(sweep * 180 / std::numbers::pi * 16)));
    }
    p.setPen(palette.textPrimary);
    p.setFont(TextStyleSpec {10.5, 700}.font());
    p.drawText(rect(), Qt::AlignCenter, centreText());
}

MiniBars::MiniBars(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stats_domain_mini_bars"));
    setFixedSize(46, 14);
}

void MiniBars::setCounts(const std::array<int, 5> &counts)
{
    _counts = counts;
    QStringList parts;
    for (int c : counts)
        parts << QString::number(c);
    setAccessibleName(QStringLiteral("近 5 周新增 ") + parts.join(QStringLiteral("、")));
    update();
}

// Scales the counts to the largest one within 14 px, with a floor of 2 px so that an empty week
// still shows a stub. Counts 0, 1, 2, 4, 8 give 2, 2, 3.5, 7, 14. When no count is positive all
// bars are 2 px, which also avoids dividing by zero.
QList<double> MiniBars::barHeights() const
{
    const int max = *std::max_element(_counts.begin(), _counts.end());
    QList<double> out;
    for (int c : _counts)
        out.append(max <= 0 ? 2.0 : std::clamp(static_cast<double>(c) / max * 14.0, 2.0, 14.0));
    return out;
}

void MiniBars::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<double> heights = barHeights();
    for (int i = 0; i < heights.size(); ++i) {
        // The last bar, the newest week, has the full colour and the earlier ones are faded.
        p.setBrush(i == heights.size() - 1 ? palette.primary : withOpacity(palette.primary, 0.35));
        // Bars are 5 px wide at a pitch of 7.5 px and are measured up from the bottom edge, so
        // they share a base line.
        p.drawRoundedRect(QRectF(i * 7.5, height() - heights[i], 5, heights[i]), 1.5, 1.5);
    }
}

// ---- domain card --------------------------------------------------------------------------------

StatsDomainCard::StatsDomainCard(std::function<void(const QString &)> onOpen, QWidget *parent)
    : QWidget(parent)
    , _onOpen(std::move(onOpen))
{
    // Builds the empty frame with both the ring and the bars in it; setData fills the texts and
    // shows one of the two.
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    _icon = new IconBadge;
    head->addWidget(_icon);
    _title = new AppText({}, {13, 700}, paletteRole(&AppPalette::textPrimary));
    head->addWidget(_title, 1);
    // Only a holder for the text and its margins: the tinted pill behind it is painted by the
    // card.
    _badge = new QWidget;
    auto *badgeLayout = new QHBoxLayout(_badge);
    badgeLayout->setContentsMargins(7, 1, 7, 1);
    _badgeText = new AppText({}, {10.5, 700}, paletteRole(&AppPalette::primary));
    badgeLayout->addWidget(_badgeText);
    head->addWidget(_badge);
    column->addLayout(head);

    auto *main = new QHBoxLayout;
    main->setSpacing(8);
    _ring = new DoneRing;
    _bars = new MiniBars;
    main->addWidget(_ring, 0, Qt::AlignVCenter);
    main->addWidget(_bars, 0, Qt::AlignVCenter);
    main->addStretch(1);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(0);
    _total = new AppText({}, {22, 700}, paletteRole(&AppPalette::textPrimary));
    _unit = new AppText({}, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    totals->addWidget(_total, 0, Qt::AlignRight);
    totals->addWidget(_unit, 0, Qt::AlignRight);
    main->addLayout(totals);
    column->addLayout(main);

    _sub = new AppText({}, {11, 400}, paletteRole(&AppPalette::textSecondary));
    _sub->setOverflow(AppText::Overflow::Ellipsis);
    column->addWidget(_sub);
    column->addWidget(new Hairline(Qt::Horizontal));
    auto *foot = new QHBoxLayout;
    _footer = new AppText({}, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    _footer->setOverflow(AppText::Overflow::Ellipsis);
    foot->addWidget(_footer, 1);
    foot->addWidget(new Chevron);
    column->addLayout(foot);
}

// Built from `_data`, with the remainder derived rather than stored: a total of 12 with 5 done
// reads "办结 5 · 在办 7".
QString StatsDomainCard::subLine() const
{
    const DomainCardData &d = _data;
    if (d.key == QStringLiteral("knowledge"))
        return QStringLiteral("模板 %1 套 · 沉淀 %2 条").arg(d.templates).arg(d.total - d.templates);
    if (d.key == QStringLiteral("cabinet"))
        return QStringLiteral("本月新增 %1 份").arg(d.monthNew);
    return QStringLiteral("办结 %1 · 在办 %2").arg(d.done).arg(d.total - d.done);
}

// The plain form of the footer. It is shown when there is no latest record, and otherwise serves
// as the accessible name of the styled text.
QString StatsDomainCard::footerLine() const
{
    if (!_data.last)
        return QStringLiteral("最近 · 暂无记录");
    return QStringLiteral("最近 · ") + fmtMd(_data.last->first) + QStringLiteral(" ") + _data.last->second;
}

void StatsDomainCard::setData(const DomainCardData &d)
{
    // Must come first, as subLine and footerLine read `_data` and not the argument.
    _data = d;
    setObjectName(QStringLiteral("stats_domain_") + d.key);
    const QColor colour = domainColour(d);
    static_cast<IconBadge *>(_icon)->set(domainIcon(d), colour);
    _title->setText(d.title);
    const int inHand = d.total - d.done;
    // The pill appears only for domains with a ring, and only while something is still in hand.
    const bool pill = !isStock(d) && inHand > 0;
    _badge->setVisible(pill);
    _badge->setObjectName(QStringLiteral("stats_domain_badge_") + d.key);
    _badgeText->setText(QStringLiteral("在办 ") + QString::number(inHand));
    _badge->setAccessibleName(_badgeText->text());
    _ring->setVisible(!isStock(d));
    _bars->setVisible(isStock(d));
    // isStock guarantees that `weekly` holds a value here.
    if (isStock(d))
        _bars->setCounts(*d.weekly);
    else
        _ring->setRate(d.doneRate(), colour);
    _total->setText(QString::number(d.total));
    if (d.key == QStringLiteral("cabinet"))
        _unit->setText(d.unit + QStringLiteral(" · 在柜"));
    else if (d.key == QStringLiteral("knowledge"))
        _unit->setText(d.unit + QStringLiteral(" · 在库"));
    else
        _unit->setText(d.unit + QStringLiteral(" · 累计"));
    _sub->setText(subLine());
    if (d.last) {
        // Same words as footerLine, split so that the date alone can be heavier; a change of
        // wording belongs in both places.
        _footer->setSpans({{QStringLiteral("最近 · ")}, {fmtMd(d.last->first), {}, 600},
            {QStringLiteral(" ") + d.last->second}});
    } else {
        _footer->setText(footerLine());
    }
    for (AppText *t : {_title, _total, _unit, _sub})
        t->setAccessibleName(t->text());
    _footer->setAccessibleName(footerLine());
    setAccessibleName(d.title + QStringLiteral(" ") + QString::number(d.total) + QStringLiteral(" ") + subLine());
    // The frame and the pill are painted by the card itself, so it needs a repaint besides those
    // of its labels.
    update();
}

void StatsDomainCard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border falls on whole pixels and is not cut at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette.glass3Border, 1));
    p.setBrush(palette.glass3Fill);
    p.drawRoundedRect(r, 14, 14);
    if (_badge->isVisible()) {
        // The badge is a direct child of the card, so its geometry is already in card coordinates.
        // A parent paints before its children, which puts the pill beneath the text.
        const QRect b = _badge->geometry();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.primary, 0.12));
        p.drawRoundedRect(QRectF(b), b.height() / 2.0, b.height() / 2.0);
    }
}

void StatsDomainCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position test lets a user drag off the card to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen)
        _onOpen(_data.key);
}

// ---- cockpit ------------------------------------------------------------------------------------

StatsDomainCockpit::StatsDomainCockpit(std::function<void(const QString &)> onOpen, QWidget *parent)
    : QWidget(parent)
    , _onOpen(std::move(onOpen))
{
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(9);
}

// Returns null for an unknown key. The pointer is good only until the next setCards, which may
// delete the card or give it another domain.
StatsDomainCard *StatsDomainCockpit::card(const QString &key) const
{
    for (auto *c : _cards)
        if (c->data().key == key)
            return c;
    return nullptr;
}

void StatsDomainCockpit::setCards(const QList<DomainCardData> &cards)
{
    // Cards are matched by position, not by key. With an equal count they are kept and refilled;
    // otherwise all are replaced, and the zeroed `_perRow` makes relayout place the new ones.
    if (cards.size() != _cards.size()) {
        qDeleteAll(_cards);
        _cards.clear();
        for (int i = 0; i < cards.size(); ++i)
            _cards.append(new StatsDomainCard(_onOpen, this));
        _perRow = 0;
    }
    for (int i = 0; i < cards.size(); ++i)
        _cards[i]->setData(cards[i]);
    relayout();
}

void StatsDomainCockpit::setAvailableWidth(int width)
{
    _available = width;
    relayout();
}

void StatsDomainCockpit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void StatsDomainCockpit::relayout()
{
    const int perRow = (_available >= 0 ? _available : width()) >= kWideCards ? 3 : 2;
    // Nothing to do when the column count stands and every card is already in the grid; this keeps
    // repeated resizes cheap.
    if (perRow == _perRow && _grid->count() == _cards.size())
        return;
    _perRow = perRow;
    for (auto *c : _cards)
        _grid->removeWidget(c);
    // All three columns are set each time, because a grid keeps the stretch of an emptied column
    // and would go on reserving a third of the width after a change to two.
    for (int col = 0; col < 3; ++col)
        _grid->setColumnStretch(col, col < perRow ? 1 : 0);
    // Filled row by row: with three columns the card at index 4 lands in row 1, column 1.
    for (int i = 0; i < _cards.size(); ++i)
        _grid->addWidget(_cards[i], i / perRow, i % perRow);
}
