/*
 * Checks what the app brings up by itself: the due-task and weekly reminders, the questions asked
 * before a form or the session is left, the guest's first-run guide, and the texts of the sync
 * sheet. Most tests start a window from SearchFixture, add rows, move the fixture's clock and wait
 * until the change has come through, because rows, checks and dialogs arrive asynchronously. A
 * dialog is either answered by a script set up beforehand or opened for real and clicked. The
 * remaining tests call static functions with tables of cases.
 */
#include "search_fixture.h"

#include "core/logic/tasks/due_reminders.h"
#include "design_system/components/app_text.h"
#include "pages/home/fg_reminder_controller.h"
#include "pages/home/guest_first_run_guide.h"
#include "pages/home/weekly_reminder_gate.h"
#include "pages/widgets/sync_status_sheet.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/auth_providers.h"
#include "providers/network_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/testing/memory_secure_store.h"

#include <QAbstractButton>

using namespace searchtest;

namespace {

Task task(qint64 id, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务") + QString::number(id);
    t.deadline = deadline;
    t.status = status;
    return t;
}

// ---- the foreground due reminder ----------------------------------------------------------------

TEST(DueReminderWindow, ReportsDeadlinesInPreviousToNowOnly)
{
    // The window is open at its start and closed at its end: with checks at 9:00 and 9:01, a
    // deadline of exactly 9:00 belongs to the earlier check and one of exactly 9:01 to this one.
    // Consecutive checks therefore neither skip nor repeat a deadline.
    const QDateTime prev = at(2026, 10, 5, 9, 0);
    const QDateTime now = prev.addSecs(60);
    ReminderSnoozeMap snoozes;
    // Keys are task ids as text, values are milliseconds since the epoch. Task 5 sleeps until
    // 9:11, past the window. Task 6 was due at 8:00, long before the window, but its snooze ends
    // at 9:00:30 and brings it back.
    snoozes.set(QStringLiteral("5"), now.addSecs(600).toMSecsSinceEpoch());
    snoozes.set(QStringLiteral("6"), prev.addSecs(30).toMSecsSinceEpoch());
    struct Case
    {
        const char *what;
        std::optional<QDateTime> start;
        Task task;
        bool hit;
    } cases[] = {
        {"first check", std::nullopt, task(1, prev.addSecs(30)), false},
        {"at previous", prev, task(2, prev), false},
        {"at now", prev, task(3, now), true},
        {"done", prev, task(4, now, TaskStatus::done), false},
        {"snoozed beyond now", prev, task(5, now), false},
        {"snooze ran out in the window", prev, task(6, prev.addSecs(-3600)), true},
    };
    // Each task is checked alone, so a wrong result names its own case. With no previous check
    // there is no window yet, and nothing is reported.
    for (const Case &c : cases)
        EXPECT_EQ(FgReminderController::hitsOf(c.start, now, snoozes, {c.task}).size(), c.hit ? 1 : 0) << c.what;
}

struct DueReminderTest : SearchFixture
{
};

TEST_F(DueReminderTest, TwoHitsShowOneDialogEarliestFirstAndTheSnoozeWritesItsRow)
{
    start(QSize(1440, 900));
    // Due days later, this task never hits. It only makes the list non-empty, which shows that the
    // tasks have loaded before the controller starts.
    addTask(taskRow(QStringLiteral("空"), at(2026, 10, 9)));
    FgReminderController controller(&root->container());
    ASSERT_TRUE(waitUntil([&] { return !root->container().read(tasksProvider).valueOr({}).isEmpty(); }));
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return controller.previousCheck().has_value(); })) << "the first check opens the window";
    // Added first though due last, so the order in the dialog cannot come from the order of
    // insertion.
    const qint64 late = addTask(taskRow(QStringLiteral("后到期"), at(2026, 10, 5, 9, 0, 50)));
    const qint64 early = addTask(taskRow(QStringLiteral("先到期"), at(2026, 10, 5, 9, 0, 20)));
    // The new rows must have reached the provider before the clock moves, or the check would run
    // over the old list.
    ASSERT_TRUE(waitUntil([&] { return root->container().read(tasksProvider).valueOr({}).size() == 3; }));
    dialogs->openForReal(QStringLiteral("due-reminder-dialog"), nav);
    clock.advance(FgReminderController::kPeriodMs);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("due-reminder-card")) != nullptr; }));
    EXPECT_TRUE(controller.busy());
    auto *count = find<AppText>(QStringLiteral("due-reminder-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("2 项"));
    auto *a = find(QStringLiteral("due-reminder-task-") + QString::number(early));
    auto *b = find(QStringLiteral("due-reminder-task-") + QString::number(late));
    ASSERT_TRUE(a && b);
    EXPECT_LT(a->mapTo(root.get(), QPoint()).y(), b->mapTo(root.get(), QPoint()).y()) << "earliest first";
    testsupport::saveScreenshot(root.get(), QStringLiteral("due_reminder_1440"));

    // The barrier does not close it.
    QTest::mouseClick(nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    ASSERT_NE(find(QStringLiteral("due-reminder-card")), nullptr);

    click(QStringLiteral("due-reminder-snooze"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("due-reminder-card")) == nullptr; }));
    // The snooze counts from the check at 9:01, not from the deadlines: 1,800,000 ms are 30
    // minutes, so both tasks sleep until 9:31.
    const qint64 until = at(2026, 10, 5, 9, 1).toMSecsSinceEpoch() + 1'800'000;
    const std::optional<QString> row
        = testsupport::await(db->taskDao().getSetting(FgReminderController::kSnoozeKey));
    ASSERT_TRUE(row.has_value());
    // %3 stands twice because both tasks share one end time. The earlier deadline comes first in
    // the row although its task was inserted second.
    EXPECT_EQ(*row,
        QStringLiteral("{\"items\":{\"%1\":%3,\"%2\":%3}}").arg(early).arg(late).arg(until));
    ASSERT_TRUE(waitUntil([&] { return !controller.busy(); }));
    controller.stop();
}

