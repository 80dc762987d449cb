// The desktop pane layout: the stored widths and flags as they are read, clamped and written, the
// drag strips, the section rule of the middle column, and the frame's rows and shortcuts.
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "shell_fixture.h"

#include "support/gestures.h"

#include <cmath>
#include <limits>

using namespace shelltest;
using testsupport::waitUntil;

namespace {

// One row of the table: what the store holds under the two width keys before the layout is read,
// and the widths that must come out. An empty optional means the key is not written at all, which
// the last but one case keeps apart from a stored NaN.
struct StoredWidthCase
{
    const char *name;
    std::optional<double> side;
    std::optional<double> mid;
    double sideWidth;
    double midWidth;
};

class StoredWidths : public ::testing::TestWithParam<StoredWidthCase>
{
};

// The store is filled before the container exists, so the first read of the layout provider builds
// its state from these values. Reading the provider earlier would test the defaults instead.
TEST_P(StoredWidths, AreHeldToTheirRangesWithTheMinimumForNonNumbers)
{
    const StoredWidthCase c = GetParam();
    // The container is given a pointer to this local store, so the store is declared first and is
    // destroyed after the container.
    plugins::MemoryPreferencesStore prefs;
    if (c.side)
        testsupport::await(prefs.setDouble(desktopprefs::sideWidth, *c.side));
    if (c.mid)
        testsupport::await(prefs.setDouble(desktopprefs::midWidth, *c.mid));
    state::ProviderContainer scope({prefsProvider.overrideWithValue(&prefs)});
    const DesktopLayoutState layout = scope.read(desktopLayoutProvider);
    // The comparison is exact on purpose: 240.5 has an exact binary form, so the inRange case also
    // shows that a stored width is not rounded to whole pixels.
    EXPECT_EQ(layout.sideWidth, c.sideWidth);
    EXPECT_EQ(layout.midWidth, c.midWidth);
    // No flag was stored, so these are the defaults: both panes open and the records expanded,
    // whatever the widths were.
    EXPECT_FALSE(layout.sideCollapsed);
    EXPECT_FALSE(layout.midCollapsed);
    EXPECT_TRUE(layout.recordsExpanded);
}

// A NaN fails every ordered comparison, so a bare minimum and maximum check cannot be relied on to
// catch it; it needs a rule of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The side width is held to 180 to 280 and the middle width to 360 to 640, so 500 and 700 become
// 280 and 640, and 100 and 100 become 180 and 360. Positive infinity gives 180, not 280: it counts
// as a non-number and is not clamped to the nearer end. A missing key gives the default, 216 or
// 452, not the minimum.
INSTANTIATE_TEST_SUITE_P(Cases, StoredWidths,
    ::testing::Values(StoredWidthCase {"tooWide", 500, 700, 280, 640}, StoredWidthCase {"tooNarrow", 100, 100, 180, 360},
        StoredWidthCase {"notANumber", kNaN, kNaN, 180, 360}, StoredWidthCase {"infinite", kInf, -kInf, 180, 360},
        StoredWidthCase {"missing", std::nullopt, std::nullopt, 216, 452},
        StoredWidthCase {"inRange", 240.5, 500, 240.5, 500}),
    [](const auto &info) { return std::string(info.param.name); });

// Works on the notifiers and the store alone, without a window. The flag is read straight after
// each call with no waiting, so a write must be visible in the store by the time the call returns.
TEST(DesktopLayoutNotifier, ASectionChangeWritesTheColumnFlagOnlyWhenItChanges)
{
    plugins::MemoryPreferencesStore prefs;
    state::ProviderContainer scope({prefsProvider.overrideWithValue(&prefs)});
    auto &section = scope.read(desktopSectionProvider.notifier());
    // The result is an optional, so a key that was never written can be told from a stored false.
    auto mid = [&] { return prefs.getBool(desktopprefs::midCollapsed); };

    section.set(DesktopSection::calendar);
    EXPECT_EQ(mid(), true);
    EXPECT_TRUE(scope.read(desktopLayoutProvider).midCollapsed);
    section.set(DesktopSection::workbench);
    EXPECT_EQ(mid(), false);
    EXPECT_FALSE(scope.read(desktopLayoutProvider).midCollapsed);

    // The cabinet hides the column and stores true. Removing the key behind the notifier's back
    // leaves its own state collapsed, so the step to the knowledge section asks for no change; a
    // needless write would show up as the key coming back.
    section.set(DesktopSection::cabinet);
    testsupport::await(prefs.remove(desktopprefs::midCollapsed));
    section.set(DesktopSection::knowledge);
    EXPECT_EQ(mid(), std::nullopt) << "the column is hidden already: nothing is written";

    // Reopened by hand on the calendar, the column stays open when the calendar is chosen again.
    section.set(DesktopSection::calendar);
    // Choosing the calendar had hidden the column, so this toggle opens it and stores false. The
    // next call names the section that is already chosen, and the rule that hides the column must
    // not run again for it.
    scope.read(desktopLayoutProvider.notifier()).toggleMid();
    EXPECT_EQ(mid(), false);
    section.set(DesktopSection::calendar);
    EXPECT_FALSE(scope.read(desktopLayoutProvider).midCollapsed);
    EXPECT_EQ(scope.read(desktopSectionProvider), DesktopSection::calendar);

    // The records start expanded and the side pane starts open, so one toggle of each stores the
    // opposite: false for the first and true for the second.
    scope.read(desktopLayoutProvider.notifier()).toggleRecords();
    EXPECT_EQ(prefs.getBool(desktopprefs::recordsExpanded), false);
    scope.read(desktopLayoutProvider.notifier()).toggleSide();
    EXPECT_EQ(prefs.getBool(desktopprefs::sideCollapsed), true);
}

struct DesktopShellTest : ShellFixture
{
};

// Starts from the default side width of 216, so a drag of 300 asks for 516 and is held at 280.
// Layout, pane and store are checked apart, because during the drag only the first two may change.
TEST_F(DesktopShellTest, DraggingTheSideStripStopsAtTheMaximumAndStoresOnceAtTheEnd)
{
    startGuest();
    // The guide around the home screens decides after the first frame; the panes follow.
    ASSERT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("side-resizer")); }));
    auto *strip = find<DesktopResizer>(QStringLiteral("side-resizer"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(desktop()->shownSideWidth(), 216);
    const QPoint p = strip->rect().center();
    QTest::mousePress(strip, Qt::LeftButton, {}, p);
    // The offset of 300 is far more than the 64 left up to the maximum, so the exact point of the
    // move or the release does not affect the result.
    QTest::mouseMove(strip, p + QPoint(300, 0));
    settle();
    EXPECT_EQ(layout().sideWidth, 280);
    EXPECT_EQ(desktop()->shownSideWidth(), 280) << "the pane follows the pointer without animation";
    EXPECT_FALSE(prefs.containsKey(desktopprefs::sideWidth)) << "nothing is stored during the drag";
    QTest::mouseRelease(strip, Qt::LeftButton, {}, p + QPoint(300, 0));
    settle();
    EXPECT_EQ(prefs.getDouble(desktopprefs::sideWidth), 280.0);
    EXPECT_EQ(find(QStringLiteral("side-nav"))->width(), 280);
}

TEST_F(DesktopShellTest, ADoubleTapOnTheMiddleStripResetsAndStoresTheDefaultWithAnAnimation)
{
    // 600 lies inside the range and away from the default of 452. With a stored 452 the reset
    // would have no distance to cover and the animation check below would mean nothing.
    testsupport::await(prefs.setDouble(desktopprefs::midWidth, 600));
    startGuest();
    EXPECT_EQ(layout().midWidth, 600);
    ASSERT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("mid-resizer")); }));
    auto *strip = find<DesktopResizer>(QStringLiteral("mid-resizer"));
    ASSERT_NE(strip, nullptr);
    testsupport::doubleTap(strip, strip->rect().center());
    settle();
    // The layout and the store hold the target at once, while the shown width is still on its way;
    // the widget's own width is therefore compared only after the animation has ended.
    EXPECT_EQ(layout().midWidth, 452);
    EXPECT_EQ(prefs.getDouble(desktopprefs::midWidth), 452.0);
    EXPECT_TRUE(desktop()->isAnimatingWidths()) << "a reset animates over 250 ms";
    ASSERT_TRUE(waitUntil([&] { return !desktop()->isAnimatingWidths(); }, 2000));
    EXPECT_EQ(find(QStringLiteral("mid-column"))->width(), 452);
}

