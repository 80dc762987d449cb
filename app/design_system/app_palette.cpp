/*
 * Builds the light and dark colour sets once each, derives accented copies from them, and computes
 * small values such as tints, a saturation matrix and file type colours. A palette starts in
 * makeLight or makeDark, is kept in a function-local static, and withAccent then copies it and
 * overwrites the fields that follow the accent. Translucent variants go through withOpacity, so
 * their alphas are rounded in one way. Gradients are stored relative to a box and become Qt
 * gradients when the box is known.
 */
#include "design_system/app_palette.h"

#include <QLinearGradient>

#include <algorithm>

#include <cmath>

// Replaces the alpha rather than scaling it, so a translucent colour loses its old alpha. An
// opacity of 0.35 gives 255 × 0.35 = 89.25, stored as 89 (0x59).
QColor withOpacity(const QColor &colour, double opacity)
{
    QColor c = colour;
    c.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
    return c;
}

// Maps each alignment to the centre plus that share of half the box. For a 400 × 800 box at the
// origin, (−0.374, −0.927) becomes (200 − 74.8, 400 − 370.8) = (125.2, 29.2).
QLinearGradient AppLinearGradient::toQt(const QRectF &box) const
{
    const QPointF c = box.center();
    const auto at
        = [&](QPointF a) { return QPointF(c.x() + a.x() * box.width() / 2, c.y() + a.y() * box.height() / 2); };
    QLinearGradient g(at(begin), at(end));
    g.setSpread(QGradient::PadSpread);
    // Colours and stops pair by index, and a surplus in the longer list is ignored.
    for (qsizetype i = 0; i < colors.size() && i < stops.size(); ++i)
        g.setColorAt(stops[i], colors[i]);
    return g;
}

// The braces follow the field order of AccentColors: light primary, dark primary, gradient start,
// gradient end.
AccentColors accentColors(AppAccent accent)
{
    switch (accent) {
    case AppAccent::blue:
        return {argb(0xFF0A84FF), argb(0xFF409CFF), argb(0xFF2E9BFF), argb(0xFF0A6BFF)};
    case AppAccent::seal:
        return {argb(0xFFB23328), argb(0xFFE0685A), argb(0xFFC74034), argb(0xFF8C211B)};
    case AppAccent::cyan:
        return {argb(0xFF32ADE6), argb(0xFF5CC3EC), argb(0xFF4BBCEA), argb(0xFF1D96D2)};
    case AppAccent::purple:
        return {argb(0xFF5856D6), argb(0xFF8A88E8), argb(0xFF7472DE), argb(0xFF4240BE)};
    case AppAccent::green:
        return {argb(0xFF30B15C), argb(0xFF52C97C), argb(0xFF4BC275), argb(0xFF1F9A4B)};
    }
    // Reached only by a value outside the enumerators, such as a bad cast; the blue case ends the
    // recursion at once.
    return accentColors(AppAccent::blue);
}

