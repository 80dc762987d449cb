// Where the root meets the parts of the self-update that show something: the start-up prompt, the
// update dialog and the update-ready prompt around the screens of the auth gate. An empty slot does
// nothing (no prompt, no dialog, the screen unwrapped), which tests use to keep the self-update out
// of their way.
#pragma once

#include "providers/controllers/update_check.h"
#include "core/update/update_manifest.h"

#include "platform/state/state.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;
namespace plugins {
class PreferencesStore;
}

struct StartupUpdateHooks
{
    using PromptCallback = std::function<QCoro::Task<>(UpdateManifest)>;

    // maybeStartupUpdatePrompt: with an update available whose version has not been prompted yet,
    // records the version, waits for the end of the frame and 1500 ms, awaits the callback with the
    // manifest and answers true; otherwise false at once.
    std::function<QCoro::Task<bool>(plugins::PreferencesStore *, UpdateCheckState, PromptCallback)> startupPrompt;
    // showUpdateDialog: marks the update seen and shows the update dialog over the context.
    std::function<QCoro::Task<>(QWidget *context, UpdateManifest)> showUpdateDialog;
    // UpdateReadyAutoPrompt: wraps a screen of the auth gate; the wrapper owns the screen.
    std::function<QWidget *(QWidget *screen)> updateReadyPrompt;
};

// The self-update's screens fill the slots (pages/settings/update_dialog.cpp).
StartupUpdateHooks builtStartupUpdateHooks();

extern const state::Provider<StartupUpdateHooks> startupUpdateHooksProvider;

