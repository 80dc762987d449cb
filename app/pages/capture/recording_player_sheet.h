// The player of one local audio file: position slider, jumps of 15 and 30 seconds and play/pause,
// all through the host's audio channel. Nothing is streamed; the file never leaves the device.
#pragma once

#include "platform/async/stream.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class QStackedLayout;

// "mm:ss" of whole seconds, the minutes at least two digits (100:00 for 6,000,000 ms).
QString playerTimeText(qint64 milliseconds);
// The seek target of a slider fraction: fraction × duration, halves rounded away from zero.
qint64 sliderSeekTarget(double fraction, qint64 durationMs);

// The slider of the time row: a track from 0 to 1 whose played part is in the success colour.
class PlaybackSlider : public QWidget
{
    Q_OBJECT
public:
    explicit PlaybackSlider(QWidget *parent = nullptr);
    double value() const { return _value; }
    void setValue(double value);
    QSize sizeHint() const override { return {200, 28}; }

Q_SIGNALS:
    // Every change the user makes by tapping or dragging.
    void moved(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void moveTo(double x);
    double _value = 0;
};

class RecordingPlayerSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("recording-player-sheet");

    RecordingPlayerSheet(QString name, QString path, QWidget *parent = nullptr);
    // Stops listening and tells the host to stop; a failing stop is ignored.
    ~RecordingPlayerSheet() override;

    // The sheet has gone from the screen: positions are no longer listened to and the host is told
    // to stop. Called when the route closes and again, harmlessly, on deletion.
    void dispose();
    static bool shown(const QPointer<RecordingPlayerSheet> &sheet);

    qint64 durationMs() const { return _duration; }
    qint64 positionMs() const { return _position; }
    bool playing() const { return _playing; }
    bool supported() const { return _supported; }
    const QString &errorText() const { return _error; }

    QCoro::Task<> toggle();
    QCoro::Task<> seekBy(int seconds);
    QCoro::Task<> seekTo(double fraction);

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<> start();
    void listenToPositions();
    void render();

    QString _name;
    QString _path;
    qint64 _duration = 0;
    qint64 _position = 0;
    bool _playing = false;
    bool _supported = true;
    // The host has played the file to its end and dropped its player: play starts it again.
    bool _ended = false;
    bool _disposed = false;
    bool _started = false;
    QString _error;
    async::Subscription _positions;

    QStackedLayout *_stack = nullptr;
    AppText *_errorLabel = nullptr;
    AppText *_pos = nullptr;
    AppText *_total = nullptr;
    PlaybackSlider *_slider = nullptr;
    QAbstractButton *_toggle = nullptr;
};