TEST_F(DueReminderTest, GoHandlingOpensTheEarliestTaskOnThePhone)
{
    start(QSize(390, 844));
    FgReminderController controller(&root->container());
    const qint64 id = addTask(taskRow(QStringLiteral("到期"), at(2026, 10, 5, 9, 0, 30)));
    ASSERT_TRUE(waitUntil([&] { return !root->container().read(tasksProvider).valueOr({}).isEmpty(); }));
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return controller.previousCheck().has_value(); }));
    // Set before the clock moves, because the check opens the dialog and takes its answer in one
    // go.
    dialogs->answerDialog(QStringLiteral("due-reminder-dialog"), QStringLiteral("open"));
    clock.advance(FgReminderController::kPeriodMs);
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/task-detail"); }));
    EXPECT_EQ(requestsNamed(QStringLiteral("due-reminder-dialog")).size(), 1);
    Q_UNUSED(id);
    controller.stop();
}

TEST_F(DueReminderTest, ATaskMovedDueWhileAwayIsShownOnceOnReturnThoughTwoChecksStartTogether)
{
    // The controller keeps its last check across stop(). It was made at 9:00 and the return is at
    // 9:05, so the window covers the whole absence and the moved deadline of 9:02 falls inside it.
    start(QSize(1440, 900));
    const qint64 id = addTask(taskRow(QStringLiteral("改期"), at(2026, 10, 9)));
    FgReminderController controller(&root->container());
    ASSERT_TRUE(waitUntil([&] { return !root->container().read(tasksProvider).valueOr({}).isEmpty(); }));
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return controller.previousCheck().has_value(); }));
    // Away from the window, the task is moved to a deadline that passes before the return.
    controller.stop();
    const QDateTime moved = at(2026, 10, 5, 9, 2);
    ASSERT_TRUE(testsupport::await(db->taskDao().postponeTask(id, moved)));
    // Waits for the new deadline itself and not just for any list, since the provider may still
    // hold the old one of 9 October.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Task> tasks = root->container().read(tasksProvider).valueOr({});
        return !tasks.isEmpty() && tasks.first().deadline == moved;
    }));
    clock.advance(5 * 60'000);
    dialogs->openForReal(QStringLiteral("due-reminder-dialog"), nav);
    // The return checks at once, and the timer's check starts in the same turn.
    controller.start();
    async::spawn(controller.check(), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("due-reminder-card")) != nullptr; }));
    EXPECT_EQ(find<AppText>(QStringLiteral("due-reminder-count"))->text(), QStringLiteral("1 项"));
    EXPECT_NE(find(QStringLiteral("due-reminder-task-") + QString::number(id)), nullptr);
    settle();
    // Settling first gives a second dialog the chance to appear. Two checks over the same window
    // must share one.
    EXPECT_EQ(requestsNamed(QStringLiteral("due-reminder-dialog")).size(), 1);
    click(QStringLiteral("due-reminder-snooze"));
    ASSERT_TRUE(waitUntil([&] { return !controller.busy(); }));
    controller.stop();
}

