/*
 * Plays WAV files without sound by working out the position from async::Clock.
 * FakeAudioBackend::open reads the duration from the header and hands it to a FakeAudioPlayer,
 * which schedules its own end on the same clock, so moving the clock moves playback and fires the
 * finished callback. writeSilentWav makes files that open can read.
 */
#include "fake_audio_backend.h"

#include "platform/async/clock.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

void appendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void appendU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// The duration in whole milliseconds from the "fmt " byte rate and the "data" size; none for a file
// that is no WAV.
std::optional<qint64> wavDurationMs(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    qint64 byteRate = 0;
    std::optional<qint64> dataSize;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        // The byte rate is 8 bytes into the chunk's body and 4 bytes long, so 12 bytes of body
        // must be there.
        if (id == "fmt " && at + 8 + 12 <= bytes.size())
            byteRate = qFromLittleEndian<quint32>(bytes.constData() + at + 8 + 8);
        else if (id == "data")
            dataSize = size;
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size % 2);
    }
    if (byteRate <= 0 || !dataSize)
        return std::nullopt;
    // Multiplied first to keep the milliseconds: 6400 bytes at 16000 bytes a second give 400.
    return *dataSize * 1000 / byteRate;
}

class FakeAudioPlayer final : public AudioPlayer
{
public:
    explicit FakeAudioPlayer(qint64 durationMs)
        : _duration(durationMs)
    {
    }

    qint64 durationMs() const override { return _duration; }
    qint64 positionMs() const override
    {
        // _base is the position when the clock was last read. With _base 100, started at 1000 and
        // now 1250, the position is 350.
        const qint64 running = _playing ? async::Clock::current().nowMs() - _startedAt : 0;
        return std::clamp<qint64>(_base + running, 0, _duration);
    }
    void setPositionMs(qint64 ms) override
    {
        _base = std::clamp<qint64>(ms, 0, _duration);
        _startedAt = async::Clock::current().nowMs();
        // A jump changes the time left: going to 300 of 400 ms puts the end 100 ms from now.
        if (_playing)
            scheduleEnd();
    }
    void play() override
    {
        if (_playing)
            return;
        _playing = true;
        _startedAt = async::Clock::current().nowMs();
        scheduleEnd();
    }
    void pause() override
    {
        // Read before _playing is cleared, because positionMs adds the running time only while
        // playing.
        _base = positionMs();
        _playing = false;
        _end.cancel();
    }
    void stop() override
    {
        pause();
        // A stopped player no longer reports an end; the position stays where it was.
        _onFinished = {};
    }
    void setOnFinished(std::function<void()> onFinished) override { _onFinished = std::move(onFinished); }

private:
    void scheduleEnd()
    {
        _end = async::Clock::current().schedule(_duration - _base, nullptr, [this] {
            _base = _duration;
            _playing = false;
            // Emptied before the call, so it runs once and may itself set a new callback.
            if (auto f = std::exchange(_onFinished, {}))
                f();
        });
    }

    qint64 _duration;
    qint64 _base = 0;
    qint64 _startedAt = 0;
    bool _playing = false;
    std::function<void()> _onFinished;
    async::Subscription _end;
};

} // namespace

QString writeSilentWav(const QString &path, int frames, int sampleRate)
{
    const QByteArray data(frames * 2, '\0');
    QByteArray out;
    out.append("RIFF");
    // 36 is 4 for WAVE, 24 for the fmt chunk and 8 for the data chunk's header.
    appendU32(out, 36 + data.size());
    out.append("WAVEfmt ");
    appendU32(out, 16);
    appendU16(out, 1); // PCM
    appendU16(out, 1); // mono
    appendU32(out, sampleRate);
    appendU32(out, sampleRate * 2);
    appendU16(out, 2);
    appendU16(out, 16);
    out.append("data");
    appendU32(out, data.size());
    out.append(data);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return {};
    return path;
}

QCoro::Task<std::unique_ptr<AudioPlayer>> FakeAudioBackend::open(QString path)
{
    // Counted first, so failed attempts count too.
    ++opened;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AudioOpenError(QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
                                 .arg(path.section(QLatin1Char('/'), -1)));
    const auto duration = wavDurationMs(f.readAll());
    if (!duration)
        throw AudioOpenError(QStringLiteral("The operation couldn’t be completed. (not an audio file)"));
    co_return std::make_unique<FakeAudioPlayer>(*duration);
}
