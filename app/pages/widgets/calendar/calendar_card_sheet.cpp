/*
 * Holds the state of the picker card and the panel drawn behind it. The header, month grid and
 * wheels are built once for the mode; after that a tap or a wheel report changes the month, day,
 * hour or minute index, and refresh() copies that state back to the widgets. Months are counted
 * from 0 and minutes as steps of five until currentPick() converts them. Two animations drive
 * hand-placed children, one sliding month grids and one unfolding the time zone, while
 * eventFilter() follows width changes. Confirming or cancelling closes the enclosing route with a
 * pick or with an empty value.
 */
#include "pages/widgets/calendar/calendar_card_sheet.h"

#include "core/utils/date_util.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include "platform/async/clock.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The two wheel rows and the 8 px gap between them take 120 + 8 + 120 = 248, which leaves 8 px
// under the minute row.
constexpr int kZoneHeight = 256;
constexpr int kRowHeight = 120; // a wheel's header line, its gap and its 96-high body

// The eased progress of an interval of the zone's animation, eased out cubically.
double intervalEase(double t, double from, double to)
{
    // Before `from` the result is 0 and after `to` it is 1. For the interval 0.13 to 0.92, t =
    // 0.525 gives u = 0.5 and an eased value of 0.875. `from` and `to` must differ.
    const double u = std::clamp((t - from) / (to - from), 0.0, 1.0);
    return 1.0 - std::pow(1.0 - u, 3);
}

void paintPill(QPainter &p, const QRectF &box, double radius, const QBrush &fill, const QPen &pen = Qt::NoPen)
{
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
}

CpStyle styleOf(const QWidget *w)
{
    // Looked up at each paint instead of being stored, so the painters pick up a changed palette
    // with a plain repaint.
    return CpStyle::of(PaletteContextExt::palette(w));
}

} // namespace

