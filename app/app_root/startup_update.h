// The start-up update step of the root: the silent check, then the prompt through the self-update's
// slots (pages/settings/update_hooks.h).
#pragma once

#include "pages/settings/update_hooks.h"

#include "platform/state/state.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

// The step the root schedules after every build: the silent update check (which fetches only the
// first time in a run), then the start-up prompt, whose callback opens the update dialog over the
// root navigator's current context (nothing without one). Never fails; stops once owner is gone.
QCoro::Task<> runStartupUpdateStep(state::ProviderContainer *scope, QPointer<QObject> owner);