namespace {

SemStyle sem(QRgb fg, QRgb bg)
{
    return {argb(fg), argb(bg)};
}

BoxShadow shadow(QRgb colour, double dx, double dy, double blur)
{
    return {argb(colour), QPointF(dx, dy), blur};
}

// The primary and accent gradient here repeat the blue entry of accentColors. withAccent returns
// the palette as it is for blue, so a change of the brand blue has to be made in both places, and
// in makeDark too.
AppPalette makeLight()
{
    AppPalette p;
    p.brightness = AppBrightness::light;
    p.primary = argb(0xFF0A84FF);
    p.success = argb(0xFF30B15C);
    p.danger = argb(0xFFFF453A);
    p.warning = argb(0xFFFF9F0A);
    p.neutral = argb(0xFF8E8E93);
    p.textPrimary = argb(0xFF1C1F26);
    p.textSecondary = argb(0xFF5B6472);
    p.textTertiary = argb(0xFF98A1AE);
    // On a square box this line runs from the top left to the bottom right, about 22° off the
    // vertical, with the middle colour slightly before halfway.
    p.background = {{argb(0xFFE8F2FF), argb(0xFFF0FAF4), argb(0xFFFFF3EA)}, {0, 0.46, 1}, QPointF(-0.374, -0.927),
        QPointF(0.374, 0.927)};
    p.glass1Fill = argb(0x94FFFFFF);
    p.glass1Border = argb(0xBFFFFFFF);
    p.saturation = 1.6;
    p.glass2Fill = argb(0xA3FFFFFF);
    p.glass2Border = argb(0xC7FFFFFF);
    p.glass3Fill = argb(0xE5FFFFFF);
    p.glass3Border = argb(0xCCFFFFFF);
    p.surface = argb(0xC7FFFFFF);
    p.hairline = argb(0x121C1F26);
    p.shadow1 = shadow(0x17383F58, 0, 6, 16);
    p.shadow2 = shadow(0x12383F58, 0, 4, 12);
    p.seal = argb(0xFFB23328);
    p.sealDeep = argb(0xFF8C211B);
    p.sealShadow = shadow(0x4D8C211B, 0, 3, 9);
    p.axisStrength = 1.0;
    p.successStyle = sem(0xFF1E8A44, 0x2430B15C);
    p.dangerStyle = sem(0xFFE0352B, 0x1FFF453A);
    p.warningStyle = sem(0xFFB36A00, 0x29FF9F0A);
    p.neutralStyle = sem(0xFF6E6E73, 0x298E8E93);
    p.softDangerStyle = sem(0xFFFF453A, 0x17FF453A);
    p.softWarningStyle = sem(0xFFFF9F0A, 0x1FFF9F0A);
    p.mutedStyle = sem(0xFF98A1AE, 0x1F8E8E93);
    p.primaryHalo = argb(0x290A84FF);
    p.warmHalo = argb(0x21FF9F0A);
    p.subtleFill = argb(0x121C1F26);
    p.divider = argb(0x1A1C1F26);
    p.accentStart = argb(0xFF2E9BFF);
    p.accentEnd = argb(0xFF0A6BFF);
    p.accentShadow = shadow(0x590A6BFF, 0, 8, 18);
    return p;
}

AppPalette makeDark()
{
    AppPalette p;
    p.brightness = AppBrightness::dark;
    p.primary = argb(0xFF409CFF);
    p.success = argb(0xFF32D158);
    p.danger = argb(0xFFFF5F55);
    p.warning = argb(0xFFFFB340);
    p.neutral = argb(0xFF98A1AE);
    p.textPrimary = argb(0xFFF0F3F8);
    p.textSecondary = argb(0xFFA9B4C4);
    p.textTertiary = argb(0xFF66707F);
    p.background = {{argb(0xFF0B0F17), argb(0xFF0E1620), argb(0xFF151B26)}, {0, 0.46, 1}, QPointF(-0.374, -0.927),
        QPointF(0.374, 0.927)};
    p.glass1Fill = argb(0x8C1C212C);
    p.glass1Border = argb(0x1AFFFFFF);
    p.saturation = 1.4;
    p.glass2Fill = argb(0x9E1E2430);
    p.glass2Border = argb(0x14FFFFFF);
    p.glass3Fill = argb(0xDB202632);
    p.glass3Border = argb(0x14FFFFFF);
    p.surface = argb(0x9E1E2430);
    p.hairline = argb(0x12FFFFFF);
    p.shadow1 = shadow(0x73000000, 0, 6, 16);
    p.shadow2 = shadow(0x59000000, 0, 4, 12);
    p.seal = argb(0xFFB23328);
    p.sealDeep = argb(0xFF8C211B);
    p.sealShadow = shadow(0x66B23328, 0, 3, 14);
    p.axisStrength = 0.72;
    // The badge backgrounds are the same translucent tints as in the light palette; the
    // foregrounds carry the adaptation to dark, except for the muted one, which is shared.
    p.successStyle = sem(0xFF32D158, 0x2430B15C);
    p.dangerStyle = sem(0xFFFF5F55, 0x1FFF453A);
    p.warningStyle = sem(0xFFFFB340, 0x29FF9F0A);
    p.neutralStyle = sem(0xFF98A1AE, 0x298E8E93);
    p.softDangerStyle = sem(0xFFFF5F55, 0x17FF453A);
    p.softWarningStyle = sem(0xFFFFB340, 0x1FFF9F0A);
    p.mutedStyle = sem(0xFF98A1AE, 0x1F8E8E93);
    p.primaryHalo = argb(0x140A84FF);
    p.warmHalo = argb(0x10FF9F0A);
    p.subtleFill = argb(0x16FFFFFF);
    p.divider = argb(0x1FFFFFFF);
    p.accentStart = argb(0xFF2E9BFF);
    p.accentEnd = argb(0xFF0A6BFF);
    p.accentShadow = shadow(0x590A6BFF, 0, 8, 18);
    return p;
}

} // namespace

