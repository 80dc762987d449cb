// The duty cards of the home screens over a roster stored in the preferences, on a manual clock:
// the status line in its order of tests, today's card with the check-in and its undo, the ledger of
// the month and the fold bar.
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/duty/duty_cards.h"
#include "providers/duty_providers.h"

#include "core/local_time.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tuesday 12 May 2026; the anchor makes 甲 (m1) on duty on 11 May, 乙 (m2) on the 12th, 丙 (m3) on the 13th.
const QDateTime kNow = at(2026, 5, 12, 10, 0);

// Builds the stored JSON of a roster around a fixed anchor day. An empty selfId means nobody is
// bound as the user, and empty members give the usual three. The extra text is placed after the
// config object inside the outer one, so it must bring its own leading comma, as in
// ,"swaps":[...].
QString roster(const QString &selfId, const QString &extra = {}, const QString &members = {})
{
    const QString list = members.isEmpty()
        ? QStringLiteral(R"([{"id":"m1","name":"甲"},{"id":"m2","name":"乙"},{"id":"m3","name":"丙"}])")
        : members;
    // The three values go in with a single arg call, so a percent sign inside one of them is not
    // taken for another placeholder.
    return QStringLiteral(R"({"v":1,"config":{"members":%1,"anchor":"2026-05-11","selfId":"%2"}%3})")
        .arg(list, selfId, extra);
}

// A screen for one duty widget: a provider scope, a theme scope and a navigator around it, with
// time, preferences and dialogs under the test's control. Call open once, after any change to the
// clock; the helpers that look up widgets need the scope it creates.
struct DutyScreen
{
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    // Declared after the clock, the preferences and the dialogs, so the widgets are destroyed
    // before the things they use.
    std::unique_ptr<state::ProviderScope> scope;
    ui::Navigator *nav = nullptr;
    QStringList pushed;

    void open(const QString &stored, QWidget *page, QSize size = QSize(390, 844), bool dark = false)
    {
        // The roster is stored before the scope exists, so the first read of the provider finds
        // it. With an empty string the key is never written, which is the state of a first start.
        if (!stored.isEmpty())
            prefs.setString(QStringLiteral("duty_roster_v1"), stored);
        scope = std::make_unique<state::ProviderScope>(std::vector<state::Override> {prefsProvider.overrideWithValue(&prefs)});
        auto *theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        nav = new ui::Navigator;
        nav->setDialogService(dialogs);
        // Stands in for the real roster page: it records that the route was asked for and shows an
        // empty widget.
        nav->addRoute(QStringLiteral("/duty-roster"), [this](const ui::RouteSettings &s) {
            pushed << s.name;
            return new QWidget;
        });
        theme->setContent(nav);
        scope->setContent(theme);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(page);
        // The stretch takes the spare height, so the widget stays at the top at its own size
        // instead of being pulled over the whole window.
        layout->addStretch(1);
        (void)nav->push(column, {QStringLiteral("/"), {}});
        scope->resize(size);
        scope->show();
        // Runs the loop for a moment so that the shown widgets are laid out before a test looks at
        // them or taps.
        QTest::qWait(10);
    }
    template<class W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    void tap(const QString &key)
    {
        auto *w = find(key);
        // ASSERT leaves only this helper, not the test that called it. A missing widget is
        // reported here, and the test then runs on without the tap.
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QTest::qWait(5);
    }
    // Reads the state the cards themselves are built from, not the stored text.
    DutyRosterData data() const { return scope->container().read(dutyRosterProvider); }
};

} // namespace

