/*
 * Calls the app's own host functions against a launched host and checks what comes back.
 * LaunchedHost sets up the delegate and window, after which both sides share one messenger. One
 * test covers channels that the host does not serve, the other plays a file to its end and then
 * asks for one that is not there.
 */
#include "app_delegate.h"
#include "engine_view_controller.h"
#include "fake_audio_backend.h"
#include "main_window.h"

#include "core/logic/host/app_shortcuts.h"
#include "core/logic/host/audio_player_io.h"
#include "core/logic/host/host_messenger.h"
#include "core/logic/host/recorder_channel_native.h"
#include "core/logic/host/share_in_channel_native.h"

#include "platform/channels/channel_errors.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {
struct LaunchedHost
{
    // The body runs after both members are built, so the window already exists when launching
    // finishes.
    LaunchedHost() { delegate.applicationDidFinishLaunching(); }
    ~LaunchedHost() { activeController = nullptr; }
    AppDelegate delegate;
    MainWindow window;
};
} // namespace

TEST(HostChannelsFromTheApp, RecordingShareInAndShortcutsAreNotServedSoTheyReadAsUnavailableAndEmpty)
{
    LaunchedHost host;
    ASSERT_EQ(hostMessenger(), host.window.controller()->messenger());
    // An unserved channel shows up as a plain value, not as an exception.
    EXPECT_EQ(testsupport::await(startRecording()), RecordingStart::unavailable);
    EXPECT_EQ(testsupport::await(stopRecording()), std::nullopt);
    testsupport::await(cancelRecording());
    EXPECT_TRUE(testsupport::await(takeShareInIncoming()).isEmpty());
    EXPECT_EQ(testsupport::await(AppShortcuts::takeTarget()), std::nullopt);
}

TEST(HostChannelsFromTheApp, TheAppPlaysAFileThroughTheHostsAudioBridge)
{
    LaunchedHost host;
    bool done = false;
    std::vector<qint64> positions;
    // Listening starts before playback, so the early positions and the end are not lost.
    auto sub = audioPositionStream().listen([&](qint64 ms) { positions.push_back(ms); },
        [](std::exception_ptr) { ADD_FAILURE() << "stream error"; }, [&] { done = true; });
    const QString path = writeSilentWav(testsupport::testDir() + QStringLiteral("/memo.wav"), 3200); // 0.4 s
    EXPECT_NEAR(testsupport::await(audioPlay(path)), 400, 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 10000)) << "the stream ends with the file";
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    try {
        testsupport::await(audioPlay(testsupport::testDir() + QStringLiteral("/missing.m4a")));
        ADD_FAILURE() << "a missing file played";
    } catch (const channels::PlatformException &e) {
        // The failure on the host side reaches the app as an error code.
        EXPECT_EQ(e.code(), QStringLiteral("AUDIO_ERROR"));
    }
}
