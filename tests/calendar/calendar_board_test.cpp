// The calendar board over a real database: the layout by width, the entry map with the rota, the
// month footer and cell marks, week mode kept across boards, the quick add (with and without duty
// records), deleting a record from the day view, the jump to a date, taps on the phone and the
// desktop, and the screenshots of every view.
#include "calendar/calendar_test_env.h"

#include "pages/widgets/calendar/day_view_board.h"
#include "pages/widgets/calendar/month_grid_board.h"
#include "pages/widgets/calendar/quick_add_type_sheet.h"

#include "support/gestures.h"

using caltest::BoardFixture;
using caltest::settle;

namespace {

// Builds the object name of a month cell. The numbers are not padded with zeros: 8 September 2026
// gives "cal-month-cell-2026-9-8".
QString cellKey(int y, int m, int d)
{
    return QStringLiteral("cal-month-cell-%1-%2-%3").arg(y).arg(m).arg(d);
}

} // namespace

// Checks both sides of the layout boundary by taking one pixel off the page: 648 - 28 = 620 is
// still the desktop layout, 647 - 28 = 619 is the phone's.
TEST_F(BoardFixture, TheLayoutFollowsTheWidthFrom620)
{
    // The phone page keeps 14 on either side of the board: the board itself is 620 wide here.
    open(false, QSize(648, 844));
    EXPECT_EQ(board()->width(), 620);
    EXPECT_TRUE(board()->desktopLayout());
    EXPECT_NE(find(QStringLiteral("cal-drill-panel")), nullptr);
    scope->resize(647, 844);
    settle(10);
    EXPECT_EQ(board()->width(), 619);
    EXPECT_FALSE(board()->desktopLayout());
    // In the narrow layout the panel is gone from the lookup, not merely hidden, so other tests
    // may use it only with a wide board.
    EXPECT_EQ(find(QStringLiteral("cal-drill-panel")), nullptr);
    EXPECT_NE(find(QStringLiteral("cal-main-month")), nullptr);
    EXPECT_EQ(text(QStringLiteral("cal-period-title")), QStringLiteral("2026 年 9 月"));
}

// Fills one day with two tasks and a record and puts a fourth entry in October, so that the
// month's total and the cell counts can be told apart.
TEST_F(BoardFixture, MonthCellsAndTheFooterShowTheMonthsEntries)
{
    addTask(QStringLiteral("报表"), QDateTime(QDate(2026, 9, 3), QTime(18, 0)));
    // The last second of the day still has to count for 3 September and not spill into the 4th.
    addTask(QStringLiteral("材料"), QDateTime(QDate(2026, 9, 3), QTime(23, 59, 59)));
    addRecord(WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 3),
        QStringLiteral(R"({"start":"9:30","end":"11:00"})"));
    addTask(QStringLiteral("下月"), QDateTime(QDate(2026, 10, 2), QTime(10, 0)));
    open(true, QSize(1440, 900));
    // The entries reach the board asynchronously; the texts below are read only once the three of
    // that day have arrived.
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 3)) == 3; }));
    settle(10);
    // The October task is left out of the total of 3 although its day stands in the same grid. The
    // 6 days passed are workdays with today included: 1 to 4, 7 and 8 September.
    EXPECT_EQ(text(QStringLiteral("cal-workday-summary")),
        QStringLiteral("本月 3 项 · 最忙 9-3（3 项） · 应上 22 天班 · 已过 6 天 · 点日期→右栏日详情"));
    EXPECT_EQ(text(QStringLiteral("cal-period-subtitle")), QStringLiteral("丙午年 · 七月起 · 3 项"));
    // A trailing day of October shows its own count; 20 Sep is a make-up workday, and 1 Oct (in the
    // grid's last row) a weekday holiday.
    EXPECT_TRUE(text(cellKey(2026, 10, 2)).endsWith(QStringLiteral(" 1 项")));
    EXPECT_NE(find(cellKey(2026, 9, 20))->findChild<QWidget *>(QStringLiteral("cal-makeup-badge")), nullptr);
    QWidget *holiday = find(cellKey(2026, 10, 1))->findChild<QWidget *>(QStringLiteral("cal-holiday-name"));
    ASSERT_NE(holiday, nullptr);
    EXPECT_TRUE(holiday->isVisible());
    EXPECT_EQ(holiday->accessibleName(), QStringLiteral("国庆"));
    // 3 October is a Saturday, where no badge may show. The loop accepts badges that exist but are
    // hidden, as well as a cell without any child widgets.
    QWidget *weekendHoliday = find(cellKey(2026, 10, 3));
    ASSERT_NE(weekendHoliday, nullptr);
    for (QWidget *badge : weekendHoliday->findChildren<QWidget *>())
        EXPECT_FALSE(badge->isVisible());
    // The drill panel shows today at first.
    EXPECT_EQ(text(QStringLiteral("cal-drill-title")), QStringLiteral("9-8 日详情"));
}

