// The named colours, gradients, glass fills and shadows every screen draws with, in a light and a
// dark form, with the five accents that may replace the primary colour and the three theme modes.
// Beside them the small token sets of the task list, the frosted glass and the file manager.
#pragma once

#include "core/models/enum_names.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

class QLinearGradient;

// A colour from a 32-bit ARGB value, alpha included (QColor(QRgb) would drop it).
inline QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The colour with its alpha replaced by opacity (0 … 1), rounded to 8 bits.
QColor withOpacity(const QColor &colour, double opacity);

enum class AppBrightness { light, dark };

// One box shadow; spread is always 0 and the blur style normal.
struct BoxShadow
{
    QColor color;
    QPointF offset;
    double blur = 0;

    bool operator==(const BoxShadow &) const = default;
};

// A foreground on a background: a state badge or chip.
struct SemStyle
{
    QColor fg;
    QColor bg;

    bool operator==(const SemStyle &) const = default;
};

// A linear gradient between two alignments of the box it fills (−1 … 1 on each axis from the
// centre), padded beyond its ends.
struct AppLinearGradient
{
    QList<QColor> colors;
    QList<double> stops;
    QPointF begin;
    QPointF end;

    bool operator==(const AppLinearGradient &) const = default;

    QLinearGradient toQt(const QRectF &box) const;
};

enum class AppAccent { blue, seal, cyan, purple, green };
// Stored by name; the members carry no labels of their own.
enum class AppThemeMode { light, dark, system };

template<> struct EnumInfo<AppAccent>
{
    static constexpr std::u16string_view typeName = u"AppAccent";
    static constexpr std::array<EnumEntry, 5> entries {{
        {u"blue", u"品牌蓝"},
        {u"seal", u"印章红"},
        {u"cyan", u"青"},
        {u"purple", u"紫"},
        {u"green", u"绿"},
    }};
};

template<> struct EnumInfo<AppThemeMode>
{
    static constexpr std::u16string_view typeName = u"AppThemeMode";
    static constexpr std::array<EnumEntry, 3> entries {{
        {u"light", u""},
        {u"dark", u""},
        {u"system", u""},
    }};
};

// The four colours an accent carries; its label is enumLabel(accent).
struct AccentColors
{
    QColor lightPrimary;
    QColor darkPrimary;
    QColor gradientStart;
    QColor gradientEnd;

    bool operator==(const AccentColors &) const = default;
};

AccentColors accentColors(AppAccent accent);

struct AppPalette
{
    AppBrightness brightness = AppBrightness::light;
    QColor primary;
    QColor success;
    QColor danger;
    QColor warning;
    QColor neutral;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    AppLinearGradient background;
    QColor glass1Fill;
    QColor glass1Border;
    double saturation = 1;
    QColor glass2Fill;
    QColor glass2Border;
    QColor glass3Fill;
    QColor glass3Border;
    QColor surface;
    QColor hairline;
    BoxShadow shadow1;
    BoxShadow shadow2;
    QColor seal;
    QColor sealDeep;
    BoxShadow sealShadow;
    double axisStrength = 1;
    SemStyle successStyle;
    SemStyle dangerStyle;
    SemStyle warningStyle;
    SemStyle neutralStyle;
    SemStyle softDangerStyle;
    SemStyle softWarningStyle;
    SemStyle mutedStyle;
    QColor primaryHalo;
    QColor warmHalo;
    QColor subtleFill;
    QColor divider;
    QColor accentStart;
    QColor accentEnd;
    BoxShadow accentShadow;

    bool operator==(const AppPalette &) const = default;

    bool isDark() const { return brightness == AppBrightness::dark; }

    // The blue accent gives the palette itself; any other replaces the primary colour, its halo
    // tint, the accent gradient and its shadow, and nothing else.
    AppPalette withAccent(AppAccent accent) const;

    static const AppPalette &light();
    static const AppPalette &dark();
};

// The tint behind the task list in its to-do form.
namespace AppModeTint {
QColor todoPage(const AppPalette &palette);
}

// The 4 × 5 colour matrix (rows red, green, blue, alpha; four factors and an offset each) that
// saturates by s, as the "saturate" filter of the W3C filter effects defines it.
std::array<double, 20> saturateMatrix(double s);

// The tone of a due badge in the file manager. The members carry no labels of their own.
enum class FmDueTone { overdue, soon, done, ignored };

template<> struct EnumInfo<FmDueTone>
{
    static constexpr std::u16string_view typeName = u"FmDueTone";
    static constexpr std::array<EnumEntry, 4> entries {{
        {u"overdue", u""},
        {u"soon", u""},
        {u"done", u""},
        {u"ignored", u""},
    }};
};

namespace FmTokens {
// The colour of a file type, given its extension already in lower case and without the dot.
QColor typeColorOf(const QString &extension);
} // namespace FmTokens
