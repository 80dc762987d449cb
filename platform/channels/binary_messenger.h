// The one switchboard between the app and the host. Both live in one process and share one
// messenger (it travels in the engine context); each side installs its handlers under a channel
// name, and a call made from one side reaches the handler the other side installed under that name.
// Calls are always delivered on a later turn of the event loop, never inside the caller's stack, so
// a handler can rely on the caller having returned to the loop (as between two processes).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace channels {

enum class Side { App, Host };

constexpr Side otherSide(Side side)
{
    return side == Side::App ? Side::Host : Side::App;
}

struct MethodCall
{
    QString method;
    QVariant arguments;
};

// A method handler answers with a plain value or throws PlatformException (or
// MissingPluginException for a method it does not serve).
using MethodHandler = std::function<QCoro::Task<QVariant>(MethodCall)>;

class EventSink;
class EventChannelDelivery;

namespace detail {
struct ListenState;
}

// The sending side of an event channel. onListen starts events for one listener; onCancel stops
// them. Only the latest listener of a channel is served: a new listen cancels the one before.
struct StreamHandler
{
    std::function<void(QVariant arguments, std::shared_ptr<EventSink> sink)> onListen;
    std::function<void(QVariant arguments)> onCancel;
};

class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // Installs (or, with an empty handler, removes) the handler of `side` for channel.
    void setMethodHandler(Side side, const QString &channel, MethodHandler handler);
    bool hasMethodHandler(Side side, const QString &channel) const;

    // Delivers call, on the next turn of the event loop, to the handler that the other side
    // installed on channel. Values must already be plain (MethodChannel checks them); the reply is
    // checked here. Throws MissingPluginException when no handler is installed at delivery time.
    QCoro::Task<QVariant> send(Side from, QString channel, MethodCall call);

    void setStreamHandler(Side side, const QString &channel, std::optional<StreamHandler> handler);
    bool hasStreamHandler(Side side, const QString &channel) const;
    std::optional<StreamHandler> streamHandler(Side side, const QString &channel) const;

private:
    friend class EventChannelDelivery;
    using Key = QPair<int, QString>;
    static Key key(Side side, const QString &channel) { return {static_cast<int>(side), channel}; }

    QHash<Key, MethodHandler> _methodHandlers;
    QHash<Key, StreamHandler> _streamHandlers;
    // The listener each sending side currently serves, by channel.
    QHash<Key, std::shared_ptr<detail::ListenState>> _activeListens;
};

} // namespace channels
