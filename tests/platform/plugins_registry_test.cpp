/*
 * Checks the registry through which the program finds its plugins, by name or by interface type.
 * Registration order is recorded and can be read back, and the Qt set is compared with the fixed
 * host order. Lookups return the very instance that was added, and a second registration under the
 * same name is refused.
 */
#include "platform/channels/channel_errors.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/preferences_store.h"
#include "platform/plugins/qt/qt_plugins.h"
#include "platform/plugins/secure_store.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "platform/plugins/url_launcher.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace plugins;

TEST(PluginRegistry, TheHostsSixPluginsComeInTheirFixedOrder)
{
    EXPECT_EQ(hostPluginOrder(),
        (QStringList {QStringLiteral("file_picker"), QStringLiteral("file_selector"), QStringLiteral("package_info"),
            QStringLiteral("share_sheet"), QStringLiteral("preferences"), QStringLiteral("url_launcher")}));
}

TEST(PluginRegistry, RecordsTheOrderOfRegistration)
{
    PluginRegistry registry;
    registerQtPlugins(registry,
        {PackageInfo {
             QStringLiteral("Tolvane"), QStringLiteral("tolvane"), QStringLiteral("1.7.5"), QStringLiteral("175")},
            testsupport::testDir() + QStringLiteral("/prefs.ini"), QStringLiteral("tolvane-test")});
    QStringList expected = hostPluginOrder();
    // The Qt set begins with the host's six in their order; these two come after them, so a plugin
    // added in between breaks the comparison.
    expected << QStringLiteral("image_picker") << QStringLiteral("secure_store");
    EXPECT_EQ(registry.registrationOrder(), expected);
    for (const QString &name : expected)
        EXPECT_NE(registry.plugin(name), nullptr) << name.toStdString();
    EXPECT_NE(registry.find<PreferencesStore>(), nullptr);
    EXPECT_NE(registry.find<SecureStore>(), nullptr);
}

TEST(PluginRegistry, LookupGivesTheRegisteredInstanceAndAMissingOneIsReported)
{
    PluginRegistry registry;
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    registry.add<UrlLauncher>(launcher);
    // Three ways to the same object: find gives a pointer that is null when nothing is registered,
    // get gives a reference and throws instead, and share gives shared ownership.
    EXPECT_EQ(registry.find<UrlLauncher>(), launcher.get());
    EXPECT_EQ(&registry.get<UrlLauncher>(), launcher.get());
    EXPECT_EQ(registry.share<UrlLauncher>(), launcher);

    EXPECT_EQ(registry.find<PreferencesStore>(), nullptr);
    try {
        (void)registry.get<PreferencesStore>();
        FAIL() << "expected MissingPluginException";
    } catch (const channels::MissingPluginException &e) {
        // The exception carries the plugin's registered name, not a C++ type name.
        EXPECT_EQ(e.channel(), QStringLiteral("preferences"));
    }
}

TEST(PluginRegistry, APluginIsRegisteredOnce)
{
    PluginRegistry registry;
    registry.add<PreferencesStore>(std::make_shared<MemoryPreferencesStore>());
    // A different object, but the same interface and therefore the same name, which is what makes
    // it a duplicate.
    EXPECT_THROW(registry.add<PreferencesStore>(std::make_shared<MemoryPreferencesStore>()), std::logic_error);
    EXPECT_THROW(registry.registerPlugin(QStringLiteral("empty"), nullptr), std::logic_error);
    // Neither refused call left a trace: the duplicate is not listed twice and "empty" is not
    // listed at all.
    EXPECT_EQ(registry.registrationOrder(), QStringList {QStringLiteral("preferences")});
}
