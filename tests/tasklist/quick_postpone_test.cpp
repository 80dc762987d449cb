// The quick postpone chooser: the five options with their previews for past, midnight, whole-day
// and weekday cases; a dialog from a window 420 wide, a bottom sheet below; a tap on a row hands the
// new deadline on; "自定义" opens the picker, timed unless the deadline is a whole day.
#include "tasklist_fixture.h"

#include "pages/tasks/quick_postpone_sheet.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

using namespace tasklist;

// Checks the chooser first as plain data and then as a running sheet. The data cases hand
// quickPostponeOptions a deadline and a "now" and compare the rows it returns, with no window
// involved. The sheet cases run QuickPostponeSheet::show on the fixture's page and read the result
// from picked, which only the callback in showOnce fills. The sheet is either opened for real and
// clicked, or answered by the scripted dialog service. Each pass empties picked first, so a
// deadline left by the pass before can't satisfy the check.
TEST(QuickPostponeOptions, PreviewTheDeadlineEachOptionGives)
{
    struct Case
    {
        const char *name;
        QDateTime deadline;
        QDateTime now;
        // Four entries for five options: the last option has a fixed text and is checked on its
        // own.
        QStringList previews; // +1, +3, +7, 下周一
    };
    // Two bases are at work. The day steps count from the later of today and the deadline's day: a
    // deadline of 9 March seen on the 12th gives the 13th for +1, while one of 17 March gives the
    // 18th. Next Monday counts from today alone, so for that same 17 March deadline it is the
    // 16th, a day earlier than the deadline itself. Seen on Monday the 16th it is the 23rd, never
    // the same day.
    const Case cases[] = {
        {"three days past keeps its time from today", at(2026, 3, 9, 17, 0), at(2026, 3, 12, 15, 0),
            {"3月13日 17:00", "3月15日 17:00", "3月19日 17:00", "3月16日 17:00"}},
        {"midnight becomes 18:00", at(2026, 3, 12, 0, 0), at(2026, 3, 12, 15, 0),
            {"3月13日 18:00", "3月15日 18:00", "3月19日 18:00", "3月16日 18:00"}},
        {"a whole day stays a whole day", at(2026, 3, 17, 23, 59, 59), at(2026, 3, 12, 15, 0),
            {"3月18日", "3月20日", "3月24日", "3月16日"}},
        {"on a Monday next Monday is a week on", at(2026, 3, 16, 9, 30), at(2026, 3, 16, 8, 0),
            {"3月17日 09:30", "3月19日 09:30", "3月23日 09:30", "3月23日 09:30"}},
        {"on a Sunday next Monday is tomorrow", at(2026, 3, 15, 9, 30), at(2026, 3, 15, 8, 0),
            {"3月16日 09:30", "3月18日 09:30", "3月22日 09:30", "3月16日 09:30"}},
    };
    for (const Case &c : cases) {
        const QList<QuickPostponeOption> options = quickPostponeOptions(c.deadline, c.now);
        // Fatal, because the checks below index options 0 to 4.
        ASSERT_EQ(options.size(), 5) << c.name;
        QStringList values;
        QStringList labels;
        for (const auto &o : options) {
            values << o.value;
            labels << o.label;
        }
        // These values are also the tails of the row keys the sheet tests look for, such as
        // postpone-next-monday, so the values and those keys change together.
        EXPECT_EQ(values, (QStringList {"1", "3", "7", "next-monday", "custom"})) << c.name;
        EXPECT_EQ(labels, (QStringList {"+1 天", "+3 天", "+7 天", "下周一", "自定义"})) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(options[i].preview, c.previews[i]) << c.name << " option " << i;
        EXPECT_EQ(options[4].preview, QStringLiteral("选日期与时刻")) << c.name;
    }
    // The previews belong to the moment the chooser opened: a later "now" is not looked at.
    QuickPostponeBody body(at(2026, 3, 9, 17, 0), at(2026, 3, 12, 15, 0));
    EXPECT_EQ(body.options(), quickPostponeOptions(at(2026, 3, 9, 17, 0), at(2026, 3, 12, 15, 0)));
}

namespace {

struct QuickPostponeSheetTest : TaskListFixture
{
    // Stays empty until the callback runs, which is how a cancelled choice is told from a chosen
    // deadline.
    std::optional<QDateTime> picked;
    testsupport::TaskProbe<bool> *probe = nullptr;

    // The deadline is taken by value so that the coroutine frame keeps its own copy across the
    // suspension. The result is true whether or not something was picked: it reports only that
    // show() has finished, and picked tells the outcome.
    QCoro::Task<bool> showOnce(QDateTime deadline)
    {
        // A coroutine lambda finds its captures through the closure object, so the closure is a
        // named local that lives in this frame until the awaited show ends.
        auto onPicked = [this](QDateTime d) -> QCoro::Task<> {
            picked = d;
            co_return;
        };
        auto showing = QuickPostponeSheet::show(page(), deadline, kNow(), onPicked);
        co_await std::move(showing);
        co_return true;
    }
};

} // namespace

