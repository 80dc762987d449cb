// The duty-roster page with scripted answers and the toast sink, on a manual clock: members added,
// bound, switched, renamed, removed and reordered, the anchor picked, absences and swaps entered
// through their sheets with each refusal, and the preview following every change.
#include "design_system/app_theme.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/duty/duty_roster_page.h"
#include "providers/duty_providers.h"

#include "core/local_time.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every screen starts on 12 May 2026, one day after the 11 May anchor that most of the stored
// rosters use, so preview row 0 is the second day of the rotation.
const QDateTime kNow = at(2026, 5, 12, 10, 0);
const QString kKey = QStringLiteral("duty_roster_v1");

// Builds the whole page inside one provider scope. The member order matters: members are destroyed
// in reverse, so the scope and its widgets go before the preferences, the clock override and the
// clock that they point to.
struct RosterScreen
{
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    std::unique_ptr<state::ProviderScope> scope;
    ui::Navigator *nav = nullptr;
    AppToast::TestSink toasts;

    // An empty stored text leaves the key unset, which is not the same as storing an empty roster:
    // the page then has to come up with its own defaults. The store is filled before the scope and
    // the page exist, so the first read already finds the roster.
    explicit RosterScreen(const QString &stored = {}, QSize size = QSize(390, 844), bool dark = false)
    {
        if (!stored.isEmpty())
            prefs.setString(kKey, stored);
        // The override holds the address of the prefs member, so page writes land in the same
        // store that stored() reads back.
        scope = std::make_unique<state::ProviderScope>(std::vector<state::Override> {prefsProvider.overrideWithValue(&prefs)});
        auto *theme = new ThemeScope;
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
            dark ? AppThemeMode::dark : AppThemeMode::light);
        nav = new ui::Navigator;
        nav->setDialogService(dialogs);
        // These three sheets open as real widgets in the navigator, so tests can tap their fields.
        // The date, text and confirm dialogs take the answers queued on the scripted service
        // instead.
        for (const char *name : {"duty-add-member-sheet", "duty-absence-sheet", "duty-swap-sheet"})
            dialogs->openForReal(QString::fromLatin1(name), nav);
        theme->setContent(nav);
        scope->setContent(theme);
        (void)nav->push(new QWidget, {QStringLiteral("/"), {}});
        (void)nav->push(new DutyRosterPage, {QStringLiteral("/duty-roster"), {}});
        // The size is set before the first show, so the page is laid out at the wanted width from
        // the start; the short wait lets the event loop deliver the show and layout events.
        scope->resize(size);
        scope->show();
        QTest::qWait(10);
    }
    // Looks widgets up by object name anywhere below the scope, open sheets included, and gives
    // null when none matches. If a name occurs twice only one match comes back, so such widgets
    // must be looked up from a nearer parent.
    template<class W = QWidget> W *find(const QString &key) const { return scope->findChild<W *>(key); }
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    // ASSERT_NE returns from this helper only, not from the calling test; the test runs on with
    // the failure recorded. The wait after the click lets queued work, such as opening or closing
    // a sheet, finish before the next line looks at the page.
    void tap(const QString &key)
    {
        auto *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QTest::qWait(5);
    }
    // Returns a copy, so each call shows the state at that moment. A reference into the result
    // must not outlive the statement.
    DutyRosterData data() const { return scope->container().read(dutyRosterProvider); }
    QString stored() const { return prefs.getString(kKey).value_or(QString()); }
    // Ids of members added through the sheet are generated, so tests read them back by position.
    // The index must be below the member count.
    QString idOf(int index) const { return data().config.members.at(index).id; }
    // Walks the real sheet: open, type, tick the leader box if asked, save. The tick must come
    // before the save, because saving closes the sheet.
    void addMember(const QString &name, bool leader = false)
    {
        tap(QStringLiteral("duty-add-member"));
        auto *field = find<QLineEdit>(QStringLiteral("duty-member-name-input"));
        ASSERT_NE(field, nullptr);
        field->insert(name); // typed as an input method would commit it
        if (leader)
            tap(QStringLiteral("duty-member-leader-check"));
        tap(QStringLiteral("duty-member-save"));
        QTest::qWait(5);
    }
};

