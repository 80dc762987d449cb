// The shared date-and-time picker opened for real over a navigator: the pure routines, the modes
// and their results, paging at the year's ends with the day carried along, the year of the initial
// date kept, the toggle, the wheels (scale, opacity, a tapped card, confirm mid-glide), dialog or
// sheet by width, and the screenshots of both forms.
#include "pages/widgets/calendar/calendar_card_parts.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "pages/widgets/calendar/calendar_card_sheet.h"

#include "calendar/calendar_test_env.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using caltest::PickerWindow;

// Checks three pure date helpers. A day out of range goes to the nearest real one: 31 February
// becomes 28 in 2026 and 29 in the leap year 2028, and day 0 becomes 1.
TEST(CalendarCardRoutines, ClampAssembleAndFormat)
{
    EXPECT_EQ(clampDayToMonth(2, 31, 2026), 28);
    EXPECT_EQ(clampDayToMonth(2, 31, 2028), 29);
    EXPECT_EQ(clampDayToMonth(4, 0, 2026), 1);
    EXPECT_EQ(clampDayToMonth(12, 31, 2026), 31);
    const QDateTime now(QDate(2026, 5, 1), QTime(10, 0));
    // The year comes from now, as month and day are passed without one. With the timed flag off
    // the 9:05 is ignored and the day's last second, 23:59:59, is given instead; the picker tests
    // below use that value as the mark of a whole day.
    EXPECT_EQ(assemblePickDate(2, 30, true, 14, 55, now), QDateTime(QDate(2026, 2, 28), QTime(14, 55)));
    EXPECT_EQ(assemblePickDate(3, 7, false, 9, 5, now), QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59)));
    EXPECT_EQ(fmtPickerCN(QDateTime(QDate(2026, 3, 7), QTime(9, 5)), true), QStringLiteral("3月7日 09:05"));
    EXPECT_EQ(fmtPickerCN(QDateTime(QDate(2026, 3, 7), QTime(9, 5)), false), QStringLiteral("3月7日"));
    EXPECT_EQ(fmtPickerCN(QDateTime(QDate(2026, 11, 12), QTime(18, 0)), true), QStringLiteral("11月12日 18:00"));
}

TEST(CalendarCardRoutines, MinuteIndexRoundsWithoutRollingOver)
{
    // Minutes go to the nearest of twelve five-minute cards, index 0 to 11: 52 / 5 is 10.4 and
    // gives 10, 53 / 5 is 10.6 and gives 11. For 58 and 59 the nearest step would be 12, which is
    // the next hour, so the index is held at 11.
    struct Case
    {
        int minute;
        int index;
    };
    for (const Case c : {Case {0, 0}, {2, 0}, {3, 1}, {7, 1}, {8, 2}, {52, 10}, {53, 11}, {58, 11}, {59, 11}})
        EXPECT_EQ(cpMinuteIndexOf(c.minute), c.index) << c.minute;
}

TEST(CalendarCardRoutines, WheelCardsShrinkAndFadeWithDistance)
{
    struct Case
    {
        double d;
        double scale;
        double opacity;
    };
    // The scale loses 0.13 per slot of distance and stops at 0.55: at 3.5 slots 1 - 0.455 is
    // 0.545, just under the floor. The opacity loses 0.04 times the distance squared, so 3.5 gives
    // 1 - 0.49 = 0.51, and at 10 the negative result is held at 0.
    for (const Case c : {Case {0, 1, 1}, {1, 0.87, 0.96}, {2, 0.74, 0.84}, {3.5, 0.55, 0.51}, {10, 0.55, 0}}) {
        EXPECT_NEAR(cpCardScale(c.d), c.scale, 1e-9) << c.d;
        EXPECT_NEAR(cpCardOpacity(c.d), c.opacity, 1e-9) << c.d;
    }
}

TEST(CalendarCardRoutines, SundayFirstGridLead)
{
    // The lead is the number of empty cells before the 1st in a row that starts on Sunday, from 0
    // for a Sunday to 6 for a Saturday.
    EXPECT_EQ(cpMonthLead(2026, 2), 0); // 1 Feb 2026 is a Sunday
    EXPECT_EQ(cpMonthLead(2026, 8), 6); // 1 Aug 2026 is a Saturday
    EXPECT_EQ(cpMonthLead(2026, 6), 1); // a Monday
}

