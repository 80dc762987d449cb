/*
 * Checks how a version label is put together from package information, and how the provider behind
 * it caches or fails. The plain test passes hand-made values straight to the label and
 * build-number functions. The fixture tests change the fake information source and read the
 * provider until it has a value or an error.
 */
#include "core/update/version_label.h"

#include "update_fixture.h"

#include "support/test_env.h"

namespace {

plugins::PackageInfo infoOf(const char *version, const char *build)
{
    return {QStringLiteral("Tolvane"), QStringLiteral("com.tolvane.app"), QString::fromLatin1(version),
        QString::fromLatin1(build)};
}

TEST(VersionLabel, IsVersionAndBuildReducedBelowAThousand)
{
    // 1107 leaves 107 after dividing by 1000; 2000 leaves 0, which drops the brackets, as "0" and
    // "dev" do.
    EXPECT_EQ(versionLabel(infoOf("2.2.47", "1107")), QStringLiteral("2.2.47 (107)"));
    EXPECT_EQ(versionLabel(infoOf("2.2.47", "107")), QStringLiteral("2.2.47 (107)"));
    EXPECT_EQ(versionLabel(infoOf("2.2.47", "0")), QStringLiteral("2.2.47"));
    EXPECT_EQ(versionLabel(infoOf("2.2.47", "dev")), QStringLiteral("2.2.47"));
    EXPECT_EQ(versionLabel(infoOf("2.2.47", "2000")), QStringLiteral("2.2.47"));
    // An empty version or no information at all gives the complete fallback label.
    EXPECT_EQ(versionLabel(infoOf("", "107")), QStringLiteral("2.2.47 (107)"));
    EXPECT_EQ(versionLabel(std::nullopt), QStringLiteral("2.2.47 (107)"));
    EXPECT_EQ(buildNumberOf(infoOf("x", " 42 ")), 42);
    EXPECT_EQ(buildNumberOf(infoOf("x", "4x2")), 0);
}

class PackageInfoProviderTest : public UpdateStateTest
{
};

TEST_F(PackageInfoProviderTest, ReadsTheInformationOnceAndKeepsIt)
{
    info->info.version = QStringLiteral("2.2.48");
    info->info.buildNumber = QStringLiteral("1108");
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->read(packageInfoProvider).hasValue(); }));
    EXPECT_EQ(versionLabel(scope->read(packageInfoProvider).optionalValue()), QStringLiteral("2.2.48 (108)"));
    // The source changes after the first successful read, so a provider that asked again would
    // report 9.9.9.
    info->info.version = QStringLiteral("9.9.9");
    EXPECT_EQ(scope->read(packageInfoProvider).value().version, QStringLiteral("2.2.48")) << "read once";
}

TEST_F(PackageInfoProviderTest, UnreadableInformationShowsTheFallback)
{
    info->unavailable = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->read(packageInfoProvider).hasError(); }));
    EXPECT_EQ(versionLabel(scope->read(packageInfoProvider).optionalValue()), kFallbackVersionLabel);
}

} // namespace
