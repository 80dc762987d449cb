/*
 * Draws a year as a grid of month cards whose day squares are shaded by their entry counts.
 * rebuild creates the cards, the squares and the text that depends only on the date, and runs when
 * the year or today changes. setData then writes totals, levels and the selection into the
 * existing widgets, so a new selection or map needs no new ones. The pills look up their total in
 * _months while painting, so storing a number and asking for a repaint is enough. A failure shows
 * only if setReadFailure is called before setData.
 */
#include "pages/widgets/calendar/year_heat_board.h"

#include "core/logic/calendar/lunar_calendar.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/calendar_rules.h"
#include "pages/widgets/calendar/heat_cell.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The outline of today's month, over the card.
class Outline : public QWidget
{
public:
    explicit Outline(QWidget *parent)
        : QWidget(parent)
    {
        // The outline covers the whole card, so it must let presses through to the month head and
        // the day squares.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(PaletteContextExt::palette(this).primary, 0.5), 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen width, which keeps the full stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
    }
};

// Watches the card from outside and keeps the outline at its size. Both this object and the
// outline are children of the card, so they are deleted with it.
class OutlineFollower : public QObject
{
public:
    OutlineFollower(QWidget *card, QWidget *outline)
        : QObject(card)
        , _outline(outline)
    {
        card->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize) {
            _outline->setGeometry(static_cast<QWidget *>(watched)->rect());
            _outline->raise();
        }
        // The event is only observed; false lets the card process it as usual.
        return false;
    }

private:
    QWidget *_outline;
};

} // namespace