TEST(CalendarCardPicker, TimeOnlyRoundsTheMinuteDownAndKeepsTheDay)
{
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    // The initial day, 20 October, differs from the window's clock, 1 September, so the result
    // shows which of the two the mode keeps. Minute 58 lands on index 11, giving 55 and leaving
    // the hour at 14.
    auto out = w.open(QDateTime(QDate(2026, 10, 20), QTime(14, 58)), true, CalendarCardMode::timeOnly);
    ASSERT_NE(w.sheet(), nullptr);
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("14:55"));
    EXPECT_EQ(w.find(QStringLiteral("ccp-prev-month")), nullptr);
    EXPECT_EQ(w.find(QStringLiteral("ccp-toggle-true")), nullptr);
    ASSERT_NE(w.find(QStringLiteral("ccp-wheel-分")), nullptr);
    EXPECT_NE(w.sheet()->findChild<QWidget *>(QStringLiteral("v11")), nullptr);
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    // The value is an optional within an optional: the outer one is filled once the picker has
    // closed, the inner one holds the pick and stays empty on cancel. Both must be checked before
    // the double dereference.
    ASSERT_TRUE(out->value && *out->value);
    EXPECT_TRUE((*out->value)->timed);
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2026, 10, 20), QTime(14, 55)));
}

TEST(CalendarCardPicker, DateOnlyHasNoTimeAndEndsTheDay)
{
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    // The caller says timed and passes 10:20, but the mode wins: the result comes back untimed at
    // 23:59:59.
    auto out = w.open(QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, CalendarCardMode::dateOnly);
    EXPECT_EQ(w.find(QStringLiteral("ccp-zone")), nullptr);
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("9月14日 周一"));
    w.click("ccp-day-3");
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("9月3日 周四"));
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    ASSERT_TRUE(out->value && *out->value);
    EXPECT_FALSE((*out->value)->timed);
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2026, 9, 3), QTime(23, 59, 59)));
}

TEST(CalendarCardPicker, FullModeOpensFoldedForAWholeDayAndTheToggleOpensTheSavedTime)
{
    struct Case
    {
        QDateTime initial;
        bool initialTimed;
        bool toggle;
        QDateTime result;
        bool timed;
    };
    const Case cases[] = {
        // A whole-day deadline opens folded even when the caller says timed.
        {QDateTime(QDate(2026, 9, 14), QTime(23, 59, 59)), true, false,
            QDateTime(QDate(2026, 9, 14), QTime(23, 59, 59)), false},
        // Untimed but with a time of day: the toggle brings back 10:20.
        {QDateTime(QDate(2026, 9, 14), QTime(10, 20)), false, true, QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true},
        // Timed: the toggle takes the time away again.
        {QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, true, QDateTime(QDate(2026, 9, 14), QTime(23, 59, 59)),
            false},
    };
    for (const Case &c : cases) {
        PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
        auto out = w.open(c.initial, c.initialTimed, CalendarCardMode::full);
        // The rule the picker is held to: the time part opens when the caller says timed and the
        // time is not 23:59:59. The first row has the flag set and still starts folded.
        const bool startTimed = c.initialTimed && c.initial.time() != QTime(23, 59, 59);
        EXPECT_EQ(w.text("ccp-time-sub"), startTimed ? QStringLiteral("10:20") : QStringLiteral("不限"));
        ASSERT_NE(w.find(startTimed ? QStringLiteral("ccp-toggle-true") : QStringLiteral("ccp-toggle-false")), nullptr);
        if (c.toggle) {
            w.click(startTimed ? "ccp-toggle-true" : "ccp-toggle-false");
            EXPECT_NE(
                w.find(!startTimed ? QStringLiteral("ccp-toggle-true") : QStringLiteral("ccp-toggle-false")), nullptr);
            // The toggle's name flips at once, but the time part needs a while to open to 256 or
            // fold to 0, so its height is read after a wait.
            QTest::qWait(450);
            EXPECT_EQ(w.find(QStringLiteral("ccp-zone"))->height(), c.timed ? 256 : 0);
            if (c.timed) {
                EXPECT_EQ(w.text("ccp-time-sub"), QStringLiteral("10:20"));
            }
        }
        w.click("ccp-ok");
        ASSERT_TRUE(uitest::settle(out));
        ASSERT_TRUE(out->value && *out->value);
        EXPECT_EQ((*out->value)->timed, c.timed);
        EXPECT_EQ((*out->value)->date, c.result);
    }
}

TEST(CalendarCardPicker, WithoutAnInitialTodayAndNineOClock)
{
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 8), QTime(16, 40)));
    auto out = w.open(std::nullopt, false, CalendarCardMode::full);
    // The day comes from the window's clock, but its 16:40 is not used: the first toggle shows
    // 09:00.
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("9月8日 周二"));
    w.click("ccp-toggle-false");
    EXPECT_EQ(w.text("ccp-time-sub"), QStringLiteral("09:00"));
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2026, 9, 8), QTime(9, 0)));
}

