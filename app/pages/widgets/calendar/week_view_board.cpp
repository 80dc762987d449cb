/*
 * Shows a week as a line with its total above a set of day cards, and refreshes it in two steps.
 * setReadFailure only stores a failure and its retry, so it has to be called before the setData
 * that should reflect them. setData has rebuildCards make new cards when the days or today change,
 * then refills just the cards whose entries differ from the copy kept in _parts. What depends on
 * the date alone, the head and the marks over a card, is made once per rebuild and not touched by
 * later updates.
 */
#include "pages/widgets/calendar/week_view_board.h"

#include "core/logic/calendar/holiday_calendar.h"
#include "core/logic/calendar/lunar_calendar.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Month and day without padding or year, so 5 March gives "3-5". It ends a card's object name,
// where it is enough to tell the days of one week apart.
QString mdKey(const QDate &d)
{
    return QString::number(d.month()) + QLatin1Char('-') + QString::number(d.day());
}

// The day's head: weekday, the day in a small circle, and the holiday or lunar line.
QWidget *dayHead(bool compact, const QDate &day, const QDate &today)
{
    auto *head = new QWidget;
    head->setAttribute(Qt::WA_TranslucentBackground);
    // The head lets the mouse through, so a press on the weekday or number reaches the card, which
    // owns the tap.
    head->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *weekday = new AppText(QStringLiteral("周") + calWeekdayChar(day), {compact ? 9.5 : 10.5, 600},
        paletteRole(&AppPalette::textTertiary));
    weekday->setAlignment(Qt::AlignCenter);
    column->addWidget(weekday);
    const bool isToday = day == today;
    const bool rest = isRestDay(day);
    const double size = compact ? 22 : 26;
    auto *number = new CalPainted([day, isToday, rest, compact](QPainter &p, const QRectF &r, const AppPalette &pal) {
        // The diameter is the height of the area and the centre is the middle of its width: in an
        // area 100 wide and 26 high the circle starts at x = 37.
        const QRectF circle(r.center().x() - r.height() / 2, r.top(), r.height(), r.height());
        if (isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.primary);
            p.drawEllipse(circle);
        }
        // Today is tested first, so a rest day that is also today gets white on the filled circle
        // and not the danger colour.
        p.setPen(isToday ? QColor(Qt::white) : rest ? pal.danger : pal.textPrimary);
        p.setFont(TextStyleSpec {compact ? 12.0 : 14.0, 800}.font());
        p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
    });
    number->setFixedHeight(int(size));
    number->setAccessibleName(QString::number(day.day()));
    column->addWidget(number);
    const auto holiday = holidayOf(day);
    const auto info = lunarOf(day);
    QString third;
    // A holiday's name shows only for a day off. A makeup workday falls through to the lunar text,
    // and a date without lunar data gets a dash.
    if (holiday && !holiday->makeupWorkday)
        third = holiday->name;
    else
        third = info ? info->cellText() : QStringLiteral("—");
    // The highlight needs a term and no holiday record at all. A makeup workday has such a record,
    // so its lunar text stays in the plain style.
    const bool termHighlight = info && info->term && !holiday;
    auto *line = new AppText(third, {compact ? 8.5 : 9.5, termHighlight ? 700 : 500},
        termHighlight ? paletteRole(&AppPalette::success) : paletteRole(&AppPalette::textTertiary));
    line->setAlignment(Qt::AlignCenter);
    // With the width ignored, a long holiday name cannot make its card wider than the others.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setMinimumWidth(10);
    column->addWidget(line);
    return head;
}

