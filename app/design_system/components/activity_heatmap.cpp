/*
 * Draws a year of activity as a grid of squares, one column per week and Monday at the top, with a
 * bubble of figures for the selected square. buildHeatSnapshot() works out all sums, labels and
 * positions once; levels, colours and texts are then read from that snapshot. ActivityHeatmap owns
 * the snapshot and the selection, and HeatmapCanvas reads both through pointers, paints them and
 * sends pointer events back to its owner. Each change of data or selection repaints the canvas and
 * then refreshes the bubble, which may live outside this widget and so has to be shown, moved and
 * hidden by hand.
 */
#include "design_system/components/activity_heatmap.h"

#include "design_system/app_palette.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"

#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed from 0 for Monday, like the weekday rows of the grid, whereas QDate counts from 1.
const QString kWeekdayNames[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};

QString monthDay(const QDate &d)
{
    return QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日");
}

} // namespace

// Steps for a single day: 1 alone is level 1, 2 and 3 are level 2, 4 to 6 are level 3, and 7 or
// more is level 4.
int heatLevelForDay(int activity)
{
    if (activity <= 0)
        return 0;
    if (activity == 1)
        return 1;
    if (activity <= 3)
        return 2;
    if (activity <= 6)
        return 3;
    return 4;
}

// Wider steps than for a day, since the sum covers seven: 6 is still level 1, 13 level 2, 27 level
// 3, and 28 reaches level 4.
int heatLevelForWeek(int weekSum)
{
    if (weekSum <= 0)
        return 0;
    if (weekSum <= 6)
        return 1;
    if (weekSum <= 13)
        return 2;
    if (weekSum <= 27)
        return 3;
    return 4;
}

// Quarters of the year's total reached so far. A share exactly on a boundary belongs to the higher
// level: 10 of 40 is 0.25 and gives 2. The guard also keeps the division away from a total of 0.
int heatLevelForShare(int running, int yearTotal)
{
    if (running <= 0 || yearTotal <= 0)
        return 0;
    const double share = static_cast<double>(running) / yearTotal;
    if (share < 0.25)
        return 1;
    if (share < 0.5)
        return 2;
    if (share < 0.75)
        return 3;
    return 4;
}

// Only the daily view looks at the weekday; in the other two a whole column shares one level. A
// day without an entry, or a week outside the lists, counts as 0.
int HeatSnapshot::level(int week, int weekday) const
{
    switch (granularity) {
    case HeatmapGranularity::daily: {
        const auto it = daily.constFind(activityDayKey(dateOf(week, weekday)));
        return heatLevelForDay(it == daily.constEnd() ? 0 : it->sum());
    }
    case HeatmapGranularity::weekly:
        return heatLevelForWeek(weekSums.value(week));
    case HeatmapGranularity::cumulative:
        return heatLevelForShare(running.value(week), yearTotal);
    }
    return 0;
}

// Works out everything the grid needs for one year as seen at the given time. The date is passed
// in rather than read from the clock, so equal input gives an equal snapshot, which setData() uses
// to skip needless work.
HeatSnapshot buildHeatSnapshot(
    int year, const QMap<int, DayActivity> &daily, HeatmapGranularity granularity, const QDateTime &now)
{
    HeatSnapshot s;
    s.year = year;
    s.daily = daily;
    s.granularity = granularity;
    s.today = now.date();
    const QDate jan1(year, 1, 1);
    // Monday of the week that holds 1 January, often still in the old year. In 2025 that day is a
    // Wednesday, number 3, so the grid starts two days earlier, on 30 December 2024.
    s.firstMonday = jan1.addDays(-(jan1.dayOfWeek() - 1));
    s.todayWeek = s.today < s.firstMonday ? -1 : s.columnOf(s.today);
    s.todayWeekday = s.today.dayOfWeek() - 1;
    // Enough columns for 31 December and for today, whichever comes later. 54 is the most weeks a
    // year can touch: a leap year that starts on a Sunday.
    s.weeks = std::clamp(std::max(s.columnOf(QDate(year, 12, 31)) + 1, s.todayWeek + 1), 1, 54);
    s.weekSums = QList<int>(s.weeks, 0);
    for (const DayActivity &day : daily) {
        if (!s.isCounted(day.date))
            continue;
        // The column is checked before it is used as an index, as the daily figures may hold dates
        // outside the grid.
        const int column = s.columnOf(day.date);
        if (column >= 0 && column < s.weeks)
            s.weekSums[column] += day.sum();
    }
    // Running totals for the cumulative view: week sums of 2, 0 and 5 give 2, 2 and 7, and the
    // last one is the year's total.
    int sum = 0;
    for (int w : s.weekSums) {
        sum += w;
        s.running.append(sum);
    }
    s.yearTotal = sum;
    // Far enough below 0 that the first month always passes the spacing test.
    int previous = -1000;
    for (int month = 1; month <= 12; ++month) {
        const int column = s.columnOf(QDate(year, month, 1));
        if (column < 0 || column >= s.weeks || column - previous < 2)
            continue;
        s.monthLabels.append({column, QString::number(month) + QStringLiteral("月")});
        previous = column;
    }
    return s;
}

