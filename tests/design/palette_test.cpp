/*
 * Pins the palette's colours to literal values and checks the rules behind them. Accents are tried
 * on both the light and the dark palette, first comparing the fields they set and then the rest as
 * a whole against the base. The other tests call a helper for gradients, enum names, tints, the
 * saturation matrix or file type colours and compare what it returns.
 */
#include "design_system/app_palette.h"

#include <QLinearGradient>

#include <gtest/gtest.h>

namespace {

// Turns a colour into its 0xAARRGGBB number, alpha first, so it can be compared with the literals
// in the tests.
QRgb rgba(const QColor &c)
{
    return c.rgba();
}

// The palette with every field an accent may change put back to the base palette's values.
AppPalette withoutAccentFields(AppPalette p, const AppPalette &base)
{
    // p is a copy, so the caller's palette stays as it was. A field that an accent changes but
    // that is missing from this list makes the comparison with the base fail.
    p.primary = base.primary;
    p.primaryHalo = base.primaryHalo;
    p.accentStart = base.accentStart;
    p.accentEnd = base.accentEnd;
    p.accentShadow = base.accentShadow;
    return p;
}

} // namespace

TEST(AppPalette, BlueAccentGivesThePaletteItself)
{
    EXPECT_EQ(AppPalette::light().withAccent(AppAccent::blue), AppPalette::light());
    EXPECT_EQ(AppPalette::dark().withAccent(AppAccent::blue), AppPalette::dark());
    // The dark halo stays a tint of the light primary, not of the dark one.
    EXPECT_EQ(rgba(AppPalette::dark().withAccent(AppAccent::blue).primaryHalo), 0x140A84FFu);
    EXPECT_EQ(rgba(AppPalette::dark().accentStart), 0xFF2E9BFFu);
    EXPECT_EQ(rgba(AppPalette::dark().accentEnd), 0xFF0A6BFFu);
}

TEST(AppPalette, OtherAccentsReplacePrimaryHaloGradientAndShadowOnly)
{
    struct Case
    {
        AppAccent accent;
        bool dark;
        QRgb primary;
        QRgb halo;
        QRgb start;
        QRgb end;
        QRgb shadow;
    };
    // The rows follow a rule: the halo is the row's primary with alpha 0x29 in light and 0x14 in
    // dark, and the shadow is the gradient's end with alpha 0x59. Primary depends on brightness,
    // gradient and shadow do not. For seal in light, FFB23328 gives the halo 29B23328.
    const Case cases[] = {
        {AppAccent::seal, false, 0xFFB23328, 0x29B23328, 0xFFC74034, 0xFF8C211B, 0x598C211B},
        {AppAccent::seal, true, 0xFFE0685A, 0x14E0685A, 0xFFC74034, 0xFF8C211B, 0x598C211B},
        {AppAccent::cyan, false, 0xFF32ADE6, 0x2932ADE6, 0xFF4BBCEA, 0xFF1D96D2, 0x591D96D2},
        {AppAccent::cyan, true, 0xFF5CC3EC, 0x145CC3EC, 0xFF4BBCEA, 0xFF1D96D2, 0x591D96D2},
        {AppAccent::purple, false, 0xFF5856D6, 0x295856D6, 0xFF7472DE, 0xFF4240BE, 0x594240BE},
        {AppAccent::purple, true, 0xFF8A88E8, 0x148A88E8, 0xFF7472DE, 0xFF4240BE, 0x594240BE},
        {AppAccent::green, false, 0xFF30B15C, 0x2930B15C, 0xFF4BC275, 0xFF1F9A4B, 0x591F9A4B},
        {AppAccent::green, true, 0xFF52C97C, 0x1452C97C, 0xFF4BC275, 0xFF1F9A4B, 0x591F9A4B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.accent).toStdString() + (c.dark ? " dark" : " light"));
        const AppPalette &base = c.dark ? AppPalette::dark() : AppPalette::light();
        const AppPalette p = base.withAccent(c.accent);
        EXPECT_EQ(rgba(p.primary), c.primary);
        EXPECT_EQ(rgba(p.primaryHalo), c.halo);
        EXPECT_EQ(rgba(p.accentStart), c.start);
        EXPECT_EQ(rgba(p.accentEnd), c.end);
        EXPECT_EQ(rgba(p.accentShadow.color), c.shadow);
        EXPECT_EQ(p.accentShadow.offset, QPointF(0, 8));
        EXPECT_EQ(p.accentShadow.blur, 18);
        // Success, danger, warning, the badge pairs and the seal reds stay as they are.
        EXPECT_EQ(withoutAccentFields(p, base), base);
    }
    // The green accent and success share one colour in the light palette.
    EXPECT_EQ(AppPalette::light().withAccent(AppAccent::green).primary, AppPalette::light().success);
}

