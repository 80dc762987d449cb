/*
 * Shows days in a seven-column grid under weekday captions, with a summary line below and, when a
 * toggle callback is given, a switch between week and month. The owner passes everything through
 * setData, which rebuilds the cells only when their number changes and otherwise hands each one
 * its new day and entries. A cell keeps the facts it derives from them and paints from those.
 * Input goes the other way: a cell tells a tap from a double tap or long press and calls back
 * through the board with its current day. A failed read replaces captions and cells with an error
 * widget.
 */
#include "pages/widgets/calendar/month_grid_board.h"

#include "core/logic/calendar/holiday_calendar.h"
#include "core/logic/calendar/lunar_calendar.h"
#include "design_system/accessibility.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include "platform/async/clock.h"
#include "platform/ui/gestures.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Serves both as the recognizer's window and as the delay before a single tap counts. With a
// shorter delay the day would be picked before a slow second tap arrived.
constexpr int kDoubleTapMs = 300;

QString keyOf(const QDate &d)
{
    return QString::number(d.year()) + QLatin1Char('-') + QString::number(d.month()) + QLatin1Char('-')
        + QString::number(d.day());
}

} // namespace

// One day of the grid. Its look is computed in set(), never while painting.
class CalMonthCell : public QWidget
{
public:
    CalMonthCell(bool compact, QWidget *parent)
        : QWidget(parent)
        , _compact(compact)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        a11y::setRole(this, A11yRole::cell);
        setFixedHeight(compact ? 56 : 66);
        // The width hint is ignored so that the grid's equal column stretches alone set the width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        _longPress = new ui::LongPressRecognizer(this);
        _doubleTap = new ui::DoubleTapRecognizer(this, kDoubleTapMs);
        connect(_longPress, &ui::LongPressRecognizer::started, this, [this](QPoint) {
            // Drops a pick still waiting from an earlier tap, so that the quick add is not
            // followed by a pick of the day.
            _pendingTap = {};
            if (onQuickAdd)
                onQuickAdd();
        });
        connect(_doubleTap, &ui::DoubleTapRecognizer::doubleTapped, this, [this](QPoint) {
            _pendingTap = {};
            // Makes mouseReleaseEvent skip one release, so that the end of the double tap does not
            // schedule a pick of its own.
            _swallowRelease = true;
            if (onQuickAdd)
                onQuickAdd();
        });
        // This child paints nothing itself. It carries the badge's name for lookups and
        // accessibility, and its geometry is the rectangle that paintEvent draws the badge in.
        _badge = new QWidget(this);
        _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge->hide();
    }

    std::function<void()> onTap;
    std::function<void()> onQuickAdd;

    // Takes over a day and derives all that painting needs from it. The palette argument is
    // unused, because colours are looked up in paintEvent.
    void set(const QDate &day, const QDate &month, const QDate &today, bool selected, const QList<DayEntry> &entries,
        const AppPalette &)
    {
        // The year is compared too, so that the same month of another year counts as outside.
        const bool outside = day.month() != month.month() || day.year() != month.year();
        const int count = int(entries.size());
        const bool mine = std::any_of(entries.begin(), entries.end(), [](const DayEntry &e) { return e.isMine; });
        // A new map mostly leaves a cell as it was: only its count and marks are looked at.
        if (_set && day == _day && outside == _outside && (day == today) == _isToday && selected == _selected
            && count == _count && mine == _mine)
            return;
        _set = true;
        _day = day;
        setObjectName(QStringLiteral("cal-month-cell-") + keyOf(day));
        _outside = outside;
        _isToday = day == today;
        _selected = selected;
        _count = count;
        _mine = mine;
        _rest = isRestDay(day);
        const auto info = lunarOf(day);
        // Dates without lunar data show a dash, and the term and first-day flags then stay false.
        _lunar = info ? info->cellText() : QStringLiteral("—");
        _term = info && info->term;
        _lunarFirst = info && info->day == 1;
        const auto badge = holidayBadgeText(day);
        _badgeText = badge.value_or(QString());
        _badge->setVisible(badge.has_value());
        _badge->setObjectName(_badgeText == QStringLiteral("班") ? QStringLiteral("cal-makeup-badge")
                                                                 : QStringLiteral("cal-holiday-name"));
        _badge->setAccessibleName(_badgeText);
        // For 5 March 2026 with two entries this reads 3月5日 星期四, then the lunar text, then 2 项. It
        // has to follow the assignments above, since it uses the new lunar text and count.
        a11y::setName(this, QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day())
                + QStringLiteral("日 ") + QLocale(QLocale::Chinese).dayName(day.dayOfWeek()) + QLatin1Char(' ') + _lunar
                + QLatin1Char(' ') + QString::number(_count) + QStringLiteral(" 项"));
        a11y::setSelected(this, selected);
        // The badge's place depends on its text, so this comes after _badgeText is set.
        placeBadge();
        update();
    }
    QDate day() const { return _day; }
    // The first match wins. A day outside the month stays faded whatever else holds, white is
    // meant for today's filled disc, and a Sunday with an entry of the user's own takes the entry
    // colour, not the rest-day one.
    QColor numberColour(const AppPalette &palette) const
    {
        if (_outside)
            return withOpacity(palette.textTertiary, 0.45);
        if (_isToday)
            return Qt::white;
        if (_mine)
            return argb(0xFFC9A227);
        if (_rest)
            return palette.danger;
        return palette.textPrimary;
    }

