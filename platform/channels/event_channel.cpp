/*
 * Runs event subscriptions over the messenger. Each listen creates one shared state, held by the
 * receiver's subscription, the sender's sink and the queued tasks between them. The listen
 * request, events, errors and the end of the stream go through the application's event queue,
 * which keeps them in the order they were posted. Two flags steer the shutdown: one stops the
 * sender from queuing more, the other stops queued events from reaching the receiver.
 */
#include "platform/channels/event_channel.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/plain_value.h"

#include <QCoreApplication>
#include <QDebug>

namespace channels {

namespace detail {

// One listener of an event channel, shared by the receiver's subscription and the sender's sink.
struct ListenState
{
    // Becomes null when the messenger is destroyed, so each queued task checks it again before
    // use.
    QPointer<BinaryMessenger> messenger;
    QString channel;
    Side senderSide = Side::Host;
    // Kept after the start because onCancel receives the same arguments as onListen.
    QVariant arguments;
    // Weak, so that a sender holding on to its sink, or a task still in the queue, doesn't keep
    // the receiver alive.
    std::weak_ptr<async::Sink<QVariant>> receiver;
    // The sender may still send: false after its endOfStream, the listener's cancel, or a newer listener.
    bool open = true;
    // Events still reach the listener: false once it cancelled or a newer listener took its place.
    bool delivering = true;
    // The sender's onListen has run for this listener.
    bool listening = false;
};

} // namespace detail

namespace {

using detail::ListenState;

void later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void deliverError(const std::shared_ptr<ListenState> &state, std::exception_ptr error, bool thenClose)
{
    // Tested at delivery time, not when queued: the listener may have cancelled in between.
    if (!state->delivering)
        return;
    if (auto sink = state->receiver.lock()) {
        sink->addError(error);
        if (thenClose)
            sink->close();
    }
}

} // namespace

// Runs on the loop turn after a listen: finds the sender's handler and starts it for this listener.
class EventChannelDelivery
{
public:
    static void listen(const std::shared_ptr<ListenState> &state)
    {
        // The listener cancelled before this turn came, so the sender never hears of it.
        if (!state->open)
            return;
        BinaryMessenger *messenger = state->messenger.data();
        const auto handler = messenger ? messenger->streamHandler(state->senderSide, state->channel) : std::nullopt;
        if (!handler || !handler->onListen) {
            state->open = false;
            // This is already a later turn than the listen, so the error goes out directly,
            // followed by the close.
            deliverError(
                state, std::make_exception_ptr(MissingPluginException(state->channel, QStringLiteral("listen"))), true);
            return;
        }
        const auto key = BinaryMessenger::key(state->senderSide, state->channel);
        // The sender serves the latest listener only; the one before stops hearing anything.
        if (auto previous = messenger->_activeListens.take(key)) {
            // Still open means the sender hasn't been told to stop, so it gets onCancel before the
            // new onListen. An entry already closed by its own cancel has a queued task for that.
            if (previous->open) {
                previous->open = false;
                previous->delivering = false;
                if (handler->onCancel)
                    handler->onCancel(previous->arguments);
            }
            previous->delivering = false;
        }
        // Registered before onListen runs, so that a sink ended inside onListen finds its own
        // entry and removes it.
        messenger->_activeListens.insert(key, state);
        state->listening = true;
        try {
            handler->onListen(state->arguments, std::shared_ptr<EventSink>(new EventSink(state)));
        } catch (const PlatformException &) {
            fail(state, std::current_exception());
        } catch (const std::exception &e) {
            // Foreign exception types are turned into PlatformException with code "error", as for
            // method calls.
            fail(state,
                std::make_exception_ptr(PlatformException(QStringLiteral("error"), QString::fromUtf8(e.what()))));
        }
    }