// Puts the single task in a week other than the one shown, toggles week mode, then opens a second
// board on the same preferences to see what was kept.
TEST_F(BoardFixture, WeekModeIsKeptAcrossBoardsAndTheFooterStillSumsTheMonth)
{
    addTask(QStringLiteral("月底"), QDateTime(QDate(2026, 9, 28), QTime(10, 0)));
    open(false, QSize(390, 844));
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 28)) == 1; }));
    settle(10);
    auto *grid = nav->findChild<MonthGridBoard *>(QStringLiteral("cal-main-month"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->data().cells.size(), 7);
    // The week shown is the one around today, Tuesday 8 September, and starts on its Monday. The
    // task on the 28th lies outside it, so the footer's 1 can come only from the whole month.
    EXPECT_EQ(grid->data().cells.first(), QDate(2026, 9, 7));
    EXPECT_TRUE(
        text(QStringLiteral("cal-workday-summary")).startsWith(QStringLiteral("本月 1 项 · 最忙 9-28（1 项）")));
    EXPECT_EQ(text(QStringLiteral("cal-full-month")), QStringLiteral("9月全月"));
    click(QStringLiteral("cal-expand"));
    // Six full weeks, 6 * 7 = 42 cells. The grid is looked up anew instead of through `grid`, so
    // the check does not depend on the toggle keeping the same widget.
    EXPECT_EQ(nav->findChild<MonthGridBoard *>(QStringLiteral("cal-main-month"))->data().cells.size(), 42);
    EXPECT_EQ(prefs.getBool(CalendarBoard::weekModePrefKey), false);
    EXPECT_FALSE(find(QStringLiteral("cal-full-month"))->isVisible());
    // A new board reads the stored choice.
    open(false, QSize(390, 844));
    EXPECT_FALSE(board()->state().weekMode);
    EXPECT_EQ(nav->findChild<MonthGridBoard *>(QStringLiteral("cal-main-month"))->data().cells.size(), 42);
    // A failed write leaves the toggled value on screen.
    prefs.failWrites = true;
    click(QStringLiteral("cal-expand"));
    EXPECT_TRUE(board()->state().weekMode);
    EXPECT_EQ(nav->findChild<MonthGridBoard *>(QStringLiteral("cal-main-month"))->data().cells.size(), 7);
}

// Uses the first and last days of a year as markers: a rota day on 31 December 2026 or 1 January
// 2027 tells which year's map the board is showing.
TEST_F(BoardFixture, RotaDaysFollowTheShownYear)
{
    storeRoster(QDate(2026, 1, 1));
    open(true, QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return board()->entryMap().contains(QDate(2026, 12, 31)); }));
    EXPECT_FALSE(board()->entryMap().contains(QDate(2027, 1, 1)));
    // 8 Sep 2026 is day 250 from the anchor: 250 % 3 = 1, the user's own member.
    const QList<DayEntry> today = board()->entryMap().value(QDate(2026, 9, 8));
    ASSERT_EQ(today.size(), 1);
    EXPECT_TRUE(today[0].isMine);
    EXPECT_EQ(today[0].title, QStringLiteral("值班 · 李四"));
    // Four steps from September pass October, November and December and end in January 2027, with
    // the anchor on the first of the month.
    for (int i = 0; i < 4; ++i)
        click(QStringLiteral("cal-nav-next"));
    EXPECT_EQ(board()->state().anchor, QDate(2027, 1, 1));
    // The map of the new year is made on a worker.
    ASSERT_TRUE(waitUntil([this] { return board()->entryMap().contains(QDate(2027, 1, 1)); }));
    EXPECT_FALSE(board()->entryMap().contains(QDate(2026, 12, 31)));
}

// Leaves 2026 for 2027, changes the data there and goes back, so that a map of 2026 made before
// the change would be caught if the board took it again.
TEST_F(BoardFixture, TheMapOfAYearLookedAtBeforeNeverHidesANewerOne)
{
    storeRoster(QDate(2026, 1, 1));
    open(true, QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return board()->entryMap().contains(QDate(2026, 12, 31)); }));
    for (int i = 0; i < 4; ++i)
        click(QStringLiteral("cal-nav-next"));
    ASSERT_TRUE(waitUntil([this] { return board()->entryMap().contains(QDate(2027, 1, 1)); }));
    // A task arrives while 2027 is shown; the map kept for 2026 does not have it yet.
    addTask(QStringLiteral("新任务"), QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    // Tasks are not bound to the shown year as rota days are: the map of 2027 also carries this
    // task of December 2026. That is why it can be looked for while either year is on screen.
    const auto hasTask = [this] {
        for (const DayEntry &e : board()->entryMap().value(QDate(2026, 12, 20)))
            if (e.title == QStringLiteral("新任务"))
                return true;
        return false;
    };
    // Waits for the task and for a settled map together; going back earlier could mix the change
    // still on its way with the change of year.
    ASSERT_TRUE(waitUntil([&] { return hasTask() && board()->entryMapSettled(); }));
    // Back in 2026: the older map of 2026 is not taken; the one on screen stays until 2026's new
    // one has arrived.
    board()->dispatch(CalAction::shift(-1));
    EXPECT_EQ(board()->state().anchor, QDate(2026, 12, 1));
    // Right after the step back, the task is present and so is 1 January 2027: the board still
    // shows the map of 2027. The outdated map of 2026 would fail both checks.
    EXPECT_TRUE(hasTask());
    EXPECT_TRUE(board()->entryMap().contains(QDate(2027, 1, 1)));
    // 31 December 2026 is the marker that the new map of 2026 has taken over. The task must be in
    // it too, and the day of 2027 must be gone.
    ASSERT_TRUE(waitUntil([this] { return board()->entryMap().contains(QDate(2026, 12, 31)); }));
    EXPECT_TRUE(hasTask());
    EXPECT_FALSE(board()->entryMap().contains(QDate(2027, 1, 1)));
    settle(10);
    EXPECT_TRUE(text(cellKey(2026, 12, 20)).endsWith(QStringLiteral(" 2 项"))); // the task and the rota day
}