// Levels 1 to 3 are the primary colour at growing opacity, and anything from 4 up is the full
// colour. Level 0 is a neutral tint, so an empty day still shows its square.
QColor heatLevelColor(const AppPalette &palette, int level)
{
    switch (level) {
    case 0:
        return palette.isDark() ? argb(0x11FFFFFF) : argb(0x0E1C1F26);
    case 1:
        return withOpacity(palette.primary, 0.25);
    case 2:
        return withOpacity(palette.primary, 0.48);
    case 3:
        return withOpacity(palette.primary, 0.72);
    default:
        return palette.primary;
    }
}

// For squares whose day does not count. Fainter than level 0, so they can be told from a counted
// day without activity.
QColor heatBlankColor(const AppPalette &palette)
{
    return palette.isDark() ? argb(0x08FFFFFF) : argb(0x051C1F26);
}

// Title and detail for one square. Weekly and cumulative texts ignore the weekday and speak of the
// whole column, the latter up to its Sunday. A day without an entry reads as zero for both
// figures.
HeatTooltip heatTooltipText(const HeatSnapshot &s, int week, int weekday)
{
    const QDate monday = s.dateOf(week, 0);
    const QDate sunday = s.dateOf(week, 6);
    switch (s.granularity) {
    case HeatmapGranularity::daily: {
        const QDate day = s.dateOf(week, weekday);
        const auto it = s.daily.constFind(activityDayKey(day));
        const int added = it == s.daily.constEnd() ? 0 : it->a;
        const int completed = it == s.daily.constEnd() ? 0 : it->c;
        return {monthDay(day) + QStringLiteral(" · 周") + kWeekdayNames[std::clamp(weekday, 0, 6)],
            QStringLiteral("新增 %1 · 完成 %2").arg(added).arg(completed)};
    }
    case HeatmapGranularity::weekly:
        return {monthDay(monday) + QStringLiteral(" ~ ") + monthDay(sunday),
            QStringLiteral("本周合计 ") + QString::number(s.weekSums.value(week))};
    case HeatmapGranularity::cumulative:
        return {QStringLiteral("截至 ") + monthDay(sunday),
            QStringLiteral("年内累计 ") + QString::number(s.running.value(week))};
    }
    return {};
}

namespace heatgeo {

// Always returns a square of the grid: points in the label margins or outside go to the nearest
// row or column, and the gap after a square belongs to that square. Callers therefore still have
// to ask whether it is selectable. The inner maximum keeps the clamp's bounds in order when there
// are no weeks.
std::pair<int, int> cellAt(QPointF point, int weeks)
{
    const int week = std::clamp(static_cast<int>(std::floor((point.x() - kLeft) / kStep)), 0, std::max(weeks - 1, 0));
    const int weekday = std::clamp(static_cast<int>(std::floor((point.y() - kTop) / kStep)), 0, 6);
    return {week, weekday};
}

// Position in canvas coordinates, kept within the canvas sideways. Lower rows get the bubble below
// them, upper rows above. The top may be negative: a centre at 40 with a height of 48 gives 40 -
// 10 - 48 = -18, so the bubble must be able to reach beyond the strip.
QPoint tooltipTopLeft(int weeks, int week, int weekday, int tooltipHeight)
{
    const int left = std::clamp(kLeft + kStep * week + 8 - 89, 0, std::max(0, canvasWidth(weeks) - kTooltipWidth));
    const double centre = kTop + kStep * weekday + 8;
    const int top = centre > 63.5 ? static_cast<int>(centre + 10) : static_cast<int>(centre - 10 - tooltipHeight);
    return {left, top};
}

} // namespace heatgeo

