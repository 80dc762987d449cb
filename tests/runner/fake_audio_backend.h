// A sound system for tests: it reads the duration from a WAV file's header and lets the position run
// on async::Clock, so a test moves playback forward with a ManualClock and needs no sound card.
#pragma once

#include "audio_backend.h"

#include <QString>

// Writes a silent 16-bit mono WAV of the given number of frames; returns its path.
QString writeSilentWav(const QString &path, int frames, int sampleRate = 8000);

class FakeAudioBackend final : public AudioBackend
{
public:
    QCoro::Task<std::unique_ptr<AudioPlayer>> open(QString path) override;

    int opened = 0;
};
