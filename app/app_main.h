// The app program's entry routine, called by the host once its window and channels exist.
#pragma once

#include "platform/ui/engine_context.h"

namespace tolvane {
// Puts the app's root widget into the host's view. The context's messenger, plugins and view belong
// to the host and outlive everything the app builds on them.
void appMain(ui::EngineContext context);
} // namespace tolvane
