// The host's audio playback for the app program: one file at a time, driven over the method
// channel "veldo/audio" (play, pause, resume, seek, stop) and followed over the event channel
// "veldo/audio/pos", which carries the playing position in whole milliseconds every 0.2 s and ends
// when a file has played to its end. Failures answer with the code "AUDIO_ERROR".
//
// The ticker runs on async::Clock, so tests move time by hand; the sound system is an AudioBackend.
#pragma once

#include "audio_backend.h"

#include "platform/async/stream.h"
#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"

#include <QObject>

#include <memory>

class AudioBridge : public QObject
{
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("veldo/audio");
    static inline const QString kPositionChannel = QStringLiteral("veldo/audio/pos");
    static inline const QString kErrorCode = QStringLiteral("AUDIO_ERROR");
    static constexpr qint64 kTickMs = 200;

    explicit AudioBridge(std::unique_ptr<AudioBackend> backend, QObject *parent = nullptr);
    ~AudioBridge() override;

    // Opens "veldo/audio" and "veldo/audio/pos" on the messenger and serves them.
    void attach(channels::BinaryMessenger *messenger);

    channels::MethodChannel *channel() const { return _channel.get(); }
    bool isPlaying() const { return _player != nullptr; }
    bool hasListener() const { return _sink != nullptr; }

private:
    QCoro::Task<QVariant> handle(channels::MethodCall call);
    QCoro::Task<QVariant> play(QVariant arguments);
    void seek(const QVariant &arguments);
    // Stops playback; with emitDone also ends the position stream of the current listener.
    void stop(bool emitDone);
    void startTicker();
    void tick();
    void sendPosition(qint64 ms);

    std::unique_ptr<AudioBackend> _backend;
    std::unique_ptr<channels::MethodChannel> _channel;
    std::unique_ptr<channels::EventChannel> _positions;
    std::unique_ptr<AudioPlayer> _player;
    std::shared_ptr<channels::EventSink> _sink;
    async::Subscription _ticker;
    // Raised by every play and stop, so that a file that finishes opening after a newer play or a
    // stop does not start.
    quint64 _generation = 0;
};