CalendarCardSheet::CalendarCardSheet(
    CalendarCardMode mode, std::optional<QDateTime> initial, bool initialTimed, QWidget *parent)
    : QWidget(parent)
    , _mode(mode)
    , _now(async::Clock::current().now())
{
    setObjectName(QStringLiteral("calendar-card-sheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The year is fixed here: neither the month arrows nor a day tap changes it, so the card stays
    // within one calendar year.
    _year = initial ? initial->date().year() : _now.date().year();
    if (!initial) {
        // Months are kept from 0 to 11, so March is 2. QDate and clampDayToMonth() count from 1,
        // which is why 1 is added wherever they are called.
        _viewMonth = _selMonth = _now.date().month() - 1;
        _selDay = _now.date().day();
        _hour = 9;
        _minIndex = 0;
    } else {
        _viewMonth = _selMonth = initial->date().month() - 1;
        _selDay = clampDayToMonth(initial->date().month(), initial->date().day(), initial->date().year());
        _hour = initial->time().hour();
        // The minute wheel has steps of five, so a time between steps is moved to one when the
        // card opens, and 58 becomes index 11, shown as 55.
        _minIndex = cpMinuteIndexOf(initial->time().minute());
    }
    switch (mode) {
    case CalendarCardMode::timeOnly:
        _timed = true;
        break;
    case CalendarCardMode::dateOnly:
        _timed = false;
        break;
    case CalendarCardMode::full:
        // In full mode the flag alone is not enough: without an initial moment, or with one that
        // isEndOfDay() accepts, the card opens untimed. Untimed picks are stored at 23:59:59, so
        // that time stands for "no time chosen".
        _timed = initialTimed && initial && !isEndOfDay(*initial);
        break;
    }
    // Must be set before buildTime(), whose first layoutZone() uses it to open the zone fully or
    // keep it shut without an animation.
    _zoneValue = _timed ? 1.0 : 0.0;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    // The mode decides which parts exist: a time-only card has no grid or month label, a date-only
    // card has no wheels. That is why later code tests those members before use.
    if (mode != CalendarCardMode::timeOnly)
        buildCalendar(column);
    if (mode != CalendarCardMode::dateOnly)
        buildTime(column);
    // The labels are created empty, so this first call gives them their texts, names and
    // selection.
    refresh();
}

QString CalendarCardSheet::title() const
{
    if (_mode == CalendarCardMode::timeOnly)
        return p2(_hour) + QLatin1Char(':') + p2(_minIndex * 5);
    // The weekday is worked out from the card's fixed year, so the same day and month can show
    // another weekday when the card opens on a different year.
    const QDate day(_year, _selMonth + 1, clampDayToMonth(_selMonth + 1, _selDay, _year));
    return QString::number(_selMonth + 1) + QStringLiteral("月") + QString::number(_selDay) + QStringLiteral("日 周")
        + calWeekdayChar(day);
}

void CalendarCardSheet::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new CpPressButton(0.94, [this](QPainter &p, const QRectF &box) {
        const CpStyle s = styleOf(this);
        paintPill(p, box.adjusted(0, 2, 0, -2), 10, s.cancelFill);
        p.setPen(s.cancelText);
        p.setFont(TextStyleSpec {15, 500}.font());
        p.drawText(box, Qt::AlignCenter, QStringLiteral("取消"));
    });
    cancel->setObjectName(QStringLiteral("ccp-cancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setFixedSize(60, 36);
    cancel->setOnTap([this] { this->cancel(); });
    row->addWidget(cancel);

    _title = new AppText(QString(), {16, 700}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("ccp-title"));
    _title->setAlignment(Qt::AlignCenter);
    row->addWidget(_title, 1);

    auto *ok = new CpPressButton(0.94, [this](QPainter &p, const QRectF &box) {
        const CpStyle s = styleOf(this);
        // The pill is smaller than the widget, 64 by 34 inside 68 by 44, with more room below than
        // above because the glow is shifted down.
        const QRectF pill = box.adjusted(2, 4, -2, -6);
        // Three translucent shapes stand in for a blurred glow. They are painted from the widest
        // to the narrowest with rising opacity, 0.35 / 4.5 ≈ 0.08 for the outer one and 0.35 / 2.5
        // = 0.14 for the inner one, so the colour thickens towards the pill.
        for (int i = 3; i >= 1; --i) {
            QColor c = withOpacity(s.accentDeep, 0.35 / (i + 1.5));
            paintPill(p, pill.translated(0, 2 + i).adjusted(-i, -i, i, i), 12 + i, c);
        }
        QLinearGradient g(pill.topLeft(), pill.bottomRight());
        g.setColorAt(0, s.accent);
        g.setColorAt(1, s.accentDeep);
        paintPill(p, pill, 12, g);
        p.setPen(Qt::white);
        p.setFont(TextStyleSpec {15, 700}.font());
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("确定"));
    });
    ok->setObjectName(QStringLiteral("ccp-ok"));
    ok->setAccessibleName(QStringLiteral("确定"));
    ok->setFixedSize(68, 44);
    ok->setOnTap([this] { confirm(); });
    row->addWidget(ok);
    column->addLayout(row);
}

void CalendarCardSheet::buildCalendar(QVBoxLayout *column)
{
    column->addSpacing(8);
    auto *monthRow = new QHBoxLayout;
    monthRow->setContentsMargins(0, 0, 0, 0);
    // Makes a painter for one icon. The icon is captured by value because the inner lambda runs
    // long after this call has returned.
    const auto arrow = [this](const QString &icon) {
        return [this, icon](QPainter &p, const QRectF &box) {
            const CpStyle s = styleOf(this);
            p.setPen(Qt::NoPen);
            p.setBrush(s.arrowFill);
            p.drawEllipse(box);
            MaterialIcons::paint(p, icon, box, 20, s.accent);
        };
    };
    auto *prev = new CpPressButton(0.88, arrow(QStringLiteral("chevron_left")));
    prev->setObjectName(QStringLiteral("ccp-prev-month"));
    prev->setAccessibleName(QStringLiteral("上个月"));
    prev->setFixedSize(34, 34);
    prev->setOnTap([this] { switchMonth(-1); });
    monthRow->addWidget(prev);
    _monthLabel = new AppText(QString(), {15, 700}, paletteRole(&AppPalette::textPrimary));
    _monthLabel->setAlignment(Qt::AlignCenter);
    monthRow->addWidget(_monthLabel, 1);
    auto *next = new CpPressButton(0.88, arrow(QStringLiteral("chevron_right")));
    next->setObjectName(QStringLiteral("ccp-next-month"));
    next->setAccessibleName(QStringLiteral("下个月"));
    next->setFixedSize(34, 34);
    next->setOnTap([this] { switchMonth(1); });
    monthRow->addWidget(next);
    column->addLayout(monthRow);

    column->addSpacing(8);
    auto *weekdays = new QHBoxLayout;
    weekdays->setContentsMargins(0, 0, 0, 0);
    weekdays->setSpacing(0);
    // The order starts on Sunday to match the columns of CpMonthGrid. Equal stretch and zero
    // spacing keep the seven labels in equal columns.
    for (const QString &w : {QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
             QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")}) {
        auto *t = new AppText(w, {11.5, 500}, paletteRole(&AppPalette::textTertiary));
        t->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(t, 1);
    }
    column->addLayout(weekdays);
    column->addSpacing(4);

    // The host has no layout: grids are moved inside it by hand during a slide, and a layout would
    // pull them back. Its fixed height keeps the card from jumping between months with different
    // numbers of weeks.
    _gridHost = new QWidget;
    _gridHost->setAttribute(Qt::WA_TranslucentBackground);
    _gridHost->setFixedHeight(262);
    column->addWidget(_gridHost);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(300);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    // The width is read on each tick, so a resize during a slide is taken into account. The
    // outgoing grid moves by 38·t³ widths, so it has left the host at about t = 0.3, some 90 ms
    // in, and the rest of the time belongs to the arriving grid slowing down.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        const int w = _gridHost->width();
        static const QEasingCurve in = cpCubic(0.2, 0.85, 0.3, 1.0);
        static const QEasingCurve out(QEasingCurve::InCubic);
        // Whole widths, as the card has always slid: the new grid arrives from 38 widths away.
        if (_grid)
            _grid->move(int(_slideDir * 38.0 * w * (1.0 - in.valueForProgress(t))), 0);
        if (_outgoing)
            _outgoing->move(int(-_slideDir * 38.0 * w * out.valueForProgress(t)), 0);
    });
    // Ends the slide by dropping the old month and putting the new one at exactly 0.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (_outgoing)
            _outgoing->deleteLater();
        if (_grid)
            _grid->move(0, 0);
    });
    // Installed after _slide exists, because the resize branch of eventFilter() asks for its
    // state.
    _gridHost->installEventFilter(this);
    showGrid(0);
}

