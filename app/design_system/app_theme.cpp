/*
 * Assembles themes in a fixed order: base palette, accent, colour scheme, then the text styles and
 * component settings shared by light and dark. Since the accent comes first, whatever is derived
 * from the primary colour follows it. qpalette then translates a finished theme into the roles
 * standard widgets read.
 */
#include "design_system/app_theme.h"

#include "design_system/app_fonts.h"

// A QFont holds neither colour nor line height, so whoever draws the text must take those from the
// style.
QFont AppTextStyle::font() const
{
    return appfonts::textFont(size, weight, letterSpacing);
}

AppTextTheme buildTextTheme(const QColor &primary, const QColor &secondary, const QColor &tertiary)
{
    // The braces give colour, size, weight and line height factor; letter spacing keeps its
    // default of 0. The first style has lines of 26 × 1.25 = 32.5 pixels.
    AppTextTheme t;
    t.headlineLarge = {primary, 26, 800, 1.25};
    t.headlineMedium = {primary, 22, 800, 1.3};
    t.titleLarge = {primary, 15, 700, 1.4};
    t.titleMedium = {primary, 14.5, 700, 1.4};
    t.bodyLarge = {primary, 13, 600, 1.5};
    t.bodyMedium = {secondary, 13, 500, 1.5};
    t.bodySmall = {tertiary, 11.5, 500, 1.4};
    t.labelLarge = {primary, 10.5, 600, 1.3};
    t.labelMedium = {tertiary, 9.5, 600, 1.3};
    t.labelSmall = {tertiary, 9, 700, 1.3};
    return t;
}

namespace {

// Light and dark differ here only through the palette and scheme passed in, apart from the snack
// bar background chosen by isDark().
AppTheme baseTheme(const AppPalette &palette, const AppColorScheme &scheme)
{
    AppTheme t;
    t.palette = palette;
    t.scheme = scheme;
    t.text = buildTextTheme(palette.textPrimary, palette.textSecondary, palette.textTertiary);
    t.topBar = {palette.textPrimary, {palette.textPrimary, 14.5, 800, 1.4}};
    t.divider = {palette.hairline, 1, 1};
    t.input.fill = palette.glass2Fill;
    t.input.hint = {palette.textTertiary, 12.5, 500, 1.4};
    t.input.contentPadding = QMargins(13, 9, 13, 9);
    t.input.radius = 15;
    t.input.border = palette.glass2Border;
    t.input.borderWidth = 1;
    t.input.focusedBorder = withOpacity(palette.primary, 0.45);
    t.input.focusedBorderWidth = 1.2;
    t.progressColor = palette.primary;
    t.snackBar.background
        = palette.isDark() ? withOpacity(argb(0xFF1E2430), 0.96) : withOpacity(argb(0xFF1C1F26), 0.94);
    t.snackBar.content = {argb(0xFFFFFFFF), 12, 600, 1.35};
    t.snackBar.radius = 14;
    t.snackBar.insets = QMargins(24, 24, 24, 24);
    return t;
}

} // namespace

AppTheme buildLightTheme(AppAccent accent)
{
    const AppPalette p = AppPalette::light().withAccent(accent);
    // Filled by position, so the values must keep the order of AppColorScheme's fields. The
    // success colour serves as secondary and the danger colour as error.
    const AppColorScheme scheme {p.primary, argb(0xFFFFFFFF), p.success, argb(0xFF000000), p.danger, argb(0xFFFFFFFF),
        argb(0xFFFFFFFF), p.textPrimary, argb(0xFFFFFFFF), argb(0xFF000000)};
    return baseTheme(p, scheme);
}

AppTheme buildDarkTheme(AppAccent accent)
{
    const AppPalette p = AppPalette::dark().withAccent(accent);
    const AppColorScheme scheme {p.primary, argb(0xFF0B0F17), p.success, argb(0xFF000000), p.danger, argb(0xFF000000),
        argb(0xFF0E1620), p.textPrimary, argb(0xFF121212), argb(0xFFFFFFFF)};
    return baseTheme(p, scheme);
}

QPalette AppTheme::qpalette() const
{
    QPalette q;
    const auto all = [&q](QPalette::ColorRole role, const QColor &c) {
        for (auto group : {QPalette::Active, QPalette::Inactive})
            q.setColor(group, role, c);
        // withOpacity replaces the alpha, so the colour's own alpha is multiplied in first. A fill
        // of alpha 163 becomes 62 when disabled, and a transparent colour stays transparent; a
        // plain 0.38 would make both more visible than intended.
        q.setColor(QPalette::Disabled, role, withOpacity(c, c.alphaF() * 0.38));
    };
    all(QPalette::Window, Qt::transparent);
    all(QPalette::WindowText, palette.textPrimary);
    all(QPalette::Base, input.fill);
    all(QPalette::AlternateBase, palette.subtleFill);
    all(QPalette::Text, palette.textPrimary);
    all(QPalette::PlaceholderText, palette.textTertiary);
    all(QPalette::Button, palette.surface);
    all(QPalette::ButtonText, palette.textPrimary);
    all(QPalette::BrightText, scheme.onPrimary);
    all(QPalette::Highlight, scheme.primary);
    all(QPalette::HighlightedText, scheme.onPrimary);
    all(QPalette::Link, scheme.primary);
    // Same colour as unvisited links, so following a link does not change its look.
    all(QPalette::LinkVisited, scheme.primary);
    all(QPalette::ToolTipBase, scheme.surface);
    all(QPalette::ToolTipText, scheme.onSurface);
    all(QPalette::Light, palette.glass3Border);
    all(QPalette::Midlight, palette.glass2Border);
    all(QPalette::Mid, palette.hairline);
    all(QPalette::Dark, palette.divider);
    all(QPalette::Shadow, palette.shadow2.color);
    return q;
}
