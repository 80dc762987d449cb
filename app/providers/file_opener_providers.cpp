/*
 * Supplies the system's opener under its interface type, so that an override can replace it.
 */
#include "providers/file_opener_providers.h"

const state::Provider<std::shared_ptr<OwnedFileOpener>> ownedFileOpenerProvider = state::Provider<std::shared_ptr<OwnedFileOpener>>(
    [](state::Ref &) { return std::shared_ptr<OwnedFileOpener>(std::make_shared<SystemFileOpener>()); });
