// The host's side of the app as the entry routine received it: the messenger of the host channels
// and the registry of platform plugins. A test overrides it with its own messenger and doubles.
#pragma once

#include "platform/state/state.h"
#include "platform/ui/engine_context.h"

namespace tolvane {
// Set once by the entry routine; empty (all null) before that.
ui::EngineContext hostEngineContext();
void setHostEngineContext(ui::EngineContext context);
} // namespace tolvane

extern const state::Provider<ui::EngineContext> engineContextProvider;
