// What the host hands the app program's entry routine: the messenger that carries the channels to
// the host, the registry of the host's platform plugins, and the view into which the app puts its
// root widget. The host owns all three for the life of the window.
#pragma once

namespace channels {
class BinaryMessenger;
}
namespace plugins {
class PluginRegistry;
}

namespace ui {

class EngineView;

struct EngineContext
{
    channels::BinaryMessenger *messenger = nullptr;
    plugins::PluginRegistry *plugins = nullptr;
    EngineView *view = nullptr;
};

} // namespace ui
