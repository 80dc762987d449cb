/*
 * Keeps what the calendar shows in _state and draws from it. Taps in the toolbar, the views and
 * the drill panel become actions; dispatch runs them through reduceCalBoard, and render then
 * brings the titles, the breadcrumb, the current view and the panel in line. Data comes the other
 * way: bind subscribes on the first show, changes in the sources queue a render, and
 * followEntryMap keeps _map on the shown year. When the width crosses the desktop limit,
 * buildLayout remakes the widgets, which _state outlives. The phone page puts such a board into a
 * scrolling column under a top bar.
 */
#include "pages/widgets/calendar/calendar_board.h"

#include "core/logic/calendar/day_key.h"
#include "core/utils/date_util.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "pages/widgets/calendar/cal_toolbar.h"
#include "pages/widgets/calendar/cal_widgets.h"
#include "pages/widgets/calendar/day_view_board.h"
#include "pages/widgets/calendar/drill_panel.h"
#include "pages/widgets/calendar/module_edit_seam.h"
#include "pages/widgets/calendar/month_grid_board.h"
#include "pages/widgets/calendar/quick_add_type_sheet.h"
#include "pages/widgets/calendar/week_view_board.h"
#include "pages/widgets/calendar/year_heat_board.h"
#include "providers/data_providers.h"
#include "providers/duty_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/release.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <QVariantAnimation>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[calendar]");

// Takes the keys off a leaving view, so only the arriving one answers to them.
void unkey(QWidget *w)
{
    w->setObjectName(QString());
    for (QWidget *child : w->findChildren<QWidget *>())
        child->setObjectName(QString());
}

} // namespace

// desktop fixes the wide layout for good; without it the layout starts narrow and resizeEvent
// changes it by width.
CalendarBoard::CalendarBoard(bool desktop, QWidget *parent)
    : QWidget(parent)
    , _desktop(desktop)
    , _desktopLayout(desktop)
{
    setObjectName(QStringLiteral("calendar-board"));
    setAttribute(Qt::WA_TranslucentBackground);
    _now = async::Clock::current().now();
    _state = calInitialState(_now.date(), true, false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One progress from 0 to 1 drives both views; switchView starts it.
    _switch = new QVariantAnimation(this);
    _switch->setDuration(260);
    _switch->setStartValue(0.0);
    _switch->setEndValue(1.0);
    connect(_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The arriving view fades in while rising from 2 % of its height below; the leaving one
        // fades out sinking the same way.
        const double t = v.toDouble();
        // Halfway, at t 0.5, the arriving view is already at 0.875 opacity while the leaving one
        // has lost only 0.125; with a height of 600 the arriving one starts 12 px down.
        const double in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        const double out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
        if (_view) {
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(_view->graphicsEffect()))
                e->setOpacity(in);
            _view->setContentsMargins(0, int(std::round(0.02 * _view->height() * (1 - in))), 0, 0);
        }
        if (_outgoing) {
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(_outgoing->graphicsEffect()))
                e->setOpacity(1.0 - out);
            _outgoing->setContentsMargins(0, int(std::round(0.02 * _outgoing->height() * out)), 0, 0);
        }
    });
    connect(_switch, &QVariantAnimation::finished, this, [this] {
        if (_outgoing) {
            _outgoing->hide();
            _outgoing->deleteLater();
        }
        if (_view) {
            // Taking the effect off deletes it and lets the view paint directly again instead of
            // through an offscreen picture.
            _view->setGraphicsEffect(nullptr);
            _view->setContentsMargins(0, 0, 0, 0);
        }
    });
    buildLayout();
}

CalendarBoard::~CalendarBoard()
{
    // A year's map of 100,000 entries takes tens of milliseconds to free: the board's share goes to
    // a worker, as the drill panel's does, so that leaving the calendar does not stall.
    state::detail::releaseOnWorker(std::make_shared<MonthEntryMap>(std::move(_map)));
}

void CalendarBoard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_bound)
        bind();
}