// Pages from 2026 to 2036 one year at a time and asks the container, not the board, which maps it
// still holds.
TEST_F(BoardFixture, PagingThroughTheYearsKeepsOnlyTheShownYearsMap)
{
    addTask(QStringLiteral("年度总结"), QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    open(true, QSize(1440, 900));
    // In the year view one shift is a whole year, so each pass of the loop below moves the anchor
    // from one year to the next.
    board()->dispatch(CalAction::switchView(CalViewMode::year));
    state::ProviderContainer &container = scope->container();
    const auto holdsMap = [&](int year) { return container.holdsValue(calendarEntryMapProvider({false, year})); };
    // Both conditions are needed: the container must hold this year's map, and the board must have
    // finished changing over to it.
    ASSERT_TRUE(waitUntil([&] { return holdsMap(2026) && board()->entryMapSettled(); }));
    constexpr int kLast = 2036;
    for (int year = 2027; year <= kLast; ++year) {
        board()->dispatch(CalAction::shift(1));
        ASSERT_EQ(board()->state().anchor.year(), year);
        ASSERT_TRUE(waitUntil([&] { return board()->entryMapSettled() && holdsMap(year); })) << year;
    }
    // Gives the last release time to happen before the years paged past are checked.
    settle(10);
    // Only the year on screen keeps its map; every year paged past has let go of its own.
    for (int year = 2026; year < kLast; ++year)
        EXPECT_FALSE(holdsMap(year)) << year;
    EXPECT_TRUE(holdsMap(kLast));

    // Back to a year paged past: its map is made anew and holds the task; until then the board
    // shows the map it had.
    board()->dispatch(CalAction::backToday(QDate(2026, 9, 8)));
    EXPECT_FALSE(board()->entryMap().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return holdsMap(2026) && board()->entryMapSettled(); }));
    EXPECT_EQ(caltest::calDayCountOf(board(), QDate(2026, 12, 20)), 1);
    // Going back releases 2036 in its turn, so the last year visited is treated like the others.
    EXPECT_FALSE(holdsMap(kLast));

    // A board that goes lets go of the map it showed.
    scope.reset();
    settle(10);
}

// Tells three gestures on month cells apart by counting the edit sheets asked for and watching the
// view: a long press and a double tap each add one, a single tap opens the day.
TEST_F(BoardFixture, QuickAddWithoutDutyOpensTheScheduleSheetOnTheCellsDay)
{
    open(false, QSize(390, 844));
    // The phone starts in week mode with the seven days around 8 September; 4 October is in the
    // grid only after expanding it.
    click(QStringLiteral("cal-expand"));
    QWidget *cell = find(cellKey(2026, 10, 4)); // a trailing day of the grid
    ASSERT_NE(cell, nullptr);
    testsupport::longPress(cell, cell->rect().center(), &clock);
    settle(10);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].module, WorkModule::schedule);
    // The preset date is padded, "2026-10-04", unlike the cell's key, which ends in "2026-10-4".
    EXPECT_EQ(edits[0].preset.value(QStringLiteral("date")), QStringLiteral("2026-10-04"));
    EXPECT_FALSE(edits[0].existing.has_value());
    // The long press was not also a tap: the month view stays.
    clock.advance(400);
    settle();
    EXPECT_EQ(board()->state().view, CalViewMode::month);
    // A double tap quick-adds too, and does not open the day.
    testsupport::doubleTap(cell, cell->rect().center(), &clock);
    clock.advance(400);
    settle(10);
    EXPECT_EQ(edits.size(), 2);
    EXPECT_EQ(board()->state().view, CalViewMode::month);
    // One tap, once the window has passed, opens that day.
    tapCell(cellKey(2026, 9, 17));
    EXPECT_EQ(board()->state().view, CalViewMode::day);
    EXPECT_EQ(board()->state().selected, QDate(2026, 9, 17));
}

// Answers the type sheet by script, first with duty and then with a dismissal, and counts the
// edits to see which answer led to a sheet.
TEST_F(BoardFixture, QuickAddWithDutyAsksForTheKindFirst)
{
    // Has to be stored before the board opens, since a running board does not take up this switch.
    testsupport::await(prefs.setBool(CalendarBoard::dutyEnabledPrefKey, true));
    open(true, QSize(1440, 900));
    // The answer is put in place before the click, because the click is what asks the question.
    dialogs->answerDialog(QuickAddTypeSheet::dialogName, QuickAddTypeSheet::resultOf(WorkModule::duty));
    click(QStringLiteral("cal-drill-add"));
    settle(10);
    ASSERT_EQ(dialogs->requests().size(), 1);
    EXPECT_EQ(dialogs->requests()[0].name, QuickAddTypeSheet::dialogName);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].module, WorkModule::duty);
    // The panel's button adds on the day the panel shows, which is today when the board has just
    // opened.
    EXPECT_EQ(edits[0].preset.value(QStringLiteral("date")), QStringLiteral("2026-09-08"));
    dialogs->answerDismiss();
    click(QStringLiteral("cal-drill-add"));
    settle(10);
    // Still one edit: dismissing the type sheet ends the flow without opening a form.
    EXPECT_EQ(edits.size(), 1);
}

