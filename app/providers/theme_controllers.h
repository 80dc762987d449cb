// The two device settings of the look: the theme mode ("theme_mode") and the accent
// ("accent_preset"). Each holder reads its key from the preferences store when first built and
// afterwards keeps the value in memory; a change is applied to the state first and then written,
// without waiting for the write.
#pragma once

#include "design_system/app_palette.h"
#include "providers/core_providers.h"

#include "platform/state/state.h"

class ThemeController : public state::Notifier<AppThemeMode>
{
public:
    static constexpr const char *kKey = "theme_mode";

    // The stored member, or system when the key is absent or names no member.
    AppThemeMode build();
    void setMode(AppThemeMode mode);
    // light → dark → system → light.
    void toggle();
};

class AccentController : public state::Notifier<AppAccent>
{
public:
    static constexpr const char *kKey = "accent_preset";

    // The stored member, or blue when the key is absent or names no member.
    AppAccent build();
    void set(AppAccent accent);
};

extern const state::NotifierProvider<ThemeController> themeControllerProvider;
extern const state::NotifierProvider<AccentController> accentControllerProvider;
