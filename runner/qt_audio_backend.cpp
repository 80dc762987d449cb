#include "qt_audio_backend.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <chrono>

#include <sys/stat.h>

namespace {

// A file that neither loads nor fails within this time is reported as unplayable.
constexpr std::chrono::seconds kOpenTimeout {10};

class QtAudioPlayer final : public AudioPlayer
{
public:
    QtAudioPlayer()
    {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::mediaStatusChanged, &_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                finish();
        });
        QObject::connect(
            &_player, &QMediaPlayer::errorOccurred, &_player, [this](QMediaPlayer::Error, const QString &message) {
                if (_error.isEmpty())
                    _error = message;
                // An error while playing ends the file as a finished play does.
                if (_started)
                    finish();
            });
    }
    ~QtAudioPlayer() override
    {
        _onFinished = {};
        _player.stop();
    }

    QMediaPlayer &mediaPlayer() { return _player; }
    const QString &error() const { return _error; }

    qint64 durationMs() const override { return _player.duration(); }
    qint64 positionMs() const override { return _player.position(); }
    void setPositionMs(qint64 ms) override { _player.setPosition(std::max<qint64>(0, ms)); }
    void play() override
    {
        _started = true;
        _player.play();
    }
    void pause() override { _player.pause(); }
    void stop() override
    {
        _onFinished = {};
        _player.stop();
    }
    void setOnFinished(std::function<void()> onFinished) override { _onFinished = std::move(onFinished); }

private:
    void finish()
    {
        if (auto f = std::exchange(_onFinished, {}))
            f();
    }

    QMediaPlayer _player;
    QAudioOutput _output;
    QString _error;
    bool _started = false;
    std::function<void()> _onFinished;
};

} // namespace

QCoro::Task<std::unique_ptr<AudioPlayer>> QtAudioBackend::open(QString path)
{
    // The sound library reads the file on this thread: a pipe would hold the whole host until
    // something writes to it, and a device may never end. Only regular files (or links to one) are
    // played, and that is known from the file's status alone, without opening it.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        throw AudioOpenError(QStringLiteral("The file does not exist."));
    if (!S_ISREG(st.st_mode))
        throw AudioOpenError(QStringLiteral("The file is not a regular file and cannot be played as audio."));
    auto player = std::make_unique<QtAudioPlayer>();
    QMediaPlayer *media = &player->mediaPlayer();
    media->setSource(QUrl::fromLocalFile(path));
    for (;;) {
        const QMediaPlayer::MediaStatus status = media->mediaStatus();
        if (!player->error().isEmpty())
            throw AudioOpenError(player->error());
        if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia)
            throw AudioOpenError(QStringLiteral("The file could not be opened as audio."));
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            break;
        auto changed = qCoro(media, &QMediaPlayer::mediaStatusChanged, kOpenTimeout);
        const auto next = co_await changed;
        if (!next)
            throw AudioOpenError(QStringLiteral("The file did not open in time."));
    }
    co_return std::unique_ptr<AudioPlayer>(std::move(player));
}
