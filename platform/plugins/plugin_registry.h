// The plugins the host registers, one instance of each, and the order in which they came.
//
//   plugins::PluginRegistry registry;
//   registry.add<plugins::FilePicker>(std::make_shared<plugins::QtFilePicker>());
//   auto &picker = registry.get<plugins::FilePicker>();     // throws when missing
//   auto *prefs = registry.find<plugins::PreferencesStore>(); // nullptr when missing
#pragma once

#include "platform/plugins/plugin.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace plugins {

class PluginRegistry
{
public:
    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // Registers plugin under name. A second registration of one name is a programming error and
    // throws std::logic_error: there is one instance of each plugin.
    void registerPlugin(const QString &name, std::shared_ptr<Plugin> plugin);

    // Registers under the interface's own name, P::kName.
    template<typename P> void add(std::shared_ptr<P> plugin)
    {
        registerPlugin(QString::fromLatin1(P::kName), std::move(plugin));
    }

    bool contains(const QString &name) const { return _plugins.contains(name); }
    Plugin *plugin(const QString &name) const;

    // The instance registered for the interface P, or nullptr.
    template<typename P> P *find() const { return dynamic_cast<P *>(plugin(QString::fromLatin1(P::kName))); }
    // The instance registered for P; throws channels::MissingPluginException when there is none.
    template<typename P> P &get() const
    {
        if (auto *p = find<P>())
            return *p;
        throwMissing(QString::fromLatin1(P::kName));
    }
    template<typename P> std::shared_ptr<P> share() const
    {
        return std::dynamic_pointer_cast<P>(_plugins.value(QString::fromLatin1(P::kName)));
    }

    // Names in the order they were registered.
    const QStringList &registrationOrder() const { return _order; }

private:
    [[noreturn]] static void throwMissing(const QString &name);

    QHash<QString, std::shared_ptr<Plugin>> _plugins;
    QStringList _order;
};

} // namespace plugins