void CalendarCardSheet::showGrid(int slideDir)
{
    // A quick second tap can arrive while a slide still runs. The month that was leaving is
    // removed at once, so no more than two grids share the host.
    if (_outgoing)
        delete _outgoing;
    if (_grid && slideDir != 0) {
        _outgoing = _grid;
        // A tap on the leaving month must not land, since pickDay() would apply its day number to
        // the month now in view.
        _outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the arriving grid answers to the day keys.
        _outgoing->setObjectName(QString());
        for (QWidget *cell : _outgoing->findChildren<QWidget *>())
            cell->setObjectName(QString());
    } else if (_grid) {
        delete _grid;
    }
    // The grid's callback goes through a QPointer, so a tap reported after the card is gone does
    // nothing.
    QPointer<CalendarCardSheet> self(this);
    _grid = new CpMonthGrid(
        _viewMonth, _year, _now.date(),
        [self](int day) {
            if (self)
                self->pickDay(day);
        },
        _gridHost);
    _grid->setGeometry(0, 0, _gridHost->width(), _grid->height());
    // The selection comes from the current state, so callers must update the month and day before
    // calling showGrid().
    _grid->setSelection(_selMonth, _selDay);
    _grid->show();
    if (slideDir != 0) {
        // Places the new grid off to the side before its first paint; at 0 it would flash over the
        // old month. A slide to the next month starts on the right, one to the previous month on
        // the left.
        _grid->move(slideDir * 38 * _gridHost->width(), 0);
        _slide->stop();
        _slide->start();
    }
}

