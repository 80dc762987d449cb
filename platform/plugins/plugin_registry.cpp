/*
 * Keeps one shared instance per name, beside a list of the names in order of registration.
 */
#include "platform/plugins/plugin_registry.h"

#include "platform/channels/channel_errors.h"

#include <stdexcept>

namespace plugins {

PluginRegistry::PluginRegistry() = default;
PluginRegistry::~PluginRegistry() = default;

void PluginRegistry::registerPlugin(const QString &name, std::shared_ptr<Plugin> plugin)
{
    if (!plugin)
        throw std::logic_error("a plugin registration needs an instance: " + name.toStdString());
    // Refused before either container changes, so _plugins and _order keep holding the same names.
    if (_plugins.contains(name))
        throw std::logic_error("plugin registered twice: " + name.toStdString());
    _plugins.insert(name, std::move(plugin));
    _order.append(name);
}

Plugin *PluginRegistry::plugin(const QString &name) const
{
    // An unknown name yields an empty shared_ptr, hence nullptr; the registry keeps its ownership
    // of the instance.
    return _plugins.value(name).get();
}

void PluginRegistry::throwMissing(const QString &name)
{
    throw channels::MissingPluginException(name);
}

} // namespace plugins