// ---- the weekly reminder ------------------------------------------------------------------------

struct WeeklyGateTest : SearchFixture
{
    // Taken when the fixture is built, before a test unsets the variable.
    QByteArray flag = qgetenv("TOLVANE_TEST_RUN");
    // Restores the variable even when an assertion ends the test early, so later tests in this
    // process see it as before.
    ~WeeklyGateTest() override { qputenv("TOLVANE_TEST_RUN", flag); }
    WeeklyReminderGate *gate = nullptr;

    // The gate exists only once start() has called this factory; until then the pointer is null.
    void startGate()
    {
        start(QSize(1440, 900), [this] {
            gate = new WeeklyReminderGate(new QWidget);
            return static_cast<QWidget *>(gate);
        });
    }
    // Waits for the whole check, so it suits only moments when no real dialog opens. A dialog
    // holds the check until it is answered, and the tests that open one keep the task and await it
    // after the click.
    void fire()
    {
        testsupport::await(gate->maybeFire());
        settle();
    }
};

TEST_F(WeeklyGateTest, FiresOnMondayMorningOnceAWeekAndListsTheWeeksOpenTasks)
{
    // With this variable set the gate does nothing, so the test has to remove it before the first
    // check.
    qunsetenv("TOLVANE_TEST_RUN");
    // The week runs from Monday 5 to Sunday 11 October 2026. Sunday evening still counts; the
    // following Monday, the finished task and the one in the bin do not. With the six tasks added
    // in the loop, due on the 6th to the 9th, that makes seven.
    addTask(taskRow(QStringLiteral("周日到期"), at(2026, 10, 11, 18)));
    addTask(taskRow(QStringLiteral("下周一"), at(2026, 10, 12, 9)));
    addTask(taskRow(QStringLiteral("已办"), at(2026, 10, 6, 9), TaskStatus::done));
    const qint64 binned = addTask(taskRow(QStringLiteral("回收"), at(2026, 10, 6, 9)));
    testsupport::await(db->taskDao().softDeleteTask(binned));
    for (int i = 0; i < 6; ++i)
        addTask(taskRow(QStringLiteral("本周 %1").arg(i), at(2026, 10, 6 + i % 4, 10)));
    clock.setNow(at(2026, 10, 5, 7, 0));
    startGate();

    struct Case
    {
        QDateTime now;
        bool shows;
    } quiet[] = {{at(2026, 10, 5, 7, 59), false}, {at(2026, 10, 5, 12, 0), false}};
    // The gate fires from 8:00 up to but not including 12:00. Outside those hours it must not
    // store the week either, or the real firing at 8:00 would be taken for a repeat.
    for (const Case &c : quiet) {
        clock.setNow(c.now);
        fire();
        EXPECT_FALSE(prefs.getString(WeeklyReminderGate::kLastWeekKey).has_value()) << c.now.toString().toStdString();
    }
    dialogs->openForReal(QStringLiteral("weekly-reminder-dialog"), nav);
    clock.setNow(at(2026, 10, 5, 8, 0));
    // Held and not awaited, since it ends only when the dialog is answered.
    auto firing = gate->maybeFire();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("weekly-reminder-dialog")) != nullptr; }));
    // The week is stored while the dialog is still open, so a dialog that is never answered does
    // not come back in the same week.
    EXPECT_EQ(prefs.getString(WeeklyReminderGate::kLastWeekKey), QStringLiteral("2026-W41"));
    EXPECT_EQ(find<AppText>(QStringLiteral("weekly-reminder-lead"))->text(), QStringLiteral("新的一周，本周有 7 件事到期："));
    // The dialog lists five tasks by name and counts the rest: 7 - 5 = 2.
    EXPECT_EQ(find<AppText>(QStringLiteral("weekly-reminder-more"))->text(), QStringLiteral("…还有 2 件"));
    testsupport::saveScreenshot(root.get(), QStringLiteral("weekly_reminder_1440"));
    click(QStringLiteral("weekly-reminder-all"));
    testsupport::await(std::move(firing));
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/tasks"); }));

    const int shown = int(dialogs->requests().size());
    // Still within the hours, so only the stored week keeps it quiet.
    clock.setNow(at(2026, 10, 5, 11, 59));
    fire();
    EXPECT_EQ(int(dialogs->requests().size()), shown) << "the same week stays quiet";
    clock.setNow(at(2026, 10, 12, 9, 0));
    // The task due on 12 October now belongs to the current week, which gives the second firing
    // something to show.
    auto nextWeek = gate->maybeFire();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("weekly-reminder-ok")) != nullptr; })) << "next Monday fires again";
    EXPECT_EQ(prefs.getString(WeeklyReminderGate::kLastWeekKey), QStringLiteral("2026-W42"));
    click(QStringLiteral("weekly-reminder-ok"));
    testsupport::await(std::move(nextWeek));
    EXPECT_FALSE(gate->busy());
}

