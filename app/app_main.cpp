#include "app_main.h"

#include "app_root/veldo_app.h"
#include "boot/boot_app.h"

#include "core/logic/host/host_messenger.h"
#include "providers/host_providers.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/preferences_store.h"
#include "platform/plugins/secure_store.h"
#include "platform/ui/engine_view.h"

#include <QDebug>

namespace tolvane {

void appMain(ui::EngineContext context)
{
    if (!context.view) {
        qWarning() << "[boot] the host gave no view to run in";
        return;
    }
    // Every channel wrapper reaches the host through this messenger; the state holders that need
    // the host's plugins too take the whole context.
    setHostMessenger(context.messenger);
    setHostEngineContext(context);
    auto *prefs = context.plugins ? context.plugins->find<plugins::PreferencesStore>() : nullptr;
    auto *secure = context.plugins ? context.plugins->find<plugins::SecureStore>() : nullptr;
    // The boot screen is up from the first frame; start-up proper runs beneath it.
    context.view->setRootWidget(
        new BootApp(defaultBootSteps(prefs, secure, [](state::ProviderContainer &) { return new VeldoApp; })));
}

} // namespace tolvane