TEST(DutyStatusLine, FollowsItsOrderOfTests)
{
    struct Case
    {
        QString stored;
        QDate today;
        QString expected;
    };
    // A leader takes no turn in the rotation, so with a leader as the single member no coming day
    // can be found for him.
    const QString leadersOnly = QStringLiteral(R"([{"id":"m1","name":"甲","leaderOnly":true}])");
    // The order is: no bound user, on duty today, no turn ahead, then the distance. From 11 May
    // the turn of m3 on the 13th is 2 days away; from the 12th it is one day away and gets the
    // word for tomorrow instead of a number.
    const Case cases[] = {
        {roster({}), QDate(2026, 5, 12), QStringLiteral("未绑定身份")},
        {roster(QStringLiteral("m2")), QDate(2026, 5, 12), QStringLiteral("今天轮到你值班")},
        {roster(QStringLiteral("m1"), {}, leadersOnly), QDate(2026, 5, 12), QStringLiteral("近期未排到你")},
        {roster(QStringLiteral("m3")), QDate(2026, 5, 11), QStringLiteral("还有 2 天轮到你（05-13）")},
        {roster(QStringLiteral("m3")), QDate(2026, 5, 12), QStringLiteral("明天轮到你值班")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dutyStatusLine(DutyRosterData::decode(c.stored), c.today), c.expected) << c.stored.toStdString();
}

TEST(DutyTodayCard, AnEmptyRosterOffersTheSetupOnly)
{
    DutyScreen s;
    // The empty string leaves the preferences untouched, so the card sees no members at all.
    s.open({}, new DutyTodayCard);
    ASSERT_NE(s.find(QStringLiteral("duty-today-setup")), nullptr);
    EXPECT_EQ(s.find(QStringLiteral("duty-today-name")), nullptr);
    EXPECT_EQ(s.find(QStringLiteral("duty-checkin-do")), nullptr);
    s.tap(QStringLiteral("duty-today-setup"));
    EXPECT_EQ(s.pushed, QStringList {QStringLiteral("/duty-roster")});
}

TEST(DutyTodayCard, WithoutASelfThereIsNoCheckIn)
{
    DutyScreen s;
    s.open(roster({}), new DutyTodayCard);
    // The name stands without the "我 · " prefix, which appears when the person on duty is the
    // bound user.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-today-name")), QStringLiteral("乙"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-today-status")), QStringLiteral("未绑定身份"));
    EXPECT_EQ(s.find(QStringLiteral("duty-checkin-do")), nullptr);
}

TEST(DutyTodayCard, TheUserChecksInAndTakesItBack)
{
    // Declared before the screen, so it is still there to hear toasts while the screen is being
    // torn down.
    AppToast::TestSink toasts;
    DutyScreen s;
    s.open(roster(QStringLiteral("m2")), new DutyTodayCard);
    EXPECT_EQ(s.textOf(QStringLiteral("duty-today-name")), QStringLiteral("我 · 乙"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-today-status")), QStringLiteral("今天轮到你值班"));

    // Has to come before the tap: the dialog is then built as widgets in this navigator, and its
    // texts and buttons can be found by name.
    s.dialogs->openForReal(QStringLiteral("duty-checkin-dialog"), s.nav);
    s.tap(QStringLiteral("duty-checkin-do"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-title")), QStringLiteral("确认值班打卡"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-body")), QStringLiteral("05-12 周二，乙确认本人到岗值班？"));
    // The count is taken before confirming, so it is still 0. In the undo dialog further down it
    // is 1, because the record just made is included.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-count")), QStringLiteral("本月已确认值班 0 次（与日历打卡标记同口径）"));
    s.tap(QStringLiteral("duty-checkin-confirm-do"));
    // The tap on confirm returns before the card has changed, so the test waits for the undo
    // button that replaces the check-in button.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.find(QStringLiteral("duty-checkin-undo")) != nullptr; }));
    EXPECT_TRUE(isCheckinDone(s.data().checkins, QDate(2026, 5, 12), QStringLiteral("m2")));
    // The record must also have reached the preferences. The key "memberId" occurs nowhere in the
    // seeded roster, so finding it proves a write; the pattern relies on JSON written without
    // spaces.
    EXPECT_TRUE(s.prefs.getString(QStringLiteral("duty_roster_v1"))->contains(QStringLiteral("\"memberId\":\"m2\"")));
    ASSERT_FALSE(toasts.shown().isEmpty());
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已记录：乙 值班打卡"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check_circle_outline"));

    s.tap(QStringLiteral("duty-checkin-undo"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-title")), QStringLiteral("撤销值班打卡"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-body")), QStringLiteral("撤销 乙 05-12 周二 的值班打卡？"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-count")), QStringLiteral("本月已确认值班 1 次（与日历打卡标记同口径）"));
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_checkin_dialog_390x844"));
    s.tap(QStringLiteral("duty-checkin-confirm-undo"));
    // The check-in button coming back shows that the record was taken away again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.find(QStringLiteral("duty-checkin-do")) != nullptr; }));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已撤销打卡"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("replay"));
}

TEST(DutyTodayCard, ALeaderOnCoverAndASwappedDay)
{
    DutyScreen s;
    // 丁 is a leader bound as the user who covers 乙 today; 甲 and 丙 swap on the 13th.
    const QString members = QStringLiteral(
        R"([{"id":"m1","name":"甲"},{"id":"m2","name":"乙"},{"id":"m3","name":"丙"},{"id":"m4","name":"丁","leaderOnly":true}])");
    // In a cover, aId is the member whose turn it is and bId the one who stands in. Here m4 takes
    // the turn m2 has on the 12th.
    const QString swaps = QStringLiteral(
        R"(,"swaps":[{"id":"s1","date":"2026-05-12","kind":"cover","aId":"m2","bId":"m4","seq":1}])");
    s.open(roster(QStringLiteral("m4"), swaps, members), new DutyTodayCard);
    // The prefix follows the person actually on duty: 丁 is the bound user, although the rotation
    // names 乙.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-today-name")), QStringLiteral("我 · 丁"));
    // On a covered day the card also shows where the duty came from, which is checked apart from
    // the name.
    ASSERT_NE(s.find(QStringLiteral("duty-today-origin")), nullptr);
    EXPECT_FALSE(s.textOf(QStringLiteral("duty-today-note")).isEmpty());
    s.dialogs->answerDialog(QStringLiteral("duty-checkin-dialog"), false);
    s.dialogs->openForReal(QStringLiteral("duty-checkin-dialog"), s.nav);
    s.tap(QStringLiteral("duty-checkin-do"));
    // For a leader the dialog says that only attendance is recorded, in place of the usual
    // question.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-checkin-body")), QStringLiteral("05-12 周二，丁（带班领导，仅记录到岗）"));
    s.tap(QStringLiteral("duty-checkin-cancel"));
    EXPECT_TRUE(s.data().checkins.isEmpty()) << "cancel writes nothing";
}

TEST(DutyLedgerCard, MonthRowsCountsAndTheMembersBehindEachDay)
{
    DutyScreen s;
    // 乙 is covered by 丙 on the 20th; 甲 checked in on the 11th; 丁 (leader) checked in on the 11th.
    const QString members = QStringLiteral(
        R"([{"id":"m1","name":"甲"},{"id":"m2","name":"乙"},{"id":"m3","name":"丙"},{"id":"m4","name":"丁","leaderOnly":true}])");
    // Two literals that the compiler joins, so the comma at the end of the first separates swaps
    // from checkins. The cover lies on 15 May, four days after the anchor: 4 modulo 3 is 1, which
    // is the turn of 乙.
    const QString extra = QStringLiteral(
        R"(,"swaps":[{"id":"s1","date":"2026-05-15","kind":"cover","aId":"m2","bId":"m3","seq":1}],)"
        R"("checkins":[{"date":"2026-05-11","memberId":"m1","at":1},{"date":"2026-05-11","memberId":"m4","at":2}])");
    s.open(roster(QStringLiteral("m1"), extra, members), new DutyLedgerCard(false));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-title")), QStringLiteral("5 月值班台账"));
    // May has 31 planned days, so the days before the anchor count too. The 11th has two check-ins
    // but counts as one day served, and the bound user 甲 has one check-in of his own.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-summary")), QStringLiteral("应值 31 天 · 实值 1 天 · 我已值 1 次"));
    // The standalone card is always open, so it has no toggle, and the row for the 31st exists
    // from the start.
    EXPECT_EQ(s.find(QStringLiteral("duty-ledger-toggle")), nullptr);
    ASSERT_NE(s.find(QStringLiteral("duty-ledger-row-31")), nullptr);
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-11-actual")), QStringLiteral("甲"));
    // The leader's check-in is listed in a column of its own and does not replace the member who
    // served.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-11-leaders")), QStringLiteral("带班·丁"));
    // Without a check-in the row names the person expected, with a mark that nobody checked in.
    // The 15th, still ahead on this clock, reads the same way.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-12-actual")), QStringLiteral("乙（未打卡）"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-15-planned")), QStringLiteral("乙"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-15-actual")), QStringLiteral("丙（未打卡）"));
    // The planned column keeps 乙, the actual one names 丙, and the status tells why they differ. An
    // ordinary day such as the 12th has a dash instead.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-15-status")), QStringLiteral("顶替"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-row-12-status")), QStringLiteral("—"));
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_ledger_standalone_390x844"));
}

TEST(DutyLedgerCard, EmbeddedStartsFoldedAndASelflessSummaryIsShort)
{
    DutyScreen s;
    // The month shown comes from the clock, so it has to be moved before the card is created. June
    // gives 30 planned days.
    s.clock.setNow(at(2026, 6, 3, 9, 0));
    s.open(roster({}), new DutyLedgerCard(true));
    // With no bound user the third part of the summary, the user's own count, is left out.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-ledger-summary")), QStringLiteral("应值 30 天 · 实值 0 天"));
    // While folded, the rows are not built at all, so a lookup finds nothing rather than a hidden
    // widget.
    EXPECT_EQ(s.find(QStringLiteral("duty-ledger-row-1")), nullptr);
    s.tap(QStringLiteral("duty-ledger-toggle"));
    EXPECT_NE(s.find(QStringLiteral("duty-ledger-row-30")), nullptr);
    // Unfolding builds rows for the days the month has: 30 exists and 31 does not.
    EXPECT_EQ(s.find(QStringLiteral("duty-ledger-row-31")), nullptr);
}

TEST(DutyFoldBar, FoldsOpensAndVanishesWithAnEmptyRoster)
{
    DutyScreen s;
    s.open(roster(QStringLiteral("m2")), new DutyFoldBar);
    // The bar gives the plain name even when the person on duty is the user; the status next to it
    // says so.
    EXPECT_EQ(s.textOf(QStringLiteral("home-duty-title")), QStringLiteral("今日值班 · 乙"));
    EXPECT_EQ(s.textOf(QStringLiteral("home-duty-status")), QStringLiteral("今天轮到你值班"));
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_fold_bar_folded_390x844"));
    s.tap(QStringLiteral("home-duty-toggle"));
    // Opening the bar brings both the card of today and the ledger, the latter in its folded form
    // with a toggle.
    EXPECT_NE(s.find(QStringLiteral("duty-today-card")), nullptr);
    EXPECT_NE(s.find(QStringLiteral("duty-ledger-toggle")), nullptr);
    EXPECT_EQ(s.find(QStringLiteral("duty-ledger-row-1")), nullptr) << "the ledger starts folded";
    QTest::qWait(50);
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_fold_bar_open_390x844"));

    // The last member goes: no bar; one comes back: the bar as it was, open.
    auto &store = s.scope->container().read(dutyRosterProvider.notifier()).store();
    for (const QString &id : {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")})
        store.removeMember(id);
    // The bar reacts in the event loop, so it needs a turn before the lookups below.
    QTest::qWait(5);
    // Neither the open nor the folded form is left, so the bar is really gone and not just folded.
    EXPECT_EQ(s.find(QStringLiteral("home-duty-collapse")), nullptr);
    EXPECT_EQ(s.find(QStringLiteral("home-duty-toggle")), nullptr);
    store.addMember(QStringLiteral("戊"), false);
    QTest::qWait(5);
    // The collapse button belongs to the open form: the bar kept its state while the roster was
    // empty.
    EXPECT_NE(s.find(QStringLiteral("home-duty-collapse")), nullptr);
    s.tap(QStringLiteral("home-duty-collapse"));
    EXPECT_NE(s.find(QStringLiteral("home-duty-toggle")), nullptr);
    // The bound user m2 was among the removed members, and the new one is not bound in his place,
    // so the status falls back to no identity.
    EXPECT_EQ(s.textOf(QStringLiteral("home-duty-status")), QStringLiteral("未绑定身份"));
}

TEST(DutyFoldBar, NobodyOnDutyReadsADash)
{
    DutyScreen s;
    // The three absences cover the whole of May, so on the 12th the rotation finds nobody who can
    // take the turn.
    const QString absences = QStringLiteral(
        R"(,"absences":[{"id":"a1","memberId":"m1","start":"2026-05-01","end":"2026-05-31","reason":""},)"
        R"({"id":"a2","memberId":"m2","start":"2026-05-01","end":"2026-05-31","reason":""},)"
        R"({"id":"a3","memberId":"m3","start":"2026-05-01","end":"2026-05-31","reason":""}])");
    // Opened in a wide, dark window, unlike the other tests, which use the phone size and light
    // colours.
    s.open(roster({}, absences), new DutyFoldBar, QSize(1440, 900), true);
    EXPECT_EQ(s.textOf(QStringLiteral("home-duty-title")), QStringLiteral("今日值班 · —"));
}
