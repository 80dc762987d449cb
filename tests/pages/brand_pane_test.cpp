// The brand pane of the sign-in page: its endless motions stand still in a test run while its
// pane-ins still bring the parts in, one after another, and nothing is left running when it goes.
#include "pages/auth/brand_motion.h"
#include "pages/auth/brand_pane.h"

#include "platform/async/clock.h"

#include "support/test_env.h"

#include <QPaintEvent>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

using login::BrandDensity;
using login::BrandPane;

namespace {

// Takes the test-run flag away for the life of the guard.
struct WithoutTestRunFlag
{
    QByteArray saved = qgetenv("TOLVANE_TEST_RUN");
    WithoutTestRunFlag() { qunsetenv("TOLVANE_TEST_RUN"); }
    ~WithoutTestRunFlag() { qputenv("TOLVANE_TEST_RUN", saved); }
};

// Waits until every part has come in and its entrance motion has stopped.
bool paneInsEnded(BrandPane &pane)
{
    return testsupport::waitUntil(
        [&] {
            for (auto *in : pane.paneIns())
                if (in->value() < 1.0 || in->animation()->state() == QAbstractAnimation::Running)
                    return false;
            return true;
        },
        3000);
}

} // namespace

TEST(BrandPane, InATestRunTheLoopingMotionsStandStill)
{
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    pane.show();
    EXPECT_NE(pane.watermark()->motion()->state(), QAbstractAnimation::Running);
    EXPECT_NE(pane.aura()->motion()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pane.watermark()->eased(), 0.0);
    EXPECT_EQ(pane.aura()->eased(), 0.0);
    // The pane-ins run all the same.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            for (auto *in : pane.paneIns())
                if (in->value() < 1.0)
                    return false;
            return true;
        },
        3000));
}

TEST(BrandPane, OutsideATestRunTheyMoveForthAndBackEveryEightSeconds)
{
    WithoutTestRunFlag flag;
    BrandPane pane(BrandDensity::narrow);
    pane.resize(440, 800);
    pane.show();
    for (QVariantAnimation *motion : {pane.watermark()->motion(), pane.aura()->motion()}) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return motion->state() == QAbstractAnimation::Running; }, 3000));
        EXPECT_EQ(motion->loopCount(), -1);
        EXPECT_EQ(motion->duration(), 16000);
        EXPECT_EQ(motion->keyValueAt(0.5).toDouble(), 1.0);
        EXPECT_EQ(motion->endValue().toDouble(), 0.0);
    }
}

TEST(BrandPane, TheMotionsRestWhileThePaneCannotBeSeenAndRepaintOnlyWhenTheyMoveAStep)
{
    WithoutTestRunFlag flag;
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    QVariantAnimation *aura = pane.aura()->motion();
    QVariantAnimation *watermark = pane.watermark()->motion();
    auto running = [&] {
        return aura->state() == QAbstractAnimation::Running && watermark->state() == QAbstractAnimation::Running;
    };
    auto resting = [&] {
        return aura->state() != QAbstractAnimation::Running && watermark->state() != QAbstractAnimation::Running;
    };
    EXPECT_TRUE(resting()); // never shown: nothing ticks

    pane.show();
    ASSERT_TRUE(testsupport::waitUntil(running, 3000));
    // Once the parts have come in, the motions tick at every frame for a second, but the drawing
    // moves by a few steps only.
    ASSERT_TRUE(paneInsEnded(pane));
    QTest::qWait(50);
    const int auraBefore = pane.aura()->paints();
    const int watermarkBefore = pane.watermark()->paints();
    QTest::qWait(1000);
    EXPECT_LT(pane.aura()->paints() - auraBefore, 15);
    EXPECT_LT(pane.watermark()->paints() - watermarkBefore, 15);

    pane.hide();
    EXPECT_TRUE(testsupport::waitUntil(resting, 3000));
    const int stoodAt = aura->currentTime();
    QTest::qWait(100);
    EXPECT_EQ(aura->currentTime(), stoodAt);
    pane.show();
    EXPECT_TRUE(testsupport::waitUntil(running, 3000));
    EXPECT_GE(aura->currentTime(), stoodAt); // goes on from where it stood

    pane.showMinimized();
    EXPECT_TRUE(testsupport::waitUntil(resting, 3000));
}