// Calls `quickAdd` directly with a day that is neither today nor selected, so the title and the
// preset must both come from the argument.
TEST_F(BoardFixture, TheTypeSheetShowsTheDayAndAnswersTheChosenRow)
{
    testsupport::await(prefs.setBool(CalendarBoard::dutyEnabledPrefKey, true));
    // Turned off before the board opens, so that the type sheet really appears and its rows can be
    // clicked.
    scripted = false;
    open(true, QSize(1440, 900));
    // The board is passed as a parameter, not captured, because a coroutine's parameters stay in
    // its frame when the temporary lambda is gone. The watched task lets the test go on while the
    // sheet waits for an answer.
    auto pending = uitest::watch([](CalendarBoard *b) -> QCoro::Task<bool> {
        auto flow = b->quickAdd(QDate(2026, 3, 5));
        co_await std::move(flow);
        co_return true;
    }(board()));
    settle(10);
    EXPECT_EQ(text(QStringLiteral("cal-quick-add-title")), QStringLiteral("快录 · 03-05"));
    click(QStringLiteral("cal-quick-add-schedule"));
    ASSERT_TRUE(uitest::settle(pending));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].module, WorkModule::schedule);
    EXPECT_EQ(edits[0].preset.value(QStringLiteral("date")), QStringLiteral("2026-03-05"));
}

// Puts one entry of each kind on the same day and follows each row to its target: the record can
// be deleted, the task opens its detail page and the rota day opens the roster.
TEST_F(BoardFixture, DayViewRowsOpenWhereTheyLiveAndRecordsAreDeletedAfterTheQuestion)
{
    // With the anchor on the 7th, the 8th is one day on: 1 % 3 = 1, the user's own place in the
    // rota.
    storeRoster(QDate(2026, 9, 7)); // the user's day is 8 Sep
    const qint64 task = addTask(QStringLiteral("报表"), QDateTime(QDate(2026, 9, 8), QTime(18, 0)));
    const qint64 record = addRecord(WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 8),
        QStringLiteral(R"({"start":"10:00","end":"11:30","person":"王科长","place":"二楼"})"));
    open(false, QSize(390, 844));
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 8)) == 3; }));
    click(QStringLiteral("cal-seg-日"));
    auto *day = nav->findChild<DayViewBoard *>(QStringLiteral("cal-main-day"));
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(day->entries().size(), 3);
    // Time order: the rota day at 08:00, the record at 10:00, the task at 18:00.
    EXPECT_EQ(day->entries()[0].refId, -1);
    EXPECT_EQ(day->entries()[1].refId, record);
    EXPECT_EQ(day->entries()[2].refId, task);
    // Of the three rows, the rota day at index 0 and the task at index 2 have no delete button;
    // the record at index 1 has one, which is clicked below.
    EXPECT_EQ(find(QStringLiteral("cal-day-row-delete-0")), nullptr);
    EXPECT_EQ(find(QStringLiteral("cal-day-row-delete-2")), nullptr);
    EXPECT_EQ(text(QStringLiteral("cal-day-row-time-1")), QStringLiteral("10:00 – 11:30"));
    EXPECT_EQ(find(QStringLiteral("cal-day-row-time-2")), nullptr);
    EXPECT_TRUE(text(QStringLiteral("cal-day-row-0")).startsWith(QStringLiteral("★ 值班 · 李四")));

    // The question is declined first: the record must survive that, or the later deletion would
    // not show that the answer counts.
    dialogs->answerConfirm(false);
    click(QStringLiteral("cal-day-row-delete-1"));
    settle(10);
    ASSERT_EQ(dialogs->requests().size(), 1);
    EXPECT_EQ(dialogs->requests()[0].title, QStringLiteral("删除行程"));
    EXPECT_EQ(dialogs->requests()[0].message, QStringLiteral("删除后不可恢复，确定删除这条行程？"));
    EXPECT_EQ(dialogs->requests()[0].confirmText, QStringLiteral("删除"));
    EXPECT_TRUE(testsupport::await(db->taskDao().getModuleItem(record)).has_value());
    dialogs->answerConfirm(true);
    click(QStringLiteral("cal-day-row-delete-1"));
    ASSERT_TRUE(waitUntil([&] { return !testsupport::await(db->taskDao().getModuleItem(record)).has_value(); }));
    // The row leaves the database before the view follows, so the view gets a wait of its own. It
    // is looked up on each try instead of through `day`.
    ASSERT_TRUE(waitUntil(
        [&] { return nav->findChild<DayViewBoard *>(QStringLiteral("cal-main-day"))->entries().size() == 2; }));

    // With the record gone the indexes have closed up: the task, formerly row 2, is now row 1.
    click(QStringLiteral("cal-day-row-1"));
    ASSERT_TRUE(waitUntil([this] { return nav->currentRouteName() == QStringLiteral("/task-detail"); }));
    EXPECT_EQ(text(QStringLiteral("route-task-detail")), QStringLiteral("/task-detail ") + QString::number(task));
    nav->pop();
    settle();
    // The rota day kept index 0, as it stands before both the deleted record and the task.
    click(QStringLiteral("cal-day-row-0"));
    ASSERT_TRUE(waitUntil([this] { return nav->currentRouteName() == QStringLiteral("/duty-roster"); }));
}

// Clicks a record's row in the desktop day view and compares the id handed to the sheet with the
// stored one, which tells editing from adding: a quick add passes no existing row.
TEST_F(BoardFixture, EditingARecordOpensItsSheetWithTheRow)
{
    const qint64 record = addRecord(WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 8));
    open(true, QSize(1440, 900));
    click(QStringLiteral("cal-seg-日"));
    ASSERT_TRUE(waitUntil([this] { return find(QStringLiteral("cal-day-row-0")) != nullptr; }));
    click(QStringLiteral("cal-day-row-0"));
    // The sheet does not have to open within the click itself, so the test waits for the edit
    // before reading it.
    ASSERT_TRUE(waitUntil([this] { return edits.size() == 1; }));
    ASSERT_TRUE(edits[0].existing.has_value());
    EXPECT_EQ(edits[0].existing->id, record);
    EXPECT_EQ(edits[0].module, WorkModule::schedule);
}

