// The host's sound system: QtMultimedia's QMediaPlayer with an audio output of its own for every
// opened file, as one file is played at a time.
#pragma once

#include "audio_backend.h"

class QtAudioBackend final : public AudioBackend
{
public:
    QCoro::Task<std::unique_ptr<AudioPlayer>> open(QString path) override;
};
