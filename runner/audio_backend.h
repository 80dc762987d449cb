// What the audio bridge needs of a sound system: open one file as a player, then play, pause, move
// and stop it, read where it is and hear when it has played to its end. The host plays through
// QtMultimedia (QtAudioBackend); tests put a backend of their own behind the same interface, so
// the bridge is tested without a sound card.
#pragma once

#include "platform/async/app_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Opening a file failed; message() is the sound system's own description.
class AudioOpenError : public AppError
{
public:
    using AppError::AppError;
};

// One opened file. Positions and the duration are whole milliseconds from the start of the file.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;

    virtual qint64 durationMs() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual void setPositionMs(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Called once when the file has played to its end, whether it played well or not.
    virtual void setOnFinished(std::function<void()> onFinished) = 0;
};

class AudioBackend
{
public:
    virtual ~AudioBackend() = default;
    // A player on the file at path, ready to play with its duration known; throws AudioOpenError
    // when the file is missing or is no audio the backend can play.
    virtual QCoro::Task<std::unique_ptr<AudioPlayer>> open(QString path) = 0;
};
