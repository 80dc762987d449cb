/*
 * Binds each plugin interface to its Qt implementation and states the order the host expects. The
 * names and the registrations are two separate lists, so a change to one of the six host plugins
 * must be made in both.
 */
#include "platform/plugins/qt/qt_plugins.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/preferences_store.h"
#include "platform/plugins/qt/ini_preferences_store.h"
#include "platform/plugins/qt/keychain_secure_store.h"
#include "platform/plugins/qt/qt_file_dialogs.h"
#include "platform/plugins/qt/qt_share_sheet.h"
#include "platform/plugins/qt/qt_url_launcher.h"
#include "platform/plugins/share_sheet.h"
#include "platform/plugins/url_launcher.h"

namespace plugins {

QStringList hostPluginOrder()
{
    return {QString::fromLatin1(FilePicker::kName), QString::fromLatin1(FileSelector::kName),
        QString::fromLatin1(PackageInfoSource::kName), QString::fromLatin1(ShareSheet::kName),
        QString::fromLatin1(PreferencesStore::kName), QString::fromLatin1(UrlLauncher::kName)};
}

void registerQtPlugins(PluginRegistry &registry, QtPluginOptions options)
{
    // These first six calls follow hostPluginOrder() name by name; the image picker and the secure
    // store come after them and are not in that list.
    registry.add<FilePicker>(std::make_shared<QtFilePicker>());
    registry.add<FileSelector>(std::make_shared<QtFileSelector>());
    registry.add<PackageInfoSource>(std::make_shared<FixedPackageInfoSource>(options.packageInfo));
    registry.add<ShareSheet>(std::make_shared<QtShareSheet>());
    registry.add<PreferencesStore>(std::make_shared<IniPreferencesStore>(options.preferencesPath));
    registry.add<UrlLauncher>(std::make_shared<QtUrlLauncher>());
    registry.add<ImagePicker>(std::make_shared<QtImagePicker>());
    // An empty service name is passed on as it is, and the store's constructor replaces it. The
    // time limit keeps its default of 5000 ms.
    registry.add<SecureStore>(std::make_shared<KeychainSecureStore>(options.keychainService));
}

} // namespace plugins
