// The brand pane of the sign-in page: its endless motions stand still in a test run while its
// pane-ins still bring the parts in, one after another, and nothing is left running when it goes.
#include "pages/auth/brand_motion.h"
#include "pages/auth/brand_pane.h"

#include "design_system/app_motion.h"
#include "platform/async/clock.h"

#include "support/test_env.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>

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

// Time moved by hand. It counts the motion's wake-ups (each one sets the timer for the next), and
// its wall time can be set back while its timers keep their own time, as a system's do.
struct CountingClock : async::Clock
{
    async::ManualClock manual;
    qint64 wallShift = 0;
    int timersSet = 0;
    QDateTime now() const override { return manual.now().addMSecs(wallShift); }
    async::Subscription schedule(qint64 ms, QObject *context, std::function<void()> fn) override
    {
        ++timersSet;
        return manual.schedule(ms, context, std::move(fn));
    }
};

} // namespace

TEST(BrandPane, InATestRunTheLoopingMotionsStandStill)
{
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    pane.show();
    EXPECT_FALSE(pane.watermark()->motion()->isRunning());
    EXPECT_FALSE(pane.aura()->motion()->isRunning());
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
    for (login::BreathingMotion *motion : {pane.watermark()->motion(), pane.aura()->motion()})
        EXPECT_TRUE(testsupport::waitUntil([&] { return motion->isRunning(); }, 3000));
    using login::BreathingMotion;
    EXPECT_EQ(BreathingMotion::kLoopMs, 16000);
    EXPECT_EQ(BreathingMotion::valueAt(0), 0.0);
    EXPECT_EQ(BreathingMotion::valueAt(4000), 0.5);
    EXPECT_EQ(BreathingMotion::valueAt(8000), 1.0);
    EXPECT_EQ(BreathingMotion::valueAt(12000), 0.5);
    EXPECT_EQ(BreathingMotion::valueAt(16000), 0.0);
}

// Over two loops, millisecond by millisecond, the motion tells of each new step at the very
// instant it is reached and at no other, and it never holds more than one timer: nothing wakes
// the program between two steps.
TEST(BrandPane, TheMotionWakesOnlyAtTheInstantsItsStepChanges)
{
    WithoutTestRunFlag flag;
    CountingClock counting;
    async::ManualClock &clock = counting.manual;
    async::ScopedClock scoped(&counting);
    login::Aura aura(440);
    login::BreathingMotion *motion = aura.motion();
    QList<int> told;
    QObject::connect(motion, &login::BreathingMotion::stepChanged, &aura, [&](int step) { told.append(step); });
    aura.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return motion->isRunning(); }, 3000));

    int shown = 0;
    QList<int> expected;
    for (qint64 t = 1; t <= 2 * login::BreathingMotion::kLoopMs; ++t) {
        clock.advance(1);
        ASSERT_LE(clock.pendingTimers(), 1) << t;
        const int now = int(std::lround(appEase(login::BreathingMotion::valueAt(t)) * login::kBreathingSteps));
        if (now != shown) {
            expected.append(now);
            shown = now;
        }
        ASSERT_EQ(motion->step(), now) << t;
        ASSERT_EQ(told.size(), expected.size()) << t;
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(told.size(), 4 * login::kBreathingSteps); // up and down, twice
    EXPECT_EQ(counting.timersSet, told.size() + 1) << "it woke between two steps";
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_EQ(std::abs(told[i] - told[i - 1]), 1) << i;

    // Hidden, it holds no timer and stands where it was.
    aura.hide();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !motion->isRunning(); }, 3000));
    EXPECT_EQ(clock.pendingTimers(), 0);
    const qint64 stoodAt = motion->currentTime();
    clock.advance(5000);
    EXPECT_EQ(motion->currentTime(), stoodAt);
    EXPECT_EQ(told.size(), 4 * login::kBreathingSteps);
}