YearHeatBoard::YearHeatBoard(
    int columns, std::function<void(int)> onPickMonth, std::function<void(QDate)> onPickDay, QWidget *parent)
    : QWidget(parent)
    , _columns(columns)
    , _onPickMonth(std::move(onPickMonth))
    , _onPickDay(std::move(onPickDay))
{
    setObjectName(QStringLiteral("cal-main-year"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // compact() can be used here because _columns is already set in the initialiser list. Two
    // columns count as compact, three do not.
    column->setSpacing(compact() ? 10 : 12);
    _legend = new HeatLegend(compact() ? 9 : 10.5);
    column->addWidget(_legend);
    _error = new ListErrorState(QStringLiteral("cal-year-error"), QStringLiteral("cal-year-error-retry"));
    _error->hide();
    column->addWidget(_error);
    _grid = new QGridLayout;
    _grid->setSpacing(compact() ? 10 : 12);
    _grid->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_grid);
    _foot = new AppText(QString(), {compact() ? 10.0 : 11.0, 600}, paletteRole(&AppPalette::textSecondary));
    _foot->setObjectName(QStringLiteral("cal-year-foot"));
    _foot->setAlignment(Qt::AlignCenter);
    _foot->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(_foot);
    column->addStretch(1);
}

void YearHeatBoard::setReadFailure(const QString &failure, std::function<void()> retry)
{
    _failure = failure;
    _retry = std::move(retry);
}

void YearHeatBoard::setData(int year, const MonthEntryMap &map, QDate today, QDate selected)
{
    // The comparison has to come before the members are overwritten. _year starts at 0, so the
    // first call with a real year builds the cards.
    const bool rebuildAll = year != _year || today != _today;
    _year = year;
    _today = today;
    _selected = selected;
    _map = map;
    if (rebuildAll)
        rebuild();
    const bool failed = _error->showFailure(QStringLiteral("读取日程失败："), _failure, _retry);
    _legend->setVisible(!failed);
    for (int m = 1; m <= 12; ++m) {
        MonthParts &parts = _months[m - 1];
        parts.card->setVisible(!failed);
        // The pill's painter reads this stored total, so it is set before update() asks for the
        // repaint.
        parts.total = monthTotalCount(map, year, m);
        parts.pill->setAccessibleName(QString::number(parts.total) + QStringLiteral(" 项"));
        parts.pill->update();
        // Each square gets its level and its selection mark in every pass, so the square selected
        // before loses its mark without being remembered.
        for (HeatCell *cell : std::as_const(parts.cells))
            cell->setLevel(heatLevelOf(calDayCount(map, cell->date())), cell->date() == selected);
    }
    _foot->setText(yearFootText(year, map, compact(), failed));
    _foot->setAccessibleName(_foot->text());
}

void YearHeatBoard::rebuild()
{
    // deleteLater waits for the event loop, which lets a tap handler still running inside a card
    // return first. Until then the old cards share grid cells with the new ones, and hiding them
    // keeps them from being seen or taking up space.
    for (MonthParts &parts : _months) {
        parts.card->hide();
        parts.card->deleteLater();
    }
    _months.clear();
    const bool small = compact();
    for (int m = 1; m <= 12; ++m) {
        MonthParts parts;
        auto *card = new GlassContainer(GlassLevel::g2, 14, QMargins(small ? 8 : 10, 8, small ? 8 : 10, 8), false);
        card->setObjectName(QStringLiteral("cal-year-card-") + QString::number(m));
        auto *body = new QWidget;
        body->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);

        const int month = m;
        // The head has no painter of its own, only a tap handler; its look comes from the labels
        // and the pill laid out inside it.
        auto *head = new CalPainted({}, [this, month] {
            if (_onPickMonth)
                _onPickMonth(month);
        });
        head->setObjectName(QStringLiteral("cal-year-month-") + QString::number(m));
        head->setAccessibleName(QString::number(m) + QStringLiteral(" 月"));
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(4);
        headRow->addWidget(new AppText(QString::number(m) + QStringLiteral(" 月"), {small ? 12.0 : 13.0, 800},
            paletteRole(&AppPalette::textPrimary)));
        // The text stays empty when there is no lunar data for the month. The compact form leaves
        // out the 年 after the year's name to save width.
        QString lunarText;
        if (const auto info = lunarMonthStartOf(_year, m))
            lunarText = info->yearGanzhi + (small ? QStringLiteral("·") : QStringLiteral("年·")) + info->monthName;
        parts.lunar = new AppText(lunarText, {9, 500}, paletteRole(&AppPalette::textTertiary));
        // The lunar text takes the spare width and is the part that gives way when the card is
        // narrow, so the title and the pill keep their size.
        parts.lunar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        parts.lunar->setMinimumWidth(8);
        headRow->addWidget(parts.lunar, 1);
        const int index = m - 1;
        parts.pill = new CalPainted([this, index](QPainter &p, const QRectF &r, const AppPalette &palette) {
            // The painter holds an index and not a pointer, because parts is a local that is
            // copied into _months later. value() gives a default part with total 0 if the list has
            // no such entry yet.
            const int total = _months.value(index).total;
            // A total of 3 is painted in the primary colour, a total of 4 or more in the fixed
            // one.
            const QColor c = total >= 4 ? argb(0xFFB23328) : palette.primary;
            calPaintPill(p, r, withOpacity(c, 0.1), QString::number(total) + QStringLiteral(" 项"), c,
                TextStyleSpec {9, 700}.font());
        });
        parts.pill->setObjectName(QStringLiteral("cal-year-pill-") + QString::number(m));
        parts.pill->setFixedSize(small ? 38 : 42, 16);
        // A tap on the pill passes through to the head and picks the month.
        parts.pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        headRow->addWidget(parts.pill);
        column->addWidget(head);

        auto *weekdays = new QHBoxLayout;
        weekdays->setSpacing(2);
        const QString names = QStringLiteral("一二三四五六日");
        // The week starts on Monday, so indexes 5 and 6 are Saturday and Sunday.
        for (int i = 0; i < 7; ++i) {
            auto *t = new AppText(names.mid(i, 1), {8.5, 600},
                i >= 5 ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::textTertiary));
            t->setAlignment(Qt::AlignCenter);
            t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            weekdays->addWidget(t, 1);
        }
        column->addLayout(weekdays);

        auto *days = new QGridLayout;
        days->setSpacing(2);
        const QDate first(_year, m, 1);
        // dayOfWeek() is 1 for Monday, so this is the number of slots before the 1st. With 31 days
        // starting on a Saturday it is 5, and (5 + 31 + 6) / 7 gives 6 rows; slot 5 becomes day 1
        // and slot 35 day 31. A 28-day month starting on a Monday needs only 4 rows.
        const int o = first.dayOfWeek() - 1;
        const int length = first.daysInMonth();
        const int rows = (o + length + 6) / 7;
        for (int s = 0; s < rows * 7; ++s) {
            // Blanks fill the slots before the 1st and after the last day, which keeps each date
            // under its weekday.
            if (s < o || s >= o + length) {
                auto *blank = new QWidget;
                blank->setFixedHeight(24);
                blank->setAttribute(Qt::WA_TranslucentBackground);
                days->addWidget(blank, s / 7, s % 7);
                continue;
            }
            const QDate date(_year, m, s - o + 1);
            auto *cell = new HeatCell(date, _today, [this, date] {
                if (_onPickDay)
                    _onPickDay(date);
            });
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            parts.cells.append(cell);
            days->addWidget(cell, s / 7, s % 7);
        }
        for (int c = 0; c < 7; ++c)
            days->setColumnStretch(c, 1);
        column->addLayout(days);
        // Takes up the spare height when a neighbouring card in the same grid row has more weeks.
        column->addStretch(1);
        card->setChild(body);
        // The outline is decided only here; that works because a change of today forces a rebuild.
        const bool current = _today.year() == _year && _today.month() == m;
        if (current) {
            parts.outline = new Outline(card);
            new OutlineFollower(card, parts.outline);
        }
        parts.card = card;
        // Months fill the grid row by row: May lands in row 2, column 0 with two columns, and in
        // row 1, column 1 with three.
        _grid->addWidget(card, (m - 1) / _columns, (m - 1) % _columns);
        // The list stores a copy, so every field of parts must be set before this point.
        _months.append(parts);
    }
    for (int c = 0; c < _columns; ++c)
        _grid->setColumnStretch(c, 1);
}
