/*
 * Drives toasts in a real window whose time the tests move by hand. A test raises a toast from a
 * page, runs the event loop so that its card is built, advances the clock to the end of the
 * display time and then waits for the exit to finish. The toast functions are static and identify
 * a toast by its text, so the tests look up cards, live messages and leaving toasts by that text.
 * Placement, limits, taps and the removal of the overlay layer are read from the widget tree.
 */
#include "design_system/app_toast.h"
#include "design_system/components/app_page_background.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"

#include "support/test_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown window: a theme scope around a navigator with one page, on a clock the test moves.
struct ToastWindow
{
    // The scoped clock points at this one, so the order of these two members matters: the manual
    // clock must be built first and destroyed last.
    async::ManualClock clock;
    async::ScopedClock scoped {&clock};
    std::unique_ptr<ThemeScope> window = std::make_unique<ThemeScope>();
    ui::Navigator *nav = new ui::Navigator;
    // Filled by the route builder when the first page is pushed. The tests pass it as the widget a
    // toast is asked from.
    QWidget *page = nullptr;

    explicit ToastWindow(QSize size, AppThemeMode mode = AppThemeMode::light)
    {
        window->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        window->setContent(nav);
        // The builder captures this object, so a ToastWindow has to stay where it was constructed.
        nav->addRoute(QStringLiteral("/"), [this](const ui::RouteSettings &) {
            page = new AppPageBackground(nullptr, false);
            page->setObjectName(QStringLiteral("page"));
            return page;
        });
        nav->pushNamed(QStringLiteral("/"));
        window->resize(size);
        window->show();
        settle();
    }
    ~ToastWindow()
    {
        // The window goes while the manual clock is still installed, before the members are
        // destroyed in reverse order.
        window.reset();
        // The layer's teardown is finished on the next turn of the loop.
        QCoreApplication::processEvents();
    }

    static void settle()
    {
        // One pass may post new events, such as a layout request after a card was added, so a few
        // passes are run to let them be handled too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void resize(QSize size)
    {
        window->resize(size);
        settle();
    }
    QWidget *card(const QString &message) const
    {
        // A card's object name is the prefix followed by its text. The result is null when no card
        // with that text exists, which the tests use as proof of absence.
        return window->findChild<QWidget *>(QStringLiteral("app-toast-") + message);
    }
    QList<QWidget *> cards() const
    {
        QList<QWidget *> out;
        // The layer that holds the cards shares their name prefix, so it is left out by its full
        // name; otherwise every count would be one too high.
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("app-toast-"))
                && w->objectName() != QStringLiteral("app-toast-layer"))
                out.append(w);
        return out;
    }
    // The card's rectangle in window coordinates.
    QRect cardRect(const QString &message) const
    {
        QWidget *c = card(message);
        // A missing card gives an invalid rectangle, which a test can tell from a real position
        // with isValid.
        return c ? QRect(c->mapTo(window.get(), QPoint(0, 0)), c->size()) : QRect();
    }
    // Runs the loop until the toast has finished leaving (its exit takes 150 ms).
    bool waitGone(const QString &message)
    {
        // Both conditions are needed, since the list of live messages and the widget tree are
        // separate. The manual clock is not moved here, so no other toast reaches its end because
        // of this wait.
        return testsupport::waitUntil(
            [&] { return !AppToast::liveMessages().contains(message) && !card(message); }, 2000);
    }
};

} // namespace

TEST(AppToast, RepeatedTextRestartsTheCountdownOfTheShownToast)
{
    ToastWindow w(QSize(1440, 900));
    AppToast::show(w.page, QStringLiteral("已保存"));
    w.settle();
    ASSERT_NE(w.card(QStringLiteral("已保存")), nullptr);

    // Stops 1000 ms short of the 3000 ms a toast stays in a wide window.
    w.clock.advance(2000);
    AppToast::show(
        w.page, QStringLiteral("已保存"), {.icon = QStringLiteral("check"), .actionLabel = QStringLiteral("撤销")});
    w.settle();
    // The second call gave the same text an icon and an action, yet it updates the existing toast
    // instead of adding a card.
    EXPECT_EQ(w.cards().size(), 1);
    EXPECT_EQ(AppToast::liveMessages(), QStringList {QStringLiteral("已保存")});

    // Three seconds from the first showing have passed, but only two from the second.
    w.clock.advance(2000);
    EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("已保存")));
    // Now 5000 ms from the first showing and 3000 from the second, so the restarted countdown ends
    // exactly here.
    w.clock.advance(1000);
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("已保存")));
    ASSERT_TRUE(w.waitGone(QStringLiteral("已保存")));

    // After it has left, the same text is a new toast again.
    AppToast::show(w.page, QStringLiteral("已保存"));
    w.settle();
    EXPECT_NE(w.card(QStringLiteral("已保存")), nullptr);
    EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("已保存")));
}

