/*
 * Checks how a window's width chooses between a bottom sheet and a centred dialog, first through
 * the plain functions and then through a real navigator. The rule turns at 420, and the edge
 * option only decides on which side a width of exactly 420 falls. The navigator test shows a
 * sheet, reads the kind of the top route, then pops it and waits for the value the sheet's task
 * returns.
 */
#include "platform/ui/navigator.h"
#include "platform/ui/sheet_rule.h"

#include "platform/ui_test_helpers.h"

#include <QLabel>

#include <gtest/gtest.h>

using ui::SheetPresentation;
using ui::WideEdge;

TEST(SheetRule, OpensAsADialogOnlyAboveTheBreakpointUnlessTheEdgeCounts)
{
    struct Case
    {
        double width;
        WideEdge edge;
        SheetPresentation expected;
    };
    // Fractions count and are not rounded: 420.5 is already above 420, while 419.9 has not yet
    // reached it.
    const Case cases[] = {
        {0, WideEdge::Above, SheetPresentation::BottomSheet},
        {419, WideEdge::Above, SheetPresentation::BottomSheet},
        {420, WideEdge::Above, SheetPresentation::BottomSheet},
        {420.5, WideEdge::Above, SheetPresentation::CentredDialog},
        {421, WideEdge::Above, SheetPresentation::CentredDialog},
        {1440, WideEdge::Above, SheetPresentation::CentredDialog},
        {419, WideEdge::AtLeast, SheetPresentation::BottomSheet},
        {419.9, WideEdge::AtLeast, SheetPresentation::BottomSheet},
        {420, WideEdge::AtLeast, SheetPresentation::CentredDialog},
        {421, WideEdge::AtLeast, SheetPresentation::CentredDialog},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ui::sheetPresentationFor(c.width, c.edge), c.expected)
            << "width " << c.width << (c.edge == WideEdge::Above ? " (above)" : " (at least)");
        EXPECT_EQ(ui::isWide(c.width, c.edge), c.expected == SheetPresentation::CentredDialog);
    }
    EXPECT_EQ(ui::sheetPresentationFor(420), SheetPresentation::BottomSheet) << "the default edge is 'above'";
}

TEST(SheetRule, TheNavigatorPresentsBySizeOfTheWindowItIsShownIn)
{
    struct Case
    {
        int windowWidth;
        WideEdge edge;
        ui::Navigator::RouteKind expected;
    };
    const Case cases[] = {
        {420, WideEdge::Above, ui::Navigator::RouteKind::BottomSheet},
        {421, WideEdge::Above, ui::Navigator::RouteKind::Dialog},
        {420, WideEdge::AtLeast, ui::Navigator::RouteKind::Dialog},
        {419, WideEdge::AtLeast, ui::Navigator::RouteKind::BottomSheet},
    };
    for (const auto &c : cases) {
        QWidget window;
        window.resize(c.windowWidth, 700);
        // The navigator is narrower than its window: the window's width decides.
        auto *nav = new ui::Navigator(&window);
        // Judged by its own 300 the navigator would give a bottom sheet in every row, so the two
        // Dialog rows prove that it measures the window.
        nav->setGeometry(0, 0, 300, 700);
        (void)nav->push(new QLabel(QStringLiteral("home")));
        ui::SheetOptions o;
        o.edge = c.edge;
        auto result = uitest::watch(nav->showSheet(new QLabel(QStringLiteral("sheet")), o));
        EXPECT_EQ(nav->topKind(), c.expected) << "window " << c.windowWidth;
        nav->pop(1);
        // The value is an empty optional until the task ends, so it must not be read before this
        // wait succeeds.
        ASSERT_TRUE(uitest::settle(result));
        EXPECT_EQ(result->value->toInt(), 1);
    }
    // Lets the first pages' routes, ended with their windows, finish too.
    QCoreApplication::processEvents();
}
