/*
 * Drives the audio bridge through its two channels as the app would: method calls start and steer
 * playback, and an event stream brings positions back. Most tests pair a fake backend with a
 * manual clock, so time moves only when a test advances it and each position can be worked out
 * exactly. Queued deliveries need the event loop, so events are processed after each advance and
 * before positions are read. The last tests use the real backend in real time and therefore wait
 * with limits instead of exact steps.
 */
#include "audio_bridge.h"
#include "fake_audio_backend.h"
#include "qt_audio_backend.h"

#include "platform/async/clock.h"
#include "platform/channels/channel_errors.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTimer>
#include <QFile>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The bridge on a messenger of its own, and the app's ends of both channels.
struct BridgeRig
{
    // The bridge is attached as soon as it exists, so a test can call it without further setup;
    // listening to positions stays a separate step.
    explicit BridgeRig(std::unique_ptr<AudioBackend> backend)
        : bridge(std::move(backend))
    {
        bridge.attach(&messenger);
    }

    // A fresh channel for each call is enough, as the name and the messenger make the connection.
    // An error reply comes out of await as an exception, which platformError and EXPECT_THROW rely
    // on.
    QVariant call(const QString &method, const QVariant &args = {})
    {
        channels::MethodChannel app(AudioBridge::kChannel, &messenger);
        return testsupport::await(app.invokeMethod(method, args));
    }
    QVariant play(const QString &path) { return call(QStringLiteral("play"), QVariantMap {{"path", path}}); }

    // Positions as the app receives them.
    void listen()
    {
        // Can be called again after a stream has ended: the flag is cleared and the new
        // subscription takes the old one's place. It returns only once the bridge has its
        // listener, so no tick is missed by advancing too early.
        done = false;
        subscription = channels::EventChannel(AudioBridge::kPositionChannel, &messenger)
                           .receiveBroadcastStream()
                           .listen([this](const QVariant &v) { positions.push_back(v.toLongLong()); }, {},
                               [this] { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([this] { return bridge.hasListener(); }));
    }
    // Lets queued deliveries arrive.
    void settle()
    {
        // Handling one event may queue another, so a single pass might not carry a position all
        // the way to the listener.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void advance(qint64 ms)
    {
        clock.advance(ms);
        settle();
    }

    // Member order matters: the clock is built before the scope that points to it, and the
    // messenger before the bridge attached to it. Destruction runs in reverse, so each outlives
    // what uses it.
    async::ManualClock clock {QDateTime::fromMSecsSinceEpoch(0)};
    async::ScopedClock scoped {&clock};
    channels::BinaryMessenger messenger;
    AudioBridge bridge;
    async::Subscription subscription;
    std::vector<qint64> positions;
    bool done = false;
};

QString wav(const QString &name, int frames)
{
    return writeSilentWav(testsupport::testDir() + QLatin1Char('/') + name, frames);
}

// Hands the exception back so that a test can check code and message separately. If f does not
// throw, the test is marked as failed and an empty exception returned, letting the caller carry
// on.
channels::PlatformException platformError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const channels::PlatformException &e) {
        return e;
    }
    ADD_FAILURE() << "no PlatformException";
    return channels::PlatformException({}, {});
}

} // namespace

TEST(AudioBridge, PlayAnswersTheWholeMillisecondsOfTheFile)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    // 8000 frames a second: 12000 frames are 1.5 s, 797 frames 0.0996 s.
    EXPECT_EQ(rig.play(wav("long.wav", 12000)).toLongLong(), 1500);
    // 797 / 8000 s is 99.625 ms, answered as 99: the fraction is cut off, not rounded.
    EXPECT_EQ(rig.play(wav("short.wav", 797)).toLongLong(), 99);
}

TEST(AudioBridge, PositionsFollowPlayPauseResumeAndSeekUntilTheEndOfTheFile)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.listen();
    ASSERT_EQ(rig.play(wav("a.wav", 12000)).toLongLong(), 1500);

    // Positions come every 200 ms. Two separate steps give each tick its own moment on the clock,
    // hence 200 and then 400.
    rig.advance(200);
    rig.advance(200);
    EXPECT_EQ(rig.positions, (std::vector<qint64> {200, 400}));

    rig.call(QStringLiteral("pause"));
    rig.advance(200);
    rig.advance(200);
    EXPECT_EQ(rig.positions, (std::vector<qint64> {200, 400, 400, 400})) << "paused: the same position every tick";

    rig.call(QStringLiteral("resume"));
    // Playback goes on from the 400 where it was paused; the 400 ms spent in pause are not added.
    rig.advance(200);
    EXPECT_EQ(rig.positions.back(), 600);

    rig.call(QStringLiteral("seek"), QVariantMap {{"offset", qint64(1000)}});
    rig.settle();
    EXPECT_EQ(rig.positions.back(), 1000) << "a seek is sent at once, without waiting for a tick";

    rig.advance(200);
    EXPECT_EQ(rig.positions.back(), 1200);
    EXPECT_FALSE(rig.done);
    // From 1200, a tick after 200 ms sends 1400 and the file ends 100 ms later at 1500. The end
    // closes the stream without a last position, so 1400 stays the final value.
    rig.advance(300);
    EXPECT_EQ(rig.positions.back(), 1400);
    EXPECT_TRUE(rig.done) << "the end of the file ends the position stream";
    EXPECT_FALSE(rig.bridge.isPlaying());
    EXPECT_FALSE(rig.bridge.hasListener());

    // A later play sends nothing until the app listens again.
    const auto before = rig.positions.size();
    rig.play(wav("b.wav", 12000));
    rig.advance(400);
    EXPECT_EQ(rig.positions.size(), before);
    // The new file played 400 ms unheard. The listener joins it there, and the next tick brings
    // 400 + 200 = 600.
    rig.listen();
    rig.advance(200);
    EXPECT_EQ(rig.positions.back(), 600);
}