protected:
    // The badge is placed from the right edge, so each change of width moves it.
    void resizeEvent(QResizeEvent *) override { placeBadge(); }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // Selection takes the place of today's background tint, but today's disc below is drawn in
        // both cases.
        if (_selected) {
            p.setPen(QPen(withOpacity(palette.primary, 0.65), 1.2));
            p.setBrush(withOpacity(palette.primary, 0.1));
            p.drawRoundedRect(box, 10, 10);
        } else if (_isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.primary, 0.08));
            p.drawRoundedRect(box, 10, 10);
        }
        const double circle = _compact ? 20 : 24;
        // The rows are stacked by fixed offsets that must fit the fixed height. In the 66-pixel
        // cell the box runs from 1.5 to 64.5, the number from 6.5 to 30.5, the lunar text from
        // 31.5 to 45.5 and the count from 47.5 to 60.5. The compact cell ends its count at 52.5 of
        // 56.
        const QRectF numberBox(box.center().x() - circle / 2, box.top() + (_compact ? 3 : 5), circle, circle);
        if (_isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.primary);
            p.drawEllipse(numberBox);
        }
        p.setPen(numberColour(palette));
        p.setFont(TextStyleSpec {_compact ? 12.0 : 14.0, _isToday || _selected ? 800 : 600}.font());
        p.drawText(numberBox, Qt::AlignCenter, QString::number(_day.day()));

        QColor lunarColour = palette.textTertiary;
        int lunarWeight = 500;
        if (_outside)
            lunarColour = withOpacity(palette.textTertiary, 0.45);
        else if (_term)
            lunarColour = palette.success;
        else if (_lunarFirst)
            lunarColour = palette.textSecondary;
        // Weight is chosen apart from colour, so a solar term outside the month is faded yet still
        // heavy.
        if (_term)
            lunarWeight = 800;
        else if (_lunarFirst)
            lunarWeight = 700;
        p.setPen(lunarColour);
        QFont lf = TextStyleSpec {_compact ? 8.5 : 9.5, lunarWeight}.font();
        p.setFont(lf);
        const QRectF lunarBox(box.left() + 1, numberBox.bottom() + 1, box.width() - 2, _compact ? 12 : 14);
        // Elided with the metrics of the same font that draws it; a long festival or term name
        // would otherwise run past the box.
        p.drawText(
            lunarBox, Qt::AlignCenter, QFontMetrics(lf).elidedText(_lunar, Qt::ElideRight, int(lunarBox.width())));

        const double pillW = _compact ? 18 : 22;
        const double pillH = _compact ? 11 : 13;
        const QRectF pill(box.center().x() - pillW / 2, box.bottom() - pillH - (_compact ? 2 : 4), pillW, pillH);
        const QFont pf = TextStyleSpec {_compact ? 8.0 : 9.0, 800}.font();
        // An empty day gets a faint dot in place of a pill. From one to three entries the pill
        // grows stronger; beyond that only the number changes, so seven entries look like three
        // but read 7.
        if (_count == 0) {
            p.setOpacity(0.35);
            p.setPen(palette.textTertiary);
            p.setFont(pf);
            p.drawText(pill, Qt::AlignCenter, QStringLiteral("·"));
            // Restored because the badge is painted after this with the same painter.
            p.setOpacity(1);
        } else if (_count == 1) {
            calPaintPill(p, pill, withOpacity(palette.primary, 0.14), QStringLiteral("1"), palette.primary, pf);
        } else if (_count == 2) {
            calPaintPill(p, pill, withOpacity(palette.primary, 0.3), QStringLiteral("2"), palette.primary, pf);
        } else {
            calPaintPill(p, pill, withOpacity(palette.primary, 0.55), QString::number(_count), Qt::white, pf);
        }

        if (!_badgeText.isEmpty()) {
            const QRectF b = QRectF(_badge->geometry());
            if (_badgeText == QStringLiteral("班")) {
                p.setPen(QPen(withOpacity(palette.danger, 0.4), 1));
                p.setBrush(withOpacity(palette.danger, 0.12));
                p.drawRoundedRect(b, 3, 3);
                p.setPen(palette.danger);
                p.setFont(TextStyleSpec {7.5, 800}.font());
                p.drawText(b, Qt::AlignCenter, _badgeText);
            } else {
                p.setPen(palette.danger);
                p.setFont(TextStyleSpec {_compact ? 6.5 : 8.0, 700}.font());
                p.drawText(b, Qt::AlignRight | Qt::AlignVCenter, _badgeText);
            }
        }
    }
    // Accepted so that the press does not go on to the parent and the release comes back to this
    // cell.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        // The release that ends a long press is not a tap: the quick add has already run for it.
        if (_longPress->consumedClick())
            return;
        if (_swallowRelease) {
            _swallowRelease = false;
            return;
        }
        // Wait out the double-tap window, so that a double tap is not also a pick of the day.
        QPointer<CalMonthCell> self(this);
        // A second tap clears this subscription through doubleTapped before it fires. The guarded
        // pointer covers a cell deleted while the delay runs, as rebuildCells can do.
        _pendingTap = async::Clock::current().schedule(kDoubleTapMs, this, [self] {
            if (self && self->onTap)
                self->onTap();
        });
    }

