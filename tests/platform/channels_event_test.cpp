/*
 * Drives event channels from end to end over a BinaryMessenger: a host-side stream handler is
 * given a sink, and a listener on the other side records what that sink sends. Where a handler is
 * used, it is registered before anyone listens, and tests that send then turn the event loop until
 * the sink has been handed over. Sender keeps the sink and the listen and cancel arguments, while
 * Received collects events, errors and the end of the stream. The cases cover order, cancelling, a
 * second listener taking over, errors, and values that are refused.
 */
#include "platform/channels/channel_errors.h"
#include "platform/channels/event_channel.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace channels;

namespace {

const QString kPositions = QStringLiteral("veldo/audio/pos");

// The callbacks capture this, so the object must stay alive and in place while they can still run.
// The tests declare it before the subscription, which is therefore destroyed first.
struct Received
{
    QVariantList events;
    QStringList errors;
    bool done = false;

    async::Subscription listenTo(const async::Stream<QVariant> &stream)
    {
        return stream.listen([this](const QVariant &v) { events.append(v); },
            [this](std::exception_ptr e) {
                // An exception_ptr cannot be inspected directly, so it is rethrown and caught by
                // type. A PlatformException is kept as code:message, for example
                // "AUDIO_ERROR:无法播放", and its details are dropped.
                try {
                    std::rethrow_exception(e);
                } catch (const PlatformException &pe) {
                    errors.append(pe.code() + QLatin1Char(':') + pe.message());
                } catch (const MissingPluginException &) {
                    errors.append(QStringLiteral("missing"));
                } catch (...) {
                    errors.append(QStringLiteral("other"));
                }
            },
            [this] { done = true; });
    }
};

// The host side of the positions channel, as the audio bridge holds it.
struct Sender
{
    // Null until a listen call arrives, which is what the tests wait for; each later listen
    // overwrites it.
    std::shared_ptr<EventSink> sink;
    QVariantList listenArgs;
    QVariantList cancelArgs;

    // Both callbacks write into this Sender through this, so it must not move or go away while the
    // handler can still be called.
    StreamHandler handler()
    {
        return {[this](QVariant args, std::shared_ptr<EventSink> s) {
                    listenArgs.append(args);
                    sink = std::move(s);
                },
            [this](QVariant args) { cancelArgs.append(args); }};
    }
};

} // namespace

TEST(EventChannel, DeliversEventsInOrderAndThenTheEnd)
{
    BinaryMessenger messenger;
    Sender sender;
    // The channel object is a temporary, but the handler stays registered after it is gone: the
    // listener below reaches it through another temporary with the same name and messenger.
    EventChannel(kPositions, &messenger, Side::Host).setStreamHandler(sender.handler());

    Received received;
    auto sub = received.listenTo(EventChannel(kPositions, &messenger).receiveBroadcastStream());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.sink != nullptr; }));
    sender.sink->success(qint64(200));
    sender.sink->success(12.9);
    // An invalid QVariant is an event like the others and does not stand for the end of the
    // stream.
    sender.sink->success(QVariant());
    sender.sink->endOfStream();
    EXPECT_TRUE(received.events.isEmpty()) << "events are delivered on a later turn";
    // The sink turns inactive as soon as endOfStream() returns, although the events queued before
    // it have yet to be delivered.
    EXPECT_FALSE(sender.sink->isActive());

    ASSERT_TRUE(testsupport::waitUntil([&] { return received.done; }));
    EXPECT_EQ(received.events, (QVariantList {qint64(200), 12.9, QVariant()}));
    EXPECT_TRUE(received.errors.isEmpty());
    // Nothing more after the end.
    sender.sink->success(qint64(1));
    // The condition is never true, so this just runs the event loop for 20 ms, giving a stray
    // event the chance to show up before the count is checked.
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_EQ(received.events.size(), 3);
}

TEST(EventChannel, CancellingReachesTheSenderAndStopsItsSink)
{
    BinaryMessenger messenger;
    Sender sender;
    EventChannel(kPositions, &messenger, Side::Host).setStreamHandler(sender.handler());

    Received received;
    auto sub = received.listenTo(
        EventChannel(kPositions, &messenger).receiveBroadcastStream(QVariantMap {{QStringLiteral("id"), 7}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.sink != nullptr; }));
    // The handler gets the listener's map as its arguments, and the cancel call further down must
    // carry the same map.
    EXPECT_EQ(sender.listenArgs, (QVariantList {QVariantMap {{QStringLiteral("id"), qint64(7)}}}));
    sender.sink->success(qint64(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.events.size() == 1; }));

    sender.sink->success(qint64(2)); // queued, then overtaken by the cancel
    sub.cancel();
    // The sink is switched off within cancel() itself, whereas the handler's cancel callback may
    // come later and is waited for.
    EXPECT_FALSE(sender.sink->isActive());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.cancelArgs.size() == 1; }));
    EXPECT_EQ(sender.cancelArgs.first(), QVariant(QVariantMap {{QStringLiteral("id"), qint64(7)}}));
    sender.sink->success(qint64(3));
    testsupport::waitUntil([] { return false; }, 20);
    // Of the three values only 1 remains: 2 was still queued when the cancel came, and 3 went into
    // an inactive sink. Cancelling is not reported as an end either, so done stays false.
    EXPECT_EQ(received.events, (QVariantList {qint64(1)}));
    EXPECT_FALSE(received.done);
}

