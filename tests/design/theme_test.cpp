/*
 * Checks the theme code at three levels: the colours, text styles and fonts a built theme holds,
 * the controllers that keep mode and accent in the preferences, and the scope that hands a palette
 * to the widgets inside it. The controller tests seed an in-memory store, read the provider
 * through a container and compare both the state and the string written back. The scope tests
 * build a small widget tree, switch themes on it and count the change events that reach a probe
 * widget.
 */
#include "design_system/app_fonts.h"
#include "design_system/app_theme.h"
#include "providers/theme_controllers.h"
#include "design_system/theme_scope.h"

#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/state/state.h"

#include "support/test_env.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A provider container whose preferences come from a store in memory. The seed has to be complete
// at construction, because the tests read a provider right afterwards.
struct Prefs
{
    explicit Prefs(QMap<QString, QVariant> initial = {})
        : store(std::move(initial))
    {
    }
    plugins::MemoryPreferencesStore store;
    // The override keeps a pointer to the store, so the store is declared first: it is built
    // before the container and destroyed after it.
    state::ProviderContainer container {{prefsProvider.overrideWithValue(&store)}};
};

} // namespace

TEST(AppTheme, ColourSchemesOfLightAndDark)
{
    const AppTheme light = buildLightTheme(AppAccent::blue);
    const AppTheme dark = buildDarkTheme(AppAccent::seal);
    EXPECT_EQ(light.scheme.primary, AppPalette::light().primary);
    EXPECT_EQ(light.scheme.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.scheme.onError.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.scheme.surface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.scheme.onBackground.rgba(), 0xFF000000u);
    EXPECT_EQ(dark.palette, AppPalette::dark().withAccent(AppAccent::seal));
    EXPECT_EQ(dark.scheme.primary.rgba(), 0xFFE0685Au);
    EXPECT_EQ(dark.scheme.onPrimary.rgba(), 0xFF0B0F17u);
    EXPECT_EQ(dark.scheme.onError.rgba(), 0xFF000000u);
    EXPECT_EQ(dark.scheme.surface.rgba(), 0xFF0E1620u);
    EXPECT_EQ(dark.scheme.background.rgba(), 0xFF121212u);
    EXPECT_EQ(dark.scheme.secondary, dark.palette.success);
    // Standard widgets take the scheme through QPalette; the window stays see-through.
    const QPalette q = dark.qpalette();
    // The same value as the scheme's primary above, so a selection in a standard widget shows the
    // accent.
    EXPECT_EQ(q.color(QPalette::Highlight).rgba(), 0xFFE0685Au);
    EXPECT_EQ(q.color(QPalette::Text), dark.palette.textPrimary);
    EXPECT_EQ(q.color(QPalette::Window).alpha(), 0);
}