// The outline of today and the red wash of a holiday, over a card.
class CardMarks : public QWidget
{
public:
    // The card is the parent and so owns this widget, which is why rebuildCards can drop the
    // pointer that new returns.
    CardMarks(QWidget *card, bool today, double todayAlpha, bool holiday)
        : QWidget(card)
        , _today(today)
        , _alpha(todayAlpha)
        , _holiday(holiday)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The overlay is in no layout, so it takes its size from the card's resize events. It is
        // raised each time because the card gets its content after the overlay was created, and
        // that content could otherwise cover it.
        if (e->type() == QEvent::Resize) {
            setGeometry(static_cast<QWidget *>(watched)->rect());
            raise();
        }
        // False passes the event on, so the card still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 1.2 pen width, so the stroke lies wholly inside the widget and its outer
        // edge is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        if (_holiday) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(argb(0xFFB23328), 0.05));
            p.drawRoundedRect(box, 14, 14);
        }
        if (_today) {
            p.setPen(QPen(withOpacity(PaletteContextExt::palette(this).primary, _alpha), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 14, 14);
        }
    }

private:
    bool _today;
    double _alpha;
    bool _holiday;
};

} // namespace

WeekViewBoard::WeekViewBoard(bool compact, std::function<void(QDate)> onPickDay, QWidget *parent)
    : QWidget(parent)
    , _compact(compact)
    , _onPickDay(std::move(onPickDay))
{
    setObjectName(QStringLiteral("cal-main-week"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _hint = new AppText(QString(), {11, 600}, paletteRole(&AppPalette::textSecondary));
    _hint->setObjectName(QStringLiteral("cal-week-hint"));
    column->addWidget(_hint);
    _error = new ListErrorState(QStringLiteral("cal-week-error"), QStringLiteral("cal-week-error-retry"));
    _error->hide();
    column->addWidget(_error);
    // Cards run down on the phone and across on the desktop. Both layouts are held as a
    // QBoxLayout, so later code adds cards without asking for the direction.
    if (compact)
        _cards = new QVBoxLayout;
    else
        _cards = new QHBoxLayout;
    _cards->setSpacing(compact ? 8 : 8);
    column->addLayout(_cards);
    column->addStretch(1);
}

void WeekViewBoard::setReadFailure(const QString &failure, std::function<void()> retry)
{
    _failure = failure;
    _retry = std::move(retry);
}

void WeekViewBoard::setData(const QList<QDate> &days, const MonthEntryMap &map, QDate today)
{
    // This one answer drives both the wording of the hint and the visibility of the cards, so the
    // two cannot disagree.
    const bool failed = _error->showFailure(QStringLiteral("读取日程失败："), _failure, _retry);
    int total = 0;
    for (const QDate &d : days)
        total += calDayCount(map, d);
    const QString figure = failed ? QStringLiteral("本周 读取失败")
                                  : QStringLiteral("本周共 ") + QString::number(total) + QStringLiteral(" 项");
    _hint->setText(figure + (_compact ? QStringLiteral(" · 点日卡下钻当日时间线") : QString()));
    _hint->setAccessibleName(_hint->text());
    // The cards stay while their days do; a day's lines change only when its entries do.
    if (days != _days || today != _today || _parts.size() != days.size()) {
        // Both are stored first because rebuildCards takes no arguments and reads them from the
        // members. The new parts start with built false, so the loop below fills each of them.
        _days = days;
        _today = today;
        rebuildCards();
    }
    for (DayParts &parts : _parts) {
        // This comes before the early continue: after a failed read, a card whose entries have not
        // changed must still come back.
        parts.card->setVisible(!failed);
        // A day missing from the map gives an empty list, which equals the empty raw of a new
        // part. The built flag tells the two apart; without it a free day would be skipped and its
        // card would never get an accessible name.
        const QList<DayEntry> raw = map.value(parts.day);
        if (parts.built && raw == parts.raw)
            continue;
        parts.built = true;
        parts.raw = raw;
        // The change test compares the map's own list, while the count and the lines use what
        // dayEntries makes of it.
        const QList<DayEntry> entries = dayEntries(map, parts.day);
        parts.card->setAccessibleName(QString::number(parts.day.month()) + QStringLiteral("月")
            + QString::number(parts.day.day()) + QStringLiteral("日 ") + QString::number(entries.size())
            + QStringLiteral(" 项"));
        parts.empty->setVisible(entries.isEmpty());
        parts.lines->setVisible(!entries.isEmpty());
        parts.lines->setDayEntries(entries);
    }
}

void WeekViewBoard::rebuildCards()
{
    calClearLayout(_cards);
    // The parts point into the cards just taken out of the layout, so they go at the same time.
    _parts.clear();
    for (const QDate &day : std::as_const(_days)) {
        const QDate today = _today;
        const auto holiday = holidayOf(day);
        const bool holidayWash = holiday && !holiday->makeupWorkday;
        auto *card
            = new GlassContainer(GlassLevel::g2, 14, _compact ? QMargins(10, 8, 10, 8) : QMargins(8, 10, 8, 10), false);
        card->setObjectName(
            (_compact ? QStringLiteral("cal-week-card-") : QStringLiteral("cal-week-col-")) + mdKey(day));
        // The day is captured by value, so each card reports its own date. Calling an empty
        // std::function would throw, hence the test.
        card->setOnTap([this, day] {
            if (_onPickDay)
                _onPickDay(day);
        });
        DayParts parts;
        parts.day = day;
        parts.card = card;
        auto *body = new QWidget;
        body->setAttribute(Qt::WA_TranslucentBackground);
        if (_compact) {
            auto *row = new QHBoxLayout(body);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            QWidget *head = dayHead(true, day, today);
            // One fixed width for the heads makes the entry lines of all rows start at the same x.
            head->setFixedWidth(46);
            row->addWidget(head);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(2);
            parts.empty
                = new AppText(QStringLiteral("空闲日 · 无安排"), {10, 500}, paletteRole(&AppPalette::textTertiary));
            lines->addWidget(parts.empty);
            parts.lines = new CalEntryColumn(10);
            lines->addWidget(parts.lines);
            lines->addStretch(1);
            row->addLayout(lines, 1);
            // The phone row passes false for the wash, so holidayWash has an effect only in the
            // desktop columns.
            new CardMarks(card, day == today, 0.45, false);
        } else {
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(6);
            col->addWidget(dayHead(false, day, today));
            auto *rule = new CalPainted(
                [](QPainter &p, const QRectF &r, const AppPalette &pal) { p.fillRect(r, pal.hairline); });
            rule->setFixedHeight(1);
            rule->setAttribute(Qt::WA_TransparentForMouseEvents);
            col->addWidget(rule);
            // The desktop card has a fixed height, so a long day scrolls inside it. The bars are
            // hidden, but the wheel still works.
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setAttribute(Qt::WA_TranslucentBackground);
            // A viewport fills its own background by default, which would hide the glass of the
            // card.
            scroll->viewport()->setAutoFillBackground(false);
            auto *list = new QWidget;
            list->setAttribute(Qt::WA_TranslucentBackground);
            auto *lines = new QVBoxLayout(list);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(3);
            auto *empty = new AppText(QStringLiteral("空闲日"), {10.5, 500}, paletteRole(&AppPalette::textTertiary));
            empty->setAlignment(Qt::AlignCenter);
            parts.empty = empty;
            lines->addWidget(empty);
            parts.lines = new CalEntryColumn(10.5);
            lines->addWidget(parts.lines);
            lines->addStretch(1);
            scroll->setWidget(list);
            col->addWidget(scroll, 1);
            card->setFixedCardSize(std::nullopt, 336);
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            new CardMarks(card, day == today, 0.5, holidayWash);
        }
        // A new card starts out as a free day; setData's loop, which runs right after the rebuild,
        // swaps the label for the lines where there are entries.
        parts.lines->hide();
        card->setChild(body);
        // Desktop columns share the width equally through the stretch. Phone rows keep their
        // natural height, and the stretch at the end of the board's layout takes the rest.
        _cards->addWidget(card, _compact ? 0 : 1);
        _parts.append(parts);
    }
}