    static void cancel(const std::shared_ptr<ListenState> &state)
    {
        // Set at once, so events already in the queue are dropped, while onCancel waits for a
        // later turn.
        state->delivering = false;
        // After endOfStream, a failed start or a newer listener there is nothing left to stop, and
        // onCancel isn't queued.
        if (!state->open)
            return;
        state->open = false;
        // onListen hasn't run; clearing open is enough, since the pending listen task then returns
        // early.
        if (!state->listening)
            return;
        later([state] {
            BinaryMessenger *messenger = state->messenger.data();
            if (!messenger)
                return;
            const auto key = BinaryMessenger::key(state->senderSide, state->channel);
            // By now a newer listener may hold this key; the comparison keeps its entry in place.
            if (messenger->_activeListens.value(key) == state)
                messenger->_activeListens.remove(key);
            const auto handler = messenger->streamHandler(state->senderSide, state->channel);
            if (handler && handler->onCancel)
                handler->onCancel(state->arguments);
        });
    }

    static void forget(const std::shared_ptr<ListenState> &state)
    {
        BinaryMessenger *messenger = state->messenger.data();
        if (!messenger)
            return;
        const auto key = BinaryMessenger::key(state->senderSide, state->channel);
        if (messenger->_activeListens.value(key) == state)
            messenger->_activeListens.remove(key);
    }

private:
    // Closes the sender's end but leaves delivery on. If onListen sends 1 and then throws, the
    // listener gets 1, the error and then done, because the error is queued behind the event.
    static void fail(const std::shared_ptr<ListenState> &state, std::exception_ptr error)
    {
        state->open = false;
        forget(state);
        later([state, error] { deliverError(state, error, true); });
    }
};

void EventSink::success(const QVariant &event)
{
    // Converted before anything is queued, so a value that isn't plain throws in the sender's own
    // stack.
    QVariant value = toPlainValue(event, QStringLiteral("event"));
    if (!_state->open)
        return;
    later([state = _state, value = std::move(value)] {
        if (!state->delivering)
            return;
        if (auto sink = state->receiver.lock())
            sink->add(value);
    });
}

void EventSink::error(QString code, QString message, QVariant details)
{
    QVariant plainDetails = toPlainValue(details, QStringLiteral("details"));
    if (!_state->open)
        return;
    auto error
        = std::make_exception_ptr(PlatformException(std::move(code), std::move(message), std::move(plainDetails)));
    // Passes false for the close: an error is one more event, and the sender may go on sending.
    later([state = _state, error] { deliverError(state, error, false); });
}

void EventSink::endOfStream()
{
    if (!_state->open)
        return;
    // Only open is cleared. Events queued earlier still arrive, and the close queued below follows
    // them: success(1), success(2), endOfStream gives 1, 2, done.
    _state->open = false;
    EventChannelDelivery::forget(_state);
    later([state = _state] {
        if (!state->delivering)
            return;
        if (auto sink = state->receiver.lock())
            sink->close();
    });
}

bool EventSink::isActive() const
{
    return _state->open;
}

EventChannel::EventChannel(QString name, BinaryMessenger *messenger, Side side)
    : _name(std::move(name))
    , _messenger(messenger)
    , _side(side)
{
}

async::Stream<QVariant> EventChannel::receiveBroadcastStream(QVariant arguments) const
{
    // Checked when the stream is created, not at each listen, so bad arguments throw to the caller
    // here.
    QVariant plainArguments = toPlainValue(arguments, QStringLiteral("arguments"));
    QPointer<BinaryMessenger> messenger = _messenger;
    const QString channel = _name;
    const Side senderSide = otherSide(_side);
    return async::Stream<QVariant>(
        [messenger, channel, senderSide, plainArguments](async::Stream<QVariant>::SinkPtr sink) {
            auto state = std::make_shared<ListenState>();
            state->messenger = messenger;
            state->channel = channel;
            state->senderSide = senderSide;
            state->arguments = plainArguments;
            state->receiver = sink;
            // Queued, so the subscription is returned before the sender's onListen can run.
            later([state] { EventChannelDelivery::listen(state); });
            return async::Subscription([state] { EventChannelDelivery::cancel(state); });
        },
        true);
}

void EventChannel::setStreamHandler(StreamHandler handler)
{
    if (!_messenger) {
        qWarning().noquote() << "[channels] no messenger for" << _name;
        return;
    }
    _messenger->setStreamHandler(_side, _name, std::move(handler));
}

void EventChannel::clearStreamHandler()
{
    if (_messenger)
        _messenger->setStreamHandler(_side, _name, std::nullopt);
}

} // namespace channels