TEST_F(WeeklyGateTest, AnEmptyWeekIsMarkedAndTheTestRunFlagReadsNothing)
{
    startGate();
    clock.setNow(at(2026, 10, 5, 9, 0));
    fire();
    EXPECT_FALSE(prefs.getString(WeeklyReminderGate::kLastWeekKey).has_value()) << "under the test runner nothing is stored";
    // Same time and same gate: with the variable gone, the week is stored at once even though
    // there is nothing to list.
    qunsetenv("TOLVANE_TEST_RUN");
    fire();
    EXPECT_EQ(prefs.getString(WeeklyReminderGate::kLastWeekKey), QStringLiteral("2026-W41"));
    EXPECT_TRUE(dialogs->requests().isEmpty()) << "an empty week shows nothing";
}

// ---- the form guards ----------------------------------------------------------------------------

struct GuardTest : SearchFixture
{
    // The guard reads this through a lambda that captures the fixture, so a change made by the
    // test reaches an editor that is already open.
    bool dirty = false;
    // Shows a plain widget wrapped in the guard as a dialog. The returned task belongs to the open
    // dialog, and the tests keep it in a local while they try to close the editor.
    QCoro::Task<QVariant> openEditor()
    {
        auto *editor = new QWidget;
        editor->setObjectName(QStringLiteral("editor"));
        editor->setMinimumSize(300, 200);
        auto *guard = new UnsavedFormGuard([this] { return dirty; }, editor);
        return nav->showDialog(guard);
    }
};