// With the anchor on 11 May the rotation gives 甲 that day, 乙 on 12 May (one day on, index 1) and 丙
// on 13 May. The absences, swaps and checkins keys are left out, so loading must cope without
// them.
QString threeMembers()
{
    return QStringLiteral(R"({"v":1,"config":{"members":[{"id":"m1","name":"甲"},{"id":"m2","name":"乙"},)"
                          R"({"id":"m3","name":"丙"}],"anchor":"2026-05-11","selfId":""}})");
}

} // namespace

TEST(DutyRosterPage, AnEmptyRosterThenTheFirstMembersAsStored)
{
    RosterScreen s;
    EXPECT_NE(s.find(QStringLiteral("duty-members-empty")), nullptr);
    // The default anchor shown while nothing is stored; adding the first member below moves it to
    // today, 12 May.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-anchor-row-text")), QStringLiteral("2026-01-01"));
    EXPECT_NE(s.find(QStringLiteral("duty-absences-empty")), nullptr);
    EXPECT_NE(s.find(QStringLiteral("duty-swaps-empty")), nullptr);
    // The preview has a row for each of 14 days even with nobody to put on duty.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(s.textOf(QStringLiteral("duty-preview-member-%1").arg(i)), QStringLiteral("—（无人可排）"));

    s.addMember(QStringLiteral("  张三 "));
    ASSERT_EQ(s.data().config.members.size(), 1);
    const QString id = s.idOf(0);
    // Compares the whole stored text, so key order counts too. The name is trimmed, the empty
    // lists are written out, and leaderOnly does not appear for an ordinary member.
    EXPECT_EQ(s.stored(),
        QStringLiteral(R"({"v":1,"config":{"members":[{"id":"%1","name":"张三"}],"anchor":"2026-05-12","selfId":""},)"
                       R"("absences":[],"swaps":[],"checkins":[]})")
            .arg(id));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-anchor-row-text")), QStringLiteral("2026-05-12"));
    // A blank name closes the sheet and adds nothing; a leader is added with its mark.
    s.addMember(QStringLiteral("   "));
    EXPECT_FALSE(s.nav->hasModal());
    EXPECT_EQ(s.data().config.members.size(), 1);
    s.addMember(QStringLiteral("王局"), true);
    ASSERT_EQ(s.data().config.members.size(), 2);
    EXPECT_TRUE(s.data().config.members[1].leaderOnly);
    EXPECT_NE(s.find(QStringLiteral("duty-member-leader-badge-") + s.idOf(1)), nullptr);
}

