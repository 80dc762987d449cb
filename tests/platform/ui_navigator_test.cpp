/*
 * Drives a real Navigator in a shown window and checks its stack of pages and modals, then the
 * overlay layer above it. Push and show calls give a pending result that completes when the route
 * goes, whether it is popped, replaced, cleared or destroyed. The tests watch that result before
 * closing the route and settle it before reading it; an invalid QVariant is the null result.
 * Widgets are handed over as raw pointers, and QPointer is used where one must be followed past
 * its removal.
 */
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"

#include "platform/ui_test_helpers.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using ui::Navigator;

namespace {

// The name serves as object name too, so a test can tell from currentPage() which route was built.
QWidget *namedPage(const QString &name)
{
    auto *page = new QLabel(name);
    page->setObjectName(name);
    return page;
}

// A shown window with a navigator that fills it and a first page "/".
struct NavFixture
{
    // The window deletes the navigator as its Qt parent, and has to be declared first because nav
    // is initialised from it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Navigator *nav = new Navigator(window.get());

    explicit NavFixture(QSize size = QSize(800, 600))
    {
        window->resize(size);
        nav->setGeometry(QRect(QPoint(0, 0), size));
        // Routes have to be registered before they are pushed by name; an unknown name without a
        // handler throws.
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return namedPage(QStringLiteral("home")); });
        // The argument becomes part of the page name: pushing with 42 builds "detail-42".
        nav->addRoute(QStringLiteral("/detail"),
            [](const ui::RouteSettings &s) { return namedPage(QStringLiteral("detail-") + s.arguments.toString()); });
        nav->pushNamed(QStringLiteral("/"));
        window->show();
    }
};

} // namespace