// Uses one button in two ways, a tap for today and a long press for a chosen date, and compares
// the anchor and the selected day after each.
TEST_F(BoardFixture, TodayTapReturnsAndALongPressAsksForADate)
{
    open(true, QSize(1440, 900));
    click(QStringLiteral("cal-nav-next"));
    click(QStringLiteral("cal-nav-next"));
    EXPECT_EQ(board()->state().anchor, QDate(2026, 11, 1));
    click(QStringLiteral("cal-today"));
    // The way back puts the anchor on the day itself, 8 September, whereas paging by month had put
    // it on the first.
    EXPECT_EQ(board()->state().anchor, QDate(2026, 9, 8));
    EXPECT_EQ(board()->state().selected, QDate(2026, 9, 8));

    dialogs->answerDate(QDate(2030, 2, 3));
    QWidget *pill = find(QStringLiteral("cal-today"));
    testsupport::longPress(pill, pill->rect().center(), &clock);
    settle(10);
    ASSERT_EQ(dialogs->requests().size(), 1);
    EXPECT_EQ(dialogs->requests()[0].kind, ui::ScriptedDialogService::Kind::DatePick);
    EXPECT_EQ(dialogs->requests()[0].title, QStringLiteral("跳转到指定日期"));
    EXPECT_EQ(board()->state().selected, QDate(2030, 2, 3));
    // The jump selects the chosen day but anchors the month on its first: 3 February gives 1
    // February.
    EXPECT_EQ(board()->state().anchor, QDate(2030, 2, 1));
    // A cancelled dialog changes nothing.
    dialogs->answerDate(std::nullopt);
    testsupport::longPress(pill, pill->rect().center(), &clock);
    settle(10);
    EXPECT_EQ(board()->state().selected, QDate(2030, 2, 3));
}

// Walks the phone's board from the year through a day to the week, checking at each step which of
// the view, the selected day and the shown week moves.
TEST_F(BoardFixture, ThePhonePageTitleAndTapsOpenTheDay)
{
    open(false, QSize(390, 844));
    EXPECT_EQ(
        calendarPageSubtitle(QDateTime(QDate(2026, 9, 8), QTime(9, 0))), QStringLiteral("09-08 周二 · 密度年历与行程"));
    click(QStringLiteral("cal-seg-年"));
    EXPECT_EQ(board()->state().view, CalViewMode::year);
    // On the phone a day in the year view opens the day view at once.
    click(QStringLiteral("cal-heat-2026-3-14"));
    EXPECT_EQ(board()->state().view, CalViewMode::day);
    EXPECT_EQ(board()->state().selected, QDate(2026, 3, 14));
    click(QStringLiteral("cal-seg-周"));
    EXPECT_NE(find(QStringLiteral("cal-week-card-3-14")), nullptr);
    EXPECT_EQ(text(QStringLiteral("cal-week-hint")), QStringLiteral("本周共 0 项 · 点日卡下钻当日时间线"));
    click(QStringLiteral("cal-nav-next"));
    EXPECT_EQ(board()->state().selected, QDate(2026, 3, 14)); // the phone's week paging moves only the week
    // 14 March 2026 is a Saturday in the week of 9 to 15 March. The next week runs from 16 to 22
    // March and so holds the card of the 21st.
    EXPECT_NE(find(QStringLiteral("cal-week-card-3-21")), nullptr);
}

// Puts five tasks on one day so that the month overview has to cut its list, then goes from month
// to day inside the drill panel while the main view stays on the year.
TEST_F(BoardFixture, DesktopYearHeadsTurnTheDrillPanelToTheMonth)
{
    for (int i = 0; i < 5; ++i)
        addTask(QStringLiteral("任务") + QString::number(i), QDateTime(QDate(2026, 3, 10), QTime(9 + i, 0)));
    open(true, QSize(1440, 900));
    click(QStringLiteral("cal-seg-年"));
    // The pill may not exist yet on the first tries, so the null check must come before its name
    // is read.
    ASSERT_TRUE(waitUntil([this] {
        return find(QStringLiteral("cal-year-pill-3")) != nullptr
            && find(QStringLiteral("cal-year-pill-3"))->accessibleName() == QStringLiteral("5 项");
    }));
    click(QStringLiteral("cal-year-month-3"));
    EXPECT_EQ(board()->state().focus, DrillFocus::month);
    EXPECT_EQ(board()->state().view, CalViewMode::year);
    EXPECT_EQ(text(QStringLiteral("cal-drill-title")), QStringLiteral("3 月概览"));
    // The overview lists three entries of a day and sums up the rest: 5 - 3 = 2.
    EXPECT_EQ(text(QStringLiteral("cal-drill-more-3-10")), QStringLiteral("… 还有 2 项"));
    click(QStringLiteral("cal-drill-day-3-10"));
    EXPECT_EQ(board()->state().focus, DrillFocus::day);
    EXPECT_EQ(text(QStringLiteral("cal-drill-title")), QStringLiteral("3-10 日详情"));
    EXPECT_TRUE(
        text(QStringLiteral("cal-year-foot")).startsWith(QStringLiteral("2026 年共 5 项 · 最忙月 3 月（5 项）")));
}

