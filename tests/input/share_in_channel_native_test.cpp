/*
 * Checks both directions of the share-in channel: the app asking the host for pending files, and
 * the host announcing that some have come. The announcement callback is kept process-wide, so a
 * test that sets one must clear it before its captured locals go away.
 */
#include "host_double.h"

#include "core/logic/host/share_in_channel_native.h"

#include "core/qt_print.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {
const QString kShareIn = QStringLiteral("veldo/share_in");
} // namespace

TEST(ShareInChannel, OnlyTheMapsOfAListReplyAreTaken)
{
    HostDouble without;
    EXPECT_TRUE(testsupport::await(takeShareInIncoming()).isEmpty()) << "a host without the channel: nothing pending";

    const QVariantMap file {{"path", "/tmp/in/a.pdf"}, {"name", "a.pdf"}};
    struct Case
    {
        const char *what;
        QVariant reply;
        QVariantList expected;
    };
    // Entries that are not maps are dropped one by one, while a bare map is not wrapped into a
    // list of one.
    const Case cases[] = {
        {"a map and a text", QVariantList {file, QStringLiteral("/tmp/b.pdf")}, QVariantList {file}},
        {"not a list", file, {}},
        {"null", QVariant(), {}},
    };
    for (const auto &c : cases) {
        HostDouble host;
        host.serve(kShareIn, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(takeShareInIncoming()), c.expected) << c.what;
        EXPECT_EQ(host.calls.at(0).method, QStringLiteral("takeIncoming"));
    }
}

TEST(ShareInChannel, TheHostsAnnouncementRunsTheLatestCallback)
{
    HostDouble host;
    int first = 0, second = 0;
    setShareInIncomingCallback([&] { ++first; });
    testsupport::await(host.callApp(kShareIn, "onIncoming"));
    // Setting a callback replaces the earlier one, so the second announcement leaves first at 1.
    setShareInIncomingCallback([&] { ++second; });
    testsupport::await(host.callApp(kShareIn, "onIncoming"));
    const QVariant other = testsupport::await(host.callApp(kShareIn, "somethingElse"));
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // An empty callback is allowed, and an announcement is then still answered without an error.
    setShareInIncomingCallback({});
    testsupport::await(host.callApp(kShareIn, "onIncoming"));
    EXPECT_EQ(second, 1);
}