TEST_F(DesktopShellTest, CollapsedPanesAreAbsentFromTheRow)
{
    startGuest();
    clickKey(QStringLiteral("header-side-toggle"));
    EXPECT_FALSE(has(QStringLiteral("side-nav")));
    EXPECT_FALSE(has(QStringLiteral("side-resizer")));
    EXPECT_EQ(find(QStringLiteral("mid-column"))->x(), 0) << "the row begins with the middle column";
    EXPECT_EQ(prefs.getBool(desktopprefs::sideCollapsed), true);

    clickKey(QStringLiteral("header-panel-toggle"));
    EXPECT_FALSE(has(QStringLiteral("mid-column")));
    EXPECT_FALSE(has(QStringLiteral("mid-resizer")));
    QWidget *pane = find(QStringLiteral("detail-pane"));
    // The pane's geometry is in its parent's coordinates and the shell's rectangle starts at its
    // own origin, so equality shows both the size and that nothing is left at the pane's left or
    // top.
    EXPECT_EQ(pane->geometry(), desktop()->rect()) << "with both collapsed the detail pane fills the window";
    ASSERT_TRUE(has(QStringLiteral("pane-restore-toggles")));
    EXPECT_TRUE(find<VBtn>(QStringLiteral("pane-restore-mid"))->isActive());
    EXPECT_TRUE(find<VBtn>(QStringLiteral("pane-restore-side"))->isActive());
    snap(QStringLiteral("desktop-both-collapsed"));

    clickKey(QStringLiteral("pane-restore-mid"));
    // The side pane is still collapsed at this point, so it is the middle column alone that
    // decides whether the restore buttons exist.
    EXPECT_FALSE(has(QStringLiteral("pane-restore-toggles"))) << "with the column shown the pane has none";
    clickKey(QStringLiteral("header-side-toggle"));
    EXPECT_TRUE(has(QStringLiteral("side-nav")));
    EXPECT_TRUE(has(QStringLiteral("mid-column")));
    EXPECT_FALSE(has(QStringLiteral("pane-restore-toggles")));
}