// Takes each view in the light and then the dark look over one set of data. The steps depend on
// each other: the stored week mode decides what the phone's month shows.
TEST_F(BoardFixture, Screens)
{
    storeRoster(QDate(2026, 9, 1));
    for (int i = 0; i < 40; ++i)
        addTask(QStringLiteral("公文办理 ") + QString::number(i),
            QDateTime(QDate(2026, 9, 1).addDays(i * 3 % 60), QTime(9 + i % 8, 0)),
            i % 3 == 0 ? QStringLiteral("会议") : QStringLiteral("任务"));
    addRecord(WorkModule::schedule, QStringLiteral("赴区里调研"), QDate(2026, 9, 8),
        QStringLiteral(R"({"start":"14:00","end":"16:30","person":"王科长","place":"区政府"})"));
    struct Look
    {
        bool dark;
        const char *suffix;
    };
    for (const Look look : {Look {false, ""}, Look {true, "-dark"}}) {
        open(true, QSize(1440, 900), look.dark);
        // 8 September is 7 days on from the 1st and so gets none of the forty tasks; the rota day
        // and the record above make up the 2.
        ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 8)) >= 2; }));
        const QString s = QString::fromLatin1(look.suffix);
        shot(QStringLiteral("calendar-desktop-month") + s);
        click(QStringLiteral("cal-seg-周"));
        shot(QStringLiteral("calendar-desktop-week") + s);
        click(QStringLiteral("cal-seg-日"));
        shot(QStringLiteral("calendar-desktop-day") + s);
        click(QStringLiteral("cal-seg-年"));
        // Turns the drill panel to September before the picture, so that it shows the month
        // overview instead of a day.
        click(QStringLiteral("cal-year-month-9"));
        shot(QStringLiteral("calendar-desktop-year-drill-month") + s);

        open(false, QSize(390, 844), look.dark);
        ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 8)) >= 2; }));
        shot(QStringLiteral("calendar-phone-month-week-mode") + s);
        // Also stores week mode as off, which is why it has to be set again at the end of the
        // round.
        click(QStringLiteral("cal-expand"));
        shot(QStringLiteral("calendar-phone-month") + s);
        click(QStringLiteral("cal-seg-日"));
        shot(QStringLiteral("calendar-phone-day") + s);
        click(QStringLiteral("cal-seg-周"));
        shot(QStringLiteral("calendar-phone-week") + s);
        click(QStringLiteral("cal-seg-年"));
        shot(QStringLiteral("calendar-phone-year") + s);
        // The narrowest desktop layout, the board 620 wide on the phone page.
        open(false, QSize(648, 844), look.dark);
        shot(QStringLiteral("calendar-desktop-620") + s);
        // Week mode back on for the next look.
        testsupport::await(prefs.setBool(CalendarBoard::weekModePrefKey, true));
    }
}

// Puts a duty record and a schedule record on one day, so a count of 1 or 2 tells whether the duty
// record is shown.
TEST_F(BoardFixture, DutyRecordsShowOnlyWhenSwitchedOnAtStart)
{
    addRecord(WorkModule::duty, QStringLiteral("夜间值班"), QDate(2026, 9, 9));
    addRecord(WorkModule::schedule, QStringLiteral("调研"), QDate(2026, 9, 9));
    open(true, QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 9)) == 1; }));
    // Switching on reaches a board only when it starts again.
    testsupport::await(prefs.setBool(CalendarBoard::dutyEnabledPrefKey, true));
    // Gives a change time to arrive, so that the unchanged count of 1 below means something.
    settle(10);
    EXPECT_EQ(caltest::calDayCountOf(board(), QDate(2026, 9, 9)), 1);
    open(true, QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 9)) == 2; }));
}

