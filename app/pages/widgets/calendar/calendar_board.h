// The calendar: every dated item of the user in one map of entries by day (tasks by deadline,
// schedule records, duty records when switched on, and the rota's days of the shown year), shown
// in a day, week, month or year view under a toolbar, with the drill panel beside it on a desktop.
// It is the desktop shell's calendar section (desktop set) and the body of CalendarPage, the
// phone's "日历" tab; from 620 wide it takes the desktop layout either way.
#pragma once

#include "pages/widgets/calendar/calendar_rules.h"
#include "providers/calendar_providers.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class CalBreadcrumb;
class CalSegmentedSwitcher;
class DayViewBoard;
class DrillPanel;
class MonthGridBoard;
class QVBoxLayout;
class QVariantAnimation;
class WeekViewBoard;
class YearHeatBoard;

class CalendarBoard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesktopMinWidth = 620;
    static constexpr int kToolbarOneRowWidth = 860;
    static inline const QString weekModePrefKey = QStringLiteral("calendar_week_mode");
    static inline const QString dutyEnabledPrefKey = QStringLiteral("calendar_duty_enabled");

    explicit CalendarBoard(bool desktop, QWidget *parent = nullptr);
    ~CalendarBoard() override;

    bool desktop() const { return _desktop; }
    // The layout in force: desktop when asked for or from 620 wide.
    bool desktopLayout() const { return _desktopLayout; }
    const CalBoardState &state() const { return _state; }
    // The entry map shown: the newest the worker has made for the shown year (or, until that has
    // arrived after a change of year, the one before); empty until the first has arrived.
    const MonthEntryMap &entryMap() const { return _map; }
    // Whether the map shown is the newest for the shown year, with nothing still being made.
    bool entryMapSettled();
    QDate today() const { return _now.date(); }

    // The actions the views and the toolbar call.
    void dispatch(const CalAction &action);
    QCoro::Task<> quickAdd(QDate day);
    QCoro::Task<> jumpPick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kViewsHeldAtMostMs = 100;
    void bind();
    void releaseViews();
    void scheduleRender();
    void followEntryMap();
    void takeEntryMap(const state::AsyncValue<MonthEntryMap> &value);
    // The failure of a read the day's entries come from, in the user's words; empty while they stand.
    QString readFailureOfEntries();
    void retryEntryReads();
    void buildLayout();
    void placeToolbar();
    void render();
    QWidget *makeView(CalViewMode mode);
    void switchView(CalViewMode mode);
    void toggleWeek();
    QCoro::Task<> openModuleEditor(QDate day, WorkModule module);

    bool _desktop;
    bool _desktopLayout = false;
    bool _bound = false;
    bool _renderQueued = false;
    // Until the first frame after the board first shows, render() fills the toolbar only.
    bool _viewsHeld = false;
    bool _releaseQueued = false;
    CalBoardState _state;
    QDateTime _now;
    std::optional<CalendarMapKey> _mapKey;
    async::Subscription _mapSubscription;
    bool _subscribing = false;
    bool _hasMap = false;
    MonthEntryMap _map;

    QWidget *_content = nullptr;
    CalSegmentedSwitcher *_switcher = nullptr;
    AppText *_title = nullptr;
    AppText *_subtitle = nullptr;
    CalBreadcrumb *_breadcrumb = nullptr;
    class QGridLayout *_toolbar = nullptr;
    QList<QWidget *> _toolbarItems;
    int _toolbarRows = 0;
    QVBoxLayout *_mainColumn = nullptr;
    QPointer<QWidget> _view;
    CalViewMode _viewMode = CalViewMode::month;
    QPointer<QWidget> _outgoing;
    QVariantAnimation *_switch = nullptr;
    DrillPanel *_drill = nullptr;

    state::Consumer _consumer {this};
};

// The phone's "日历" tab: the compact top bar with today's date over the board, on the page
// background, in a list that scrolls.
class CalendarPage : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarPage(QWidget *parent = nullptr);

    CalendarBoard *board() const { return _board; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    class CompactTopBar *_topBar;
    CalendarBoard *_board;
    bool _bound = false;
    state::Consumer _consumer {this};
};

// The page subtitle: "03-05 周四 · 密度年历与行程".
QString calendarPageSubtitle(const QDateTime &now);