TEST_F(GuardTest, CleanClosesAtOnceDirtyAsksAndOnlyDiscardCloses)
{
    start(QSize(1440, 900));
    auto clean = openEditor();
    settle();
    EXPECT_TRUE(nav->maybePop());
    settle();
    EXPECT_EQ(find(QStringLiteral("editor")), nullptr) << "a clean editor closes at once";
    EXPECT_TRUE(dialogs->requests().isEmpty());

    dirty = true;
    auto editing = openEditor();
    settle();
    // Three ways out and two ways to say no: an explicit false, or closing the question without an
    // answer. Only an explicit true discards the form.
    struct Case
    {
        const char *how;
        std::function<void()> attempt;
        std::function<void()> answer;
    } stays[] = {
        {"继续编辑", [&] { nav->maybePop(); }, [&] { dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false); }},
        {"barrier", [&] { QTest::mouseClick(nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(3, 3)); },
            [&] { dialogs->answerDismiss(); }},
        {"Escape", [&] { QTest::keyClick(nav->topRouteWidget(), Qt::Key_Escape); }, [&] { dialogs->answerDismiss(); }},
    };
    // The answer is set before the attempt, because the question comes up in the course of it. All
    // three attempts work on the same editor, so it has to survive each one for the next to mean
    // anything.
    for (const Case &c : stays) {
        c.answer();
        c.attempt();
        settle(20);
        EXPECT_NE(find(QStringLiteral("editor")), nullptr) << c.how;
    }
    // One question for each attempt: none of the ways out goes around the guard, and none asks
    // twice.
    EXPECT_EQ(requestsNamed(QStringLiteral("unsaved-form-dialog")).size(), 3);
    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    nav->maybePop();
    settle(20);
    EXPECT_EQ(find(QStringLiteral("editor")), nullptr) << "放弃并退出 closes";
}

TEST_F(GuardTest, DialogsHaveTheirKeysAndTheLogoutBarrierAnswersNo)
{
    start(QSize(1440, 900));
    dialogs->openForReal(QStringLiteral("logout-confirm-dialog"), nav);
    dialogs->openForReal(QStringLiteral("unsaved-form-dialog"), nav);
    auto asking = confirmLogout(page);
    settle();
    ASSERT_NE(find(QStringLiteral("logout-confirm-ok")), nullptr);
    ASSERT_NE(find(QStringLiteral("logout-confirm-cancel")), nullptr);
    // x() is measured within each widget's parent, so this comparison needs both buttons to share
    // one.
    EXPECT_LT(find(QStringLiteral("logout-confirm-cancel"))->x(), find(QStringLiteral("logout-confirm-ok"))->x())
        << "the plain button first";
    testsupport::saveScreenshot(root.get(), QStringLiteral("logout_guard_1440"));
    // A click in the corner lands on the barrier. The question ends with false there, so a stray
    // click never logs anybody out.
    QTest::mouseClick(nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(testsupport::await(std::move(asking)));

    auto unsaved = showUnsavedFormDialog(page);
    settle();
    testsupport::saveScreenshot(root.get(), QStringLiteral("unsaved_guard_1440"));
    click(QStringLiteral("unsaved-form-discard"));
    EXPECT_TRUE(testsupport::await(std::move(unsaved)));
}

// ---- the first-run guide ------------------------------------------------------------------------

struct GuideTest : SearchFixture
{
    plugins::MemorySecureStore secure;
    GuestFirstRunGuide *guide = nullptr;
    void startGuide(bool guest)
    {
        // The override has to be in the list before start() builds the container from it.
        extra.push_back(secureStoreProvider.overrideWithValue(static_cast<plugins::SecureStore *>(&secure)));
        start(QSize(390, 844), [this] {
            guide = new GuestFirstRunGuide(new QWidget);
            return static_cast<QWidget *>(guide);
        });
        // Entering as a guest needs the running container, so it can only happen after the first
        // guide has been built and has made its decision.
        if (guest)
            testsupport::await(root->container().read(authStateProvider.notifier()).enterAsGuest());
        settle(20);
    }
};

TEST_F(GuideTest, AGuestGoesThroughThreeStepsAndTheDoneFlagIsStored)
{
    startGuide(true);
    ASSERT_TRUE(root->container().read(authStateProvider).guest);
    // The guide decided before the guest state arrived; a new guide decides again.
    auto *again = new GuestFirstRunGuide(new QWidget);
    async::spawn(nav->push(again), QStringLiteral("[test]"));
    settle(20);
    ASSERT_EQ(again->step(), std::optional<int>(0));
    QTest::qWait(320); // the card's 250-ms entry slide
    testsupport::saveScreenshot(root.get(), QStringLiteral("guide_card_390"));
    EXPECT_NE(again->findChild<QWidget *>(QStringLiteral("guest-guide-card-0")), nullptr);
    auto *next = again->findChild<QAbstractButton *>(QStringLiteral("guest-guide-next"));
    ASSERT_NE(next, nullptr);
    // Steps count from 0 and the label from 1, so step 0 reads 1/3. The last step drops the count.
    EXPECT_EQ(next->text(), QStringLiteral("知道了（1/3）"));
    next->click();
    settle();
    ASSERT_EQ(again->step(), std::optional<int>(1));
    // A swipe is next.
    QWidget *card = again->card();
    // The swipe covers 180 pixels to the right with a drift of 4 downwards. The next one goes the
    // same distance to the left: both directions move forward, neither goes back.
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(200, 24));
    settle();
    ASSERT_EQ(again->step(), std::optional<int>(2));
    // The card is asked for again after the step, as the earlier pointer need not be the card now
    // shown.
    EXPECT_EQ(again->card()->findChild<QAbstractButton *>(QStringLiteral("guest-guide-next"))->text(), QStringLiteral("知道了"));
    QTest::mousePress(again->card(), Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseRelease(again->card(), Qt::LeftButton, {}, QPoint(20, 24));
    settle();
    EXPECT_FALSE(again->step().has_value()) << "a swipe on step 2 finishes";
    // The flag is written asynchronously after the guide has closed, so it is waited for and not
    // read at once.
    ASSERT_TRUE(waitUntil([&] { return prefs.getBool(GuestFirstRunGuide::kDoneKey) == std::optional<bool>(true); }));
}

TEST_F(GuideTest, ANonGuestSeesNothingAndThePreferenceIsUntouched)
{
    startGuide(false);
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->step().has_value());
    // Unset, not false: someone who becomes a guest later can still get the guide.
    EXPECT_FALSE(prefs.getBool(GuestFirstRunGuide::kDoneKey).has_value());
}