void CalendarBoard::bind()
{
    // Set first, because render below reads the sources and follows the map only on a bound board.
    _bound = true;
    // The two preferences are read once, when the board starts; a store that cannot be read
    // leaves the defaults.
    try {
        if (plugins::PreferencesStore *prefs = _consumer.read(prefsProvider)) {
            _state.weekMode = prefs->getBool(weekModePrefKey).value_or(true);
            _state.dutyEnabled = prefs->getBool(dutyEnabledPrefKey).value_or(false);
        }
    } catch (const std::exception &e) {
        qDebug() << kTag << "preferences not read" << e.what();
    }
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        scheduleRender();
    });
    // The map counts rows that could not be read as none; the day lists say that they failed.
    _consumer.listen(tasksProvider, [this](const auto &) { scheduleRender(); });
    _consumer.listen(moduleItemsProvider(WorkModule::schedule), [this](const auto &) { scheduleRender(); });
    // The first show paints the toolbar and the cards first and fills the views right after that
    // frame: the tap that opened the calendar is answered at once, and the fonts, glyphs and day
    // cells the views set up for the first time come in a frame of their own.
    _viewsHeld = true;
    // With _viewsHeld set, render stops after the titles and the breadcrumb.
    render();
    // Should no frame come (a board shown with no room), the views are filled a little later.
    QTimer::singleShot(kViewsHeldAtMostMs, this, [this] { releaseViews(); });
}

void CalendarBoard::paintEvent(QPaintEvent *)
{
    // Called once the first frame is being drawn: the views are filled in the next turn, after
    // the frame has gone to the screen.
    if (_viewsHeld && !_releaseQueued) {
        // Several paints can come before the queued call runs; one release is enough.
        _releaseQueued = true;
        QMetaObject::invokeMethod(this, [this] { releaseViews(); }, Qt::QueuedConnection);
    }
}

void CalendarBoard::releaseViews()
{
    // Both the queued call and the timer end up here, and whichever comes second finds nothing to
    // do.
    if (!_viewsHeld)
        return;
    _viewsHeld = false;
    render();
}

QString CalendarBoard::readFailureOfEntries()
{
    // Before the first show no source is read; an empty string stands for no failure.
    if (!_bound)
        return {};
    return readFailure(_consumer.read(tasksProvider), _consumer.read(moduleItemsProvider(WorkModule::schedule)));
}

void CalendarBoard::retryEntryReads()
{
    // Only the source that failed is read again, so a failed schedule does not reload the tasks.
    state::ProviderContainer &container = _consumer.container();
    if (container.read(tasksProvider).hasError())
        container.refresh(tasksProvider);
    if (container.read(moduleItemsProvider(WorkModule::schedule)).hasError())
        container.refresh(moduleItemsProvider(WorkModule::schedule));
}

// Many holders emit in one turn (the first values, a write that touches several): one render.
void CalendarBoard::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QPointer<CalendarBoard> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Lowered before render, so a change that arrives while rendering queues another one
            // instead of being lost.
            self->_renderQueued = false;
            self->render();
        },
        Qt::QueuedConnection);
}

// The map of the shown year is listened to while the board shows that year; the map of a year
// left behind is no longer made, and is freed (a later visit makes it anew).
void CalendarBoard::followEntryMap()
{
    // The key is the duty setting and the year of the shown date, so going from December 2025 to
    // January 2026 changes it, while moves within a year return at the comparison.
    const CalendarMapKey key {_state.dutyEnabled, calShownDate(_state, _desktopLayout).year()};
    if (_mapKey == key)
        return;
    _mapKey = key;
    QPointer<CalendarBoard> self(this);
    // A value can arrive before listen returns. The flag tells takeEntryMap that it comes in the
    // middle of a render, which goes on to use it, so no further render is queued.
    _subscribing = true;
    try {
        _mapSubscription = _consumer.container().listen(
            calendarEntryMapProvider(key),
            [self](const state::AsyncValue<MonthEntryMap> &value) {
                if (self)
                    self->takeEntryMap(value);
            },
            true);
    } catch (...) {
        // Left raised, it would keep every later map from queuing a render.
        _subscribing = false;
        throw;
    }
    _subscribing = false;
}