TEST(BrandPane, TheBreathingGlowRepaintsOnlyThePartThatChanges)
{
    WithoutTestRunFlag flag;
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    pane.show();
    login::Aura *aura = pane.aura();
    ASSERT_TRUE(paneInsEnded(pane));
    QTest::qWait(50);

    struct PaintRects : QObject
    {
        QList<QRect> rects;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent *>(event)->rect());
            return false;
        }
    } seen;
    aura->installEventFilter(&seen);
    const int before = aura->paints();
    ASSERT_TRUE(testsupport::waitUntil([&] { return aura->paints() > before + 1; }, 3000));
    aura->removeEventFilter(&seen);

    const QRect changing = aura->changingRect();
    EXPECT_LT(changing.width() * changing.height(), aura->width() * aura->height() / 2)
        << "past 0.7 of its radius the glow is clear at every step";
    ASSERT_FALSE(seen.rects.isEmpty());
    for (const QRect &r : std::as_const(seen.rects))
        EXPECT_TRUE(changing.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    testsupport::saveScreenshot(&pane, QStringLiteral("brand_pane_wide_breathing"));
}

TEST(BrandPane, PartsComeInAfterTheirDelays)
{
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    BrandPane pane(BrandDensity::wide);
    const auto ins = pane.paneIns();
    QList<int> delays;
    for (auto *in : ins)
        delays.append(in->delayMs());
    EXPECT_EQ(delays, (QList<int> {0, 180, 260, 340}));
    EXPECT_TRUE(ins[0]->started());
    EXPECT_FALSE(ins[1]->started());
    clock.advance(180);
    EXPECT_TRUE(ins[1]->started());
    EXPECT_FALSE(ins[2]->started());
    clock.advance(160);
    EXPECT_TRUE(ins[3]->started());
    EXPECT_EQ(ins[3]->animation()->duration(), 600);

    // Narrow has no feature rows.
    BrandPane narrow(BrandDensity::narrow);
    EXPECT_EQ(narrow.paneIns().size(), 3);
}

TEST(BrandPane, LeavingBeforeTheLastDelayLeavesNoTimer)
{
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    auto pane = std::make_unique<BrandPane>(BrandDensity::wideCompact);
    EXPECT_EQ(clock.pendingTimers(), 3);
    clock.advance(200);
    EXPECT_EQ(clock.pendingTimers(), 2);
    pane.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(BrandPane, TheWatermarkTakesItsShareOfTheRemainingHeight)
{
    struct Case
    {
        BrandDensity density;
        double available;
        double size;
    };
    const Case cases[] = {
        {BrandDensity::wide, 400, 248},
        {BrandDensity::wide, 700, 330},
        {BrandDensity::wide, 100, 140},
        {BrandDensity::wideCompact, 300, 174},
        {BrandDensity::wideCompact, 600, 240},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(login::watermarkSizeFor(c.density, c.available), c.size);

    // A wide window 700 high: the compact pane, its watermark 0.58 of what is left, at most 240.
    BrandPane pane(BrandDensity::wideCompact);
    pane.resize(560, 700);
    pane.show();
    QCoreApplication::processEvents();
    const QWidget *holder = pane.watermark()->parentWidget();
    EXPECT_DOUBLE_EQ(pane.watermark()->paneSize(), std::min(240.0, std::max(140.0, holder->height() * 0.58)));
    EXPECT_LE(pane.watermark()->paneSize(), 240.0);
    testsupport::saveScreenshot(&pane, QStringLiteral("brand_pane_wide_compact"));
}
