/*
 * Starts, stops and cancels recording through the host, with all three calls going through
 * tryCall. Since that turns an exception into an empty optional, a failed call shows up as
 * unavailable from startRecording, as nothing from stopRecording and not at all from
 * cancelRecording.
 */
#include "core/logic/host/recorder_channel_native.h"

#include "core/logic/host/host_messenger.h"
#include "core/utils/number_util.h"

#include "platform/channels/method_channel.h"

namespace {

const QString kChannel = QStringLiteral("veldo/record");

// The reply, or nothing when the call failed in any way (a host without the channel included).
QCoro::Task<std::optional<QVariant>> tryCall(QString method)
{
    try {
        channels::MethodChannel channel(kChannel, hostMessenger());
        auto reply = channel.invokeMethod(method);
        // Awaited inside the try, so that an error arriving with the reply is caught here too.
        co_return co_await reply;
    } catch (const std::exception &e) {
        qDebug().noquote() << "[record]" << method << "not available:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<RecordingStart> startRecording()
{
    auto calling = tryCall(QStringLiteral("start"));
    const std::optional<QVariant> reply = co_await calling;
    // A call can succeed with a reply of another type, so both are checked; an unknown text falls
    // through to unavailable.
    if (reply && reply->typeId() == QMetaType::QString) {
        const QString text = reply->toString();
        if (text == QLatin1String("started"))
            co_return RecordingStart::started;
        if (text == QLatin1String("permission"))
            co_return RecordingStart::permissionDenied;
    }
    co_return RecordingStart::unavailable;
}

QCoro::Task<std::optional<RecordingStopResult>> stopRecording()
{
    auto calling = tryCall(QStringLiteral("stop"));
    const std::optional<QVariant> reply = co_await calling;
    if (!reply || reply->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = reply->toMap();
    const QVariant path = map.value(QStringLiteral("path"));
    // The path is required, the length is not: without a path the whole result is dropped, without
    // usable seconds it is kept with 0.
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty())
        co_return std::nullopt;
    const QVariant seconds = map.value(QStringLiteral("seconds"));
    qint64 whole = 0;
    if (seconds.typeId() == QMetaType::LongLong)
        whole = seconds.toLongLong();
    else if (seconds.typeId() == QMetaType::Double)
        whole = numberutil::truncatedInteger(seconds.toDouble()).value_or(0);
    co_return RecordingStopResult {path.toString(), whole};
}

QCoro::Task<> cancelRecording()
{
    auto calling = tryCall(QStringLiteral("cancel"));
    co_await calling;
}