// Moves the anchor away while the selected day stays at 8 September, until the month grid no
// longer contains it and week mode has no selected row to show.
TEST_F(BoardFixture, WeekModeShowsTheFirstRowWhenTheSelectedDayIsOutsideTheGrid)
{
    open(false, QSize(390, 844));
    // The phone's week view pages only the anchor; the month view then shows the anchor's month.
    click(QStringLiteral("cal-seg-周"));
    // Eight weeks take the anchor from 8 September to 3 November.
    for (int i = 0; i < 8; ++i)
        click(QStringLiteral("cal-nav-next"));
    click(QStringLiteral("cal-crumb-month"));
    EXPECT_EQ(board()->state().anchor, QDate(2026, 9, 1)); // the crumb goes back to the selected day's month
    click(QStringLiteral("cal-nav-next"));
    click(QStringLiteral("cal-nav-next"));
    EXPECT_EQ(board()->state().anchor, QDate(2026, 11, 1));
    auto *grid = nav->findChild<MonthGridBoard *>(QStringLiteral("cal-main-month"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->data().cells.size(), 7);
    // 1 November 2026 is a Sunday, so with weeks starting on Monday the first row runs from 26
    // October to 1 November.
    EXPECT_EQ(grid->data().cells.first(), QDate(2026, 10, 26));
}

// Keeps `jumpPick` waiting on a real dialog, deletes the board under it and then confirms; the
// flow still has to run to its end.
TEST_F(BoardFixture, AJumpAnsweredAfterTheBoardHasGoneIsDropped)
{
    scripted = false;
    open(true, QSize(1440, 900));
    auto pending = uitest::watch([](CalendarBoard *b) -> QCoro::Task<bool> {
        auto flow = b->jumpPick();
        co_await std::move(flow);
        co_return true;
    }(board()));
    settle(10);
    QWidget *calendar = find(QStringLiteral("dialog-calendar"));
    // Makes sure the dialog is open and the flow is waiting in it before the board is deleted.
    ASSERT_NE(calendar, nullptr);
    // The board goes while the dialog is open; the answer then changes nothing and nothing crashes.
    delete board();
    click(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(uitest::settle(pending));
    EXPECT_EQ(board(), nullptr);
}

// That many open tasks, "同日任务 0" onwards, all due on Tuesday 8 September from 08:00, a second apart.
static void fillTuesdaySeptember8(AppDatabase &db, int count)
{
    // One transaction for the whole batch spares a commit for each of the thousands of rows.
    testsupport::await(db.transaction([count](sql::Connection &c) {
        for (int i = 0; i < count; ++i) {
            // `addSecs` wraps at midnight, so a count up to 57600 (16 hours) keeps the times in
            // order on the one day. With 3000 tasks the last is due at 08:49:59.
            const QDateTime deadline(QDate(2026, 9, 8), QTime(8, 0).addSecs(i));
            TasksCompanion row = TasksCompanion::insert(QStringLiteral("同日任务 %1").arg(i), TaskSource::oral,
                deadline.addDays(-3), deadline, TaskStatus::progress, TaskPriority::mid);
            row.category = QStringLiteral("任务");
            tasksTable.insert(c, row);
        }
        return 0;
    }));
}

// Counts the line widgets to see that they are built for the visible part alone, then compares
// pointers after a rename to see that the unchanged lines were not rebuilt.
TEST_F(BoardFixture, ADayOfThousandsOfEntriesBuildsOnlyTheLinesInViewAndUpdatesThemByRow)
{
    constexpr int kMany = 3000;
    fillTuesdaySeptember8(*db, kMany);
    open(true, QSize(1440, 900));
    ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 8)) == kMany; }));
    settle(10);
    EXPECT_EQ(text(QStringLiteral("cal-drill-subtitle")), QStringLiteral("周二 · 3000 项"));
    auto *list = find(QStringLiteral("cal-drill-day-list"));
    ASSERT_NE(list, nullptr);
    // Takes the direct children only, as each of them is one line; deeper widgets would spoil the
    // count.
    const QList<QWidget *> lines = list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(lines.size(), 3);
    EXPECT_LT(lines.size(), 120); // only what is in view, and a margin
    EXPECT_EQ(lines.first()->accessibleName(), QStringLiteral("08:00 同日任务 0 进行中"));

    // One task renamed: the panel and its other lines stay, only that line changes.
    Task first = testsupport::await(db->taskDao().getActiveTasks()).first();
    for (const Task &t : testsupport::await(db->taskDao().getActiveTasks()))
        if (t.name == QStringLiteral("同日任务 1"))
            first = t;
    first.name = QStringLiteral("改名的任务");
    testsupport::await(db->taskDao().updateTask(first));
    ASSERT_TRUE(waitUntil([&] {
        auto *now = find(QStringLiteral("cal-drill-day-list"));
        // The comparison with `list` comes first, so the children are read through the old pointer
        // only while the lookup still finds that same widget.
        return now == list && !list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()
            && list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(1)->accessibleName()
            == QStringLiteral("08:00 改名的任务 进行中");
    }));
    const QList<QWidget *> after = list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // These are pointer comparisons: the lines before and after the renamed one must be the same
    // widgets as before.
    EXPECT_EQ(after.first(), lines.first());
    EXPECT_EQ(after.value(2), lines.value(2));
}

// Runs the same check in both layouts against one database, so the second round meets the rename
// made in the first.
TEST_F(BoardFixture, ADayViewOfThousandsOfEntriesBuildsOnlyTheRowsInViewAndKeepsThemByEntry)
{
    constexpr int kMany = 2000;
    fillTuesdaySeptember8(*db, kMany);
    struct Look
    {
        bool desktop;
        QSize size;
    };
    // The desktop reaches the day through the view switch and the phone through a tap on the cell,
    // which its opening week already shows.
    for (const Look look : {Look {true, QSize(1440, 900)}, Look {false, QSize(390, 844)}}) {
        SCOPED_TRACE(look.desktop ? "desktop" : "phone");
        open(look.desktop, look.size);
        ASSERT_TRUE(waitUntil([this] { return caltest::calDayCountOf(board(), QDate(2026, 9, 8)) == kMany; }));
        if (look.desktop)
            click(QStringLiteral("cal-seg-日"));
        else
            tapCell(cellKey(2026, 9, 8));
        ASSERT_EQ(board()->state().view, CalViewMode::day);
        ASSERT_TRUE(waitUntil([this] { return find(QStringLiteral("cal-day-row-0")) != nullptr; }));
        EXPECT_TRUE(text(QStringLiteral("cal-day-header")).endsWith(QStringLiteral(" · 2000 项")));
        QWidget *list = find(QStringLiteral("cal-day-list"));
        ASSERT_NE(list, nullptr);
        const QList<QWidget *> rows = list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        EXPECT_GT(rows.size(), 3);
        EXPECT_LT(rows.size(), 60); // only what is in view, and a margin
        EXPECT_TRUE(text(QStringLiteral("cal-day-row-0")).startsWith(QStringLiteral("同日任务 0 ")));
        // The last of the 2000 rows, numbered from 0, is far below the view and must not have been
        // built.
        EXPECT_EQ(find(QStringLiteral("cal-day-row-1999")), nullptr);
        QWidget *firstRow = find(QStringLiteral("cal-day-row-0"));
        QWidget *thirdRow = find(QStringLiteral("cal-day-row-2"));
        ASSERT_NE(thirdRow, nullptr);

        // One task renamed: its row shows the new name, the other rows stay as they were.
        std::optional<Task> second;
        for (const Task &t : testsupport::await(db->taskDao().getActiveTasks()))
            if (t.deadline == QDateTime(QDate(2026, 9, 8), QTime(8, 0, 1)))
                second = t;
        ASSERT_TRUE(second.has_value());
        // Each round uses a name of its own; with the same one, the phone's wait would be met by
        // the desktop's rename before any update arrived.
        second->name = look.desktop ? QStringLiteral("改名的任务") : QStringLiteral("又改名的任务");
        testsupport::await(db->taskDao().updateTask(*second));
        ASSERT_TRUE(waitUntil([&] { return text(QStringLiteral("cal-day-row-1")).startsWith(second->name); }));
        EXPECT_EQ(find(QStringLiteral("cal-day-row-0")), firstRow);
        EXPECT_EQ(find(QStringLiteral("cal-day-row-2")), thirdRow);
        EXPECT_EQ(find(QStringLiteral("cal-day-list")), list);
        if (look.desktop)
            shot(QStringLiteral("calendar-desktop-day-thousands"));
        else
            shot(QStringLiteral("calendar-phone-day-thousands"));
    }
}

