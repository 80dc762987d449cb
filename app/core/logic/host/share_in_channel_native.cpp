/*
 * Exchanges share-in messages with the host in both directions: one coroutine asks for what is
 * waiting, and a handler reacts to announcements. The handler captures nothing and looks up the
 * current callback in a function-local static on each call, so replacing the callback takes effect
 * at once.
 */
#include "core/logic/host/share_in_channel_native.h"

#include "core/logic/host/host_messenger.h"

#include "platform/channels/method_channel.h"

namespace {

const QString kChannel = QStringLiteral("veldo/share_in");

std::function<void()> &incomingCallback()
{
    static std::function<void()> callback;
    return callback;
}

} // namespace

QCoro::Task<QVariantList> takeShareInIncoming()
{
    QVariant reply;
    try {
        channels::MethodChannel channel(kChannel, hostMessenger());
        auto calling = channel.invokeMethod(QStringLiteral("takeIncoming"));
        reply = co_await calling;
    } catch (const std::exception &e) {
        qDebug() << "[share-in] nothing pending:" << e.what();
        co_return QVariantList();
    }
    QVariantList maps;
    if (reply.typeId() != QMetaType::QVariantList)
        co_return maps;
    for (const QVariant &v : reply.toList()) {
        if (v.typeId() == QMetaType::QVariantMap)
            maps.append(v);
    }
    co_return maps;
}

void setShareInIncomingCallback(std::function<void()> callback)
{
    incomingCallback() = std::move(callback);
    // The callback is already stored at this point; without a messenger it stays stored, but this
    // call registers no handler that could run it.
    channels::BinaryMessenger *messenger = hostMessenger();
    if (!messenger)
        return;
    channels::MethodChannel(kChannel, messenger).setMethodCallHandler([](channels::MethodCall call) {
        if (call.method != QLatin1String("onIncoming"))
            return;
        // A copy: the callback may install a new one while it runs.
        if (auto callback = incomingCallback())
            callback();
    });
}