TEST_F(QuickPostponeSheetTest, ADialogFromFourHundredTwentyWideABottomSheetBelow)
{
    struct Case
    {
        QSize size;
        ui::Navigator::RouteKind kind;
        int maxWidth;
        const char *shot;
    };
    // 419 and 420 stand on either side of the edge; 390 and 1280 repeat both kinds at ordinary
    // sizes and are the ones photographed. A null shot skips the picture.
    const Case cases[] = {
        {{419, 844}, ui::Navigator::RouteKind::BottomSheet, 520, nullptr},
        {{420, 900}, ui::Navigator::RouteKind::Dialog, 360, nullptr},
        {{390, 844}, ui::Navigator::RouteKind::BottomSheet, 520, "tasklist-postpone-sheet-390"},
        {{1280, 800}, ui::Navigator::RouteKind::Dialog, 360, "tasklist-postpone-dialog-1280"},
    };
    for (const Case &c : cases) {
        picked.reset();
        open(c.size);
        // Without this the scripted service would stand in for the sheet and there would be no
        // rows to click. It has to come before showOnce, which asks for the dialog.
        dialogs->openForReal(QuickPostponeSheet::dialogName, nav);
        // The probe holds the running task while the test goes on. Awaiting it here would never
        // end, since the sheet finishes only after the click further down.
        testsupport::TaskProbe<bool> shown(showOnce(at(2026, 3, 9, 17, 0)));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("postpone-1")) != nullptr; })) << c.size.width();
        settle();
        EXPECT_EQ(nav->topKind(), c.kind) << c.size.width();
        auto *body = find(QStringLiteral("quick-postpone-sheet"));
        ASSERT_NE(body, nullptr);
        EXPECT_LE(body->width(), c.maxWidth) << c.size.width();
        for (const char *key : {"postpone-1", "postpone-3", "postpone-7", "postpone-next-monday", "postpone-custom"})
            EXPECT_NE(find(QString::fromLatin1(key)), nullptr) << key;
        // The accessible name is the label and the preview joined by a space. The deadline of 9
        // March is past, so +1 counts from 12 March and gives the 13th at the old 17:00.
        EXPECT_EQ(find(QStringLiteral("postpone-1"))->accessibleName(), QStringLiteral("+1 天 3月13日 17:00"));
        if (c.shot)
            testsupport::saveScreenshot(root.get(), QString::fromLatin1(c.shot));
        click(QStringLiteral("postpone-1"));
        // Waits for the whole show to end, so the callback has run and the route is gone before
        // picked and the navigator are read.
        ASSERT_TRUE(shown.waitDone());
        EXPECT_EQ(picked, at(2026, 3, 13, 17, 0)) << c.size.width();
        EXPECT_FALSE(nav->hasModal());
        // The next open() would build its new scope before the assignment dropped the old one; the
        // reset keeps two windows from existing at once.
        root.reset();
        settle();
    }
}

TEST_F(QuickPostponeSheetTest, CustomOpensThePickerAtTheDeadlineTimedUnlessAWholeDay)
{
    struct Case
    {
        QDateTime deadline;
        // Empty stands for a picker closed without a choice.
        std::optional<CalendarCardPick> pick;
    };
    const Case cases[] = {
        {at(2026, 3, 20, 9, 15), CalendarCardPick {at(2026, 3, 25, 10, 0), true}},
        {at(2026, 3, 20, 23, 59, 59), std::nullopt},
    };
    // One page serves both cases, as scripted answers leave no dialog behind in the window.
    open();
    for (const Case &c : cases) {
        picked.reset();
        // Both answers must be in place before the sheet is shown: "custom" answers the first
        // request, and that choice leads straight to the picker's request. An invalid QVariant
        // plays the cancelled picker.
        dialogs->answerDialog(QuickPostponeSheet::dialogName, QStringLiteral("custom"));
        dialogs->answerDialog(CalendarCardPicker::dialogName, c.pick ? QVariant::fromValue(*c.pick) : QVariant());
        testsupport::TaskProbe<bool> shown(showOnce(c.deadline));
        ASSERT_TRUE(shown.waitDone());
        // The sheet's own request comes first, so the last one recorded is the picker's.
        const auto &req = dialogs->requests().last();
        EXPECT_EQ(req.name, CalendarCardPicker::dialogName);
        // The first case hands on 25 March 10:00 just as the picker gave it; the second must leave
        // picked empty, so a cancelled picker postpones nothing.
        EXPECT_EQ(picked, c.pick ? std::optional<QDateTime>(c.pick->date) : std::nullopt);
    }
}