void CalendarCardSheet::buildTime(QVBoxLayout *column)
{
    column->addSpacing(10);
    if (_mode == CalendarCardMode::full) {
        auto *row = new QWidget;
        row->setAttribute(Qt::WA_TranslucentBackground);
        auto *line = new QWidget(row);
        line->setObjectName(QStringLiteral("ccp-time-divider"));
        line->setAttribute(Qt::WA_TranslucentBackground);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 10, 0, 0);
        auto *left = new QVBoxLayout;
        left->setSpacing(2);
        left->addWidget(new AppText(QStringLiteral("时间"), {13.5, 700}, paletteRole(&AppPalette::textPrimary)));
        _timeSub = new AppText(QString(), {11, 400}, paletteRole(&AppPalette::textTertiary));
        _timeSub->setObjectName(QStringLiteral("ccp-time-sub"));
        left->addWidget(_timeSub);
        h->addLayout(left, 1);
        // One button paints both states from _timed: a bordered light pill when a time is set, a
        // filled glowing one when it is not. refresh() must therefore call update() on it after a
        // toggle.
        _toggle = new CpPressButton(0.94, [this](QPainter &p, const QRectF &box) {
            const CpStyle s = styleOf(this);
            const QRectF pill = box.adjusted(2, 3, -2, -5);
            if (_timed) {
                paintPill(p, pill, pill.height() / 2, s.toggleFill, QPen(s.toggleBorder, 1));
                p.setPen(s.accent);
            } else {
                for (int i = 3; i >= 1; --i)
                    paintPill(p, pill.translated(0, 1.5 + i).adjusted(-i, -i, i, i), pill.height() / 2 + i,
                        withOpacity(s.accent, 0.30 / (i + 1.5)));
                paintPill(p, pill, pill.height() / 2, s.accent);
                p.setPen(Qt::white);
            }
            p.setFont(TextStyleSpec {11, 700}.font());
            p.drawText(pill, Qt::AlignCenter, _timed ? QStringLiteral("指定时间") : QStringLiteral("不限时间"));
        });
        _toggle->setFixedSize(84, 34);
        _toggle->setOnTap([this] { toggleTimed(); });
        h->addWidget(_toggle, 0, Qt::AlignVCenter);
        // The 1-px line over the row.
        struct Divider : QObject
        {
            QWidget *row;
            QWidget *line;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Resize)
                    line->setGeometry(0, 0, row->width(), 1);
                return false;
            }
        };
        // The line lies outside the row's layout so that it can span the full width over the top
        // margin. This filter stretches it on each resize, and as a child of the row it is
        // destroyed together with it.
        auto *divider = new Divider;
        divider->row = row;
        divider->line = line;
        divider->setParent(row);
        row->installEventFilter(divider);
        // The line is a plain QWidget, so the card paints it from its own eventFilter().
        line->installEventFilter(this);
        column->addWidget(row);
        column->addSpacing(6);
    }

    _zoneBox = new QWidget;
    _zoneBox->setObjectName(QStringLiteral("ccp-zone"));
    _zoneBox->setAttribute(Qt::WA_TranslucentBackground);
    QPointer<CalendarCardSheet> self(this);
    // Both wheel rows are children of the zone box without a layout, and layoutZone() gives them
    // their places. A report from a wheel updates the state and then goes through refresh(), which
    // brings the title and the subtitle along.
    _hourRow = new CpCardRow(
        {QStringLiteral("时"), 24, 190, 14, {}},
        [self](int i) {
            if (!self)
                return;
            self->_hour = std::clamp(i, 0, 23);
            self->refresh();
        },
        _zoneBox);
    _hourRow->setObjectName(QStringLiteral("ccp-hour-row"));
    _minuteRow = new CpCardRow(
        {QStringLiteral("分"), 12, 210, 18, [](int i) { return p2(i * 5); }},
        [self](int i) {
            if (!self)
                return;
            self->_minIndex = std::clamp(i, 0, 11);
            self->refresh();
        },
        _zoneBox);
    _minuteRow->setObjectName(QStringLiteral("ccp-minute-row"));
    _zoneBox->installEventFilter(this);
    column->addWidget(_zoneBox);
    // A time-only card has its wheels open all the time, so it gets no animation and layoutZone()
    // uses the final values for it.
    if (_mode == CalendarCardMode::full) {
        _zone = new QVariantAnimation(this);
        _zone->setDuration(380);
        _zone->setStartValue(0.0);
        _zone->setEndValue(1.0);
        connect(_zone, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _zoneValue = v.toDouble();
            layoutZone();
        });
    }
    layoutZone();
}