TEST(CalendarCardPicker, PagingStopsAtTheYearsEndsAndCarriesTheDay)
{
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    auto out = w.open(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)), false, CalendarCardMode::dateOnly);
    // viewMonth() counts from 0, so January is 0 and a step back leaves it there instead of
    // reaching December of another year.
    w.click("ccp-prev-month");
    EXPECT_EQ(w.sheet()->viewMonth(), 0);
    EXPECT_NE(w.find(QStringLiteral("m0")), nullptr);
    w.click("ccp-next-month");
    EXPECT_EQ(w.sheet()->viewMonth(), 1);
    // 31 January has no counterpart in February, so the selection is clamped to the 28th. That
    // shorter day is then kept: reaching December does not bring the 31st back.
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("2月28日 周六"));
    EXPECT_NE(w.find(QStringLiteral("m1")), nullptr);
    // Ten clicks lead from February to December; the last two must do nothing, or the index would
    // leave 0 to 11.
    for (int i = 0; i < 12; ++i)
        w.click("ccp-next-month");
    EXPECT_EQ(w.sheet()->viewMonth(), 11);
    EXPECT_EQ(w.sheet()->selDay(), 28);
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)));
}

TEST(CalendarCardPicker, KeepsTheYearOfTheInitialDate)
{
    // A deadline of next January picked in December stays in next January.
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    auto out = w.open(QDateTime(QDate(2027, 1, 15), QTime(18, 0)), true, CalendarCardMode::full);
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("1月15日 周五"));
    // The clock says 2026. If the year came from it, confirming without a change would move the
    // deadline back to January 2026, eleven months in the past.
    EXPECT_EQ(w.sheet()->year(), 2027);
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2027, 1, 15), QTime(18, 0)));
}

TEST(CalendarCardPicker, ATappedCardGlidesThereAndConfirmMidGlideTakesTheNearerCard)
{
    PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    auto out = w.open(QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, CalendarCardMode::full);
    QTest::qWait(50);
    // Card 11 stands one slot right of 10; tap it and let it settle.
    w.click("ccp-card-时-11");
    // The hour alone is not enough to wait for, as the nearer card may already be 11 while the
    // wheel still moves.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return w.sheet()->hour() == 11 && !w.sheet()->hourController()->isMoving(); }));
    EXPECT_EQ(w.text("ccp-title"), QStringLiteral("9月14日 周一"));
    EXPECT_EQ(w.text("ccp-time-sub"), QStringLiteral("11:20"));
    // Left between two cards: the nearer one counts.
    w.sheet()->minuteController()->jumpTo(6.4);
    w.click("ccp-ok");
    ASSERT_TRUE(uitest::settle(out));
    EXPECT_EQ((*out->value)->date, QDateTime(QDate(2026, 9, 14), QTime(11, 30)));
}

TEST(CalendarCardPicker, CancelAndTheBarrierGiveNothing)
{
    for (const bool barrier : {false, true}) {
        PickerWindow w(QSize(1280, 800), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
        auto out = w.open(QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, CalendarCardMode::full);
        // The point 5, 5 is in the corner of the window, outside the panel, so the click meets the
        // barrier.
        if (barrier)
            QTest::mouseClick(w.nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            w.click("ccp-cancel");
        ASSERT_TRUE(uitest::settle(out));
        ASSERT_TRUE(out->value.has_value());
        EXPECT_FALSE(out->value->has_value());
    }
}

TEST(CalendarCardPicker, ADialogFrom420WideASheetBelow)
{
    // The limit itself belongs to the dialog: 420 opens one, 419 opens the bottom sheet. Route
    // kind and panel name are both checked, so that the frame and its content agree.
    for (const int width : {420, 419}) {
        PickerWindow w(QSize(width, 844), QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
        auto out = w.open(QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, CalendarCardMode::full);
        EXPECT_EQ(
            w.nav->topKind(), width >= 420 ? ui::Navigator::RouteKind::Dialog : ui::Navigator::RouteKind::BottomSheet);
        EXPECT_NE(
            w.find(width >= 420 ? QStringLiteral("ccp-panel-dialog") : QStringLiteral("ccp-panel-sheet")), nullptr);
        w.click("ccp-cancel");
        ASSERT_TRUE(uitest::settle(out));
    }
}

TEST(CalendarCardPicker, Screens)
{
    struct Case
    {
        QSize size;
        bool dark;
        const char *name;
    };
    for (const Case c :
        {Case {{1280, 800}, false, "calendar-picker-dialog"}, {{1280, 800}, true, "calendar-picker-dialog-dark"},
            {{390, 844}, false, "calendar-picker-sheet"}, {{390, 844}, true, "calendar-picker-sheet-dark"}}) {
        PickerWindow w(c.size, QDateTime(QDate(2026, 9, 8), QTime(8, 0)), c.dark);
        auto out = w.open(QDateTime(QDate(2026, 9, 14), QTime(10, 20)), true, CalendarCardMode::full);
        // Let the picker finish opening, so the picture shows its resting state and not a step on
        // the way in.
        QTest::qWait(450);
        testsupport::saveScreenshot(w.root.get(), QString::fromLatin1(c.name));
        w.click("ccp-cancel");
        ASSERT_TRUE(uitest::settle(out));
    }
}
