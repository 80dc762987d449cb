/*
 * Plays one local audio file through the host's audio calls, shown as a bottom sheet with a
 * slider, jump pills and a play/pause button. The first show event spawns start(), which asks the
 * host to play and then listens to its position stream. Position events, buttons and slider all
 * change the same few fields, and render() copies those to the widgets. The coroutines check
 * shown() after an await before they touch a member, because the sheet may have closed or been
 * deleted meanwhile. Closing runs dispose(), which ends the listening and spawns a stop that no
 * longer needs the sheet.
 */
#include "pages/capture/recording_player_sheet.h"

#include "core/logic/host/audio_player_io.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/capture/capture_sheet_frame.h"
#include "pages/capture/recording_sheets.h"

#include "platform/async/spawn.h"
#include "platform/channels/channel_errors.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

// Prefixes the log lines here and goes to async::spawn with each detached coroutine.
const QString kTag = QStringLiteral("[player]");

// The sheet's own card: top corners of 18, the surface fill and a thin top border.
class PlayerCard final : public QWidget
{
public:
    // The area outside the rounded corners is left unpainted, so what lies behind the sheet has to
    // show through there.
    PlayerCard() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF r = QRectF(rect());
        const double rad = 18;
        QPainterPath path;
        // The outline runs clockwise from the bottom left. Qt counts arc angles anticlockwise from
        // three o'clock, so starting at 180 with a sweep of -90 goes from the left side up to the
        // top edge. The bottom corners stay square.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + rad);
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() - rad, r.top());
        path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, palette.surface);
        // A second path, left open, so that the stroke follows just the top edge and its corners;
        // stroking the filled path would also draw lines down the sides and along the bottom.
        QPainterPath top;
        top.moveTo(r.left(), r.top() + rad);
        top.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        top.lineTo(r.right() - rad, r.top());
        top.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
        // The half pixel down lets the 1 px pen cover the first pixel row; centred on the edge
        // itself, half of the line would fall outside the widget.
        p.strokePath(top.translated(0, 0.5), QPen(palette.hairline, 1));
        // The drag handle.
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.textTertiary, 0.45));
        // The bar is 36 wide, hence 18 left of the centre, and ends at y = 12, above the column's
        // top margin of 22.
        p.drawRoundedRect(QRectF(r.center().x() - 18, 8, 36, 4), 2, 2);
    }
};

// A pill "-30s" … "+30s" with its label in the success colour.
class JumpPill final : public QAbstractButton
{
public:
    JumpPill(const QString &label, const QString &key)
    {
        // paintEvent() draws text(), so the label is kept in the button's own text property.
        setText(label);
        setObjectName(key);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(54, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Insetting by half a pixel keeps the 1 px border inside the widget. The height becomes
        // 31, and a radius of half of that rounds the ends fully.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(palette.success, 0.35), 1));
        p.setBrush(withOpacity(palette.success, isDown() ? 0.18 : 0.08));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(TextStyleSpec {12, 700}.font());
        p.setPen(palette.success);
        p.drawText(r, Qt::AlignCenter, text());
    }
};

// The filled round play/pause button.
class ToggleButton final : public QAbstractButton
{
public:
    ToggleButton()
    {
        setObjectName(QStringLiteral("m23-toggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(46, 46);
    }
    // Changes the icon and the accessible name only. Whether sound is playing is decided by the
    // sheet, which calls this from render().
    void setPlaying(bool playing)
    {
        _playing = playing;
        setAccessibleName(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
        update();
    }
    bool showsPause() const { return _playing; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? palette.success.darker(110) : palette.success);
        p.drawEllipse(r);
        MaterialIcons::paint(
            p, _playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), r, 26, QColor(Qt::white));
    }

private:
    bool _playing = false;
};

using capturesheet::transparentBox;
using capturesheet::namedText;

// What a failed start shows after "播放失败：": the host's message, else its code.
QString failureText(const std::exception &e)
{
    // The casts try the most specific text first. An empty host message falls through to the code,
    // so the line does not end after its prefix.
    if (const auto *platform = dynamic_cast<const channels::PlatformException *>(&e)) {
        if (!platform->message().isEmpty())
            return platform->message();
        return platform->code();
    }
    // Other app errors show their own message; the rest fall back on what(), read as UTF-8.
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// A free function rather than a member, because dispose() also runs from the destructor: this
// coroutine can outlive the sheet and must not use anything of it. A failure is logged and goes no
// further.
QCoro::Task<> stopQuietly()
{
    try {
        auto stopping = audioStop();
        co_await stopping;
    } catch (const std::exception &e) {
        qDebug().noquote() << kTag << "stop failed:" << e.what();
    }
}

} // namespace

// Negative input counts as 0 and part seconds are cut off, not rounded: 61,999 ms gives 61 s and
// "01:01". There is no hours field, so 3,725,000 ms reads "62:05".
QString playerTimeText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// For example 0.5 of 61,001 ms is 30,500.5 and gives 30,501. A duration of 0 gives 0 for each
// fraction from 0 to 1. The fraction is not clamped here; PlaybackSlider::moveTo() has done that
// for the slider.
qint64 sliderSeekTarget(double fraction, qint64 durationMs)
{
    return static_cast<qint64>(std::llround(fraction * static_cast<double>(durationMs)));
}

// ---- the slider ----------------------------------------------------------------------------------

PlaybackSlider::PlaybackSlider(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("m23-slider"));
    setAccessibleName(QStringLiteral("播放进度"));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(80);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Does not emit moved(), so the updates that render() makes during playback cannot start a seek.
// Values outside 0 to 1 are clamped, and an unchanged value costs no repaint.
void PlaybackSlider::setValue(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    if (v == _value)
        return;
    _value = v;
    update();
}

void PlaybackSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The track is inset by the thumb's radius so that the circle is not cut off at either end. At
    // a width of 200 it runs from 7 to 193, and a value of 0.5 puts the thumb at 100. moveTo()
    // reverses this mapping and must use the same radius.
    const double thumb = 7;
    const double left = thumb;
    const double right = width() - thumb;
    const double y = height() / 2.0;
    const double x = left + (right - left) * _value;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(palette.textTertiary, 0.25));
    p.drawRoundedRect(QRectF(left, y - 2, right - left, 4), 2, 2);
    p.setBrush(palette.success);
    p.drawRoundedRect(QRectF(left, y - 2, x - left, 4), 2, 2);
    p.drawEllipse(QPointF(x, y), thumb, thumb);
}