void CalendarCardSheet::layoutZone()
{
    if (!_zoneBox)
        return;
    const bool animated = _mode == CalendarCardMode::full;
    static const QEasingCurve curve = cpCubic(0.3, 0.9, 0.3, 1.0);
    // The box height follows its own curve, while the rows below use later and overlapping
    // intervals, so the hour row appears before the minute row.
    const double curved = animated ? curve.valueForProgress(_zoneValue) : 1.0;
    // A changed height comes back through eventFilter() as a resize and calls this method again.
    // That ends by itself, because the second pass asks for the height the box already has.
    _zoneBox->setFixedHeight(int(std::round(kZoneHeight * curved)));
    const double h1 = animated ? intervalEase(_zoneValue, 0.13, 0.92) : 1.0;
    const double h2 = animated ? intervalEase(_zoneValue, 0.37, 1.0) : 1.0;
    const int w = _zoneBox->width();
    // Each row rises 30 px into place as it fades in. At _zoneValue 0.5 the hour row is still 4 px
    // low and the minute row 14 px.
    _hourRow->setGeometry(0, int((1 - h1) * 30), w, kRowHeight);
    _minuteRow->setGeometry(0, kRowHeight + 8 + int((1 - h2) * 30), w, kRowHeight);
    _hourRow->setReveal(h1);
    _minuteRow->setReveal(h2);
    // Hidden when fully shut, so the closed wheels take neither input nor space in the column.
    _zoneBox->setVisible(!animated || _zoneValue > 0);
}

bool CalendarCardSheet::event(QEvent *event)
{
    if (isThemeChangeEvent(event))
        update();
    return QWidget::event(event);
}