TEST(AppToast, TheTextOfALeavingToastIsNotShownAgain)
{
    ToastWindow w(QSize(1440, 900));
    AppToast::show(w.page, QStringLiteral("已删除"));
    w.settle();
    w.clock.advance(3000);
    ASSERT_TRUE(AppToast::isLeaving(QStringLiteral("已删除")));
    // Asked for while the old card is still on its way out. The request is dropped, not queued:
    // there is one card now, and nothing is live once it has gone.
    AppToast::show(w.page, QStringLiteral("已删除"));
    w.settle();
    EXPECT_EQ(w.cards().size(), 1);
    ASSERT_TRUE(w.waitGone(QStringLiteral("已删除")));
    EXPECT_TRUE(AppToast::liveMessages().isEmpty());
}

TEST(AppToast, AtMostFourStayAndTheOldestMakesWay)
{
    ToastWindow w(QSize(1440, 900));
    for (const char *t : {"一", "二", "三", "四"})
        AppToast::show(w.page, QString::fromUtf8(t));
    w.settle();
    EXPECT_EQ(w.cards().size(), 4);

    AppToast::show(w.page, QStringLiteral("五"));
    // Checked before the loop runs, so the oldest is sent away within the call that raised the
    // fifth.
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("一")));
    w.settle();
    EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("五")));
    testsupport::saveScreenshot(w.window.get(), QStringLiteral("toasts_wide_limit"));
    ASSERT_TRUE(w.waitGone(QStringLiteral("一")));
    EXPECT_EQ(AppToast::liveMessages(),
        (QStringList {QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五")}));
    // Leaving toasts do not count: a sixth makes only "二" leave.
    AppToast::show(w.page, QStringLiteral("六"));
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("二")));
    EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("三")));
}

TEST(AppToast, TextsRaisedBeforeAnyCardIsBuiltAreKeptUnlessTheLimitDropsThem)
{
    ToastWindow w(QSize(1440, 900));
    // No loop runs between these calls, so the texts are live while their cards are still to be
    // built.
    AppToast::show(w.page, QStringLiteral("甲"));
    AppToast::show(w.page, QStringLiteral("乙"));
    EXPECT_EQ(AppToast::liveMessages(), (QStringList {QStringLiteral("甲"), QStringLiteral("乙")}));
    // Two waiting texts and three more make five, one over the limit of four.
    for (const char *t : {"丙", "丁", "戊"})
        AppToast::show(w.page, QString::fromUtf8(t));
    // "甲" had no card yet: it goes at once instead of leaving.
    EXPECT_FALSE(AppToast::liveMessages().contains(QStringLiteral("甲")));
    w.settle();
    EXPECT_EQ(w.cards().size(), 4);
    EXPECT_EQ(w.card(QStringLiteral("甲")), nullptr);
}

TEST(AppToast, DurationAndPlacementFollowTheWindowWidthAtTheThreshold)
{
    struct Case
    {
        int width;
        bool wide;
        int displayMs;
    };
    // 420 belongs to the wide side: 420 gives 3000 ms and the top right corner, while 419 gives
    // 2500 ms and a place near the bottom.
    const Case cases[] = {{421, true, 3000}, {420, true, 3000}, {419, false, 2500}, {390, false, 2500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ToastWindow w(QSize(c.width, 844));
        AppToast::show(w.page, QStringLiteral("已办结"));
        w.settle();
        const QRect r = w.cardRect(QStringLiteral("已办结"));
        ASSERT_TRUE(r.isValid());
        if (c.wide) {
            // QRect::right() is the last column inside, so one is added to get the edge. At width
            // 421 that edge is at 421 - 14 = 407.
            EXPECT_EQ(r.right() + 1, c.width - 14);
            EXPECT_EQ(r.top(), 12);
            EXPECT_LE(r.width(), 420);
        } else {
            EXPECT_EQ(r.left(), 24);
            // A narrow card fills the width between its margins: at 390 it runs from 24 to 366,
            // and its lower edge lies at 844 - 88 = 756.
            EXPECT_EQ(r.right() + 1, c.width - 24);
            EXPECT_EQ(r.bottom() + 1, 844 - 88);
        }
        // One millisecond before the end and then the end itself pin the display time exactly.
        w.clock.advance(c.displayMs - 1);
        EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("已办结")));
        w.clock.advance(1);
        EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("已办结")));
        // The toast must be gone before the next width is tried, because the same text is raised
        // again there.
        ASSERT_TRUE(w.waitGone(QStringLiteral("已办结")));
    }
}