TEST(EventChannel, WithoutASenderTheListenerGetsMissingPluginAndTheEnd)
{
    BinaryMessenger messenger;
    Received received;
    auto sub = received.listenTo(EventChannel(QStringLiteral("veldo/nothing"), &messenger).receiveBroadcastStream());
    // The missing handler gives an error and also ends the stream, so once done is set the error
    // must already be recorded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.done; }));
    EXPECT_EQ(received.errors, (QStringList {QStringLiteral("missing")}));
}

TEST(EventChannel, OnlyTheLatestListenerIsServed)
{
    BinaryMessenger messenger;
    Sender sender;
    EventChannel(kPositions, &messenger, Side::Host).setStreamHandler(sender.handler());
    const auto stream = EventChannel(kPositions, &messenger).receiveBroadcastStream();

    Received first;
    auto firstSub = first.listenTo(stream);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.listenArgs.size() == 1; }));
    // Keeps hold of the first listener's sink, since the second listen replaces sender.sink.
    auto firstSink = sender.sink;

    Received second;
    auto secondSub = second.listenTo(stream);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.listenArgs.size() == 2; }));
    // The second listen makes the channel cancel the first one on the host, hence two listens and
    // one cancel.
    EXPECT_EQ(sender.cancelArgs.size(), 1);
    EXPECT_FALSE(firstSink->isActive());

    sender.sink->success(qint64(5));
    // Sent through the superseded sink, so 99 must reach neither listener.
    firstSink->success(qint64(99));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.events.size() == 1; }));
    EXPECT_TRUE(first.events.isEmpty());
    // The earlier listener is not told the stream ended: for it the stream just went quiet.
    EXPECT_FALSE(first.done);
    // Dropping the superseded subscription does not cancel the current listener.
    firstSub.cancel();
    // Leaves time for a cancel call to arrive, so that a count still at 1 means none was sent.
    testsupport::waitUntil([] { return false; }, 20);
    EXPECT_EQ(sender.cancelArgs.size(), 1);
    EXPECT_TRUE(sender.sink->isActive());
}

TEST(EventChannel, SenderErrorsArriveAsPlatformExceptions)
{
    BinaryMessenger messenger;
    Sender sender;
    EventChannel(kPositions, &messenger, Side::Host).setStreamHandler(sender.handler());
    Received received;
    auto sub = received.listenTo(EventChannel(kPositions, &messenger).receiveBroadcastStream());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.sink != nullptr; }));
    sender.sink->error(QStringLiteral("AUDIO_ERROR"), QStringLiteral("无法播放"));
    // An error does not end the stream: the event sent after it must still arrive, and by then the
    // earlier error has to be recorded.
    sender.sink->success(qint64(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.events.size() == 1; }));
    EXPECT_EQ(received.errors, (QStringList {QStringLiteral("AUDIO_ERROR:无法播放")}));
}

TEST(EventChannel, AFailingListenReachesTheListener)
{
    BinaryMessenger messenger;
    // The listen callback throws without using its sink, so the channel itself has to turn the
    // exception into a stream error. The stream then ends, unlike after an error sent through a
    // sink.
    EventChannel(kPositions, &messenger, Side::Host)
        .setStreamHandler({[](QVariant, std::shared_ptr<EventSink>) {
                               throw PlatformException(QStringLiteral("BAD_ARGS"), QStringLiteral("参数错误"));
                           },
            {}});
    Received received;
    auto sub = received.listenTo(EventChannel(kPositions, &messenger).receiveBroadcastStream());
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.done; }));
    EXPECT_EQ(received.errors, (QStringList {QStringLiteral("BAD_ARGS:参数错误")}));
}

TEST(EventChannel, NonPlainEventsAndArgumentsAreRefused)
{
    BinaryMessenger messenger;
    Sender sender;
    EventChannel(kPositions, &messenger, Side::Host).setStreamHandler(sender.handler());
    EXPECT_THROW((void)EventChannel(kPositions, &messenger).receiveBroadcastStream(QDateTime::currentDateTime()),
        NonPlainValueError);
    Received received;
    auto sub = received.listenTo(EventChannel(kPositions, &messenger).receiveBroadcastStream());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sender.sink != nullptr; }));
    // The refusal is thrown to the sender at the success() call, not passed to the listener as a
    // stream error.
    EXPECT_THROW(sender.sink->success(QDate(2025, 1, 1)), NonPlainValueError);
}
