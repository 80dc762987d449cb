/*
 * Keeps installed handlers in hash tables keyed by side and channel name, and carries method calls
 * between the two sides. A sender names its own side and the lookup uses the opposite one, so both
 * sides can install a handler under the same name. A call first yields to the event loop, then
 * looks up its handler, awaits it and normalises the reply to plain values. Stream handlers are
 * stored here and handed out on request.
 */
#include "platform/channels/binary_messenger.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/plain_value.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>

namespace channels {

namespace {

// Resumes the awaiting coroutine from the event loop, after everything already queued.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The context is the application object, not the messenger: Qt drops queued calls whose
        // context is destroyed, and the awaiting coroutine would then never resume.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent)
{
}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setMethodHandler(Side side, const QString &channel, MethodHandler handler)
{
    // An empty handler is never stored, so an entry in the table means there is something to call.
    if (handler)
        _methodHandlers.insert(key(side, channel), std::move(handler));
    else
        _methodHandlers.remove(key(side, channel));
}

bool BinaryMessenger::hasMethodHandler(Side side, const QString &channel) const
{
    return _methodHandlers.contains(key(side, channel));
}

QCoro::Task<QVariant> BinaryMessenger::send(Side from, QString channel, MethodCall call)
{
    // The messenger can be destroyed while the coroutine is suspended, so after the resume its
    // members are reached through this pointer, once checked.
    QPointer<BinaryMessenger> self(this);
    co_await NextTurn();
    if (!self)
        throw MissingPluginException(channel, call.method);
    // A copy, so that a handler replaced while it runs stays alive until it has answered.
    const MethodHandler handler = self->_methodHandlers.value(key(otherSide(from), channel));
    if (!handler)
        throw MissingPluginException(channel, call.method);

    // call is moved into the handler below, but the log line still needs the name.
    const QString method = call.method;
    QVariant reply;
    try {
        // Named, not a temporary inside co_await: GCC 12 mishandles those.
        auto pending = handler(std::move(call));
        reply = co_await std::move(pending);
    } catch (const PlatformException &) {
        throw;
    } catch (const MissingPluginException &) {
        throw;
    } catch (const NonPlainValueError &) {
        throw;
    } catch (const std::exception &e) {
        // Only values cross a channel: a handler's own exception type stays on its side.
        qWarning().noquote() << "[channels]" << channel << method << "handler failed:" << e.what();
        throw PlatformException(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
    // Outside the try block: a reply that isn't plain reaches the caller as NonPlainValueError,
    // with a path that starts at "reply".
    co_return toPlainValue(reply, QStringLiteral("reply"));
}

void BinaryMessenger::setStreamHandler(Side side, const QString &channel, std::optional<StreamHandler> handler)
{
    if (handler)
        _streamHandlers.insert(key(side, channel), std::move(*handler));
    else
        _streamHandlers.remove(key(side, channel));
}

bool BinaryMessenger::hasStreamHandler(Side side, const QString &channel) const
{
    return _streamHandlers.contains(key(side, channel));
}

std::optional<StreamHandler> BinaryMessenger::streamHandler(Side side, const QString &channel) const
{
    // The caller gets a copy, so replacing the handler from inside one of its callbacks leaves the
    // running one intact.
    auto it = _streamHandlers.constFind(key(side, channel));
    if (it == _streamHandlers.cend())
        return std::nullopt;
    return *it;
}

} // namespace channels