private:
    // All places are measured from the right edge. In a cell 100 wide the 班 square spans 84 to 97
    // and a full-size holiday name 60 to 98. With no badge the widget still gets a name's place,
    // but it is hidden.
    void placeBadge()
    {
        if (_badgeText == QStringLiteral("班"))
            _badge->setGeometry(width() - 16, 3, 13, 13);
        else if (_compact)
            _badge->setGeometry(width() - 18, 1, 17, 10); // two small characters, clear of the number
        else
            _badge->setGeometry(width() - 40, 2, 38, 12);
    }

    bool _compact;
    bool _set = false;
    QDate _day;
    bool _outside = false;
    bool _isToday = false;
    bool _selected = false;
    int _count = 0;
    bool _mine = false;
    bool _rest = false;
    QString _lunar;
    bool _term = false;
    bool _lunarFirst = false;
    QString _badgeText;
    QWidget *_badge;
    ui::LongPressRecognizer *_longPress;
    ui::DoubleTapRecognizer *_doubleTap;
    // Holds the single tap that is waiting out the double-tap window; assigning an empty one calls
    // it off.
    async::Subscription _pendingTap;
    bool _swallowRelease = false;
};

MonthGridBoard::MonthGridBoard(bool compact, std::function<void(QDate)> onPickDay,
    std::function<void(QDate)> onQuickAdd, std::function<void()> onToggleWeek, QWidget *parent)
    : QWidget(parent)
    , _compact(compact)
    , _onPickDay(std::move(onPickDay))
    , _onQuickAdd(std::move(onQuickAdd))
    , _onToggleWeek(std::move(onToggleWeek))
{
    setObjectName(QStringLiteral("cal-main-month"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *weekdays = new QHBoxLayout;
    weekdays->setSpacing(0);
    // The captions run from Monday to Sunday while cells fill the columns in list order, so the
    // list given to setData has to begin on a Monday for them to agree.
    const QString names = QStringLiteral("一二三四五六日");
    for (int i = 0; i < 7; ++i) {
        auto *t = new AppText(names.mid(i, 1), {compact ? 10.0 : 11.0, 700},
            i >= 5 ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::textTertiary));
        t->setAlignment(Qt::AlignCenter);
        // As with the cells, the text's own width must not count, or captions and columns would
        // drift apart.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        weekdays->addWidget(t, 1);
        _weekdays.append(t);
    }
    column->addLayout(weekdays);
    _error = new ListErrorState(QStringLiteral("cal-month-error"), QStringLiteral("cal-month-error-retry"));
    _error->hide();
    column->addWidget(_error);
    _grid = new QGridLayout;
    _grid->setSpacing(2);
    _grid->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < 7; ++c)
        _grid->setColumnStretch(c, 1);
    column->addLayout(_grid);

    auto *rule = new CalPainted(
        [](QPainter &p, const QRectF &r, const AppPalette &palette) { p.fillRect(r, palette.hairline); });
    rule->setFixedHeight(1);
    column->addSpacing(4);
    column->addWidget(rule);
    auto *footRow = new QHBoxLayout;
    footRow->setContentsMargins(0, 2, 0, 0);
    footRow->setSpacing(6);
    _foot = new AppText(QString(), {compact ? 10.0 : 11.0, 600}, paletteRole(&AppPalette::textSecondary));
    _foot->setObjectName(QStringLiteral("cal-workday-summary"));
    _foot->setOverflow(AppText::Overflow::Ellipsis);
    _foot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footRow->addWidget(_foot, 1);
    // Without a toggle callback neither the label nor the button is made; setData tests _fullMonth
    // to know whether both exist.
    if (_onToggleWeek) {
        _fullMonth = new AppText(QString(), {10.5, 700}, paletteRole(&AppPalette::primary));
        _fullMonth->setObjectName(QStringLiteral("cal-full-month"));
        footRow->addWidget(_fullMonth);
        // The painter is empty here; setData supplies the arrow, which depends on the week mode.
        _expand = new CalPainted({}, [this] {
            if (_onToggleWeek)
                _onToggleWeek();
        });
        _expand->setObjectName(QStringLiteral("cal-expand"));
        _expand->setFixedSize(26, 26);
        footRow->addWidget(_expand);
    }
    column->addLayout(footRow);
}

