/*
 * Fills in the package information and hands it to the Qt plugin set along with the registry.
 * Version and build number are string literals fixed when the program is built.
 */
#include "register_generated_plugins.h"

#include "build_info.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/qt/qt_plugins.h"

#include <QCoreApplication>

void RegisterGeneratedPlugins(plugins::PluginRegistry &registry)
{
    plugins::QtPluginOptions options;
    options.packageInfo.appName = QStringLiteral("Tolvane");
    options.packageInfo.packageName = QStringLiteral("com.tolvane.app");
    options.packageInfo.version = QStringLiteral(TOLVANE_VERSION);
    options.packageInfo.buildNumber = QStringLiteral(TOLVANE_BUILD_NUMBER);
    plugins::registerQtPlugins(registry, std::move(options));
}
