#include "audio_bridge.h"

#include "platform/async/clock.h"
#include "platform/channels/channel_errors.h"

#include <QPointer>

AudioBridge::AudioBridge(std::unique_ptr<AudioBackend> backend, QObject *parent)
    : QObject(parent)
    , _backend(std::move(backend))
{
}

// The channel handlers hold the bridge weakly, so they need no removal: once it is gone a call
// reads as not available.
AudioBridge::~AudioBridge()
{
    _ticker.cancel();
    _player.reset();
}

void AudioBridge::attach(channels::BinaryMessenger *messenger)
{
    _channel = std::make_unique<channels::MethodChannel>(kChannel, messenger, channels::Side::Host);
    QPointer<AudioBridge> weak(this);
    _channel->setMethodCallHandler([weak](channels::MethodCall call) -> QCoro::Task<QVariant> {
        if (!weak)
            throw channels::MissingPluginException(kChannel, call.method);
        return weak->handle(std::move(call));
    });

    _positions = std::make_unique<channels::EventChannel>(kPositionChannel, messenger, channels::Side::Host);
    _positions->setStreamHandler({[weak](QVariant, std::shared_ptr<channels::EventSink> sink) {
                                      if (weak)
                                          weak->_sink = std::move(sink);
                                  },
        [weak](QVariant) {
            // A cancel can arrive after a newer listener has taken over; only a sink that no longer
            // delivers is the one cancelled.
            if (weak && weak->_sink && !weak->_sink->isActive())
                weak->_sink.reset();
        }});
}

QCoro::Task<QVariant> AudioBridge::handle(channels::MethodCall call)
{
    const QString method = call.method;
    if (method == QLatin1String("play")) {
        auto playing = play(std::move(call.arguments));
        co_return co_await playing;
    }
    if (method == QLatin1String("pause")) {
        if (_player)
            _player->pause();
        co_return QVariant();
    }
    if (method == QLatin1String("resume")) {
        if (_player)
            _player->play();
        startTicker();
        co_return QVariant();
    }
    if (method == QLatin1String("stop")) {
        stop(false);
        co_return QVariant();
    }
    if (method == QLatin1String("seek")) {
        seek(call.arguments);
        co_return QVariant();
    }
    throw channels::MissingPluginException(kChannel, method);
}

QCoro::Task<QVariant> AudioBridge::play(QVariant arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw channels::PlatformException(kErrorCode, QStringLiteral("bad path"));
    const QVariantMap args = arguments.toMap();
    const QVariant pathValue = args.value(QStringLiteral("path"));
    if (pathValue.typeId() != QMetaType::QString)
        throw channels::PlatformException(kErrorCode, QStringLiteral("bad path"));
    const QString path = pathValue.toString();

    stop(false);
    const quint64 generation = ++_generation;
    QPointer<AudioBridge> self(this);
    std::unique_ptr<AudioPlayer> player;
    try {
        auto opening = _backend->open(path);
        player = co_await opening;
    } catch (const AudioOpenError &e) {
        throw channels::PlatformException(kErrorCode, e.message());
    }
    if (!self)
        throw channels::PlatformException(kErrorCode, QStringLiteral("audio bridge gone"));

    const qint64 duration = player->durationMs();
    // A newer play or a stop came while this file was opening: the app no longer wants it.
    if (generation != self->_generation)
        co_return duration;

    const QVariant offset = args.value(QStringLiteral("offset"));
    if (offset.typeId() == QMetaType::LongLong && offset.toLongLong() > 0)
        player->setPositionMs(offset.toLongLong());
    player->setOnFinished([self, generation] {
        // Leave the player's own callback before the player is destroyed; a file that was replaced or
        // stopped meanwhile ends nothing.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self && self->_generation == generation)
                    self->stop(true);
            },
            Qt::QueuedConnection);
    });
    self->_player = std::move(player);
    self->_player->play();
    self->startTicker();
    co_return duration;
}

void AudioBridge::seek(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return;
    const QVariant offset = arguments.toMap().value(QStringLiteral("offset"));
    if (offset.typeId() != QMetaType::LongLong)
        return;
    const qint64 ms = offset.toLongLong();
    if (_player)
        _player->setPositionMs(ms);
    // The app sees the new position at once, not a tick later.
    sendPosition(ms);
}

void AudioBridge::stop(bool emitDone)
{
    ++_generation;
    _ticker.cancel();
    if (auto player = std::exchange(_player, nullptr))
        player->stop();
    if (emitDone) {
        if (auto sink = std::exchange(_sink, nullptr))
            sink->endOfStream();
    }
}

void AudioBridge::startTicker()
{
    _ticker = async::Clock::current().schedule(kTickMs, this, [this] { tick(); });
}

void AudioBridge::tick()
{
    // Schedule the next tick first: sending may not stop the ticker.
    startTicker();
    if (_player && _sink)
        sendPosition(_player->positionMs());
}

void AudioBridge::sendPosition(qint64 ms)
{
    if (_sink && !_sink->isActive())
        _sink.reset();
    if (_sink)
        _sink->success(QVariant::fromValue<qint64>(ms));
}
