// A named channel of method calls between the app and the host. The side that serves a channel
// installs a handler; the other side invokes methods on it.
//
//   channels::MethodChannel updater("veldo/updater", messenger, channels::Side::Host);
//   updater.setMethodCallHandler([](channels::MethodCall call) -> QVariant { ... });
//
//   channels::MethodChannel app("veldo/updater", messenger);          // Side::App by default
//   QVariant reply = co_await app.invokeMethod("applyUpdate", QVariantMap{{"path", path}});
#pragma once

#include "platform/channels/binary_messenger.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <type_traits>

namespace channels {

class MethodChannel
{
public:
    MethodChannel(QString name, BinaryMessenger *messenger, Side side = Side::App);

    const QString &name() const { return _name; }
    Side side() const { return _side; }

    // Calls method on the other side and completes with its reply. The arguments are checked at
    // once: a value that is not plain throws NonPlainValueError here, before anything is sent.
    // The handler runs on a later turn of the event loop. Failures arrive at co_await:
    // MissingPluginException (nobody serves the channel or the method), PlatformException.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Sends a call whose reply nobody waits for (the host telling the app about a drop). Checked
    // like invokeMethod; a missing handler drops the call with a debug line, other failures are
    // logged with the tag "[channels]".
    void post(QString method, QVariant arguments = {}) const;

    // Installs the handler of this side. F takes a MethodCall and returns one of: QVariant (or
    // anything a QVariant is built from), void, QCoro::Task<QVariant>, QCoro::Task<void>. It may
    // throw PlatformException; a method it does not serve should throw MissingPluginException.
    // Any other exception reaches the caller as PlatformException with the code "error".
    template<typename F> void setMethodCallHandler(F handler);
    void clearMethodCallHandler();

private:
    template<typename F> static QCoro::Task<QVariant> adaptVoidTask(F handler, MethodCall call)
    {
        co_await handler(std::move(call));
        co_return QVariant();
    }
    static QCoro::Task<QVariant> readyReply(QVariant reply);
    void install(MethodHandler handler);

    QString _name;
    QPointer<BinaryMessenger> _messenger;
    Side _side;
};

template<typename F> void MethodChannel::setMethodCallHandler(F handler)
{
    using R = std::invoke_result_t<F &, MethodCall>;
    if constexpr (std::is_same_v<R, QCoro::Task<QVariant>>) {
        install(std::move(handler));
    } else if constexpr (std::is_same_v<R, QCoro::Task<void>>) {
        install([handler = std::move(handler)](MethodCall call) { return adaptVoidTask(handler, std::move(call)); });
    } else if constexpr (std::is_void_v<R>) {
        install([handler = std::move(handler)](MethodCall call) {
            handler(std::move(call));
            return readyReply(QVariant());
        });
    } else {
        static_assert(std::is_constructible_v<QVariant, R>, "a method handler must return a plain value");
        install(
            [handler = std::move(handler)](MethodCall call) { return readyReply(QVariant(handler(std::move(call)))); });
    }
}

} // namespace channels