TEST(AudioBridge, PlayStartsAtAPositiveIntegerOffsetOnly)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.listen();
    const QString path = wav("a.wav", 12000);
    // firstTick is the accepted start plus one tick: 500 + 200 = 700, or 200 when the offset is
    // ignored and play begins at zero.
    struct Case
    {
        const char *what;
        QVariant offset;
        qint64 firstTick;
    };
    const Case cases[] = {
        {"integer", qint64(500), 700},
        {"zero", qint64(0), 200},
        {"negative", qint64(-300), 200},
        {"real number", 500.0, 200},
        {"text", QStringLiteral("500"), 200},
    };
    // Each round plays the same file anew, so the position reached in the round before does not
    // carry over.
    for (const auto &c : cases) {
        rig.call(QStringLiteral("play"), QVariantMap {{"path", path}, {"offset", c.offset}});
        rig.advance(200);
        EXPECT_EQ(rig.positions.back(), c.firstTick) << c.what;
    }
}

TEST(AudioBridge, BadArgumentsAnswerBadPathAndLeaveThePlaybackRunning)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.play(wav("a.wav", 12000));
    // In turn: no arguments, a list instead of a map, a map without a path, and a path that is not
    // text.
    const QVariant cases[] = {
        QVariant(),
        QVariantList {QStringLiteral("/tmp/a.wav")},
        QVariantMap {{"offset", qint64(0)}},
        QVariantMap {{"path", qint64(7)}},
    };
    for (const QVariant &args : cases) {
        const auto e = platformError([&] { rig.call(QStringLiteral("play"), args); });
        EXPECT_EQ(e.code(), QStringLiteral("AUDIO_ERROR"));
        EXPECT_EQ(e.message(), QStringLiteral("bad path"));
        // The arguments are checked before the current playback is touched, unlike a well-formed
        // path that fails to open, which stops it.
        EXPECT_TRUE(rig.bridge.isPlaying());
    }
}

TEST(AudioBridge, AFileThatCannotBeOpenedAnswersTheSystemsMessageAndStopsThePreviousOne)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.play(wav("a.wav", 12000));
    ASSERT_TRUE(rig.bridge.isPlaying());

    const auto missing = platformError([&] { rig.play(testsupport::testDir() + QStringLiteral("/gone.wav")); });
    EXPECT_EQ(missing.code(), QStringLiteral("AUDIO_ERROR"));
    EXPECT_TRUE(missing.message().contains(QStringLiteral("gone.wav"))) << missing.message().toStdString();
    EXPECT_FALSE(rig.bridge.isPlaying());

    QFile text(testsupport::testDir() + QStringLiteral("/note.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file exists and can be read, so this failure comes from its content, not from a missing
    // path.
    text.write("not audio");
    text.close();
    const auto notAudio = platformError([&] { rig.play(text.fileName()); });
    EXPECT_EQ(notAudio.code(), QStringLiteral("AUDIO_ERROR"));
    EXPECT_FALSE(notAudio.message().isEmpty());
}

TEST(AudioBridge, WithoutAPlayerCallsDoNothingButSeekStillTellsTheListener)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.listen();
    // An invalid QVariant is an empty but successful reply; an error would have been thrown by
    // call().
    for (const char *method : {"pause", "resume", "stop"})
        EXPECT_FALSE(rig.call(QString::fromLatin1(method)).isValid()) << method;
    rig.advance(400);
    EXPECT_TRUE(rig.positions.empty()) << "ticks without a player send nothing";

    // With no file loaded there is no length to limit the offset, so 30000 is passed on as given.
    rig.call(QStringLiteral("seek"), QVariantMap {{"offset", qint64(30000)}});
    rig.settle();
    EXPECT_EQ(rig.positions, (std::vector<qint64> {30000}));
    // A real number and a missing argument both leave the list at one entry, and neither is
    // answered with an error.
    rig.call(QStringLiteral("seek"), QVariantMap {{"offset", 1.5}});
    rig.call(QStringLiteral("seek"));
    rig.settle();
    EXPECT_EQ(rig.positions.size(), 1u) << "bad seek arguments are ignored";

    EXPECT_THROW(rig.call(QStringLiteral("rewind")), channels::MissingPluginException);
}