TEST(AppPalette, LightAndDarkHoldTheirOwnGlassShadowsAndBackground)
{
    const AppPalette &l = AppPalette::light();
    const AppPalette &d = AppPalette::dark();
    EXPECT_FALSE(l.isDark());
    EXPECT_TRUE(d.isDark());
    EXPECT_EQ(rgba(l.glass1Fill), 0x94FFFFFFu);
    EXPECT_EQ(rgba(d.glass3Fill), 0xDB202632u);
    EXPECT_EQ(rgba(d.glass2Border), 0x14FFFFFFu);
    EXPECT_DOUBLE_EQ(l.saturation, 1.6);
    EXPECT_DOUBLE_EQ(d.saturation, 1.4);
    EXPECT_DOUBLE_EQ(d.axisStrength, 0.72);
    EXPECT_EQ(l.sealShadow, (BoxShadow {argb(0x4D8C211B), QPointF(0, 3), 9}));
    EXPECT_EQ(d.sealShadow, (BoxShadow {argb(0x66B23328), QPointF(0, 3), 14}));
    EXPECT_EQ(d.shadow1, (BoxShadow {argb(0x73000000), QPointF(0, 6), 16}));
    EXPECT_EQ(l.shadow2, (BoxShadow {argb(0x12383F58), QPointF(0, 4), 12}));
    EXPECT_EQ(l.warningStyle, (SemStyle {argb(0xFFB36A00), argb(0x29FF9F0A)}));
    EXPECT_EQ(d.softDangerStyle, (SemStyle {argb(0xFFFF5F55), argb(0x17FF453A)}));
    // Fatal, because the next checks index into the list.
    ASSERT_EQ(l.background.colors.size(), 3);
    EXPECT_EQ(rgba(l.background.colors[1]), 0xFFF0FAF4u);
    EXPECT_EQ(rgba(d.background.colors[2]), 0xFF151B26u);
    EXPECT_EQ(l.background.stops, (QList<double> {0, 0.46, 1}));
    EXPECT_EQ(l.background.begin, QPointF(-0.374, -0.927));
    EXPECT_EQ(l.background.end, QPointF(0.374, 0.927));
}

TEST(AppPalette, BackgroundGradientRunsBetweenItsAlignmentsOfTheBox)
{
    const QLinearGradient g = AppPalette::light().background.toQt(QRectF(0, 0, 200, 100));
    // An alignment counts in half sizes from the centre of the box: at 200 by 100, x is 100 - 37.4
    // = 62.6 and y is 50 - 46.35 = 3.65.
    EXPECT_NEAR(g.start().x(), 100 - 0.374 * 100, 1e-9);
    EXPECT_NEAR(g.start().y(), 50 - 0.927 * 50, 1e-9);
    EXPECT_NEAR(g.finalStop().x(), 100 + 0.374 * 100, 1e-9);
    EXPECT_EQ(g.spread(), QGradient::PadSpread);
    EXPECT_EQ(g.stops().size(), 3);
}

TEST(AppPalette, AccentsAndModesTravelByName)
{
    // The order counts: the loop below casts 0 to 4 to accents, so a moved or inserted value would
    // pair labels with the wrong accent.
    EXPECT_EQ(enumValues<AppAccent>(),
        (QList<AppAccent> {AppAccent::blue, AppAccent::seal, AppAccent::cyan, AppAccent::purple, AppAccent::green}));
    const QStringList labels {"品牌蓝", "印章红", "青", "紫", "绿"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(enumLabel(static_cast<AppAccent>(i)), labels[i]);
    EXPECT_EQ(enumByName<AppThemeMode>(QStringLiteral("system")), AppThemeMode::system);
    // Names are matched with their case, so Blue does not find blue and the optional comes back
    // empty.
    EXPECT_FALSE(enumByName<AppAccent>(QStringLiteral("Blue")).has_value());
}

TEST(AppModeTint, TodoPageTintsThePrimaryByBrightness)
{
    EXPECT_EQ(rgba(AppModeTint::todoPage(AppPalette::light())), 0x0A0A84FFu); // 0.04 × 255 = 10
    EXPECT_EQ(rgba(AppModeTint::todoPage(AppPalette::dark())), 0x0E409CFFu); // 0.055 × 255 = 14
}

TEST(SaturateMatrix, FollowsTheW3cSaturateFilter)
{
    // The matrix is four rows of five in one flat array, so an entry lies at row * 5 + col, and
    // the fifth column is a constant offset. Saturation 1 must leave colours as they are.
    const auto identity = saturateMatrix(1);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_NEAR(identity[row * 5 + col], row == col ? 1.0 : 0.0, 1e-12) << row << "," << col;
    // At 0 the three colour rows are the same, which makes red, green and blue equal. The weights
    // add up to 1, so a grey keeps its level.
    const auto grey = saturateMatrix(0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(grey[row * 5 + 0], 0.213, 1e-12);
        EXPECT_NEAR(grey[row * 5 + 1], 0.715, 1e-12);
        EXPECT_NEAR(grey[row * 5 + 2], 0.072, 1e-12);
    }
    // Indices 0, 6, 12 and 18 are the diagonal. A colour entry is w + (1 - w) * s, for red 0.213 +
    // 0.787 * 1.6 = 1.4722, while alpha stays at 1.
    const auto m = saturateMatrix(1.6);
    EXPECT_NEAR(m[0], 0.213 + 0.787 * 1.6, 1e-12);
    EXPECT_NEAR(m[6], 0.715 + 0.285 * 1.6, 1e-12);
    EXPECT_NEAR(m[12], 0.072 + 0.928 * 1.6, 1e-12);
    EXPECT_EQ(m[18], 1.0);
}

TEST(FmTokens, TypeColourByLowerCaseExtension)
{
    struct Case
    {
        const char *ext;
        QRgb colour;
    };
    // An empty extension gets the same colour as zip, and so does PDF in capitals, since the
    // lookup does not change case itself.
    const Case cases[] = {
        {"opus", 0xFF0D9488}, {"md", 0xFF2563EB}, {"pdf", 0xFFDC2626}, {"csv", 0xFF16A34A}, {"ppt", 0xFFEA580C},
        {"heic", 0xFF7C3AED}, {"zip", 0xFF6B7280}, {"", 0xFF6B7280}, {"PDF", 0xFF6B7280}, // callers lower-case first
    };
    for (const Case &c : cases)
        EXPECT_EQ(rgba(FmTokens::typeColorOf(QString::fromLatin1(c.ext))), c.colour) << c.ext;
}
