// Who opens our own files in the system's viewer: the desktop's viewer in the run, a recording
// double in tests.
#pragma once

#include "core/logic/host/owned_file_opener.h"

#include "platform/state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<OwnedFileOpener>> ownedFileOpenerProvider;