TEST(AppToast, StacksOldestFirstWithTheirGaps)
{
    {
        ToastWindow w(QSize(1440, 900), AppThemeMode::dark);
        AppToast::show(w.page, QStringLiteral("第一条通知"));
        AppToast::show(w.page, QStringLiteral("第二条"), {.icon = QStringLiteral("check_circle")});
        AppToast::show(
            w.page, QStringLiteral("已办结 3 条"), {.actionLabel = QStringLiteral("撤销"), .onAction = [] {}});
        w.settle();
        // The condition is never true, so this is a plain wait of 260 ms that keeps the event loop
        // running.
        testsupport::waitUntil([] { return false; }, 260); // let the stack finish growing
        const QRect a = w.cardRect(QStringLiteral("第一条通知"));
        const QRect b = w.cardRect(QStringLiteral("第二条"));
        // bottom() is the last row inside the card, so touching cards would give 0 here and the
        // result is the true gap.
        EXPECT_EQ(b.top() - a.bottom() - 1, 8);
        EXPECT_EQ(a.right(), b.right());
        testsupport::saveScreenshot(w.window.get(), QStringLiteral("toasts_wide_dark"));
    }
    {
        ToastWindow w(QSize(390, 844));
        AppToast::show(w.page, QStringLiteral("第一条通知"));
        AppToast::show(
            w.page, QStringLiteral("已办结 3 条"), {.actionLabel = QStringLiteral("撤销"), .onAction = [] {}});
        w.settle();
        testsupport::waitUntil([] { return false; }, 260);
        const QRect a = w.cardRect(QStringLiteral("第一条通知"));
        const QRect b = w.cardRect(QStringLiteral("已办结 3 条"));
        EXPECT_EQ(b.top() - a.bottom() - 1, 7);
        // In a narrow window the newest card takes the lowest place and the older one sits above
        // it.
        EXPECT_EQ(b.bottom() + 1, 844 - 88);
        testsupport::saveScreenshot(w.window.get(), QStringLiteral("toasts_narrow_light"));
    }
}

TEST(AppToast, ATurnToTheOtherWidthHidesTheToastUntilItTurnsBack)
{
    ToastWindow w(QSize(800, 600));
    AppToast::show(w.page, QStringLiteral("宽屏提示"));
    w.settle();
    ASSERT_NE(w.card(QStringLiteral("宽屏提示")), nullptr);

    // 400 lies under the threshold of 420, so the window changes from the wide placement to the
    // narrow one.
    w.resize(QSize(400, 600));
    EXPECT_EQ(w.card(QStringLiteral("宽屏提示")), nullptr);
    // Hidden, its timer stopped: time passing does not end it.
    w.clock.advance(10000);
    EXPECT_TRUE(AppToast::liveMessages().contains(QStringLiteral("宽屏提示")));

    w.resize(QSize(800, 600));
    ASSERT_NE(w.card(QStringLiteral("宽屏提示")), nullptr);
    // No time passed before the toast was hidden and the 10 seconds in between did not count, so
    // it still has its full 3000 ms.
    w.clock.advance(3000);
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("宽屏提示")));
}

TEST(AppToast, TapsDismissPlainToastsAndRunActions)
{
    ToastWindow w(QSize(1440, 900));
    int undone = 0;
    AppToast::show(w.page, QStringLiteral("普通"));
    AppToast::show(
        w.page, QStringLiteral("已办结"), {.actionLabel = QStringLiteral("撤销"), .onAction = [&] { ++undone; }});
    w.settle();
    QWidget *plain = w.card(QStringLiteral("普通"));
    QWidget *withAction = w.card(QStringLiteral("已办结"));
    ASSERT_TRUE(plain && withAction);

    // A click 20 pixels from the left edge lands on the body, away from any action label.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(20, plain->height() / 2));
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("普通")));

    // The body of a toast with an action does not dismiss it.
    QTest::mouseClick(withAction, Qt::LeftButton, {}, QPoint(20, withAction->height() / 2));
    EXPECT_FALSE(AppToast::isLeaving(QStringLiteral("已办结")));
    EXPECT_EQ(undone, 0);
    // The action label sits at the right edge.
    QTest::mouseClick(withAction, Qt::LeftButton, {}, QPoint(withAction->width() - 18, withAction->height() / 2));
    EXPECT_TRUE(AppToast::isLeaving(QStringLiteral("已办结")));
    EXPECT_EQ(undone, 1);
}

TEST(AppToast, WithoutAnOverlayNothingIsShownAndTheSinkHearsNothingEither)
{
    // A test that waits for a toast asked of a widget no longer on screen must fail, as the user
    // would see nothing.
    AppToast::TestSink sink;
    // No navigator above it, hence no overlay to put a toast in. The null context below ends the
    // same way.
    QWidget bare;
    bare.resize(800, 600);
    AppToast::show(&bare, QStringLiteral("无处显示"));
    AppToast::show(nullptr, QStringLiteral("没有上下文"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppToast::liveMessages().isEmpty());
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(AppToast, TheLayerLeavesTheOverlayWithTheLastToast)
{
    ToastWindow w(QSize(1440, 900));
    AppToast::show(w.page, QStringLiteral("一次"));
    w.settle();
    EXPECT_EQ(w.nav->overlay()->entries().size(), 1);
    w.clock.advance(3000);
    ASSERT_TRUE(w.waitGone(QStringLiteral("一次")));
    // The overlay entry may go a little later than the last card, so it gets a wait of its own.
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.nav->overlay()->entries().isEmpty(); }, 1000));
}