// Filters: the zone and the grid host follow their widths (their children are placed by hand).
bool CalendarCardSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes are observed, not consumed: the call falls through to the base class and the widget
    // still handles the event itself.
    if (event->type() == QEvent::Resize) {
        if (watched == _zoneBox) {
            // The controllers come first, so the rows already hold the pair for this width when
            // they are laid out.
            buildZone(_zoneBox->width());
            layoutZone();
        } else if (watched == _gridHost) {
            // During a slide the grid keeps its current x, as the next tick moves it on. At rest
            // it is set back to 0.
            if (_grid)
                _grid->setGeometry(_slide->state() == QAbstractAnimation::Running ? _grid->x() : 0, 0,
                    _gridHost->width(), _grid->height());
            if (_outgoing)
                _outgoing->resize(_gridHost->width(), _outgoing->height());
        }
    } else if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("ccp-time-divider")) {
        auto *line = static_cast<QWidget *>(watched);
        QPainter p(line);
        p.fillRect(line->rect(), styleOf(this).timeDivider);
        // Returning true ends the event here, so the line's own paint handler does not run.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CalendarCardSheet::buildZone(int width)
{
    // The zone animation changes the height many times at one width. Without this test the wheels
    // would be rebuilt on those resizes and lose their motion.
    if (width <= 0 || width == _zoneWidth)
        return;
    _zoneWidth = width;
    // New controllers for the new width, opening where the state stands; the old pair goes after
    // this frame, once the wheels hold the new one.
    CpWheelController *oldHour = _hourCtrl;
    CpWheelController *oldMinute = _minuteCtrl;
    // The new wheels open on whole pages taken from _hour and _minIndex, so a wheel caught between
    // two cards does not keep its fraction.
    _hourCtrl = new CpWheelController(24, _hour, this);
    _minuteCtrl = new CpWheelController(12, _minIndex, this);
    _hourRow->setController(_hourCtrl);
    _minuteRow->setController(_minuteCtrl);
    if (oldHour)
        oldHour->deleteLater();
    if (oldMinute)
        oldMinute->deleteLater();
}

void CalendarCardSheet::refresh()
{
    // Any change to the month, day, time or timed flag has to end here, as the widgets keep copies
    // of their texts and names and do not watch the state.
    _title->setText(title());
    _title->setAccessibleName(_title->text());
    if (_monthLabel) {
        _monthLabel->setText(QString::number(_viewMonth + 1) + QStringLiteral("月"));
        // The object name carries the viewed month counted from 0, so March shows "3月" under the
        // name "m2".
        _monthLabel->setObjectName(QStringLiteral("m") + QString::number(_viewMonth));
        _monthLabel->setAccessibleName(_monthLabel->text());
    }
    if (_grid)
        _grid->setSelection(_selMonth, _selDay);
    if (_timeSub) {
        _timeSub->setText(_timed ? p2(_hour) + QLatin1Char(':') + p2(_minIndex * 5) : QStringLiteral("不限"));
        _timeSub->setAccessibleName(_timeSub->text());
    }
    if (_toggle) {
        _toggle->setObjectName(
            QStringLiteral("ccp-toggle-") + (_timed ? QStringLiteral("true") : QStringLiteral("false")));
        _toggle->setAccessibleName(_timed ? QStringLiteral("指定时间") : QStringLiteral("不限时间"));
        _toggle->update();
    }
    if (_hourRow)
        _hourRow->setValueIndex(_hour);
    if (_minuteRow)
        _minuteRow->setValueIndex(_minIndex);
}

void CalendarCardSheet::switchMonth(int delta)
{
    // Clamped to the year: going forward from December or back from January changes nothing and
    // starts no slide.
    const int next = std::clamp(_viewMonth + delta, 0, 11);
    if (next == _viewMonth)
        return;
    _slideDir = delta;
    _viewMonth = next;
    // The selection moves along with the view, and the day is cut to the new month. From 31
    // January in 2023 one step gives 28 February and the next gives 28 March, because the original
    // 31 is not remembered.
    _selDay = clampDayToMonth(next + 1, _selDay, _year);
    _selMonth = next;
    if (_gridHost)
        showGrid(_slideDir);
    refresh();
}

void CalendarCardSheet::pickDay(int day)
{
    // Day numbers come from the grid in view, so its month is taken along with the day.
    _selMonth = _viewMonth;
    _selDay = day;
    refresh();
}

void CalendarCardSheet::toggleTimed()
{
    _timed = !_timed;
    if (_zone) {
        _zone->stop();
        _zone->setStartValue(_zoneValue);
        _zone->setEndValue(_timed ? 1.0 : 0.0);
        // The length follows the distance still to go, and the added 1 keeps the duration above
        // zero when there is none.
        _zone->setDuration(int(380 * std::abs((_timed ? 1.0 : 0.0) - _zoneValue)) + 1);
        _zone->start();
    }
    refresh();
}

void CalendarCardSheet::syncFromWheels()
{
    // Reads the wheels directly, so a confirm during a glide takes the card nearest the centre:
    // page 13.6 counts as hour 14. Controllers do not exist until the zone has had a width, and
    // until then the stored values stand.
    if (_hourCtrl && _hourRow && _hourRow->width() > 0)
        _hour = std::clamp(int(std::lround(_hourCtrl->page())), 0, 23);
    if (_minuteCtrl && _minuteRow && _minuteRow->width() > 0)
        _minIndex = std::clamp(int(std::lround(_minuteCtrl->page())), 0, 11);
}

CalendarCardPick CalendarCardSheet::currentPick()
{
    if (_mode != CalendarCardMode::dateOnly)
        syncFromWheels();
    // The card's own year stands in for "now" here: the pick keeps the year it was opened on.
    const QDateTime yearRef(QDate(_year, 1, 1), QTime(0, 0));
    CalendarCardPick pick;
    // Converts back to calendar units: month index 2 becomes March and minute index 7 becomes
    // minute 35. When _timed is false the hour and minute are ignored and the pick lands on
    // 23:59:59.
    pick.date = assemblePickDate(_selMonth + 1, _selDay, _timed, _hour, _minIndex * 5, yearRef);
    pick.timed = _timed;
    return pick;
}

void CalendarCardSheet::confirm()
{
    const CalendarCardPick pick = currentPick();
    // The pick is wrapped as exactly CalendarCardPick, the type that CalendarCardPicker::show()
    // checks for before it returns a value.
    ui::closeEnclosingRoute(this, QVariant::fromValue(pick));
}

void CalendarCardSheet::cancel()
{
    // An invalid QVariant is what show() reads as "nothing picked".
    ui::closeEnclosingRoute(this, QVariant());
}

// ---- panel ---------------------------------------------------------------------------------------

CalendarCardPanel::CalendarCardPanel(CalendarCardSheet *sheet, bool dialog, QWidget *parent)
    : QWidget(parent)
    , _sheet(sheet)
    , _dialog(dialog)
    , _padding(18, 12, 18, dialog ? 20 : 26)
{
    setObjectName(dialog ? QStringLiteral("ccp-panel-dialog") : QStringLiteral("ccp-panel-sheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (dialog)
        setMaximumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(_padding);
    // The scroll area keeps the whole card reachable when the window is lower than its content.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its viewport must stay unfilled, or they would cover the rounded surface
    // that paintEvent() draws.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setStyleSheet(QString());
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // setWidget() hands the sheet to the scroll area, which deletes it with the panel; _sheet is
    // kept for sizeHint().
    scroll->setWidget(sheet);
    layout->addWidget(scroll);
}

QSize CalendarCardPanel::sizeHint() const
{
    // Asks the card itself, since a QScrollArea limits its own size hint and would make the panel
    // too low. In a dialog the height is the card's plus 12 + 20 = 32.
    const QSize inner = _sheet->sizeHint();
    return QSize((_dialog ? 420 : inner.width() + _padding.left() + _padding.right()),
        inner.height() + _padding.top() + _padding.bottom());
}

void CalendarCardPanel::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // A bottom sheet sits on the window's lower edge, so its bottom corners are square; a dialog
    // has all four rounded.
    const double bottom = _dialog ? 28 : 0;
    QPainterPath path;
    path.moveTo(box.left(), box.top() + 28);
    // The outline runs clockwise from the left edge. Qt measures arc angles counter-clockwise,
    // hence the negative sweeps, and a 56 px box gives a corner radius of 28.
    path.arcTo(QRectF(box.left(), box.top(), 56, 56), 180, -90);
    path.lineTo(box.right() - 28, box.top());
    path.arcTo(QRectF(box.right() - 56, box.top(), 56, 56), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(box.right() - 56, box.bottom() - 56, 56, 56), 0, -90);
    path.lineTo(box.left() + bottom, box.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(box.left(), box.bottom() - 56, 56, 56), 270, -90);
    path.closeSubpath();
    // The border is drawn in dark mode alone, where the fill comes from the palette instead of
    // being plain white.
    p.setPen(palette.isDark() ? QPen(palette.glass3Border, 1) : Qt::NoPen);
    p.setBrush(palette.isDark() ? palette.glass3Fill : QColor(Qt::white));
    p.drawPath(path);
}