TEST(Navigator, PushedRouteCompletesWithTheValueItIsPoppedWith)
{
    NavFixture f;
    auto result = uitest::watch(f.nav->pushNamed(QStringLiteral("/detail"), 42));
    EXPECT_EQ(f.nav->depth(), 2);
    EXPECT_EQ(f.nav->currentRouteName(), QStringLiteral("/detail"));
    ASSERT_NE(f.nav->currentPage(), nullptr);
    EXPECT_EQ(f.nav->currentPage()->objectName(), QStringLiteral("detail-42"));
    // Follows the page beyond the pop, when currentPage() no longer leads to it.
    QPointer<QWidget> page = f.nav->currentPage();

    EXPECT_TRUE(f.nav->pop(QStringLiteral("saved")));
    ASSERT_TRUE(uitest::settle(result));
    ASSERT_TRUE(result->value.has_value());
    EXPECT_EQ(result->value->toString(), QStringLiteral("saved"));
    EXPECT_EQ(f.nav->depth(), 1);
    EXPECT_EQ(f.nav->currentPage()->objectName(), QStringLiteral("home"));
    EXPECT_EQ(page->parent(), nullptr) << "a closed page leaves the tree at once";
    // The page's deletion is posted, not immediate, so it is delivered by hand before the last
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST(Navigator, PopWithoutAValueCompletesWithNull)
{
    NavFixture f;
    auto result = uitest::watch(f.nav->pushNamed(QStringLiteral("/detail")));
    f.nav->pop();
    ASSERT_TRUE(uitest::settle(result));
    // The result has completed, so the outer value is present, and the QVariant inside it is the
    // invalid one.
    EXPECT_FALSE(result->value->isValid());
}

TEST(Navigator, TheFirstPageStays)
{
    NavFixture f;
    EXPECT_FALSE(f.nav->canPop());
    // The refused pop returns false and leaves the page in place.
    EXPECT_FALSE(f.nav->pop(1));
    EXPECT_EQ(f.nav->depth(), 1);
    EXPECT_EQ(f.nav->currentPage()->objectName(), QStringLiteral("home"));
}

TEST(Navigator, UnknownRouteWithoutAHandlerThrowsAtOnceAndPushesNothing)
{
    NavFixture f;
    try {
        (void)f.nav->pushNamed(QStringLiteral("/nowhere"));
        // Reached only when nothing was thrown. The error has to come from the call itself, since
        // this test settles no result.
        FAIL() << "an unknown route must throw";
    } catch (const ui::UnknownRouteError &e) {
        EXPECT_EQ(e.routeName(), QStringLiteral("/nowhere"));
        EXPECT_EQ(e.message(), QStringLiteral("找不到页面：/nowhere"));
    }
    // The lookup fails before the stack is touched, so only the first page remains.
    EXPECT_EQ(f.nav->depth(), 1);
}

TEST(Navigator, UnknownRouteHandlerBuildsThePageForAnyOtherName)
{
    NavFixture f;
    QStringList asked;
    // The handler gets the full settings and may decline by returning null, which leads to the
    // same error as having no handler.
    f.nav->setUnknownRouteHandler([&](const ui::RouteSettings &s) -> QWidget * {
        asked << s.name;
        return s.name == QStringLiteral("/refused") ? nullptr : namedPage(QStringLiteral("fallback"));
    });
    auto result = uitest::watch(f.nav->pushNamed(QStringLiteral("/old-link"), QStringLiteral("x")));
    // The route keeps the name that was asked for, although the page is the fallback.
    EXPECT_EQ(f.nav->currentRouteName(), QStringLiteral("/old-link"));
    EXPECT_EQ(f.nav->currentPage()->objectName(), QStringLiteral("fallback"));
    // A handler that gives no page leaves the name unknown.
    EXPECT_THROW((void)f.nav->pushNamed(QStringLiteral("/refused")), ui::UnknownRouteError);
    EXPECT_EQ(asked, (QStringList {QStringLiteral("/old-link"), QStringLiteral("/refused")}));
    // Registered names never reach the handler.
    (void)f.nav->pushNamed(QStringLiteral("/detail"), 1);
    EXPECT_EQ(asked.size(), 2);
}

TEST(Navigator, ReplacementCompletesTheReplacedRouteWithTheGivenResult)
{
    NavFixture f;
    auto first = uitest::watch(f.nav->pushNamed(QStringLiteral("/detail"), 1));
    // The 2 is the argument for the new page, while "replaced" is the result handed to whoever
    // awaits the old one.
    auto second = uitest::watch(f.nav->pushReplacementNamed(QStringLiteral("/detail"), 2, QStringLiteral("replaced")));
    ASSERT_TRUE(uitest::settle(first));
    EXPECT_EQ(first->value->toString(), QStringLiteral("replaced"));
    // Replacing swaps the top entry, so the depth stays at 2.
    EXPECT_EQ(f.nav->depth(), 2);
    EXPECT_EQ(f.nav->currentPage()->objectName(), QStringLiteral("detail-2"));
    f.nav->pop(7);
    ASSERT_TRUE(uitest::settle(second));
    // The replacement has a result of its own, independent of the one already completed.
    EXPECT_EQ(second->value->toInt(), 7);
}

TEST(Navigator, OnlyTheTopPageAndWhatLiesAboveItAreShown)
{
    NavFixture f;
    QWidget *home = f.nav->currentPage();
    (void)f.nav->pushNamed(QStringLiteral("/detail"), 1);
    QWidget *detail = f.nav->currentPage();
    // A covered page is hidden but stays alive, so it can be shown again when the page above it is
    // popped.
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(detail->isVisible());

    auto *card = new QLabel(QStringLiteral("card"));
    (void)f.nav->showDialog(card);
    EXPECT_TRUE(detail->isVisible()) << "the page under a dialog stays in view";
    EXPECT_TRUE(card->isVisible());
    // A dialog does not count as the current page, though topKind does report it.
    EXPECT_EQ(f.nav->currentPage(), detail);
    EXPECT_EQ(f.nav->topKind(), Navigator::RouteKind::Dialog);

    // The first pop takes the dialog, the second the detail page, which uncovers home.
    f.nav->pop();
    f.nav->pop();
    EXPECT_TRUE(home->isVisible());
}

TEST(Navigator, PopClosesTheDialogOnTopBeforeThePageBeneath)
{
    NavFixture f;
    auto page = uitest::watch(f.nav->pushNamed(QStringLiteral("/detail"), 1));
    auto dialog = uitest::watch(f.nav->showDialog(new QLabel(QStringLiteral("sure?"))));
    EXPECT_TRUE(f.nav->hasModal());
    f.nav->pop(true);
    ASSERT_TRUE(uitest::settle(dialog));
    EXPECT_TRUE(dialog->value->toBool());
    // Only the top route completes; the page beneath is still open and its result still pending.
    EXPECT_FALSE(page->done);
    EXPECT_FALSE(f.nav->hasModal());
    EXPECT_EQ(f.nav->currentRouteName(), QStringLiteral("/detail"));
}

TEST(Navigator, ContentClosesItsOwnRouteWithAResult)
{
    NavFixture f;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *button = new QPushButton(QStringLiteral("好"));
    layout->addWidget(button);
    // The button sits inside a layout, not at the top of the dialog, so the route has to be found
    // by climbing its parents.
    QObject::connect(button, &QPushButton::clicked, button, [button] { ui::closeEnclosingRoute(button, 5); });
    auto dialog = uitest::watch(f.nav->showDialog(content));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(uitest::settle(dialog));
    EXPECT_EQ(dialog->value->toInt(), 5);
    EXPECT_EQ(f.nav->depth(), 1);
}

TEST(Navigator, BarrierClickAndEscapeDismissWithoutAResultUnlessTheDialogForbidsIt)
{
    NavFixture f;
    auto content = [] {
        auto *w = new QLabel(QStringLiteral("body"));
        // Gives the card a real area in the centre, which leaves the corner clicked below to the
        // barrier.
        w->setMinimumSize(200, 100);
        return w;
    };

    auto clicked = uitest::watch(f.nav->showDialog(content()));
    QTest::mouseClick(f.nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(uitest::settle(clicked));
    EXPECT_FALSE(clicked->value->isValid());

    auto escaped = uitest::watch(f.nav->showDialog(content()));
    QTest::keyClick(f.nav->topRouteWidget(), Qt::Key_Escape);
    ASSERT_TRUE(uitest::settle(escaped));
    EXPECT_FALSE(escaped->value->isValid());

    ui::DialogOptions strict;
    // This one flag rules out both the barrier click and Escape.
    strict.modal.barrierDismissible = false;
    auto kept = uitest::watch(f.nav->showDialog(content(), strict));
    QTest::mouseClick(f.nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(f.nav->topRouteWidget(), Qt::Key_Escape);
    // Lets a mistaken dismissal arrive before the checks that the dialog is still open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(kept->done);
    EXPECT_TRUE(f.nav->hasModal());
}

TEST(Navigator, AClickOnTheDialogItselfDoesNotDismissIt)
{
    NavFixture f;
    auto *label = new QLabel(QStringLiteral("正文"));
    label->setMinimumSize(200, 100);
    auto dialog = uitest::watch(f.nav->showDialog(label));
    // A plain QLabel ignores mouse presses, so the event travels up to its parents, which must
    // still tell it from a click on the barrier.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->done);
}

TEST(Navigator, DialogIsCentredWithinItsInsetsAndAtMostItsWidth)
{
    NavFixture f(QSize(800, 600));
    auto *label = new QLabel(QStringLiteral("正文"));
    label->setFixedHeight(120);
    ui::DialogOptions o;
    o.maxWidth = 360;
    (void)f.nav->showDialog(label, o);
    // The card takes the full 360 allowed and keeps its fixed height of 120, which puts its corner
    // at 220, 240.
    EXPECT_EQ(label->geometry(), QRect((800 - 360) / 2, (600 - 120) / 2, 360, 120));
}

TEST(Navigator, BottomSheetSitsOnTheBottomEdgeWithinItsMargins)
{
    NavFixture f(QSize(400, 700));
    auto *label = new QLabel(QStringLiteral("正文"));
    label->setFixedHeight(200);
    ui::BottomSheetOptions o;
    o.margins = QMargins(12, 0, 12, 12);
    o.maxWidth = 520;
    (void)f.nav->showBottomSheet(label, o);
    // The margins leave 400 - 24 = 376 pixels, below the maximum of 520, so they decide the width.
    // The top is at 700 - 12 - 200 = 488.
    EXPECT_EQ(label->geometry(), QRect(12, 700 - 12 - 200, 400 - 24, 200));
}

TEST(Navigator, RoutesStillOpenWhenTheNavigatorGoesCompleteWithNull)
{
    auto f = std::make_unique<NavFixture>();
    auto page = uitest::watch(f->nav->pushNamed(QStringLiteral("/detail"), 1));
    auto dialog = uitest::watch(f->nav->showDialog(new QLabel(QStringLiteral("x"))));
    // Destroys the window and navigator while both routes are open. The watched results are held
    // outside the fixture, so they can still be read, and code awaiting them is not left hanging.
    f.reset();
    ASSERT_TRUE(uitest::settle(page));
    ASSERT_TRUE(uitest::settle(dialog));
    EXPECT_FALSE(page->value->isValid());
    EXPECT_FALSE(dialog->value->isValid());
}

TEST(Navigator, APageThatDeletesItselfLeavesTheStack)
{
    NavFixture f;
    auto page = uitest::watch(f.nav->pushNamed(QStringLiteral("/detail"), 1));
    // Deleting the widget goes past pop, so the navigator has to notice the destruction, complete
    // the route with null and show the page below.
    delete f.nav->currentPage();
    ASSERT_TRUE(uitest::settle(page));
    EXPECT_FALSE(page->value->isValid());
    EXPECT_EQ(f.nav->depth(), 1);
    EXPECT_TRUE(f.nav->currentPage()->isVisible());
}

TEST(Navigator, PopUntilStopsAtTheNamedPage)
{
    NavFixture f;
    (void)f.nav->pushNamed(QStringLiteral("/detail"), 1);
    f.nav->addRoute(QStringLiteral("/other"), [](const ui::RouteSettings &) { return namedPage(QStringLiteral("o")); });
    (void)f.nav->pushNamed(QStringLiteral("/other"));
    (void)f.nav->showDialog(new QLabel(QStringLiteral("d")));
    // Closes the dialog and "/other" but keeps the named page itself.
    f.nav->popUntil(QStringLiteral("/detail"));
    EXPECT_EQ(f.nav->depth(), 2);
    EXPECT_EQ(f.nav->currentRouteName(), QStringLiteral("/detail"));
    // With no page of that name the search runs down to the first page, which stays.
    f.nav->popUntil(QStringLiteral("/missing"));
    EXPECT_EQ(f.nav->depth(), 1);
}

TEST(Navigator, OfFindsTheNearestNavigatorAbove)
{
    NavFixture f;
    // A child of the page, so the lookup has to pass through at least one other widget on its way
    // up.
    auto *inner = new QWidget(f.nav->currentPage());
    EXPECT_EQ(Navigator::of(inner), f.nav);
    QWidget stray;
    EXPECT_EQ(Navigator::of(&stray), nullptr);
}

TEST(OverlayLayer, EntriesStayAboveRoutesOpenedLater)
{
    NavFixture f;
    auto *toast = new QLabel(QStringLiteral("已保存"));
    // Inserted before the two routes below open, so staying on top depends on the layer and not on
    // the order of creation.
    f.nav->overlay()->insert(toast);
    toast->setGeometry(600, 10, 180, 40);
    (void)f.nav->pushNamed(QStringLiteral("/detail"), 1);
    (void)f.nav->showDialog(new QLabel(QStringLiteral("d")));
    // childAt gives the topmost visible widget. The point 650, 20 lies inside the toast, which
    // spans 600 to 779 across and 10 to 49 down.
    EXPECT_EQ(f.nav->childAt(QPoint(650, 20)), toast);
    f.nav->overlay()->remove(toast);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(f.nav->overlay()->contains(toast));
}

TEST(OverlayLayer, AnEntryThatIgnoresClicksLetsThemThroughToThePage)
{
    NavFixture f;
    auto *page = new QWidget;
    auto *button = new QPushButton(QStringLiteral("按钮"), page);
    button->setGeometry(100, 100, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    (void)f.nav->push(page, {QStringLiteral("/p"), {}});

    auto *veil = new QWidget;
    // Qt skips widgets with this attribute when it looks for a mouse target, childAt included. The
    // veil covers the whole navigator, so without it the button could not be hit.
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    f.nav->overlay()->insert(veil, ui::OverlayFit::Fill);
    EXPECT_EQ(veil->geometry(), f.nav->rect());

    // The button's position is relative to its page, so the point is mapped into the navigator
    // before the lookup.
    const QPoint inButton = button->mapTo(f.nav, QPoint(10, 10));
    QWidget *hit = f.nav->childAt(inButton);
    // Asserted, not merely expected, because the click below is sent to the widget found here.
    ASSERT_EQ(hit, button);
    QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(OverlayLayer, FillEntriesFollowTheHostSize)
{
    NavFixture f;
    auto *entry = new QWidget;
    f.nav->overlay()->insert(entry, ui::OverlayFit::Fill);
    // The spy starts after the insertion, so it counts just the one resize that follows.
    QSignalSpy resized(f.nav->overlay(), &ui::OverlayLayer::hostResized);
    f.nav->resize(500, 300);
    EXPECT_EQ(entry->geometry(), QRect(0, 0, 500, 300));
    EXPECT_EQ(resized.count(), 1);
}