// The bubble with the numbers of the selected square; it never takes the pointer.
class HeatmapTooltipBox : public QWidget
{
public:
    HeatmapTooltipBox()
    {
        setObjectName(QStringLiteral("activity_heatmap_tooltip"));
        // If the bubble took the pointer, it would pull it off the canvas underneath, whose leave
        // event clears a hover selection and with it the bubble.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedWidth(heatgeo::kTooltipWidth);
        // Set here because tooltipTopLeft() needs the height before the bubble is first shown.
        setFixedHeight(48);
        hide();
    }
    // The accessible name follows the painted text, as the text itself is only drawn and not held
    // by a child label.
    void setTexts(const HeatTooltip &texts)
    {
        _texts = texts;
        setAccessibleName(texts.title + QStringLiteral("，") + texts.detail);
        update();
    }
    const HeatTooltip &texts() const { return _texts; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(parentWidget() ? parentWidget() : this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.isDark() ? argb(0xE61E2430) : argb(0xF21C1F26));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.setPen(Qt::white);
        p.setFont(TextStyleSpec {11, 700}.font());
        p.drawText(QRect(10, 7, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, _texts.title);
        p.setPen(withOpacity(Qt::white, 0.82));
        p.setFont(TextStyleSpec {11, 500}.font());
        p.drawText(QRect(10, 25, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, _texts.detail);
    }

private:
    HeatTooltip _texts;
};

// The squares are painted, not widgets, so they are described to assistive tools as numbered
// targets; the target methods below answer for them. The index is week * 7 + weekday.
HeatmapCanvas::HeatmapCanvas(ActivityHeatmap *owner)
    : _owner(owner)
{
    setObjectName(QStringLiteral("activity_heatmap_canvas"));
    setAccessibleName(QStringLiteral("任务活动热力图"));
    a11y::setTargets(this, A11yRole::graphic, A11yRole::cell);
    // Without tracking, move events come only while a button is held, and hovering would select
    // nothing.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(heatgeo::kHeight);
}

// Keeps the pointers without owning anything, so both objects must outlive the canvas's use of
// them. Call it again after the snapshot changes, even at the same address, since the width is
// derived here from its number of weeks.
void HeatmapCanvas::setSnapshot(
    const HeatSnapshot *snapshot, const std::optional<ActivityHeatmap::Selection> *selection)
{
    _snapshot = snapshot;
    _selection = selection;
    setFixedWidth(heatgeo::canvasWidth(snapshot->weeks));
    update();
}

int HeatmapCanvas::targetCount() const
{
    return _snapshot ? _snapshot->weeks * 7 : 0;
}

// Undoes the index: 9 is week 1, weekday 2, the Wednesday of the second column.
QRect HeatmapCanvas::targetRect(int index) const
{
    using namespace heatgeo;
    return QRect(kLeft + kStep * (index / 7), kTop + kStep * (index % 7), kCell, kCell);
}

// A square that cannot be selected is named by its date alone, without figures.
QString HeatmapCanvas::targetName(int index) const
{
    if (!_snapshot)
        return {};
    const int week = index / 7;
    const int weekday = index % 7;
    if (!_snapshot->selectable(week, weekday)) {
        const QDate date = _snapshot->dateOf(week, weekday);
        return QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day()) + QStringLiteral("日");
    }
    const HeatTooltip t = heatTooltipText(*_snapshot, week, weekday);
    return t.title + QStringLiteral("，") + t.detail;
}

bool HeatmapCanvas::targetSelected(int index) const
{
    return _selection && *_selection && (*_selection)->week * 7 + (*_selection)->weekday == index;
}

// Goes through the centre of the square to tapAt(), so a press from assistive tools pins and
// unpins just as a click does.
void HeatmapCanvas::pressTarget(int index)
{
    if (_owner)
        _owner->tapAt(QRectF(targetRect(index)).center());
}

void HeatmapCanvas::paintEvent(QPaintEvent *event)
{
    if (!_snapshot)
        return;
    const HeatSnapshot &s = *_snapshot;
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    using namespace heatgeo;
    const QRect dirty = event->rect();
    // Only the columns touched by the dirty area are painted, with one to spare on each side, so a
    // scroll does not redraw the whole year.
    const int firstWeek = std::max(0, (dirty.left() - kLeft) / kStep - 1);
    const int lastWeek = std::min(s.weeks - 1, (dirty.right() - kLeft) / kStep + 1);
    p.setPen(Qt::NoPen);
    for (int w = firstWeek; w <= lastWeek; ++w) {
        for (int d = 0; d < 7; ++d) {
            const QRectF cell(kLeft + kStep * w, kTop + kStep * d, kCell, kCell);
            const QDate date = s.dateOf(w, d);
            p.setBrush(s.isCounted(date) ? heatLevelColor(palette, s.level(w, d)) : heatBlankColor(palette));
            p.drawRoundedRect(cell, 3, 3);
        }
    }
    // Leaves its own pen and an empty brush on the painter, so it may run only after all squares
    // are filled.
    auto outline = [&](int w, int d, double width, const QColor &colour) {
        QPen pen(colour, width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(kLeft + kStep * w, kTop + kStep * d, kCell, kCell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    };
    // Today has no outline when it lies before or after the grid, as it may for another year.
    if (s.todayWeek >= 0 && s.todayWeek < s.weeks)
        outline(s.todayWeek, s.todayWeekday, 1.4,
            palette.isDark() ? withOpacity(Qt::white, 0.85) : palette.textPrimary);
    // Drawn after today's outline, so the selection stays visible when both fall on the same
    // square.
    if (_selection && *_selection)
        outline((*_selection)->week, (*_selection)->weekday, 1.6, palette.primary);

    QFont small = TextStyleSpec {9.5, 600}.font();
    p.setFont(small);
    p.setPen(withOpacity(palette.textTertiary, 0.9));
    // Only Monday, Wednesday and Friday are named.
    const int labelRows[] = {0, 2, 4};
    for (int row : labelRows)
        p.drawText(QRectF(0, kTop + kStep * row, kLeft, kCell), Qt::AlignCenter, kWeekdayNames[row]);
    p.setPen(palette.textSecondary);
    for (const auto &[column, text] : s.monthLabels)
        p.drawText(QRectF(kLeft + kStep * column, 0, 40, kTop), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void HeatmapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (_owner)
        _owner->hoverAt(event->position());
}

void HeatmapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (_owner && event->button() == Qt::LeftButton)
        _owner->tapAt(event->position());
}

void HeatmapCanvas::leaveEvent(QEvent *)
{
    if (_owner)
        _owner->pointerLeft();
}

ActivityHeatmap::ActivityHeatmap(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activity_heatmap"));
    _strip = new QScrollArea(this);
    _strip->setObjectName(QStringLiteral("activity_heatmap_scroll"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _strip->setWidgetResizable(false);
    _strip->viewport()->setAutoFillBackground(false);
    _strip->setAutoFillBackground(false);
    _canvas = new HeatmapCanvas(this);
    _strip->setWidget(_canvas);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_strip);
    _strip->setFixedHeight(heatgeo::kHeight + 10);
    _tooltip = new HeatmapTooltipBox;
    _tooltip->setParent(this);
    // Scrolling moves the canvas but not the bubble, which is placed relative to another widget
    // and has to be moved after it.
    connect(_strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateTooltip(); });
    // An empty grid of the current year, so that the canvas has a valid snapshot to read before
    // the first setData().
    _snapshot = buildHeatSnapshot(QDate::currentDate().year(), {}, HeatmapGranularity::daily, QDateTime::currentDateTime());
    _canvas->setSnapshot(&_snapshot, &_selection);
}

// Replaces the figures. Unchanged data returns early and so keeps scroll position, selection and
// bubble untouched.
void ActivityHeatmap::setData(
    int year, const QMap<int, DayActivity> &daily, HeatmapGranularity granularity, const QDateTime &now)
{
    HeatSnapshot next = buildHeatSnapshot(year, daily, granularity, now);
    if (next == _snapshot)
        return;
    // A new year or new figures bring the strip back to today; a new granularity keeps its place.
    if (next.year != _snapshot.year || next.daily != _snapshot.daily)
        _scrolledToToday = false;
    _snapshot = std::move(next);
    // A shorter year may no longer have the selected column; reading or outlining it would go past
    // the grid.
    if (_selection && (_selection->week >= _snapshot.weeks))
        _selection.reset();
    _canvas->setSnapshot(&_snapshot, &_selection);
    updateTooltip();
    scheduleJumpToToday();
}

void ActivityHeatmap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleJumpToToday();
}

void ActivityHeatmap::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The bubble lives above the page; it goes with the map.
    _tooltip->hide();
}

void ActivityHeatmap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_scrolledToToday)
        scheduleJumpToToday();
    updateTooltip();
}