void CalendarBoard::takeEntryMap(const state::AsyncValue<MonthEntryMap> &value)
{
    // Loading or failed without a value: the map on screen stays.
    if (!value.hasValue())
        return;
    // A year looked at before keeps its last map; while its newer one is still being made that
    // one is older than the map on screen, which stays until the newer one arrives.
    if (_subscribing && _hasMap && !entryMapSettled())
        return;
    _map = value.value();
    _hasMap = true;
    // While subscribing the board is rendering already.
    if (!_subscribing)
        scheduleRender();
}

bool CalendarBoard::entryMapSettled()
{
    return _mapKey && _consumer.container().isSettled(calendarEntryMapProvider(*_mapKey));
}

void CalendarBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = _desktop || width() >= kDesktopMinWidth;
    // Only crossing the limit rebuilds. The new widgets come up empty and render fills them from
    // _state, so the view and the selected day survive.
    if (wide != _desktopLayout) {
        _desktopLayout = wide;
        buildLayout();
        render();
    }
    // The row count can change without the layout doing so, hence the call on each resize.
    placeToolbar();
}

// The toolbar is one row when the board is wide enough, else it wraps: the switcher and the
// buttons, then the title and the breadcrumb.
void CalendarBoard::placeToolbar()
{
    // The narrow layout has no _toolbar, and the fixed positions below count on exactly six items.
    if (!_toolbar || _toolbarItems.size() != 6)
        return;
    // A width of 0 means the board has no size yet; it is taken as one row until a resize tells.
    const int rows = width() >= kToolbarOneRowWidth || width() == 0 ? 1 : 2;
    if (rows == _toolbarRows)
        return;
    _toolbarRows = rows;
    for (QWidget *w : std::as_const(_toolbarItems))
        _toolbar->removeWidget(w);
    // Stretches belong to the grid's columns and stay when the widgets go, so they are reset
    // before the new arrangement.
    for (int c = 0; c < 8; ++c)
        _toolbar->setColumnStretch(c, 0);
    if (rows == 1) {
        // In the order of _toolbarItems: switcher, title, breadcrumb, back, forward, today, with
        // the title taking the spare width.
        for (int i = 0; i < 6; ++i)
            _toolbar->addWidget(_toolbarItems[i], 0, i);
        _toolbar->setColumnStretch(1, 1);
    } else {
        // The first row leaves column 1 empty to push the three buttons to the right; below it the
        // title spans columns 0 and 1 and the breadcrumb columns 2 to 4.
        _toolbar->addWidget(_toolbarItems[0], 0, 0);
        _toolbar->addWidget(_toolbarItems[3], 0, 2);
        _toolbar->addWidget(_toolbarItems[4], 0, 3);
        _toolbar->addWidget(_toolbarItems[5], 0, 4);
        _toolbar->addWidget(_toolbarItems[1], 1, 0, 1, 2);
        _toolbar->addWidget(_toolbarItems[2], 1, 2, 1, 3, Qt::AlignRight);
        _toolbar->setColumnStretch(1, 1);
    }
}

void CalendarBoard::dispatch(const CalAction &action)
{
    const CalBoardState before = _state;
    _state = reduceCalBoard(_state, action, _desktopLayout);
    // An action that changes nothing draws nothing, except a picked day, which renders even when
    // it was selected already.
    if (_state == before && action.kind != CalAction::Kind::pickDay)
        return;
    // Rendered in the same turn rather than queued, so a tap shows its result at once.
    render();
}

void CalendarBoard::toggleWeek()
{
    // dispatch comes first, so that the value written below is the new one.
    dispatch(CalAction::toggleWeek());
    // Written after every toggle; a failed write is ignored and the new value stays on screen.
    try {
        if (plugins::PreferencesStore *prefs = _consumer.read(prefsProvider))
            async::spawn(prefs->setBool(weekModePrefKey, _state.weekMode), kTag);
    } catch (const std::exception &e) {
        qDebug() << kTag << "week mode not stored" << e.what();
    }
}