// Built on the first call and kept until the program ends, so the reference may be held; accented
// variants are separate copies.
const AppPalette &AppPalette::light()
{
    static const AppPalette p = makeLight();
    return p;
}

const AppPalette &AppPalette::dark()
{
    static const AppPalette p = makeDark();
    return p;
}

// Start from light() or dark(): blue hands back the palette unchanged and so does not undo an
// accent applied earlier.
AppPalette AppPalette::withAccent(AppAccent accent) const
{
    if (accent == AppAccent::blue)
        return *this;
    const AccentColors a = accentColors(accent);
    const QColor p = isDark() ? a.darkPrimary : a.lightPrimary;
    AppPalette out = *this;
    out.primary = p;
    // These opacities give alphas 41 (0x29) in light and 20 (0x14) in dark, the same as the blue
    // halos of the base palettes.
    out.primaryHalo = withOpacity(p, isDark() ? 0.08 : 0.16);
    out.accentStart = a.gradientStart;
    out.accentEnd = a.gradientEnd;
    out.accentShadow = {withOpacity(a.gradientEnd, 0.35), QPointF(0, 8), 18};
    // The two base palettes already hold these three values, so the seal and muted colours stay
    // fixed whatever the accent.
    out.seal = argb(0xFFB23328);
    out.sealDeep = argb(0xFF8C211B);
    out.mutedStyle = sem(0xFF98A1AE, 0x1F8E8E93);
    return out;
}

QColor AppModeTint::todoPage(const AppPalette &palette)
{
    return withOpacity(palette.primary, palette.isDark() ? 0.055 : 0.04);
}

// The colour factors of each row sum to 1, so greys keep their value. With s = 1 the matrix is the
// identity, with s = 0 the three rows are equal and give grey. With s = 1.6 the red row is 1.4722,
// −0.429, −0.0432, so results can leave the valid range and need clamping where the matrix is
// applied.
std::array<double, 20> saturateMatrix(double s)
{
    // W3C filter effects, feColorMatrix type="saturate".
    return {
        0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, 0, 0, //
        0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, 0, 0, //
        0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s, 0, 0, //
        0, 0, 0, 1, 0, //
    };
}

// Compares exactly, case included: "pdf" matches, while "PDF" and ".pdf" get the grey for unknown
// types, as does an empty string.
QColor FmTokens::typeColorOf(const QString &extension)
{
    struct Group
    {
        std::initializer_list<const char *> extensions;
        QRgb colour;
    };
    static const Group groups[] = {
        {{"m4a", "aac", "mp3", "wav", "amr", "ogg", "flac", "3gp", "opus"}, 0xFF0D9488},
        {{"docx", "doc", "txt", "md"}, 0xFF2563EB},
        {{"pdf"}, 0xFFDC2626},
        {{"xlsx", "xls", "csv"}, 0xFF16A34A},
        {{"pptx", "ppt"}, 0xFFEA580C},
        {{"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp"}, 0xFF7C3AED},
    };
    for (const Group &g : groups)
        for (const char *e : g.extensions)
            if (extension == QLatin1String(e))
                return argb(g.colour);
    return argb(0xFF6B7280);
}
