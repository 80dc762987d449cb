/*
 * Checks the boot screen from its arithmetic up to its pixels. Pure functions turn the animation's
 * progress, 0 to 1, into a pulse and an opacity for each of three dots; the widget loops that
 * progress until it is told it is ready, then stops the dots, fades out and hides for good.
 * Animations are paused and set to a chosen time, so the checks do not depend on the speed of the
 * machine. The last test starts the real host window and samples its screenshot.
 */
#include "app_delegate.h"
#include "engine_view_controller.h"
#include "main_window.h"

#include "boot_splash.h"

#include "platform/ui/engine_view.h"

#include "support/test_env.h"

#include <QImage>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {
// Stands first in the test, so the global is cleared only after the window and the delegate are
// gone.
struct ResetActiveController
{
    ~ResetActiveController() { activeController = nullptr; }
};
} // namespace

TEST(ThreeDots, PulseRunsLeftToRightAsATriangleWave)
{
    struct Case
    {
        double v;
        int index;
        double pulse;
    };
    // Each dot runs a third of a cycle behind the one before. With p = v - index / 3, wrapped into
    // 0 to 1, the pulse is 1 - |2p - 1|. For v = 0 and dot 1, p is 2/3 and the pulse 2/3; for v =
    // 5/6 it is 1/2, the peak.
    const Case cases[] = {
        {0.0, 0, 0.0},
        {0.25, 0, 0.5},
        {0.5, 0, 1.0},
        {0.75, 0, 0.5},
        {1.0, 0, 0.0},
        {0.0, 1, 2.0 / 3.0},
        {1.0 / 3.0, 1, 0.0},
        {0.5, 1, 1.0 / 3.0},
        {5.0 / 6.0, 1, 1.0},
        {0.0, 2, 2.0 / 3.0},
        {2.0 / 3.0, 2, 0.0},
        {1.0 / 6.0, 2, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(threeDotsPulse(c.v, c.index), c.pulse, 1e-9) << "v " << c.v << " dot " << c.index;
}

TEST(ThreeDots, OpacityStaysBetweenRestAndFull)
{
    for (int step = 0; step <= 100; ++step) {
        const double v = step / 100.0;
        for (int i = 0; i < 3; ++i) {
            const double o = threeDotsOpacity(v, i);
            EXPECT_GE(o, 0.22);
            EXPECT_LE(o, 1.0);
            // The pulse is scaled into the range above the resting value: 0 gives 0.22 and 1 gives
            // 0.22 + 0.78 = 1.
            EXPECT_NEAR(o, 0.22 + 0.78 * threeDotsPulse(v, i), 1e-12);
        }
    }
    EXPECT_NEAR(threeDotsOpacity(0.5, 0), 1.0, 1e-12);
    EXPECT_NEAR(threeDotsOpacity(0.0, 0), 0.22, 1e-12);
}

TEST(BootSplash, DotsRepeatEvery1300MsUntilReady)
{
    BootSplash splash;
    auto *dots = splash.dotsAnimation();
    EXPECT_EQ(dots->state(), QAbstractAnimation::Running);
    EXPECT_EQ(dots->duration(), 1300);
    EXPECT_EQ(dots->loopCount(), -1);
    // Paused before the time is set, so the loop cannot move on before the value is read: 650 of
    // 1300 ms is 0.5.
    dots->pause();
    dots->setCurrentTime(650);
    EXPECT_NEAR(splash.dotsValue(), 0.5, 1e-9);
}

TEST(BootSplash, WhenReadyTheDotsStopAndItFadesOutThenRendersNothing)
{
    QWidget host;
    host.resize(800, 600);
    // The host owns the splash as its parent, so it needs no delete and goes with the host.
    auto *splash = new BootSplash(&host);
    splash->resize(host.size());
    host.show();
    QSignalSpy gone(splash, &BootSplash::gone);

    splash->setReady(false);
    // Reporting "not ready" leaves the splash as it is; only the call with true stops the dots and
    // starts the fade.
    EXPECT_FALSE(splash->isReady());
    splash->setReady(true);
    EXPECT_EQ(splash->dotsAnimation()->state(), QAbstractAnimation::Stopped);
    auto *fade = splash->fadeAnimation();
    EXPECT_EQ(fade->duration(), 300);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);

    fade->pause();
    fade->setCurrentTime(150);
    EXPECT_GT(splash->opacity(), 0.0);
    EXPECT_LT(splash->opacity(), 1.0);
    // Ease-out: past halfway through the fade by half the time.
    EXPECT_LT(splash->opacity(), 0.5);
    EXPECT_FALSE(splash->isGone());

    fade->resume();
    // Jumps to the end of the 300 ms instead of waiting them out. The splash is then waited for,
    // as it may finish a little later than the animation.
    fade->setCurrentTime(300);
    ASSERT_TRUE(testsupport::waitUntil([&] { return splash->isGone(); }));
    EXPECT_EQ(gone.count(), 1);
    EXPECT_FALSE(splash->isVisible());
    // Once gone it is hidden and also lets the mouse through, so it cannot take clicks meant for
    // the widgets below.
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Nothing turns it back.
    splash->setReady(true);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(gone.count(), 1);
}

TEST(BootSplash, TheHostWindowShowsTheBootScreenFromItsFirstFrame)
{
    ResetActiveController reset;
    AppDelegate delegate;
    MainWindow window;
    window.resize(1440, 900);
    window.show();
    delegate.applicationDidFinishLaunching();

    auto *splash = window.controller()->view()->rootWidget()->findChild<BootSplash *>();
    ASSERT_NE(splash, nullptr);
    // 1300 * 5 / 6 is 1083 in whole milliseconds, about 0.833 of the cycle. Dot 1 is then at its
    // peak and the other two at a pulse of about 1/3.
    splash->dotsAnimation()->pause();
    // The middle dot at the top of its pulse, the others on the way.
    splash->dotsAnimation()->setCurrentTime(1300 * 5 / 6);
    // The splash gets its size from the window's layout, which may need a few events; a picture
    // taken earlier could miss the corners sampled below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return splash->size() == window.centralWidget()->size(); }));

    const QString path = testsupport::saveScreenshot(&window, QStringLiteral("boot_splash"));
    ASSERT_FALSE(path.isEmpty());
    const QImage shot = window.grab().toImage();
    // The picture is in device pixels while the coordinates below are in window units, so each is
    // multiplied by the ratio: at 2.0, x = 720 reads pixel 1440.
    const double dpr = shot.devicePixelRatio();
    auto at = [&](double x, double y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))); };
    // The dark fill in a corner far from both glows.
    EXPECT_EQ(at(1430, 10).rgb(), QColor(0x0A, 0x0D, 0x10).rgb());
    // The seal-red glow warms the area above the centre.
    const QColor glow = at(720, 250);
    EXPECT_GT(glow.red(), glow.blue());
    EXPECT_GT(glow.red(), 0x0A + 10);
    // The blue glow lifts the bottom-left corner's blue.
    const QColor corner = at(5, 895);
    EXPECT_GT(corner.blue(), corner.red());
    // Light text in the centre column (the product name) and in the bottom lines.
    auto brightest = [&](QRect area) {
        // Takes the brightest pixel of the area, so the check holds wherever the letters fall and
        // whatever their shapes. QRect's right and bottom still belong to the area, hence the <=
        // in both loops.
        int best = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, qGray(shot.pixel(int(x * dpr), int(y * dpr))));
        return best;
    };
    EXPECT_GT(brightest(QRect(660, 440, 120, 40)), 200) << "the product name";
    // The limit is far lower than for the name because these lines are drawn dimmer, yet it lies
    // well above the dark fill, whose grey value is about 12.
    EXPECT_GT(brightest(QRect(600, 840, 240, 30)), 50) << "the small lines at the bottom";
}