void MonthGridBoard::setData(MonthGridData data)
{
    // Compared before the move below overwrites the old list. Going from 42 cells to 7 rebuilds
    // them, while a change between months with equal counts reuses the widgets.
    const bool shapeChanged = data.cells.size() != _data.cells.size();
    _data = std::move(data);
    if (shapeChanged)
        rebuildCells();
    const AppPalette &palette = PaletteContextExt::palette(this);
    for (int i = 0; i < _cells.size() && i < _data.cells.size(); ++i) {
        const QDate &d = _data.cells[i];
        const auto it = _data.map.constFind(d);
        // A day missing from the map gets an empty list, so a reused cell loses the count of the
        // day it showed before.
        _cells[i]->set(d, _data.month, _data.today, d == _data.selected,
            it == _data.map.cend() ? QList<DayEntry>() : *it, palette);
    }
    // The result drives the rest of the refresh: captions and cells give way to the error, and the
    // foot text is told of the failure. Visibility is set both ways on each call, so a later good
    // read brings the grid back.
    const bool failed = _error->showFailure(QStringLiteral("读取日程失败："), _data.failure, _data.retry);
    for (QWidget *w : std::as_const(_weekdays))
        w->setVisible(!failed);
    for (CalMonthCell *cell : std::as_const(_cells))
        cell->setVisible(!failed);
    _foot->setText(monthFootText(_data.month, _data.map, _data.workdaysAsOf, _data.hint, failed));
    _foot->setAccessibleName(_foot->text());
    if (_fullMonth) {
        _fullMonth->setText(
            _data.weekMode ? QString::number(_data.month.month()) + QStringLiteral("月全月") : QString());
        _fullMonth->setVisible(_data.weekMode);
        // Copied into a local so that the painter holds its own value and does not read _data when
        // it runs later.
        const bool week = _data.weekMode;
        _expand->setAccessibleName(week ? QStringLiteral("展开全月") : QStringLiteral("收起为本周"));
        _expand->setPainter([week](QPainter &p, const QRectF &r, const AppPalette &pal) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.primary, 0.12));
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            MaterialIcons::paint(
                p, week ? QStringLiteral("expand_more") : QStringLiteral("expand_less"), r, 18, pal.primary);
        });
    }
}

// Leaves the new cells without a day, so setData has to fill them right after.
void MonthGridBoard::rebuildCells()
{
    for (CalMonthCell *c : std::as_const(_cells)) {
        c->hide();
        // Deletion waits for the event loop because a rebuild may be started from a cell's own
        // callback, which must be able to return. Hiding first keeps the old cells from showing
        // among the new ones until then.
        c->deleteLater();
    }
    _cells.clear();
    for (int i = 0; i < _data.cells.size(); ++i) {
        auto *cell = new CalMonthCell(_compact, this);
        // The day is asked for when the callback runs, not captured, because setData may since
        // have given this cell another date.
        cell->onTap = [this, cell] {
            if (_onPickDay)
                _onPickDay(cell->day());
        };
        cell->onQuickAdd = [this, cell] {
            if (_onQuickAdd)
                _onQuickAdd(cell->day());
        };
        // Seven to a row: index 9 lands in row 1, column 2, under the third caption.
        _grid->addWidget(cell, i / 7, i % 7);
        _cells.append(cell);
    }
}