// ---- the sync status sheet ----------------------------------------------------------------------

TEST(SyncStatusSheetText, LastSyncAndPhaseTexts)
{
    // The text grows with the distance from now: the time alone for the same day, month and day
    // for the same year, and the full date for an earlier year, even when that is only some months
    // back.
    const QDateTime now = at(2026, 10, 5, 15, 0);
    struct Case
    {
        std::optional<QDateTime> last;
        const char *text;
    } cases[] = {
        {std::nullopt, "尚未同步"},
        {at(2026, 10, 5, 9, 5), "09:05"},
        {at(2026, 3, 7, 18, 30), "3月7日 18:30"},
        {at(2025, 12, 31, 23, 59), "2025-12-31 23:59"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncStatusSheet::fmtLast(c.last, now), QString::fromUtf8(c.text));
    EXPECT_EQ(SyncStatusSheet::phaseText(SyncPhase::offline), QStringLiteral("离线待同步"));
    EXPECT_EQ(SyncStatusSheet::phaseText(SyncPhase::idle), QStringLiteral("本地模式"));
    EXPECT_EQ(SyncStatusSheet::phaseText(SyncPhase::pulling), QStringLiteral("正在同步…"));
    EXPECT_EQ(SyncStatusSheet::phaseText(SyncPhase::synced), QStringLiteral("已同步"));
}

TEST(SyncStatusSheetText, TheRealtimeRowSaysConnectedOnlyOnceTheSocketIsOpen)
{
    // The order of precedence shows in the rows. Without a sign-in nothing else matters, and an
    // open socket wins over connecting, which stays true in the third row. Signed in with neither,
    // the row names the timed fallback.
    const struct
    {
        bool signedIn, connecting, open;
        const char *text;
    } cases[] = {
        {false, false, false, "登录后开启"},
        {true, true, false, "连接中…"}, // a handshake under way or retried
        {true, true, true, "已连接"},
        {true, false, false, "未连接（定时兜底）"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncStatusSheet::realtimeText(c.signedIn, c.connecting, c.open), QString::fromUtf8(c.text));
}

} // namespace
