/*
 * Checks which addresses may be handed to the system, and that the recording launcher, the share
 * sheet and the package info sources behave as other tests rely on. The Qt launcher and the
 * recording one both refuse a file address. The fakes keep accepted requests in lists and fail
 * with a PlatformException once a flag is set.
 */
#include "platform/channels/channel_errors.h"
#include "platform/plugins/package_info.h"
#include "platform/plugins/qt/qt_url_launcher.h"
#include "platform/plugins/testing/recording_plugins.h"

#include "channels_test_support.h"

#include <gtest/gtest.h>

using namespace plugins;
using channelstest::awaitTask;
using channelstest::awaitVoid;

TEST(UrlLauncher, OnlyWebAndMailAddressesAreLaunchable)
{
    struct Case
    {
        const char *url;
        bool launchable;
    };
    const Case cases[] = {
        {"https://tolvane.example/downloads/", true},
        {"http://example.com/a?b=c", true},
        {"mailto:support@example.com?subject=Tolvane%E5%8F%8D%E9%A6%88", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"tolvane://open", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UrlLauncher::isLaunchable(QUrl(QString::fromUtf8(c.url))), c.launchable) << c.url;
}

TEST(UrlLauncher, TheQtLauncherRefusesOtherSchemesWithoutAskingTheSystem)
{
    QtUrlLauncher launcher;
    // A refusal is an ordinary false, not an exception.
    EXPECT_FALSE(awaitTask(launcher.launch(QUrl(QStringLiteral("file:///bin/sh")))));
    EXPECT_FALSE(awaitTask(launcher.canLaunch(QUrl(QStringLiteral("file:///bin/sh")))));
    EXPECT_TRUE(awaitTask(launcher.canLaunch(QUrl(QStringLiteral("https://example.com")))));
}

TEST(RecordingPlugins, RecordWhatTheyWereAskedAndFailOnRequest)
{
    RecordingUrlLauncher launcher;
    EXPECT_TRUE(awaitTask(launcher.launch(QUrl(QStringLiteral("https://example.com/page")))));
    EXPECT_FALSE(awaitTask(launcher.launch(QUrl(QStringLiteral("file:///tmp/x")))));
    // The refused file address is not in the list, so a test can read it as what would really have
    // been opened.
    EXPECT_EQ(launcher.launched, QList<QUrl> {QUrl(QStringLiteral("https://example.com/page"))});

    RecordingShareSheet sheet;
    const ShareRequest request {QStringLiteral("报告"), QString(),
        {ShareFile {QStringLiteral("/tmp/share_attachments/scan.png"), QStringLiteral("image/png")}}};
    awaitVoid(sheet.share(request));
    EXPECT_EQ(sheet.shared, QList<ShareRequest> {request});
    // From here on a share throws and is not recorded, which is why the list still holds one
    // request.
    sheet.fail = true;
    EXPECT_THROW(awaitVoid(sheet.share(request)), channels::PlatformException);
    EXPECT_EQ(sheet.shared.size(), 1);
}

TEST(PackageInfoSource, GivesTheBuildsInformationOrFailsWhenTold)
{
    const PackageInfo info {
        QStringLiteral("Tolvane"), QStringLiteral("tolvane"), QStringLiteral("2.2.47"), QStringLiteral("1107")};
    FixedPackageInfoSource fixed(info);
    EXPECT_EQ(awaitTask(fixed.packageInfo()), info);

    FakePackageInfoSource fake(info);
    EXPECT_EQ(awaitTask(fake.packageInfo()), info);
    // The flag is read at each call, so the same source can work first and fail later.
    fake.unavailable = true;
    EXPECT_THROW((void)awaitTask(fake.packageInfo()), channels::PlatformException);
}