void CalendarBoard::buildLayout()
{
    // The call may come from a resize in the middle of event handling, so the old widgets are
    // hidden now and deleted in a later turn.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    // The views were children of the old content and go with it. With _view empty, the next render
    // makes a fresh one and shows it without a transition.
    _view = nullptr;
    _outgoing = nullptr;
    _switch->stop();
    _content = new QWidget(this);
    _content->setAttribute(Qt::WA_TranslucentBackground);
    layout()->addWidget(_content);
    const bool wide = _desktopLayout;

    _switcher = new CalSegmentedSwitcher(wide ? 32 : 30, [this](CalViewMode v) { dispatch(CalAction::switchView(v)); });
    // A new switcher stands on month, so the current view has to be given to it again.
    _switcher->setMode(_state.view);

    auto *titleBox = new QWidget;
    titleBox->setAttribute(Qt::WA_TranslucentBackground);
    auto *titleColumn = new QVBoxLayout(titleBox);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    _title = new AppText(QString(), {14, 800}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("cal-period-title"));
    _title->setAlignment(Qt::AlignCenter);
    titleColumn->addWidget(_title);
    _subtitle = new AppText(QString(), {9, 500}, paletteRole(&AppPalette::textTertiary));
    _subtitle->setObjectName(QStringLiteral("cal-period-subtitle"));
    _subtitle->setAlignment(Qt::AlignCenter);
    _subtitle->setOverflow(AppText::Overflow::Ellipsis);
    // A long subtitle is cut with an ellipsis and cannot widen the toolbar.
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleColumn->addWidget(_subtitle);

    _breadcrumb = new CalBreadcrumb([this](CalViewMode v) { dispatch(CalAction::jumpLevel(v)); });

    const int navSize = wide ? 30 : 27;
    const auto navButton = [this, navSize](int step) {
        const QString icon = step < 0 ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right");
        auto *b = new CalPainted(
            [icon](QPainter &p, const QRectF &r, const AppPalette &pal) {
                p.setPen(QPen(pal.glass2Border, 1));
                p.setBrush(pal.glass2Fill);
                p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
                MaterialIcons::paint(p, icon, r, 18, pal.textSecondary);
            },
            [this, step] { dispatch(CalAction::shift(step)); });
        b->setObjectName(step < 0 ? QStringLiteral("cal-nav-prev") : QStringLiteral("cal-nav-next"));
        b->setAccessibleName(step < 0 ? QStringLiteral("上一页") : QStringLiteral("下一页"));
        b->setFixedSize(navSize, navSize);
        return b;
    };

    // Made without a tap handler at first, because the handler needs the long-press recognizer and
    // that needs the button.
    auto *today = new CalPainted([](QPainter &p, const QRectF &r, const AppPalette &pal) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(pal.primary, 0.12));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        MaterialIcons::paint(
            p, QStringLiteral("date_range"), QRectF(r.left() + 6, r.top(), 16, r.height()), 14, pal.primary);
        p.setPen(pal.primary);
        p.setFont(TextStyleSpec {12, 700}.font());
        p.drawText(r.adjusted(22, 0, -6, 0), Qt::AlignCenter, QStringLiteral("今天"));
    });
    today->setObjectName(QStringLiteral("cal-today"));
    today->setAccessibleName(QStringLiteral("今天"));
    today->setFixedSize(64, wide ? 30 : 28);
    auto *press = new ui::LongPressRecognizer(today);
    QPointer<CalendarBoard> self(this);
    // When the recognizer has already used the press, the release is not taken as a tap as well;
    // otherwise a long press would open the date picker and also jump to today.
    today->setOnTap([self, press] {
        if (!self || press->consumedClick())
            return;
        // Today as "now" is read at this moment.
        self->dispatch(
            CalAction::backToday(self->_bound ? self->_consumer.read(nowProvider).date() : self->_now.date()));
    });
    connect(press, &ui::LongPressRecognizer::started, this, [self](QPoint) {
        if (self)
            async::spawn(self->jumpPick(), kTag);
    });

    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(wide ? 12 : 8);
    _mainColumn = new QVBoxLayout;
    _mainColumn->setContentsMargins(0, 0, 0, 0);
    _mainColumn->setSpacing(0);
    // The stretch stays last in the column; switchView inserts views in front of it.
    _mainColumn->addStretch(1);
    _drill = nullptr;
    if (wide) {
        _toolbar = new QGridLayout;
        _toolbar->setHorizontalSpacing(12);
        _toolbar->setVerticalSpacing(8);
        _switcher->setFixedWidth(238);
        // placeToolbar finds these by position, so the order here and there must agree.
        _toolbarItems = {_switcher, titleBox, _breadcrumb, navButton(-1), navButton(1), today};
        // Zero matches neither arrangement, so placeToolbar is sure to place the new items.
        _toolbarRows = 0;
        placeToolbar();
        column->addLayout(_toolbar);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *mainCard = new GlassContainer(GlassLevel::g1, 20, QMargins(14, 14, 14, 14), false);
        mainCard->setObjectName(QStringLiteral("cal-main-card"));
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        inner->setAttribute(Qt::WA_TranslucentBackground);
        inner->setLayout(_mainColumn);
        scroll->setWidget(inner);
        mainCard->setChild(scroll);
        row->addWidget(mainCard, 1);
        auto *drillCard = new GlassContainer(GlassLevel::g1, 20, QMargins(14, 14, 14, 14), false);
        drillCard->setObjectName(QStringLiteral("cal-drill-card"));
        drillCard->setFixedCardSize(318, std::nullopt);
        // A day picked in the panel goes through dispatch like one picked in the grid, so both
        // show the same selection.
        _drill = new DrillPanel([this](QDate d) { dispatch(CalAction::pickDay(d)); },
            [self] {
                if (self)
                    async::spawn(self->quickAdd(self->_state.selected), kTag);
            });
        drillCard->setChild(_drill);
        row->addWidget(drillCard);
        column->addLayout(row, 1);
        // On the phone page (which scrolls) the desktop layout keeps room for a whole month.
        if (!_desktop)
            _content->setMinimumHeight(720);
    } else {
        _toolbar = nullptr;
        auto *first = new QHBoxLayout;
        first->setSpacing(8);
        first->addWidget(_switcher, 1);
        first->addWidget(today);
        column->addLayout(first);
        auto *second = new QHBoxLayout;
        second->addWidget(navButton(-1));
        second->addWidget(titleBox, 1);
        second->addWidget(navButton(1));
        column->addLayout(second);
        auto *crumbRow = new QHBoxLayout;
        crumbRow->addStretch(1);
        crumbRow->addWidget(_breadcrumb);
        crumbRow->addStretch(1);
        column->addLayout(crumbRow);
        column->addLayout(_mainColumn);
    }
    _content->show();
}

