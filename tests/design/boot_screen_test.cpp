/*
 * Renders the boot splash at a fixed 1440 by 900 and judges it by the pixels of the grabbed image,
 * then holds the brand mark's metrics against a table. The picture test scans two columns: one
 * left of the middle for the height of the red square, then the middle one for white within that
 * height.
 */
#include "boot_splash.h"

#include "design_system/components/brand_mark.h"

#include "support/test_env.h"

#include <QImage>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// The loose bounds take in shaded reds such as 199,64,52 and 140,33,27, while white fails on green
// and blue.
bool isSealRed(QRgb px)
{
    return qRed(px) > 120 && qGreen(px) < 80 && qBlue(px) < 80;
}

} // namespace

TEST(BootScreen, ShowsTheBrandMarkAboveTheName)
{
    BootSplash splash;
    splash.resize(1440, 900);
    // Paused before the first paint, so the dots do not move on between the grab and the saved
    // screenshot.
    splash.dotsAnimation()->pause();
    splash.show();
    const QImage image = splash.grab().toImage();
    testsupport::saveScreenshot(&splash, QStringLiteral("boot_screen"));

    // Down the middle: the seal-red square, with the white monogram inside it.
    const int cx = image.width() / 2;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (isSealRed(image.pixel(cx - 30, y))) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    // Stops here when no red was found, since top = -1 would start the next scan outside the
    // image.
    ASSERT_GE(top, 0);
    EXPECT_NEAR(bottom - top + 1, 72 - 2 * 8, 8); // 30 in from the left edge, past the rounded corners
    bool white = false;
    for (int y = top; y <= bottom; ++y) {
        const QRgb px = image.pixel(cx, y);
        white = white || (qRed(px) > 230 && qGreen(px) > 230 && qBlue(px) > 230);
    }
    EXPECT_TRUE(white);
}

TEST(BrandMark, SizesAndTheirCorners)
{
    struct Case
    {
        BrandMarkSize size;
        double side;
        double radius;
        double glyph;
    };
    const Case cases[]
        = {{BrandMarkSize::s30, 30, 9, 17}, {BrandMarkSize::s36, 36, 11, 20}, {BrandMarkSize::s72, 72, 20, 40}};
    for (const Case &c : cases) {
        const BrandMarkMetrics m = brandMarkMetrics(c.size);
        EXPECT_EQ(m.side, c.side);
        EXPECT_EQ(m.radius, c.radius);
        EXPECT_EQ(m.glyph, c.glyph);
        BrandMark mark(c.size);
        EXPECT_EQ(mark.size(), QSize(int(c.side), int(c.side)));
    }
}