// Does nothing while hidden, since showEvent() asks again. Several calls may be queued before the
// first one runs; the flag makes the later ones do nothing.
void ActivityHeatmap::scheduleJumpToToday()
{
    if (_scrolledToToday || !isVisible())
        return;
    QPointer<ActivityHeatmap> self(this);
    // Once the frame is laid out, so the strip knows its width and its largest offset.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_scrolledToToday)
            self->jumpToToday();
    });
}

// Scrolls so that today's column stands near the right end of the strip. If the column's offset is
// 500 and 300 are visible, the target is 500 - 300 + 40 = 240. A today before the grid goes to the
// start. The flag then keeps later resizes from undoing the user's own scrolling.
void ActivityHeatmap::jumpToToday()
{
    _scrolledToToday = true;
    QScrollBar *bar = _strip->horizontalScrollBar();
    const int visible = _strip->viewport()->width();
    const int target = _snapshot.todayWeek < 0 ? 0 : _snapshot.todayWeek * heatgeo::kStep - visible + 40;
    bar->setValue(std::clamp(target, 0, bar->maximum()));
}

// All changes by pointer pass through here. Equal selections are dropped, so moving within one
// square does not repaint on every event.
void ActivityHeatmap::setSelection(std::optional<Selection> selection)
{
    if (selection == _selection)
        return;
    _selection = selection;
    _canvas->update();
    updateTooltip();
}