QWidget *CalendarBoard::makeView(CalViewMode mode)
{
    const bool compact = !_desktopLayout;
    QPointer<CalendarBoard> self(this);
    const auto pickDay = [this](QDate d) { dispatch(CalAction::pickDay(d)); };
    switch (mode) {
    case CalViewMode::day:
        // _state.selected is read at the tap, since the view stays while the day changes.
        return new DayViewBoard([self] {
            if (self)
                async::spawn(self->quickAdd(self->_state.selected), kTag);
        });
    case CalViewMode::week:
        return new WeekViewBoard(compact, pickDay);
    case CalViewMode::month: {
        auto *grid = new MonthGridBoard(
            compact, pickDay,
            [self](QDate d) {
                if (self)
                    async::spawn(self->quickAdd(d), kTag);
            },
            compact ? std::function<void()>([this] { toggleWeek(); }) : std::function<void()>());
        // The bare grid is the view on the wide layout and the card is on the narrow one, so
        // render must look for the grid in both places.
        if (!compact)
            return grid;
        // On the phone the grid stands in a frosted card of its own.
        auto *card = new GlassContainer(GlassLevel::g2, 18, QMargins(8, 10, 8, 8), false);
        card->setChild(grid);
        return card;
    }
    case CalViewMode::year:
        // Year leaves the switch to the return below, which also gives the function a result on
        // every path.
        break;
    }
    return new YearHeatBoard(
        compact ? 2 : 4, [this](int m) { dispatch(CalAction::pickMonth(m)); }, pickDay);
}