TEST(DutyRosterPage, BindingSwitchingRenamingAndRemoving)
{
    RosterScreen s(threeMembers());
    // While nobody is bound the button reads 是我; once someone is, the other members' buttons read
    // 设为我, as checked after the tap.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-set-self-text-m2")), QStringLiteral("是我"));
    s.tap(QStringLiteral("duty-set-self-m2"));
    EXPECT_EQ(s.data().config.selfId, QStringLiteral("m2"));
    EXPECT_EQ(s.toasts.shown().last().message, QStringLiteral("已绑定「我」= 乙"));
    EXPECT_EQ(s.toasts.shown().last().icon, QStringLiteral("person_pin"));
    EXPECT_NE(s.find(QStringLiteral("duty-member-self-badge-m2")), nullptr);
    EXPECT_EQ(s.textOf(QStringLiteral("duty-set-self-text-m1")), QStringLiteral("设为我"));
    // Today's row shows the plain name even when the person on duty is the bound member.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-preview-member-0")), QStringLiteral("乙"));
    // The toast count is taken before unbinding, since the sink still holds the message from
    // binding.
    const int shown = static_cast<int>(s.toasts.shown().size());
    s.tap(QStringLiteral("duty-unset-self-m2"));
    EXPECT_TRUE(s.data().config.selfId.isEmpty());
    EXPECT_EQ(s.toasts.shown().size(), shown) << "unbinding says nothing";
    EXPECT_EQ(s.textOf(QStringLiteral("duty-set-self-text-m1")), QStringLiteral("是我"));

    // The switch is clicked directly as a check box. A leader-only member leaves the rotation, so
    // 乙 loses today's duty without being removed from the list.
    s.find<QCheckBox>(QStringLiteral("duty-leader-switch-m2"))->click();
    QTest::qWait(5);
    EXPECT_TRUE(s.data().config.memberById(QStringLiteral("m2"))->leaderOnly);
    EXPECT_NE(s.textOf(QStringLiteral("duty-preview-member-0")), QStringLiteral("乙")) << "out of the rotation";

    // Scripted answers are queued before the tap that opens the dialog. The spaces around the new
    // name are trimmed; the blank answer that follows leaves 乙二 in place.
    s.dialogs->answerText(QStringLiteral("  乙二  "));
    s.tap(QStringLiteral("duty-member-rename-m2"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.memberById(QStringLiteral("m2"))->name, QStringLiteral("乙二"));
    s.dialogs->answerText(QStringLiteral("   "));
    s.tap(QStringLiteral("duty-member-rename-m2"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.memberById(QStringLiteral("m2"))->name, QStringLiteral("乙二"));

    // The same removal is asked twice: the refusal must leave all three members, and only the
    // confirmed one takes 丙 out.
    s.dialogs->answerConfirm(false);
    s.tap(QStringLiteral("duty-remove-member-m3"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.members.size(), 3) << "cancel keeps";
    s.dialogs->answerConfirm(true);
    s.tap(QStringLiteral("duty-remove-member-m3"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.members.size(), 2);
    const auto &asked = s.dialogs->requests().last();
    EXPECT_EQ(asked.title, QStringLiteral("移出名单"));
    EXPECT_EQ(asked.message, QStringLiteral("「丙」移出后，其特殊期/换班/打卡记录一并清除。"));
    EXPECT_EQ(asked.confirmText, QStringLiteral("移出"));
}

TEST(DutyRosterPage, DraggingTheLastRowToTheTopPutsItFirst)
{
    RosterScreen s(threeMembers());
    auto *grip = s.find(QStringLiteral("duty-member-grip-m3"));
    ASSERT_NE(grip, nullptr);
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
    // The move event is built by hand so that it reports the left button as held, which marks it
    // as a drag. The negative y, 200 pixels above the press point, lies above the grip itself.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5 - 200), grip->mapToGlobal(QPointF(5, 5 - 200)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(5, 5 - 200));
    // The new order may reach the data after the release has returned, so the test polls for it.
    // The order becomes m3, m1, m2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.idOf(0) == QStringLiteral("m3"); }));
    EXPECT_EQ(s.idOf(1), QStringLiteral("m1"));
    // The anchor day (11 May) belongs to the first member now; today (12 May) to the second.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-preview-member-0")), QStringLiteral("甲"));
}

TEST(DutyRosterPage, TheAnchorPickerKeepsItsRangeAndCancelChangesNothing)
{
    RosterScreen s(QStringLiteral(R"({"v":1,"config":{"members":[{"id":"m1","name":"甲"}],"anchor":"2019-03-01","selfId":""}})"));
    // No date stands for a cancelled picker; the stored anchor from 2019 must survive it
    // unchanged.
    s.dialogs->answerDate(std::nullopt);
    s.tap(QStringLiteral("duty-anchor-row"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.anchor, QDate(2019, 3, 1));
    // An anchor later than today is accepted, here 1 June while the clock stands at 12 May.
    s.dialogs->answerDate(QDate(2026, 6, 1));
    s.tap(QStringLiteral("duty-anchor-row"));
    QTest::qWait(5);
    EXPECT_EQ(s.data().config.anchor, QDate(2026, 6, 1));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-anchor-row-text")), QStringLiteral("2026-06-01"));
    ASSERT_GE(s.dialogs->requests().size(), 1);
    EXPECT_EQ(s.dialogs->requests().first().title, QStringLiteral("选择起始锚点日"));
}

TEST(DutyRosterPage, TheAbsenceSheetRefusesWithoutAMemberAndMovesTheEnd)
{
    {
        // This screen lives in its own block so that its clock override and toast sink are gone
        // before the next screen sets up its own.
        RosterScreen empty;
        empty.tap(QStringLiteral("duty-add-absence"));
        EXPECT_FALSE(empty.nav->hasModal());
        EXPECT_EQ(empty.toasts.shown().last().message, QStringLiteral("先在名单中加入人员"));
        EXPECT_EQ(empty.toasts.shown().last().icon, QStringLiteral("info_outline"));
    }
    RosterScreen s(threeMembers());
    s.tap(QStringLiteral("duty-add-absence"));
    ASSERT_TRUE(s.nav->hasModal());
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_absence_sheet_390x844"));
    // Saving with nobody picked gives a toast and keeps the sheet open, so the entry can be
    // completed.
    s.tap(QStringLiteral("duty-absence-save"));
    EXPECT_EQ(s.toasts.shown().last().message, QStringLiteral("先选择离岗人员"));
    EXPECT_TRUE(s.nav->hasModal());
    s.tap(QStringLiteral("duty-pick-m2"));
    // Moving the start to 20 May would leave the end before it, so the end is pulled along to the
    // same day; the next answer then sets it to 22 May. Both days count, so the absence covers
    // three days.
    s.dialogs->answerDate(QDate(2026, 5, 20));
    s.tap(QStringLiteral("duty-absence-start"));
    QTest::qWait(5);
    EXPECT_EQ(s.textOf(QStringLiteral("duty-absence-end-text")), QStringLiteral("2026-05-20")) << "the end follows";
    s.dialogs->answerDate(QDate(2026, 5, 22));
    s.tap(QStringLiteral("duty-absence-end"));
    QTest::qWait(5);
    EXPECT_EQ(s.dialogs->requests().last().title, QStringLiteral("离岗结束日（含）"));
    s.tap(QStringLiteral("duty-absence-save"));
    QTest::qWait(5);
    EXPECT_FALSE(s.nav->hasModal());
    ASSERT_EQ(s.data().absences.size(), 1);
    // The entry must be copied: data() returns a temporary, and a reference to its first element
    // would dangle after this line.
    const DutyAbsence a = s.data().absences.first();
    EXPECT_EQ(a.memberId, QStringLiteral("m2"));
    EXPECT_EQ(a.start, QDate(2026, 5, 20));
    EXPECT_EQ(a.end, QDate(2026, 5, 22));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-absence-text-") + a.id), QStringLiteral("2026-05-20 ~ 2026-05-22"));
    EXPECT_TRUE(s.stored().contains(QStringLiteral(R"("start":"2026-05-20","end":"2026-05-22","reason":"")")));
    // Removing an absence takes effect on the tap, and no confirm answer is queued for it.
    s.tap(QStringLiteral("duty-remove-absence-") + a.id);
    EXPECT_TRUE(s.data().absences.isEmpty());
}

TEST(DutyRosterPage, TheSwapSheetNeedsTwoDifferentPeopleAndThePreviewFollows)
{
    {
        RosterScreen one(QStringLiteral(R"({"v":1,"config":{"members":[{"id":"m1","name":"甲"}],"anchor":"2026-05-11","selfId":""}})"));
        one.tap(QStringLiteral("duty-add-swap"));
        EXPECT_FALSE(one.nav->hasModal());
        EXPECT_EQ(one.toasts.shown().last().message, QStringLiteral("换班需要名单中至少 2 人"));
    }
    RosterScreen s(threeMembers());
    s.tap(QStringLiteral("duty-add-swap"));
    s.tap(QStringLiteral("duty-swap-kind-cover"));
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_swap_sheet_390x844"));
    s.tap(QStringLiteral("duty-swap-picker-a")); // nothing chosen by a tap on the label area
    s.tap(QStringLiteral("duty-swap-save"));
    EXPECT_EQ(s.toasts.shown().last().message, QStringLiteral("请选择两个不同的人"));
    // Both pickers hold a button named duty-pick-m2, so each button is looked up inside its own
    // picker rather than from the page.
    auto *pickA = s.find(QStringLiteral("duty-swap-picker-a"));
    auto *pickB = s.find(QStringLiteral("duty-swap-picker-b"));
    QTest::mouseClick(pickA->findChild<QWidget *>(QStringLiteral("duty-pick-m2")), Qt::LeftButton);
    QTest::mouseClick(pickB->findChild<QWidget *>(QStringLiteral("duty-pick-m2")), Qt::LeftButton);
    s.tap(QStringLiteral("duty-swap-save"));
    EXPECT_TRUE(s.nav->hasModal()) << "the same person twice is refused";
    // A second pick in the same picker replaces the first, so b changes from m2 to m3 and the save
    // goes through.
    QTest::mouseClick(pickB->findChild<QWidget *>(QStringLiteral("duty-pick-m3")), Qt::LeftButton);
    s.tap(QStringLiteral("duty-swap-save"));
    QTest::qWait(5);
    EXPECT_FALSE(s.nav->hasModal());
    ASSERT_EQ(s.data().swaps.size(), 1);
    const DutySwapRecord r = s.data().swaps.first();
    EXPECT_EQ(r.kind, DutySwapKind::cover);
    // No date was picked in the sheet, so the record takes today.
    EXPECT_EQ(r.date, QDate(2026, 5, 12));
    // In a cover the second person stands in for the first: a is 乙, b is 丙. The rotation gives 乙
    // today, so row 0 changes to 丙 and names the origin, while tomorrow's row has none.
    EXPECT_EQ(s.textOf(QStringLiteral("duty-swap-text-") + r.id), QStringLiteral("丙 顶 乙"));
    EXPECT_EQ(s.textOf(QStringLiteral("duty-preview-member-0")), QStringLiteral("丙"));
    EXPECT_NE(s.find(QStringLiteral("duty-preview-origin-0")), nullptr);
    EXPECT_EQ(s.find(QStringLiteral("duty-preview-origin-1")), nullptr);
}

TEST(DutyRosterPage, Screenshots)
{
    // Everything falls inside the 14 preview days from 12 to 25 May: the absence starts on row 2,
    // the swap is on row 6 and the cover on row 8. The leader-only member and the bound m2 bring
    // both badges into the picture.
    const QString stored = QStringLiteral(
        R"({"v":1,"config":{"members":[{"id":"m1","name":"甲"},{"id":"m2","name":"乙"},{"id":"m3","name":"丙"},)"
        R"({"id":"m4","name":"王局","leaderOnly":true}],"anchor":"2026-05-11","selfId":"m2"},)"
        R"("absences":[{"id":"a1","memberId":"m1","start":"2026-05-14","end":"2026-05-16","reason":"培训"}],)"
        R"("swaps":[{"id":"s1","date":"2026-05-18","kind":"swap","aId":"m2","bId":"m3","seq":1},)"
        R"({"id":"s2","date":"2026-05-20","kind":"cover","aId":"m1","bId":"m3","seq":2}]})");
    // Takes four pictures, light and dark at phone and desktop size, each on a fresh screen so
    // that no state carries over from the one before.
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(390, 844), QSize(1280, 800)}) {
            RosterScreen s(stored, size, dark);
            QTest::qWait(30);
            testsupport::saveScreenshot(s.scope.get(),
                QStringLiteral("duty_roster_page_%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light"));
        }
    }
    RosterScreen s(stored);
    s.tap(QStringLiteral("duty-add-member"));
    testsupport::saveScreenshot(s.scope.get(), QStringLiteral("duty_add_member_sheet_390x844"));
}