TEST(AppTheme, TextStylesAndComponentSettings)
{
    const AppTheme t = buildLightTheme(AppAccent::blue);
    EXPECT_EQ(t.text.headlineLarge, (AppTextStyle {t.palette.textPrimary, 26, 800, 1.25}));
    EXPECT_EQ(t.text.bodyMedium, (AppTextStyle {t.palette.textSecondary, 13, 500, 1.5}));
    EXPECT_EQ(t.text.labelSmall, (AppTextStyle {t.palette.textTertiary, 9, 700, 1.3}));
    EXPECT_EQ(t.input.contentPadding, QMargins(13, 9, 13, 9));
    // 0.45 of 255 is 114.75, which rounds to 115, or 0x73 in the alpha byte.
    EXPECT_EQ(t.input.focusedBorder.rgba(), 0x730A84FFu); // primary at 0.45
    EXPECT_EQ(t.divider.color, t.palette.hairline);
    EXPECT_EQ(t.snackBar.background.rgba(), 0xF01C1F26u); // 0.94 of 255 = 240
    // The dark snack bar is slightly more opaque than the light one: 0xF5 is 245, against 240
    // there.
    EXPECT_EQ(buildDarkTheme(AppAccent::blue).snackBar.background.rgba(), 0xF51E2430u);
    const QFont f = t.text.titleMedium.font();
    // QFont tries its families in list order, so the first is the preferred one and the last is a
    // fallback.
    EXPECT_EQ(f.families().last(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(f.families().first(), QStringLiteral("PingFang SC"));
    EXPECT_EQ(f.weight(), QFont::Bold);
}

TEST(AppFonts, TheFileManagersEmojiDrawFromTheColourEmojiFont)
{
    // Without a colour emoji font they fall to a font that draws them as empty boxes.
    for (const char *emoji : {"🗄️", "📁", "⏰"}) {
        QTextLayout layout(QString::fromUtf8(emoji), appfonts::textFont(13));
        // Glyph runs exist only for lines created between beginLayout and endLayout, so the layout
        // has to be completed before it is asked for them.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        // Text drawn from several fonts comes back as several runs. Collecting the family of each
        // shows which fonts were really used, not just which was requested.
        for (const QGlyphRun &run : layout.glyphRuns())
            families << run.rawFont().familyName();
        EXPECT_TRUE(families.contains(QStringLiteral("Noto Color Emoji"))) << emoji << ": "
                                                                           << families.join(u',').toStdString();
    }
}

TEST(ThemeController, ReadsTheStoredModeOrFollowsTheSystem)
{
    struct Case
    {
        std::optional<QString> stored;
        AppThemeMode expected;
    };
    // Matching is exact and case-sensitive: "Dark" is as unknown as "night", and both end at
    // system, the same result as having no stored value.
    const Case cases[] = {
        {std::nullopt, AppThemeMode::system},
        {QStringLiteral("dark"), AppThemeMode::dark},
        {QStringLiteral("light"), AppThemeMode::light},
        {QStringLiteral("night"), AppThemeMode::system},
        {QStringLiteral("Dark"), AppThemeMode::system},
    };
    for (const Case &c : cases) {
        QMap<QString, QVariant> initial;
        // With no value the key is left out altogether, which is a different input from an empty
        // string.
        if (c.stored)
            initial.insert(QStringLiteral("theme_mode"), *c.stored);
        // A fresh store and container for each case, so no mode read earlier can be carried over.
        Prefs prefs(initial);
        EXPECT_EQ(prefs.container.read(themeControllerProvider), c.expected)
            << c.stored.value_or("<none>").toStdString();
    }
}

TEST(ThemeController, ToggleCyclesLightDarkSystemAndStoresEachStep)
{
    Prefs prefs;
    auto &ctrl = prefs.container.read(themeControllerProvider.notifier());
    EXPECT_EQ(prefs.container.read(themeControllerProvider), AppThemeMode::system);
    ctrl.toggle();
    EXPECT_EQ(prefs.container.read(themeControllerProvider), AppThemeMode::light);
    EXPECT_EQ(prefs.store.getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
    // Two steps at once: from light through dark back to system, which closes the cycle.
    ctrl.toggle();
    ctrl.toggle();
    EXPECT_EQ(prefs.container.read(themeControllerProvider), AppThemeMode::system);
    EXPECT_EQ(prefs.store.getString(QStringLiteral("theme_mode")), QStringLiteral("system"));
    ctrl.setMode(AppThemeMode::dark);
    EXPECT_EQ(prefs.store.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST(AccentController, ReadsTheStoredAccentOrBlueAndStoresChanges)
{
    {
        // "orange" is no known preset, so the accent falls back to blue.
        Prefs prefs({{QStringLiteral("accent_preset"), QStringLiteral("orange")}});
        EXPECT_EQ(prefs.container.read(accentControllerProvider), AppAccent::blue);
    }
    Prefs prefs({{QStringLiteral("accent_preset"), QStringLiteral("purple")}});
    EXPECT_EQ(prefs.container.read(accentControllerProvider), AppAccent::purple);
    // The change has to show in both places: in the provider's state for the running program and
    // in the store under the preset's name for the next start.
    prefs.container.read(accentControllerProvider.notifier()).set(AppAccent::seal);
    EXPECT_EQ(prefs.container.read(accentControllerProvider), AppAccent::seal);
    EXPECT_EQ(prefs.store.getString(QStringLiteral("accent_preset")), QStringLiteral("seal"));
}

namespace {

// Counts the theme change events that reach it, standing for a custom widget that repaints on
// them.
class ThemeProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent *e) override
    {
        if (isThemeChangeEvent(e))
            ++changes;
        // The event still goes to QWidget after counting, so the probe otherwise behaves like a
        // plain widget.
        return QWidget::event(e);
    }
};

} // namespace

TEST(ThemeScope, WidgetsReadThePaletteOfTheModeInForce)
{
    ThemeScope scope;
    auto *content = new QWidget;
    auto *probe = new ThemeProbe(content);
    // A standard widget reads its colours from QPalette and not from the scope, so it checks that
    // second path.
    auto *field = new QLineEdit(content);
    scope.setContent(content);

    scope.setThemes(buildLightTheme(AppAccent::cyan), buildDarkTheme(AppAccent::cyan), AppThemeMode::dark);
    EXPECT_EQ(PaletteContextExt::palette(probe), AppPalette::dark().withAccent(AppAccent::cyan));
    EXPECT_EQ(field->palette().color(QPalette::Highlight), AppPalette::dark().withAccent(AppAccent::cyan).primary);
    // Setting the content and the first themes together cost one event, not two.
    EXPECT_EQ(probe->changes, 1);

    scope.setThemes(buildLightTheme(AppAccent::cyan), buildDarkTheme(AppAccent::cyan), AppThemeMode::light);
    EXPECT_EQ(PaletteContextExt::palette(probe), AppPalette::light().withAccent(AppAccent::cyan));
    EXPECT_EQ(probe->changes, 2);
    // The same themes again change nothing and tell nobody.
    scope.setThemes(buildLightTheme(AppAccent::cyan), buildDarkTheme(AppAccent::cyan), AppThemeMode::light);
    EXPECT_EQ(probe->changes, 2);

    // The expected value is asked of the running system, so this holds on a light desktop as well
    // as a dark one.
    scope.setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::system);
    EXPECT_EQ(PaletteContextExt::palette(probe).isDark(), ThemeScope::systemIsDark());
}

TEST(ThemeScope, OutsideEveryScopeThePaletteIsTheLightOne)
{
    // A widget with no scope above it, and even a null one, still gets a usable palette, so
    // callers need no check of their own.
    QWidget lonely;
    EXPECT_EQ(PaletteContextExt::palette(&lonely), AppPalette::light());
    EXPECT_EQ(PaletteContextExt::palette(nullptr), AppPalette::light());
}
