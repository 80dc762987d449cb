// Where the root meets the self-update: the start-up update step after every build of the root, the
// self-update test hook, and the update-ready prompt around the screens of the auth gate. The
// self-update supplies them; until it does, each does nothing (no check, no prompt, the screen
// unwrapped), which is also what a run without a published update looks like.
#pragma once

#include "platform/state/state.h"

#include <functional>

class QWidget;

struct StartupUpdateHooks
{
    // The silent update check and the start-up update prompt. Run as a microtask after every build
    // of the root (root is the VeldoApp); its own guards make it fetch once and prompt a version once.
    std::function<void(QWidget *root)> startupUpdateStep;
    // The self-update test hook, called with every build; it acts at most once per run.
    std::function<void(QWidget *root)> selfupdateAutotest;
    // Wraps a screen of the auth gate in the update-ready prompt; the wrapper owns the screen.
    std::function<QWidget *(QWidget *screen)> updateReadyPrompt;
};

inline const auto startupUpdateHooksProvider
    = state::Provider<StartupUpdateHooks>([](state::Ref &) { return StartupUpdateHooks {}; });