void CalendarBoard::switchView(CalViewMode mode)
{
    QWidget *next = makeView(mode);
    // The first view after buildLayout has nothing to replace and appears at once.
    const bool animate = _view != nullptr;
    // A switch during a running transition: stopping the animation midway does not emit finished,
    // so the older leaving view is removed here.
    if (_outgoing) {
        _outgoing->hide();
        _outgoing->deleteLater();
    }
    _switch->stop();
    if (animate) {
        _outgoing = _view;
        unkey(_outgoing);
        auto *out = new QGraphicsOpacityEffect(_outgoing);
        out->setOpacity(1);
        _outgoing->setGraphicsEffect(out);
        auto *in = new QGraphicsOpacityEffect(next);
        // Transparent from the start, or the new view would flash up before the first animation
        // step.
        in->setOpacity(0);
        next->setGraphicsEffect(in);
    }
    // _view and _viewMode change together; render relies on the pair for its static casts.
    _view = next;
    _viewMode = mode;
    // The last item is the stretch. With just the leaving view and the stretch in the column the
    // count is 2, so the new view goes to index 1, between the two.
    _mainColumn->insertWidget(_mainColumn->count() - 1, next);
    if (animate)
        _switch->start();
}

// Brings the widgets in line with _state, _map and _now, and can be called at any time after
// buildLayout; repeated calls with the same state make no new view.
void CalendarBoard::render()
{
    if (_bound)
        followEntryMap();
    const bool wide = _desktopLayout;
    const QDate shown = calShownDate(_state, wide);
    const QDate today = _now.date();
    _switcher->setMode(_state.view);
    const QString failure = readFailureOfEntries();
    // On a failure a subtitle ending in 共 12 项 ends in 读取失败 instead, and one ending in 共 12 项 ·
    // 密度热力总览 keeps the caption after the replaced count.
    auto [title, subtitle] = calTitleLines(shown, _map, _state.selected, _state.view);
    // Entries that could not be read are not counted as none (the year's line counts them before
    // its caption).
    if (!failure.isEmpty())
        subtitle.replace(QRegularExpression(QStringLiteral("(共 )?\\d+ 项(?=( · 密度热力总览)?$)")), QStringLiteral("读取失败"));
    _title->setText(title);
    _title->setAccessibleName(title);
    _subtitle->setText(subtitle);
    _subtitle->setAccessibleName(subtitle);
    const QString dayLabel = calDayLabel(_state.view, shown, _state.selected);
    if (wide) {
        // With the focus on a month the breadcrumb names the anchor's month, which may differ from
        // the selected day's.
        _breadcrumb->setData(_state.view, _state.anchor.year(),
            _state.focus == DrillFocus::month ? _state.anchor.month() : _state.selected.month(), dayLabel);
    } else {
        _breadcrumb->setData(_state.view, _state.selected.year(), _state.selected.month(), dayLabel);
    }
    if (_viewsHeld)
        return;
    // Makes a view when none exists or when another mode is wanted; otherwise the existing one
    // just gets new data.
    if (!_view || _viewMode != _state.view)
        switchView(_state.view);
    QWidget *view = _view;
    QPointer<CalendarBoard> self(this);
    const auto retry = [self] {
        if (self)
            self->retryEntryReads();
    };
    switch (_state.view) {
    case CalViewMode::day:
        static_cast<DayViewBoard *>(view)->setReadFailure(failure, retry);
        static_cast<DayViewBoard *>(view)->setData(_state.selected, dayEntries(_map, _state.selected));
        break;
    case CalViewMode::week:
        static_cast<WeekViewBoard *>(view)->setReadFailure(failure, retry);
        static_cast<WeekViewBoard *>(view)->setData(weekDatesOf(shown), _map, today);
        break;
    case CalViewMode::month: {
        auto *grid = qobject_cast<MonthGridBoard *>(view);
        if (!grid)
            grid = view->findChild<MonthGridBoard *>();
        MonthGridData data;
        data.month = QDate(_state.anchor.year(), _state.anchor.month(), 1);
        data.cells = monthGridCells(data.month);
        if (!wide && _state.weekMode) {
            // In week mode only the row of the selected day is kept: index 17 is row 2, so cells
            // 14 to 20 stay. A selected day outside these cells gives -1 and falls back to the
            // first row.
            const int at = int(data.cells.indexOf(_state.selected));
            const int row = at < 0 ? 0 : at / 7;
            data.cells = data.cells.mid(row * 7, 7);
        }
        data.map = _map;
        data.today = today;
        data.selected = _state.selected;
        data.workdaysAsOf = today;
        if (wide)
            data.hint = QStringLiteral("点日期→右栏日详情");
        // Week mode folds only the narrow grid; the wide one always shows the whole month.
        data.weekMode = wide ? false : _state.weekMode;
        data.failure = failure;
        data.retry = retry;
        grid->setData(std::move(data));
        break;
    }
    case CalViewMode::year:
        static_cast<YearHeatBoard *>(view)->setReadFailure(failure, retry);
        static_cast<YearHeatBoard *>(view)->setData(_state.anchor.year(), _map, today, _state.selected);
        break;
    }
    if (_drill) {
        // The year and month follow the anchor while a month is in focus and the selected day
        // otherwise.
        const QDate of = _state.focus == DrillFocus::month ? _state.anchor : _state.selected;
        _drill->setReadFailure(failure, retry);
        _drill->setData(_state.focus, of.year(), of.month(), _state.selected, _map, today);
    }
}