// Over a square that cannot be selected the previous selection stays, so the bubble does not
// flicker on the way.
void ActivityHeatmap::hoverAt(QPointF point)
{
    const auto [w, d] = heatgeo::cellAt(point, _snapshot.weeks);
    if (_snapshot.selectable(w, d))
        setSelection(Selection {w, d, false});
}

// A selection made by a tap outlasts the pointer; one made by hovering goes with it.
void ActivityHeatmap::pointerLeft()
{
    if (_selection && !_selection->pinned)
        setSelection(std::nullopt);
}

// A tap pins a square, a second tap on the pinned square releases it, and a tap on one that cannot
// be selected clears the selection.
void ActivityHeatmap::tapAt(QPointF point)
{
    const auto [w, d] = heatgeo::cellAt(point, _snapshot.weeks);
    if (_selection && _selection->pinned && _selection->week == w && _selection->weekday == d) {
        setSelection(std::nullopt);
        return;
    }
    setSelection(_snapshot.selectable(w, d) ? std::optional<Selection>(Selection {w, d, true}) : std::nullopt);
}

// Puts the bubble in line with selection, scroll position and visibility. Anything that changes
// one of these has to call it, as the bubble does not follow by itself.
void ActivityHeatmap::updateTooltip()
{
    if (!_selection || !isVisible()) {
        _tooltip->hide();
        return;
    }
    // The bubble may stand outside the strip, so it lives above the page and follows the scroll.
    QWidget *host = this;
    if (auto *nav = ui::Navigator::of(this))
        host = nav->overlay()->host();
    if (_tooltip->parentWidget() != host) {
        // Reparenting hides a widget, so the show() at the end is needed even if the bubble was
        // visible before. Under another host it is no longer a child of this map and would outlive
        // it, hence the connection that deletes it.
        _tooltip->setParent(host);
        if (host != this)
            connect(this, &QObject::destroyed, _tooltip, &QObject::deleteLater);
    }
    _tooltip->setTexts(heatTooltipText(_snapshot, _selection->week, _selection->weekday));
    const QPoint inCanvas
        = heatgeo::tooltipTopLeft(_snapshot.weeks, _selection->week, _selection->weekday, _tooltip->height());
    // Canvas and host may sit in different branches of the widget tree, so the point goes through
    // global coordinates, which also take in the scroll offset.
    _tooltip->move(host->mapFromGlobal(_canvas->mapToGlobal(inCanvas)));
    _tooltip->show();
    _tooltip->raise();
}