// Turns a pointer position into a fraction of the track. At a width of 200 the span is 186, so x =
// 100 gives 93 / 186 = 0.5 and x = 3 clamps to 0. The span is at least 1 to avoid dividing by
// zero. _value is left alone: the thumb follows once the sheet has a new position and calls
// setValue().
void PlaybackSlider::moveTo(double x)
{
    const double thumb = 7;
    const double span = std::max(1.0, width() - 2 * thumb);
    const double v = std::clamp((x - thumb) / span, 0.0, 1.0);
    Q_EMIT moved(v);
}

void PlaybackSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        moveTo(event->position().x());
}

void PlaybackSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no button of its own, so the held ones are tested through buttons().
    // Each move of a drag emits moved() and thus spawns a seek of its own.
    if (event->buttons() & Qt::LeftButton)
        moveTo(event->position().x());
}

// ---- the sheet -----------------------------------------------------------------------------------

RecordingPlayerSheet::RecordingPlayerSheet(QString name, QString path, QWidget *parent)
    : QWidget(parent)
    , _name(std::move(name))
    , _path(std::move(path))
{
    setObjectName(QStringLiteral("m23-player-sheet"));
    auto *card = new PlayerCard;
    capturesheet::holdCard(this, card);
    auto *column = new QVBoxLayout(card);
    // Below the drag handle; clear of the bottom edge.
    column->setContentsMargins(18, 22, 18, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *wave = new AppIcon(QStringLiteral("graphic_eq"), 20, paletteRole(&AppPalette::success));
    wave->setFixedSize(22, 22);
    header->addWidget(wave);
    auto *title = namedText(_name, {15, 700}, paletteRole(&AppPalette::textPrimary), QStringLiteral("m23-name"));
    // The name's own width is ignored, so a long one cannot widen the sheet; it gets what the icon
    // and the note on the right leave over.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    header->addWidget(namedText(QStringLiteral("仅本地播放"), {11, 400}, paletteRole(&AppPalette::textTertiary)));
    column->addLayout(header);

    auto *body = transparentBox();
    // render() picks the pages by index, so the order in which they are added below has to match
    // its 0, 1 and 2.
    _stack = new QStackedLayout(body);
    // 0: the controls
    auto *controls = transparentBox();
    auto *controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(0, 0, 0, 0);
    controlsColumn->setSpacing(12);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    _pos = namedText(playerTimeText(0), {12, 600}, paletteRole(&AppPalette::textSecondary), QStringLiteral("m23-pos"));
    timeRow->addWidget(_pos);
    _slider = new PlaybackSlider;
    connect(_slider, &PlaybackSlider::moved, this, [this](double v) { async::spawn(seekTo(v), kTag); });
    timeRow->addWidget(_slider, 1);
    _total = namedText(playerTimeText(0), {12, 600}, paletteRole(&AppPalette::textSecondary), QStringLiteral("m23-total"));
    timeRow->addWidget(_total);
    controlsColumn->addLayout(timeRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // The row from left to right. The entry with a null label marks the middle place, where the
    // play/pause button goes instead of a pill.
    const struct
    {
        const char *label;
        const char *key;
        int delta;
    } jumps[] = {{"-30s", "m23-back30", -30}, {"-15s", "m23-back15", -15}, {nullptr, nullptr, 0},
        {"+15s", "m23-fwd15", 15}, {"+30s", "m23-fwd30", 30}};
    for (const auto &j : jumps) {
        if (!j.label) {
            auto *toggle = new ToggleButton;
            toggle->setPlaying(false);
            connect(toggle, &QAbstractButton::clicked, this, [this] { async::spawn(this->toggle(), kTag); });
            // ToggleButton is local to this file, so the member has the base type and render()
            // casts it back.
            _toggle = toggle;
            buttons->addWidget(toggle);
            continue;
        }
        auto *pill = new JumpPill(QString::fromLatin1(j.label), QString::fromLatin1(j.key));
        // The click handler runs long after the loop and its table are gone, so it captures a copy
        // of the number, not the loop's reference.
        const int delta = j.delta;
        connect(pill, &QAbstractButton::clicked, this, [this, delta] { async::spawn(seekBy(delta), kTag); });
        buttons->addWidget(pill, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    controlsColumn->addLayout(buttons);
    _stack->addWidget(controls);
    // 1: not supported
    auto *unsupported = namedText(
        QStringLiteral("当前平台不支持录音播放"), {13, 500}, paletteRole(&AppPalette::textSecondary), QStringLiteral("m23-unsupported"));
    unsupported->setAlignment(Qt::AlignCenter);
    _stack->addWidget(unsupported);
    // 2: the error
    _errorLabel = namedText(QString(), {13, 500}, paletteRole(&AppPalette::warning), QStringLiteral("m23-error"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setOverflow(AppText::Overflow::Wrap);
    _stack->addWidget(_errorLabel);
    body->setMinimumHeight(92);
    column->addWidget(body);
    // Comes last because render() uses the stack, the labels, the slider and the button without
    // checking them. With the default fields it shows the controls, paused at 00:00.
    render();
}

bool RecordingPlayerSheet::event(QEvent *event)
{
    // Playback starts once the sheet is on the screen, so its "still shown" checks hold.
    if (event->type() == QEvent::Show && !_started) {
        // A widget that is hidden and shown again gets another Show event; without the flag that
        // would start the file a second time.
        _started = true;
        async::spawn(start(), kTag);
    }
    return QWidget::event(event);
}

RecordingPlayerSheet::~RecordingPlayerSheet()
{
    dispose();
}

void RecordingPlayerSheet::dispose()
{
    if (_disposed)
        return;
    // Set before anything else, so a coroutine or stream callback that runs from now on finds
    // shown() false and leaves the sheet alone. It also keeps the second call from sending another
    // stop.
    _disposed = true;
    _positions.cancel();
    async::spawn(stopQuietly(), kTag);
}

// Static and given a QPointer, so it can be asked about a sheet that has been deleted. The order
// matters: the null test has to come before _disposed is read and the navigator is looked up.
bool RecordingPlayerSheet::shown(const QPointer<RecordingPlayerSheet> &sheet)
{
    return sheet && !sheet->_disposed && ui::Navigator::of(sheet);
}

void RecordingPlayerSheet::render()
{
    // Lack of support wins over an error text, and the controls show only when there is neither.
    _stack->setCurrentIndex(!_supported ? 1 : !_error.isEmpty() ? 2 : 0);
    _errorLabel->setText(_error);
    _errorLabel->setAccessibleName(_error);
    _pos->setText(playerTimeText(_position));
    _pos->setAccessibleName(_pos->text());
    _total->setText(playerTimeText(_duration));
    _total->setAccessibleName(_total->text());
    // Until a duration is known the slider stays at 0, which avoids dividing by zero. Later 15,000
    // of 60,000 ms gives 0.25.
    _slider->setValue(_duration > 0 ? double(_position) / double(_duration) : 0.0);
    static_cast<ToggleButton *>(_toggle)->setPlaying(_playing);
}

// Called after each successful audioPlay(), by start() and by the replay in toggle(); the new
// subscription takes the old one's place. The callbacks hold a QPointer instead of this, since an
// event may arrive after the sheet is gone. Stream errors are ignored.
void RecordingPlayerSheet::listenToPositions()
{
    QPointer<RecordingPlayerSheet> self(this);
    _positions = audioPositionStream().listen(
        [self](qint64 ms) {
            if (!shown(self))
                return;
            self->_position = ms;
            self->render();
        },
        [](std::exception_ptr) {},
        [self] {
            if (!shown(self))
                return;
            // The host has played to the end and dropped its player.
            self->_playing = false;
            // Makes the next tap in toggle() call audioPlay() instead of audioResume(). The
            // duration is kept, so the total time stays on screen.
            self->_ended = true;
            self->_position = 0;
            self->render();
        });
}

// The total length is the result of audioPlay(), so the fields are filled and the stream is
// listened to only after it has succeeded. Once shown(self) holds, the members can be used
// directly again.
QCoro::Task<> RecordingPlayerSheet::start()
{
    QPointer<RecordingPlayerSheet> self(this);
    try {
        auto playing = audioPlay(_path);
        const qint64 duration = co_await playing;
        if (!shown(self))
            co_return;
        _duration = duration;
        _playing = true;
        _ended = false;
        listenToPositions();
        render();
    } catch (const channels::MissingPluginException &) {
        if (!shown(self))
            co_return;
        // This handler stands ahead of the general one, which would otherwise turn a host without
        // audio playback into an error text.
        _supported = false;
        render();
    } catch (const std::exception &e) {
        qDebug().noquote() << kTag << "play failed:" << e.what();
        if (!shown(self))
            co_return;
        // A non-empty text makes render() switch to the error page, which has no buttons.
        _error = QStringLiteral("播放失败：") + failureText(e);
        render();
    }
}

// Three cases: pause while playing, play the file anew after its end, otherwise resume. The fields
// change only after the host's call has succeeded, so the icon does not run ahead of the sound.
QCoro::Task<> RecordingPlayerSheet::toggle()
{
    QPointer<RecordingPlayerSheet> self(this);
    const QString path = _path;
    try {
        if (_playing) {
            auto pausing = audioPause();
            co_await pausing;
            if (shown(self)) {
                _playing = false;
                render();
            }
            co_return;
        }
        if (_ended) {
            // "resume" would play nothing once the host has let go of the file: start it again and
            // go back to where the sheet shows.
            const qint64 at = _position;
            auto playing = audioPlay(path);
            const qint64 duration = co_await playing;
            if (!shown(self))
                co_return;
            if (at > 0) {
                auto seeking = audioSeek(at);
                co_await seeking;
                if (!shown(self))
                    co_return;
            }
            // The earlier stream finished when the file ended, so a replay has to listen again to
            // keep the slider moving.
            _duration = duration;
            _ended = false;
            _playing = true;
            listenToPositions();
            render();
            co_return;
        }
        auto resuming = audioResume();
        co_await resuming;
        if (shown(self)) {
            _playing = true;
            render();
        }
    } catch (const std::exception &e) {
        // The shown state stays as it was.
        qDebug().noquote() << kTag << "play/pause failed:" << e.what();
    }
}

QCoro::Task<> RecordingPlayerSheet::seekBy(int seconds)
{
    // Keeps the jump inside the file: with 60,000 ms in all, -30 s from 10,000 gives 0 and +30 s
    // from 50,000 gives 60,000. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp requires.
    const qint64 target = std::clamp<qint64>(_position + qint64(seconds) * 1000, 0, std::max<qint64>(0, _duration));
    QPointer<RecordingPlayerSheet> self(this);
    try {
        auto seeking = audioSeek(target);
        co_await seeking;
    } catch (const std::exception &e) {
        // A failed seek returns before _position is touched, so the slider keeps showing the old
        // place.
        qDebug().noquote() << kTag << "seek failed:" << e.what();
        co_return;
    }
    if (!shown(self))
        co_return;
    // Shown at once, without waiting for the next position event.
    _position = target;
    render();
}

// Works like seekBy() but from a fraction of the whole: 0.25 of 60,000 ms seeks to 15,000. While
// the duration is still 0 the target is 0.
QCoro::Task<> RecordingPlayerSheet::seekTo(double fraction)
{
    const qint64 target = sliderSeekTarget(fraction, _duration);
    QPointer<RecordingPlayerSheet> self(this);
    try {
        auto seeking = audioSeek(target);
        co_await seeking;
    } catch (const std::exception &e) {
        qDebug().noquote() << kTag << "seek failed:" << e.what();
        co_return;
    }
    if (!shown(self))
        co_return;
    _position = target;
    render();
}

QCoro::Task<> showRecordingPlayerSheet(QWidget *context, QString name, QString path)
{
    // Without a context or a dialog service nothing is shown and the task completes at once, with
    // no error to the caller.
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.modal.objectName = RecordingPlayerSheet::sheetName;
    options.maxWidth = 560;
    // Any way of closing stops the playback at once.
    auto showing = capturesheet::showDisposing<RecordingPlayerSheet>(dialogs, RecordingPlayerSheet::sheetName,
        options, [name, path] { return new RecordingPlayerSheet(name, path); });
    co_await showing;
}
