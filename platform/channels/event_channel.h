// A named stream of events from one side to the other (the host's playback positions).
//
//   Sender (host):
//     channels::EventChannel pos("veldo/audio/pos", messenger, channels::Side::Host);
//     pos.setStreamHandler({[&](QVariant, std::shared_ptr<channels::EventSink> sink) { _sink = sink; },
//                           [&](QVariant) { _sink.reset(); }});
//     _sink->success(qint64(1200)); ... _sink->endOfStream();
//
//   Receiver (app):
//     auto sub = channels::EventChannel("veldo/audio/pos", messenger).receiveBroadcastStream()
//                    .listen([](const QVariant &v) { ... }, onError, onDone);
//
// Each listen on the returned stream opens its own subscription with the sender; dropping the
// Subscription cancels it there (onCancel runs and the sink stops delivering).
#pragma once

#include "platform/async/stream.h"
#include "platform/channels/binary_messenger.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace channels {

// The sender's end of one listener. Events are delivered on a later turn of the loop, in order.
// After the listener cancels, or after endOfStream, every call is ignored.
class EventSink
{
public:
    // Throws NonPlainValueError for a value that is not plain.
    void success(const QVariant &event);
    // Reaches the listener's error callback as a PlatformException.
    void error(QString code, QString message, QVariant details = {});
    void endOfStream();
    bool isActive() const;

private:
    friend class EventChannelDelivery;
    explicit EventSink(std::shared_ptr<detail::ListenState> state)
        : _state(std::move(state))
    {
    }
    std::shared_ptr<detail::ListenState> _state;
};

class EventChannel
{
public:
    EventChannel(QString name, BinaryMessenger *messenger, Side side = Side::App);

    const QString &name() const { return _name; }

    // Receiving side. The stream is a broadcast recipe: every listen sends its own listen request
    // (with arguments, checked at once) on a later turn. With no stream handler on the other side
    // the listener gets a MissingPluginException and then done.
    async::Stream<QVariant> receiveBroadcastStream(QVariant arguments = {}) const;

    // Sending side.
    void setStreamHandler(StreamHandler handler);
    void clearStreamHandler();

private:
    QString _name;
    QPointer<BinaryMessenger> _messenger;
    Side _side;
};

} // namespace channels