// Starts from an empty day, remembers the widgets and then adds two tasks and removes them again,
// checking after each step that the texts changed and the widgets did not.
TEST_F(BoardFixture, EntriesArrivingAfterTheFirstShowUpdateTheSameCellsAndDrillPanelByEntry)
{
    open(true, QSize(1440, 900));
    // The first show has filled its views once its frame was drawn.
    QWidget *cell = find(cellKey(2026, 9, 8));
    QWidget *neighbour = find(cellKey(2026, 9, 9));
    QWidget *subtitle = find(QStringLiteral("cal-drill-subtitle"));
    QWidget *banner = find(QStringLiteral("cal-lunar-banner"));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(neighbour, nullptr);
    ASSERT_NE(subtitle, nullptr);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(text(cellKey(2026, 9, 8)).endsWith(QStringLiteral(" 0 项")));
    EXPECT_EQ(text(QStringLiteral("cal-drill-subtitle")), QStringLiteral("周二 · 0 项"));
    EXPECT_EQ(find(QStringLiteral("cal-drill-day-list")), nullptr);
    const auto lines = [this] {
        QWidget *list = find(QStringLiteral("cal-drill-day-list"));
        QStringList names;
        // A missing list and a hidden one both count as no lines, so the last step may do either
        // when the day is empty again.
        if (!list || !list->isVisible())
            return names;
        // In the order they stand, top to bottom.
        QList<QWidget *> shown = list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // Child order need not be the order on screen: the 09:00 task arrives after the 10:00 one
        // but has to stand above it. Sorting by position compares what the user sees.
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        for (QWidget *line : shown)
            names << line->accessibleName();
        return names;
    };
    const auto lineNamed = [this](const QString &name) -> QWidget * {
        QWidget *list = find(QStringLiteral("cal-drill-day-list"));
        for (QWidget *line : list ? list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly) : QList<QWidget *>())
            if (line->accessibleName() == name)
                return line;
        return nullptr;
    };

    struct Step
    {
        const char *what;
        std::function<void()> change;
        QString count;
        QStringList lines;
    };
    // The steps capture these by reference: the first two store the new ids here and the third
    // deletes by them, so the steps only work in this order.
    qint64 late = 0;
    qint64 early = 0;
    QWidget *lateLine = nullptr;
    const Step steps[] = {
        {"a first task", [&] { late = addTask(QStringLiteral("报送材料"), QDateTime(QDate(2026, 9, 8), QTime(10, 0))); },
            QStringLiteral("1 项"), {QStringLiteral("10:00 报送材料 进行中")}},
        {"an earlier one", [&] { early = addTask(QStringLiteral("晨会"), QDateTime(QDate(2026, 9, 8), QTime(9, 0))); },
            QStringLiteral("2 项"), {QStringLiteral("09:00 晨会 进行中"), QStringLiteral("10:00 报送材料 进行中")}},
        {"both gone", [&] {
             testsupport::await(db->taskDao().softDeleteTask(late));
             testsupport::await(db->taskDao().softDeleteTask(early));
         },
            QStringLiteral("0 项"), {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The space before the count keeps a longer number from matching: "11 项" does not end in "
        // 1 项".
        ASSERT_TRUE(waitUntil([&] { return text(cellKey(2026, 9, 8)).endsWith(QLatin1Char(' ') + step.count); }));
        // The panel gets its own wait, since the cell showing the new count does not prove that
        // the lines have followed. On failure the lines found are printed.
        ASSERT_TRUE(waitUntil([&] { return lines() == step.lines; })) << lines().join(u'|').toStdString();
        // The same widgets show the new figures: the cells, the drill panel's header and banner.
        EXPECT_EQ(find(cellKey(2026, 9, 8)), cell);
        EXPECT_EQ(find(cellKey(2026, 9, 9)), neighbour);
        EXPECT_EQ(find(QStringLiteral("cal-drill-subtitle")), subtitle);
        EXPECT_EQ(find(QStringLiteral("cal-lunar-banner")), banner);
        EXPECT_EQ(text(QStringLiteral("cal-drill-subtitle")), QStringLiteral("周二 · ") + step.count);
        // The first step has no earlier line to compare, the second compares the 10:00 line with
        // the one from the first, and the third expects no lines and skips the check.
        if (lateLine && step.lines.contains(QStringLiteral("10:00 报送材料 进行中"))) { // a staying entry keeps its line
            EXPECT_EQ(lineNamed(QStringLiteral("10:00 报送材料 进行中")), lateLine);
        }
        lateLine = lineNamed(QStringLiteral("10:00 报送材料 进行中"));
    }
    // A day without entries shows its note again.
    bool note = false;
    // The note's widget may exist while hidden, so the text alone is not enough; it must also be
    // visible.
    for (AppText *t : find(QStringLiteral("cal-drill-panel"))->findChildren<AppText *>())
        note = note || (t->text() == QStringLiteral("当天没有安排") && t->isVisible());
    EXPECT_TRUE(note);
}