TEST(AudioBridge, StopEndsPlaybackButKeepsThePositionStreamOpen)
{
    BridgeRig rig(std::make_unique<FakeAudioBackend>());
    rig.listen();
    rig.play(wav("a.wav", 12000));
    rig.advance(200);
    rig.call(QStringLiteral("stop"));
    // 200 + 1600 ms lies well past the file's 1500 ms, so neither a further tick nor the end of
    // the file may reach the listener after a stop.
    rig.advance(1600);
    EXPECT_EQ(rig.positions, (std::vector<qint64> {200}));
    EXPECT_FALSE(rig.done);
    EXPECT_TRUE(rig.bridge.hasListener());
}

// The real sound system, on this machine's GStreamer, without a sound card.
TEST(QtAudioBackend, PlaysAWavToItsEndAndReportsAMissingFile)
{
    channels::BinaryMessenger messenger;
    AudioBridge bridge(std::make_unique<QtAudioBackend>());
    bridge.attach(&messenger);
    bool done = false;
    std::vector<qint64> positions;
    auto sub = channels::EventChannel(AudioBridge::kPositionChannel, &messenger)
                   .receiveBroadcastStream()
                   .listen([&](const QVariant &v) { positions.push_back(v.toLongLong()); }, {}, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return bridge.hasListener(); }));

    channels::MethodChannel app(AudioBridge::kChannel, &messenger);
    const QString path = wav("real.wav", 4000); // 0.5 s
    const QVariant duration
        = testsupport::await(app.invokeMethod(QStringLiteral("play"), QVariantMap {{"path", path}}));
    // The real backend measures the length itself, so a few milliseconds of difference are
    // allowed.
    EXPECT_NEAR(duration.toLongLong(), 500, 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 10000)) << "end of stream at the end of the file";
    // Real timing decides how many positions arrive, so only their order is checked; an empty list
    // passes too.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    try {
        testsupport::await(app.invokeMethod(QStringLiteral("play"),
            QVariantMap {{"path", QString(testsupport::testDir() + QStringLiteral("/none.wav"))}}));
        ADD_FAILURE() << "a missing file plays";
    } catch (const channels::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("AUDIO_ERROR"));
        EXPECT_FALSE(e.message().isEmpty());
        // The path is well-formed text, so the error has to come from opening the file and not
        // from the argument check.
        EXPECT_NE(e.message(), QStringLiteral("bad path"));
    }
    EXPECT_FALSE(bridge.isPlaying());
}

// A pipe would hold the sound library, and the whole host with it, until something writes to it;
// a device may never end. Both are answered at once without being opened.
TEST(QtAudioBackend, APipeOrDeviceIsRefusedAtOnceWhileTheUiKeepsRunning)
{
    channels::BinaryMessenger messenger;
    AudioBridge bridge(std::make_unique<QtAudioBackend>());
    bridge.attach(&messenger);
    channels::MethodChannel app(AudioBridge::kChannel, &messenger);

    const QString fifo = testsupport::testDir() + QStringLiteral("/voice.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link has an ordinary name but leads to the pipe, so the refusal must look at the target
    // and not at the link itself.
    const QString link = testsupport::testDir() + QStringLiteral("/link.wav");
    ASSERT_TRUE(QFile::link(fifo, link));

    int ticks = 0;
    QTimer ui;
    // The timer runs on the same thread as the bridge, so its count stands still if a call blocks
    // that thread.
    QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
    ui.start(5);
    for (const QString &path : {fifo, link, QStringLiteral("/dev/zero")}) {
        QElapsedTimer timer;
        timer.start();
        try {
            testsupport::await(app.invokeMethod(QStringLiteral("play"), QVariantMap {{"path", path}}));
            ADD_FAILURE() << "plays " << path.toStdString();
        } catch (const channels::PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("AUDIO_ERROR")) << path.toStdString();
            EXPECT_NE(e.message(), QStringLiteral("bad path"));
        }
        EXPECT_LT(timer.elapsed(), 100) << path.toStdString();
        EXPECT_FALSE(bridge.isPlaying());
    }
    // Counted from here, so ticks from before or during the refused calls do not help to pass the
    // check.
    const int before = ticks;
    EXPECT_TRUE(testsupport::waitUntil([&] { return ticks >= before + 3; }, 1000)) << "the UI thread is free";
}