TEST_F(DesktopShellTest, ARestartAfterAnotherSectionReopensTheWorkbenchWithItsColumnShown)
{
    // The last run ended on the calendar: the column was collapsed by the section change.
    testsupport::await(prefs.setBool(desktopprefs::midCollapsed, true));
    testsupport::await(prefs.setBool(desktopprefs::sideCollapsed, true));
    testsupport::await(prefs.setDouble(desktopprefs::midWidth, 500));
    // The stored flags must be in place before the shell starts. Of the two, only the middle one
    // is overruled, because the start is always on the workbench; 500 differs from the default of
    // 452, so the last check proves that the width came from the store.
    startGuest();
    EXPECT_EQ(container().read(desktopSectionProvider), DesktopSection::workbench);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("mid-column")); }));
    EXPECT_TRUE(find(QStringLiteral("mid-column"))->isVisible()) << "the hint points at a list that is there";
    EXPECT_TRUE(has(QStringLiteral("empty-detail")));
    EXPECT_FALSE(has(QStringLiteral("pane-restore-toggles")));
    EXPECT_TRUE(layout().sideCollapsed) << "the side state stays as stored";
    EXPECT_EQ(layout().midWidth, 500) << "the widths stay as stored";
}

TEST_F(DesktopShellTest, ControlAndMetaKFocusTheSearchAndNOpensTheShortSheetOnce)
{
    startGuest();
    auto *field = find<QLineEdit>(QStringLiteral("desktop-search-field"));
    ASSERT_NE(field, nullptr);
    const Qt::KeyboardModifier mods[] = {Qt::ControlModifier, Qt::MetaModifier};
    for (Qt::KeyboardModifier mod : mods) {
        // The focus is taken away before each key, otherwise the second modifier would pass on the
        // focus left by the first.
        desktop()->setFocus();
        settle();
        ASSERT_FALSE(field->hasFocus());
        QTest::keyClick(desktop(), Qt::Key_K, mod);
        settle();
        EXPECT_TRUE(field->hasFocus()) << int(mod);
    }

    // The search keeps its blanks; the filter trims.
    QTest::keyClicks(field, QStringLiteral("  Week "));
    EXPECT_EQ(container().read(desktopSearchProvider), QStringLiteral("  Week "));

    for (Qt::KeyboardModifier mod : mods) {
        // The answer is queued before the key is pressed, so the sheet is dismissed as soon as it
        // asks; the count falling to 0 shows that a sheet did open and took it. Without that wait
        // the next press could meet a sheet that is still open.
        dialogs->answerDismiss();
        QTest::keyClick(desktop(), Qt::Key_N, mod);
        settle();
        ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    }
    const auto sheets = requestsOf(ui::ScriptedDialogService::Kind::BottomSheet);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, TaskEditSheet::sheetName);

    // Held down, the key repeats: still one sheet while it is open.
    dialogs->answerDismiss();
    QTest::keyClick(desktop(), Qt::Key_N, Qt::ControlModifier);
    // The second press follows with no settling between, and only one answer is queued. The total
    // of sheets goes from 2 to 3; a second sheet would make it 4.
    QTest::keyClick(desktop(), Qt::Key_N, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    EXPECT_EQ(requestsOf(ui::ScriptedDialogService::Kind::BottomSheet).size(), 3);
}

} // namespace