QCoro::Task<> CalendarBoard::quickAdd(QDate day)
{
    QPointer<CalendarBoard> self(this);
    WorkModule module = WorkModule::schedule;
    // Without the duty setting there is nothing to choose, and the editor opens straight on a
    // schedule item.
    if (_state.dutyEnabled) {
        ui::DialogService *dialogs = ui::dialogServiceFor(this);
        if (!dialogs)
            co_return;
        ui::BottomSheetOptions options;
        options.modal.barrierColor = QColor(0, 0, 0, 90);
        auto shown = dialogs->showBottomSheet(
            QuickAddTypeSheet::dialogName, [day] { return new QuickAddTypeSheet(day); }, options);
        const QVariant result = co_await std::move(shown);
        const std::optional<WorkModule> chosen = QuickAddTypeSheet::moduleOf(result);
        // Dismissing the sheet gives no module and ends here. The board may also be gone after the
        // await, so self is tested before any member is used again.
        if (!chosen || !self)
            co_return;
        module = *chosen;
    }
    auto opened = openModuleEditor(day, module);
    co_await std::move(opened);
}

QCoro::Task<> CalendarBoard::openModuleEditor(QDate day, WorkModule module)
{
    // The request lives in this coroutine's frame and so lasts until the awaited sheet has ended.
    ModuleEditRequest request;
    request.module = module;
    request.preset.insert(QStringLiteral("date"), dayKey(day));
    auto opened = openModuleEditSheet(this, request);
    co_await std::move(opened);
}

QCoro::Task<> CalendarBoard::jumpPick()
{
    QPointer<CalendarBoard> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    ui::DatePickRequest request;
    request.title = QStringLiteral("跳转到指定日期");
    request.minimum = QDate(1900, 1, 1);
    request.maximum = QDate(2100, 12, 31);
    // The dialog opens on the selected day, held inside its range.
    request.initial = std::clamp(_state.selected, request.minimum, request.maximum);
    auto asked = dialogs->pickDate(request);
    const std::optional<QDate> picked = co_await std::move(asked);
    if (!picked || !self)
        co_return;
    self->dispatch(CalAction::pickDay(*picked));
}

// ---- the phone page ------------------------------------------------------------------------------

QString calendarPageSubtitle(const QDateTime &now)
{
    return fmtMd(now) + QStringLiteral(" ") + weekdayCn(now) + QStringLiteral(" · 密度年历与行程");
}

CalendarPage::CalendarPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(14, 0, 14, 84);
    column->setSpacing(10);
    // The clock gives the first subtitle; showEvent then keeps it current.
    _topBar = new CompactTopBar({QStringLiteral("日历"), calendarPageSubtitle(async::Clock::current().now())});
    column->addWidget(_topBar);
    // Passing false lets the width decide, so a wide enough page shows the desktop layout too.
    _board = new CalendarBoard(false);
    column->addWidget(_board);
    column->addStretch(1);
    scroll->setWidget(list);
    auto *background = new AppPageBackground(scroll, true);
    outer->addWidget(background);
}

void CalendarPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown many times, but one subscription is enough.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(nowProvider, [this](const QDateTime &now) { _topBar->setSubtitle(calendarPageSubtitle(now)); });
}
