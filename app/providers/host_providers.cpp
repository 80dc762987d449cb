/*
 * Hands out the host's context from one process-wide slot. The slot is not watched, so it has to
 * be filled before the provider is first read.
 */
#include "providers/host_providers.h"

const state::Provider<ui::EngineContext> engineContextProvider = state::Provider<ui::EngineContext>([](state::Ref &) { return tolvane::hostEngineContext(); });


namespace tolvane {

namespace {
ui::EngineContext &stored()
{
    // Made on first call, so the order of static initialisation does not matter.
    static ui::EngineContext context;
    return context;
}
} // namespace

ui::EngineContext hostEngineContext()
{
    return stored();
}

void setHostEngineContext(ui::EngineContext context)
{
    stored() = context;
}

} // namespace tolvane
