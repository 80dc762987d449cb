/*
 * Puts a typed front on the messenger for one channel name and one side. Both ways of calling
 * convert the arguments first, in a plain function, and then hand over to a coroutine that sends
 * the call. Installing and clearing a handler share one path to the messenger.
 */
#include "platform/channels/method_channel.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/plain_value.h"

#include <QDebug>

namespace channels {

namespace {

QCoro::Task<QVariant> sendChecked(QPointer<BinaryMessenger> messenger, Side side, QString channel, MethodCall call)
{
    // Thrown inside the coroutine, so a missing messenger shows up at co_await, like a missing
    // handler.
    if (!messenger)
        throw MissingPluginException(channel, call.method);
    // Named, not a temporary inside co_await: GCC 12 mishandles those.
    auto reply = messenger->send(side, std::move(channel), std::move(call));
    co_return co_await std::move(reply);
}

QCoro::Task<> postDetached(QPointer<BinaryMessenger> messenger, Side side, QString channel, MethodCall call)
{
    // Copied before call is moved, and channel is passed on by copy below, because both catch
    // blocks print them.
    const QString method = call.method;
    try {
        auto reply = sendChecked(messenger, side, channel, std::move(call));
        co_await std::move(reply);
    } catch (const MissingPluginException &) {
        qDebug().noquote() << "[channels] nobody handles" << channel + QLatin1Char('.') + method << "- call dropped";
    } catch (const std::exception &e) {
        // Nobody awaits this task, so a failure is logged here or would go unnoticed.
        qWarning().noquote() << "[channels]" << channel + QLatin1Char('.') + method << "failed:" << e.what();
    }
}

} // namespace

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger, Side side)
    : _name(std::move(name))
    , _messenger(messenger)
    , _side(side)
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // Not a coroutine itself, so that a refused value throws here, at the call.
    MethodCall call {std::move(method), toPlainValue(arguments, QStringLiteral("arguments"))};
    return sendChecked(_messenger, _side, _name, std::move(call));
}

void MethodChannel::post(QString method, QVariant arguments) const
{
    // Conversion happens outside the detached coroutine, so a value that isn't plain still throws
    // to the caller.
    MethodCall call {std::move(method), toPlainValue(arguments, QStringLiteral("arguments"))};
    // Started and left to run: QCoro keeps the coroutine alive until it ends.
    auto running = postDetached(_messenger, _side, _name, std::move(call));
    Q_UNUSED(running);
}

void MethodChannel::clearMethodCallHandler()
{
    // The messenger takes an empty handler as a request to remove the entry.
    install({});
}

QCoro::Task<QVariant> MethodChannel::readyReply(QVariant reply)
{
    // Wraps a value already at hand in a task, so synchronous handlers fit the same signature as
    // asynchronous ones.
    co_return reply;
}

void MethodChannel::install(MethodHandler handler)
{
    if (!_messenger) {
        qWarning().noquote() << "[channels] no messenger for" << _name;
        return;
    }
    _messenger->setMethodHandler(_side, _name, std::move(handler));
}

} // namespace channels