TEST(BrandPane, AWallClockSetBackDoesNotStopTheMotion)
{
    WithoutTestRunFlag flag;
    CountingClock counting;
    async::ScopedClock scoped(&counting);
    login::Aura aura(440);
    login::BreathingMotion *motion = aura.motion();
    int told = 0;
    QObject::connect(motion, &login::BreathingMotion::stepChanged, &aura, [&] { ++told; });
    aura.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return motion->isRunning(); }, 3000));
    counting.manual.advance(3000);
    counting.wallShift = -3600 * 1000;
    const int before = told;
    for (int i = 0; i < login::BreathingMotion::kLoopMs; i += 10)
        counting.manual.advance(10);
    EXPECT_GE(told - before, 2 * login::kBreathingSteps - 2) << "a whole loop's steps";
}

TEST(BrandPane, TheMotionsRestWhileThePaneCannotBeSeenAndRepaintOnlyWhenTheyMoveAStep)
{
    WithoutTestRunFlag flag;
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    login::BreathingMotion *aura = pane.aura()->motion();
    login::BreathingMotion *watermark = pane.watermark()->motion();
    auto running = [&] { return aura->isRunning() && watermark->isRunning(); };
    auto resting = [&] { return !aura->isRunning() && !watermark->isRunning(); };
    EXPECT_TRUE(resting()); // never shown: nothing ticks

    pane.show();
    ASSERT_TRUE(testsupport::waitUntil(running, 3000));
    // Once the parts have come in, the drawing moves by a few steps a second only.
    ASSERT_TRUE(paneInsEnded(pane));
    QTest::qWait(50);
    const int auraBefore = pane.aura()->paints();
    const int watermarkBefore = pane.watermark()->paints();
    QTest::qWait(1000);
    EXPECT_LT(pane.aura()->paints() - auraBefore, 15);
    EXPECT_LT(pane.watermark()->paints() - watermarkBefore, 15);

    pane.hide();
    EXPECT_TRUE(testsupport::waitUntil(resting, 3000));
    const qint64 stoodAt = aura->currentTime();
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

// The motions repaint only the parts a step moves. Step by step over a whole loop, what the window
// holds after those partial repaints is what a paint of the whole pane gives, and most steps
// repaint a small part of the watermark.
TEST(BrandPane, WhatEachStepRepaintsLeavesTheWindowAsAWholePaintWould)
{
    WithoutTestRunFlag flag;
    async::ManualClock clock;
    async::ScopedClock scoped(&clock);
    BrandPane pane(BrandDensity::wide);
    pane.resize(600, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    clock.advance(400); // the last part's delay
    ASSERT_TRUE(paneInsEnded(pane));
    login::BreathingMotion *aura = pane.aura()->motion();
    login::BreathingMotion *watermark = pane.watermark()->motion();
    ASSERT_TRUE(testsupport::waitUntil([&] { return aura->isRunning() && watermark->isRunning(); }, 3000));

    auto screen = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        auto *image = dynamic_cast<QImage *>(pane.backingStore()->paintDevice());
        return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
    };
    ASSERT_FALSE(screen().isNull());
    const QRect whole = pane.watermark()->rect();
    int steps = 0;
    int small = 0;
    for (qint64 elapsed = 0; elapsed < login::BreathingMotion::kLoopMs;) {
        const auto untilNext = [](login::BreathingMotion *m) {
            return login::BreathingMotion::nextStepChange(m->currentTime()) - m->currentTime();
        };
        const qint64 wait = std::min(untilNext(aura), untilNext(watermark));
        const int from = watermark->step();
        clock.advance(wait);
        elapsed += wait;
        const QImage shown = screen();
        const QImage fresh = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown, fresh) << "at step " << watermark->step() << " of the watermark, " << aura->step()
                                << " of the glow";
        if (watermark->step() != from) {
            const QRect area = pane.watermark()->stepArea(from, watermark->step()).boundingRect();
            small += area.width() * area.height() * 4 < whole.width() * whole.height();
        }
        ++steps;
    }
    EXPECT_GE(steps, 2 * login::kBreathingSteps);
    EXPECT_GE(small, login::kBreathingSteps);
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
