/*
 * Plays the host side of a method channel to check how the app learns which shortcut started it,
 * and checks the outdoor photo rules as plain functions. HostDouble answers through serve(),
 * records what the app sent in calls, and sends calls to the app with callApp(). An unknown name,
 * an empty reply, a missing handler and a host error must each end in nullopt, so the caller needs
 * no error handling for them.
 */
#include "host_double.h"

#include "core/logic/host/app_shortcuts.h"
#include "core/logic/tasks/outdoor_photo.h"

#include "platform/channels/channel_errors.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {
const QString kShortcuts = QStringLiteral("veldo/shortcuts");
} // namespace

TEST(AppShortcuts, TheHostsAnswerNamesTheTarget)
{
    // Nothing is served on this host, so the request finds no handler.
    HostDouble without;
    EXPECT_EQ(testsupport::await(AppShortcuts::takeTarget()), std::nullopt) << "a host without the channel";

    struct Case
    {
        QVariant reply;
        std::optional<ShortcutTarget> expected;
    };
    const Case cases[] = {
        {QStringLiteral("quick_note"), ShortcutTarget::quickNote},
        {QStringLiteral("quick_record"), ShortcutTarget::quickRecord},
        {QStringLiteral("quick_memo"), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases) {
        // A new host for each case keeps calls.at(0) the request of that case.
        HostDouble host;
        host.serve(kShortcuts, [&](const channels::MethodCall &) { return c.reply; });
        EXPECT_EQ(testsupport::await(AppShortcuts::takeTarget()), c.expected) << c.reply.toString().toStdString();
        EXPECT_EQ(host.calls.at(0).method, QStringLiteral("takeShortcut"));
    }
    HostDouble failing;
    failing.serve(
        kShortcuts, [](const channels::MethodCall &) -> QVariant { throw channels::PlatformException("ERR", "busy"); });
    EXPECT_EQ(testsupport::await(AppShortcuts::takeTarget()), std::nullopt);

    EXPECT_EQ(shortcutLandingOf(ShortcutTarget::quickNote), ShortcutLanding::minimalDrawer);
    EXPECT_EQ(shortcutLandingOf(ShortcutTarget::quickRecord), ShortcutLanding::recordPanel);
}

TEST(AppShortcuts, OnShortcutRunsTheCallbackWhenOneIsSet)
{
    HostDouble host;
    int calls = 0;
    AppShortcuts::setOnShortcut([&] { ++calls; });
    testsupport::await(host.callApp(kShortcuts, "onShortcut"));
    testsupport::await(host.callApp(kShortcuts, "other"));
    // An empty function removes the callback. Of the three calls only the first counts: "other" is
    // not the awaited method, and the last one finds no callback. Clearing it also matters because
    // the lambda refers to the local counter.
    AppShortcuts::setOnShortcut({});
    testsupport::await(host.callApp(kShortcuts, "onShortcut"));
    EXPECT_EQ(calls, 1);
}

TEST(OutdoorPhoto, OutdoorCategoriesAndThePrimaryEntry)
{
    // Outer spaces are ignored and a longer text holding 外出 matches; sharing just the first
    // character is not enough.
    EXPECT_TRUE(isOutdoorCategory(QStringLiteral("  外出办事 ")));
    EXPECT_TRUE(isOutdoorCategory(QStringLiteral("外出")));
    EXPECT_FALSE(isOutdoorCategory(QStringLiteral("外勤")));
    EXPECT_EQ(outdoorPhotoPrimaryEntry(),
        (OutdoorPhotoEntry {
            QStringLiteral("gallery"), QStringLiteral("添加现场照片"), QStringLiteral("add_a_photo"), false}));
}
