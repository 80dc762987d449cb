// The host's plugin registration: the six platform plugins in the host's fixed order, then the
// image picker and the secure store.
#pragma once

#include "platform/plugins/package_info.h"

#include <QString>
#include <QStringList>

namespace plugins {

class PluginRegistry;

// The order in which the host registers its six plugins.
QStringList hostPluginOrder();

struct QtPluginOptions
{
    PackageInfo packageInfo;
    // Empty: the default places (IniPreferencesStore::defaultPath(), the application's name).
    QString preferencesPath;
    QString keychainService;
};

// Registers the Qt implementations: hostPluginOrder(), then "image_picker" and "secure_store".
void registerQtPlugins(PluginRegistry &registry, QtPluginOptions options);

} // namespace plugins
