/*
 * Keeps the theme mode and accent colour, restoring each from the preferences by member name and
 * writing it back on change. Both controllers share the two templates below, which accept a
 * missing store: the choice then lives only in the state.
 */
#include "providers/theme_controllers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"

const state::NotifierProvider<ThemeController> themeControllerProvider = state::NotifierProvider<ThemeController>();

const state::NotifierProvider<AccentController> accentControllerProvider = state::NotifierProvider<AccentController>();


namespace {

// The fallback covers three cases: no store, no stored text, and a text that names no member of E.
template<class E> E readMember(plugins::PreferencesStore *prefs, const char *key, E fallback)
{
    if (!prefs)
        return fallback;
    const auto text = prefs->getString(QString::fromLatin1(key));
    if (!text)
        return fallback;
    return enumByName<E>(*text).value_or(fallback);
}

// Writes the name that readMember looks up; without a store nothing is written.
template<class E> void writeMember(plugins::PreferencesStore *prefs, const char *key, E value)
{
    if (prefs)
        async::spawn(prefs->setString(QString::fromLatin1(key), enumName(value)), QStringLiteral("[theme]"));
}

} // namespace

AppThemeMode ThemeController::build()
{
    return readMember(ref().read(prefsProvider), kKey, AppThemeMode::system);
}

void ThemeController::setMode(AppThemeMode mode)
{
    state = mode;
    writeMember(ref().read(prefsProvider), kKey, mode);
}

void ThemeController::toggle()
{
    // Cycles light, dark, system and back to light; system leaves the switch to reach the last
    // call.
    switch (state.get()) {
    case AppThemeMode::light:
        setMode(AppThemeMode::dark);
        return;
    case AppThemeMode::dark:
        setMode(AppThemeMode::system);
        return;
    case AppThemeMode::system:
        break;
    }
    setMode(AppThemeMode::light);
}

AppAccent AccentController::build()
{
    return readMember(ref().read(prefsProvider), kKey, AppAccent::blue);
}

void AccentController::set(AppAccent accent)
{
    // The state changes first, so the new accent shows without waiting for the write.
    state = accent;
    writeMember(ref().read(prefsProvider), kKey, accent);
}
