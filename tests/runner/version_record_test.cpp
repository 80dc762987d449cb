/*
 * Reads the version through the host's registered plugins and compares it with the newest
 * changelog entry and the fallback label, so raising one without the others fails here.
 */
#include "register_generated_plugins.h"

#include "core/update/changelog.h"
#include "core/update/version_label.h"
#include "platform/plugins/plugin_registry.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionRecord, TheHostReportsTheBuildsVersionAsTheNewestReleaseNotesNameIt)
{
    plugins::PluginRegistry registry;
    RegisterGeneratedPlugins(registry);
    const plugins::PackageInfo info = testsupport::await(registry.get<plugins::PackageInfoSource>().packageInfo());
    // Relies on kChangelog being ordered newest first.
    const ChangelogEntry &newest = kChangelog.first();
    EXPECT_EQ(info.version, newest.version);
    EXPECT_EQ(reducedBuildNumber(buildNumberOf(info)), newest.build);
    EXPECT_EQ(versionLabel(info), kFallbackVersionLabel) << "one version text, whether read or fallen back on";
}

} // namespace
