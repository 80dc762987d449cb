// A complete theme: the palette with the accent applied, the colour scheme and text styles built
// from it, the settings of the standard components, and the QPalette that standard widgets draw
// with. buildLightTheme and buildDarkTheme make one from the current accent; the root hands both to
// a ThemeScope together with the mode, and every widget below reads the palette through
// PaletteContextExt::palette.
#pragma once

#include "design_system/app_palette.h"

#include <QFont>
#include <QMargins>
#include <QPalette>

struct AppColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;

    bool operator==(const AppColorScheme &) const = default;
};

// One text style: colour, size in logical pixels, CSS weight and line height as a factor of size.
struct AppTextStyle
{
    QColor color;
    double size = 13;
    int weight = 400;
    double height = 1.4;
    double letterSpacing = 0;

    bool operator==(const AppTextStyle &) const = default;

    QFont font() const;
    // The height of one line: size × height.
    double lineHeight() const { return size * height; }
};

struct AppTextTheme
{
    AppTextStyle headlineLarge;
    AppTextStyle headlineMedium;
    AppTextStyle titleLarge;
    AppTextStyle titleMedium;
    AppTextStyle bodyLarge;
    AppTextStyle bodyMedium;
    AppTextStyle bodySmall;
    AppTextStyle labelLarge;
    AppTextStyle labelMedium;
    AppTextStyle labelSmall;

    bool operator==(const AppTextTheme &) const = default;
};

// Top bars: transparent, no elevation, a centred title.
struct AppTopBarTheme
{
    QColor foreground;
    AppTextStyle title;

    bool operator==(const AppTopBarTheme &) const = default;
};

struct AppDividerTheme
{
    QColor color;
    double thickness = 1;
    double space = 1;

    bool operator==(const AppDividerTheme &) const = default;
};

// Filled text fields with an outline border.
struct AppInputTheme
{
    QColor fill;
    AppTextStyle hint;
    QMargins contentPadding;
    double radius = 15;
    QColor border;
    double borderWidth = 1;
    QColor focusedBorder;
    double focusedBorderWidth = 1.2;

    bool operator==(const AppInputTheme &) const = default;
};

// Floating snack bars.
struct AppSnackBarTheme
{
    QColor background;
    AppTextStyle content;
    double radius = 14;
    QMargins insets;

    bool operator==(const AppSnackBarTheme &) const = default;
};

struct AppTheme
{
    AppPalette palette;
    AppColorScheme scheme;
    AppTextTheme text;
    AppTopBarTheme topBar;
    AppDividerTheme divider;
    AppInputTheme input;
    QColor progressColor;
    AppSnackBarTheme snackBar;

    bool operator==(const AppTheme &) const = default;

    // The colours standard widgets take. Window stays transparent: pages paint the background.
    QPalette qpalette() const;
};

// The three text colours give every style its colour.
AppTextTheme buildTextTheme(const QColor &primary, const QColor &secondary, const QColor &tertiary);

AppTheme buildLightTheme(AppAccent accent);
AppTheme buildDarkTheme(AppAccent accent);
