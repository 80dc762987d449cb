/*
 * Checks both directions of the audio bridge: method calls that the app sends to the host, and the
 * stream of positions that the host sends back. The first two tests serve a handler on HostDouble
 * and look at the recorded calls, the replies and the exceptions. The last one registers a
 * host-side stream handler and keeps its sink, so the test itself can send positions, bad values
 * and the end of the stream.
 */
#include "host_double.h"

#include "core/logic/host/audio_player_io.h"

#include "core/qt_print.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/event_channel.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const QString kAudio = QStringLiteral("veldo/audio");
const QString kPositions = QStringLiteral("veldo/audio/pos");
} // namespace

TEST(AudioPlayerIo, PlayAsksFromTheStartAndAnswersTheDuration)
{
    HostDouble host;
    // The handler refers to this variable, so each later assignment changes the next reply without
    // serving again.
    QVariant answer = qint64(1500);
    host.serve(kAudio, [&](const channels::MethodCall &) { return answer; });
    EXPECT_EQ(testsupport::await(audioPlay(QStringLiteral("/docs/recordings/r1.m4a"))), 1500);
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("play"));
    EXPECT_EQ(host.calls[0].arguments,
        QVariant(QVariantMap {{"path", QStringLiteral("/docs/recordings/r1.m4a")}, {"offset", qint64(0)}}));

    answer = QVariant();
    EXPECT_EQ(testsupport::await(audioPlay(QStringLiteral("/a.m4a"))), 0) << "an empty reply is 0";
    // The fraction is cut off, not rounded: 99.7 gives 99.
    answer = 99.7;
    EXPECT_EQ(testsupport::await(audioPlay(QStringLiteral("/a.m4a"))), 99);
    // A duration no 64-bit integer holds is no duration.
    for (const double wild : {1e300, -1e300, 9223372036854775808.0, std::nan("")}) {
        // 9223372036854775808.0 is 2^63, one more than the largest qint64, so the upper bound
        // itself has to be excluded. NaN makes every ordered comparison false, so a check for too
        // large or too small alone would let it through.
        answer = wild;
        EXPECT_THROW(testsupport::await(audioPlay(QStringLiteral("/a.m4a"))), channels::PlatformException) << wild;
    }
}

TEST(AudioPlayerIo, TheOtherCallsCarryTheirArgumentsAndErrorsReachTheCaller)
{
    HostDouble host;
    host.serve(kAudio, [](const channels::MethodCall &call) -> QVariant {
        // Just this method fails; pause, stop and seek get an empty reply, which they must accept
        // as success.
        if (call.method == QLatin1String("resume"))
            throw channels::PlatformException("AUDIO_ERROR", "device lost");
        return {};
    });
    testsupport::await(audioPause());
    testsupport::await(audioStop());
    testsupport::await(audioSeek(30000));
    ASSERT_EQ(host.calls.size(), 3);
    EXPECT_EQ(host.calls[0].method, QStringLiteral("pause"));
    // A call without parameters sends an invalid QVariant, not an empty map.
    EXPECT_FALSE(host.calls[0].arguments.isValid());
    EXPECT_EQ(host.calls[1].method, QStringLiteral("stop"));
    EXPECT_EQ(host.calls[2].method, QStringLiteral("seek"));
    EXPECT_EQ(host.calls[2].arguments, QVariant(QVariantMap {{"offset", qint64(30000)}}));

    try {
        // The try block lets both the code and the message be compared; reaching the next line
        // means no exception came.
        testsupport::await(audioResume());
        ADD_FAILURE() << "the host's error was swallowed";
    } catch (const channels::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("AUDIO_ERROR"));
        EXPECT_EQ(e.message(), QStringLiteral("device lost"));
    }

    HostDouble without;
    EXPECT_THROW(testsupport::await(audioPlay(QStringLiteral("/a.m4a"))), channels::MissingPluginException);
}

TEST(AudioPlayerIo, PositionsArriveAsWholeMillisecondsUntilTheHostEndsTheStream)
{
    HostDouble host;
    std::shared_ptr<channels::EventSink> sink;
    // Listening stores the sink and cancelling drops it, so a sink that is not null means somebody
    // is subscribed.
    channels::EventChannel(kPositions, &host.messenger, channels::Side::Host)
        .setStreamHandler({[&](QVariant, std::shared_ptr<channels::EventSink> s) { sink = std::move(s); },
            [&](QVariant) { sink.reset(); }});

    std::vector<qint64> positions;
    int errors = 0;
    bool done = false;
    auto sub = audioPositionStream().listen(
        [&](qint64 ms) { positions.push_back(ms); }, [&](std::exception_ptr) { ++errors; }, [&] { done = true; });
    // The subscription reaches the host side asynchronously. Without this wait the next line could
    // use a null sink.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sink != nullptr; }));
    // In order: 12.9 is cut to 12, an empty value counts as 0, 400 passes unchanged, and the text
    // and 1e300 each raise an error. The errors do not close the stream, since the end is still
    // delivered after them.
    sink->success(12.9);
    sink->success(QVariant());
    sink->success(qint64(400));
    sink->success(QStringLiteral("soon"));
    sink->success(1e300);
    sink->endOfStream();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(positions, (std::vector<qint64> {12, 0, 400}));
    EXPECT_EQ(errors, 2) << "a position that is no number, or beyond 64 bits, is an error, not a silent 0";

    // Listening again opens a subscription of its own.
    sink.reset();
    auto again = audioPositionStream().listen([&](qint64 ms) { positions.push_back(ms); });
    // The sink was cleared before listening, so a value here comes from the new subscription. The
    // earlier positions stay in the list, so back() has an element to read while waiting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sink != nullptr; }));
    sink->success(qint64(7));
    ASSERT_TRUE(testsupport::waitUntil([&] { return positions.back() == 7; }));
}
