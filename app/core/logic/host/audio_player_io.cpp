/*
 * Sends playback commands to the host on one channel and turns the events of a second one into a
 * stream of milliseconds. Commands share one helper that awaits the host's reply, so each task
 * ends only when the host has answered or failed. Durations and positions pass through the same
 * number conversion, which keeps their rules alike.
 */
#include "core/logic/host/audio_player_io.h"

#include "core/logic/host/host_messenger.h"
#include "core/utils/number_util.h"

#include "platform/channels/channel_errors.h"
#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"

namespace {

const QString kChannel = QStringLiteral("veldo/audio");
const QString kPositionChannel = QStringLiteral("veldo/audio/pos");

// Parameters are taken by value because the coroutine can outlive the caller's arguments; the
// channel object likewise stays in the frame until the reply is in.
QCoro::Task<QVariant> call(QString method, QVariant arguments = {})
{
    channels::MethodChannel channel(kChannel, hostMessenger());
    auto reply = channel.invokeMethod(std::move(method), std::move(arguments));
    co_return co_await reply;
}

// A number cut to its integer part; nothing for a value of another kind or beyond 64 bits.
std::optional<qint64> integerOf(const QVariant &value)
{
    // Only these two variant types count as numbers: a double 1500.9 gives 1500, while an Int or a
    // numeric text gives nothing.
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return numberutil::truncatedInteger(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<qint64> audioPlay(QString path)
{
    // The cast makes the offset a 64-bit variant, the same type audioSeek sends; a bare 0 would be
    // stored as an Int.
    const QVariantMap args {{QStringLiteral("path"), path}, {QStringLiteral("offset"), qint64(0)}};
    auto playing = call(QStringLiteral("play"), args);
    const QVariant reply = co_await playing;
    if (!reply.isValid())
        co_return 0;
    // Tests whether a number was found, not its value, so a duration of 0 is returned and does not
    // throw.
    if (auto ms = integerOf(reply))
        co_return *ms;
    throw channels::PlatformException(QStringLiteral("AUDIO_ERROR"), QStringLiteral("bad duration"));
}

QCoro::Task<> audioPause()
{
    auto reply = call(QStringLiteral("pause"));
    co_await reply;
}

QCoro::Task<> audioResume()
{
    auto reply = call(QStringLiteral("resume"));
    co_await reply;
}

QCoro::Task<> audioStop()
{
    auto reply = call(QStringLiteral("stop"));
    co_await reply;
}

QCoro::Task<> audioSeek(qint64 milliseconds)
{
    auto reply = call(QStringLiteral("seek"), QVariantMap {{QStringLiteral("offset"), milliseconds}});
    co_await reply;
}

async::Stream<qint64> audioPositionStream()
{
    const async::Stream<QVariant> events
        = channels::EventChannel(kPositionChannel, hostMessenger()).receiveBroadcastStream();
    return async::Stream<qint64>(
        [events](std::shared_ptr<async::Sink<qint64>> out) {
            return events.listen(
                [out](const QVariant &v) {
                    if (!v.isValid()) {
                        out->add(0);
                    } else if (auto ms = integerOf(v)) {
                        out->add(*ms);
                    } else {
                        // A bad value is passed on as an error without closing the sink, so later
                        // positions can still follow.
                        out->addError(std::make_exception_ptr(channels::PlatformException(
                            QStringLiteral("AUDIO_ERROR"), QStringLiteral("bad position"))));
                    }
                },
                [out](std::exception_ptr e) { out->addError(e); }, [out] { out->close(); });
        },
        true);
}
