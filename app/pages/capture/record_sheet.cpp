/*
 * Records a voice memo in a bottom sheet and stores it as a file plus an attachment row,
 * optionally tied to one module item. The sheet moves through idle, recording and saving; each
 * change of phase is followed by a render that redraws every part depending on it. Starting,
 * stopping and cancelling are coroutines that can outlive the sheet, so after an await they check
 * that it is still shown before touching it. A shared discard flag lets a cancel reach a save
 * already under way. The caller awaits one bool, true only when a memo was saved.
 */
#include "pages/capture/record_sheet.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/host/recorder_channel_native.h"
#include "core/logic/attachments/recording_names.h"
#include "design_system/app_palette.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/capture/capture_sheet_frame.h"
#include "pages/capture/recording_sheets.h"
#include "pages/settings/settings_widgets.h"
#include "providers/core_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

// Labels the spawned coroutines and the log lines of this sheet.
const QString kTag = QStringLiteral("[record]");

// The round record button: a microphone outline in the primary colour on a light primary tint.
class RecordStartButton final : public QAbstractButton
{
public:
    RecordStartButton()
    {
        setObjectName(QStringLiteral("record-start"));
        setAccessibleName(QStringLiteral("开始录音"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(76, 76);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // The pen is centred on the ellipse's edge, so half of its 1.2 width falls outside; the
        // one-pixel inset keeps that half within the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(withOpacity(palette.primary, 0.28), 1.2));
        p.setBrush(withOpacity(palette.primary, isDown() ? 0.2 : 0.12));
        p.drawEllipse(r);
        MaterialIcons::paint(p, QStringLiteral("mic_none"), r, 34, palette.primary);
    }
};

// The danger pill "停止并保存" with a stop icon.
class StopPill final : public QAbstractButton
{
public:
    StopPill()
    {
        setObjectName(QStringLiteral("record-stop"));
        setText(QStringLiteral("停止并保存"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(150, 42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? palette.danger.darker(110) : palette.danger);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QFont font = TextStyleSpec {14, 700}.font();
        const double textW = QFontMetricsF(font).horizontalAdvance(text());
        // Icon (18), gap (6) and text are centred as one group. With a text 70 wide in the 150
        // pill, left is (150 - 94) / 2 = 28 and the text starts at 28 + 24 = 52.
        const double left = (r.width() - (18 + 6 + textW)) / 2;
        MaterialIcons::paint(p, QStringLiteral("stop"), QRectF(left, 0, 18, r.height()), 18, QColor(Qt::white));
        p.setFont(font);
        p.setPen(QColor(Qt::white));
        p.drawText(QRectF(left + 24, 0, textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// A plain text button (the cancel line).
class PlainTextButton final : public QAbstractButton
{
public:
    // The layout makes the label a child of the button, so the button owns it from here on.
    explicit PlainTextButton(AppText *label)
        : _label(label)
    {
        setCursor(Qt::PointingHandCursor);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(12, 6, 12, 6);
        box->addWidget(label, 0, Qt::AlignCenter);
        // Presses on the label must land on the button beneath it, or the text would not be
        // clickable.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // QAbstractButton leaves this pure virtual, so it has to exist; the child label draws itself
    // and nothing is left to paint.
    void paintEvent(QPaintEvent *) override {}

private:
    AppText *_label;
};

using capturesheet::transparentBox;

// The sheet's texts are all centred.
AppText *text(const QString &value, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    AppText *t = capturesheet::namedText(value, style, std::move(colour), key);
    t->setAlignment(Qt::AlignCenter);
    return t;
}

} // namespace

// Builds all three phase pages once and keeps them; later changes go through render(). The final
// render() call needs the stack, the timer and the cancel line, so it must stay after all of them
// are created. The database pointer is kept as given and may be null, which stop() checks before
// writing.
RecordSheet::RecordSheet(AppDatabase *db, std::optional<qint64> moduleItemId, QWidget *parent)
    : QWidget(parent)
    , _db(db)
    , _moduleItemId(moduleItemId)
{
    setObjectName(QStringLiteral("record-sheet-body"));
    auto *card = new GlassContainer(GlassLevel::g3, 26, QMargins(22, 22, 22, 14), true);
    card->setBlur(false);
    capturesheet::holdCard(this, card);
    auto *body = transparentBox();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    card->setChild(body);

    const bool bound = _moduleItemId.has_value();
    column->addWidget(text(bound ? QStringLiteral("录会议") : QStringLiteral("录音"), {18, 800},
        paletteRole(&AppPalette::textPrimary), QStringLiteral("record-sheet")));
    // Bound to an item this reads "仅保存在本机 · 录完挂到本条会议 · 不上传", otherwise "仅保存在本机资料库 · 不上传".
    const QString subtitle = QStringLiteral("仅保存在本机")
        + (bound ? QStringLiteral(" · 录完挂到本条会议") : QStringLiteral("资料库")) + QStringLiteral(" · 不上传");
    column->addWidget(
        text(subtitle, {12, 400}, paletteRole(&AppPalette::textTertiary), QStringLiteral("record-subtitle")));
    column->addSpacing(14);

    auto *phases = transparentBox();
    // One fixed height for all phases, so the sheet does not jump when the page changes.
    phases->setFixedHeight(118);
    // render() picks the page by casting the phase to an index, so the order in which pages are
    // added (idle, recording, saving) must match the values of RecordPhase.
    _stack = new QStackedLayout(phases);

    // idle
    auto *idle = transparentBox();
    auto *idleColumn = new QVBoxLayout(idle);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->setSpacing(10);
    auto *startButton = new RecordStartButton;
    connect(startButton, &QAbstractButton::clicked, this, [this] { async::spawn(start(), kTag); });
    idleColumn->addWidget(startButton, 0, Qt::AlignHCenter);
    idleColumn->addWidget(text(QStringLiteral("点按开始录音"), {13, 500}, paletteRole(&AppPalette::textSecondary)));
    idleColumn->addStretch(1);
    _stack->addWidget(idle);

    // recording
    auto *recording = transparentBox();
    auto *recColumn = new QVBoxLayout(recording);
    recColumn->setContentsMargins(0, 4, 0, 0);
    recColumn->setSpacing(14);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(10);
    timeRow->addStretch(1);
    auto *dot = new AppIcon(QStringLiteral("circle"), 12, paletteRole(&AppPalette::danger));
    dot->setFixedSize(12, 12);
    timeRow->addWidget(dot, 0, Qt::AlignVCenter);
    TextStyleSpec big {34, 700};
    _timer = text(recordingDurationLabel(0), big, paletteRole(&AppPalette::textPrimary), QStringLiteral("record-timer"));
    timeRow->addWidget(_timer, 0, Qt::AlignVCenter);
    timeRow->addStretch(1);
    recColumn->addLayout(timeRow);
    auto *stopButton = new StopPill;
    connect(stopButton, &QAbstractButton::clicked, this, [this] { async::spawn(stop(), kTag); });
    recColumn->addWidget(stopButton, 0, Qt::AlignHCenter);
    recColumn->addStretch(1);
    _stack->addWidget(recording);

    // saving
    auto *saving = transparentBox();
    auto *savingColumn = new QVBoxLayout(saving);
    auto *spinner = new Spinner(28, 2.6);
    spinner->setObjectName(QStringLiteral("record-saving"));
    spinner->setAccessibleName(QStringLiteral("正在保存"));
    savingColumn->addStretch(1);
    savingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    savingColumn->addStretch(1);
    _stack->addWidget(saving);
    column->addWidget(phases);

    _cancelText = text(QStringLiteral("取消"), {14, 500}, paletteRole(&AppPalette::textSecondary));
    _cancel = new PlainTextButton(_cancelText);
    _cancel->setObjectName(QStringLiteral("record-cancel"));
    connect(_cancel, &QAbstractButton::clicked, this, [this] { async::spawn(cancel(), kTag); });
    column->addWidget(_cancel, 0, Qt::AlignHCenter);
    render();
}

RecordSheet::~RecordSheet()
{
    dispose();
}

// Runs once, whether the closing of the sheet or the destructor comes first. A running take is
// cancelled, but a sheet in the saving phase is left alone: stop() works on its own copies and
// still stores the memo unless cancel() set the discard flag.
void RecordSheet::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _tick.cancel();
    if (_phase == RecordPhase::recording) {
        _phase = RecordPhase::idle;
        async::spawn(cancelRecording(), kTag);
    }
}

// Static and given a guarded pointer because callers ask after an await, when the sheet may
// already be deleted. A sheet that exists but is disposed, or no longer sits under a navigator,
// counts as gone too.
bool RecordSheet::shown(const QPointer<RecordSheet> &sheet)
{
    return sheet && !sheet->_disposed && ui::Navigator::of(sheet);
}

void RecordSheet::render()
{
    _stack->setCurrentIndex(int(_phase));
    _timer->setText(recordingDurationLabel(_elapsed));
    _timer->setAccessibleName(_timer->text());
    // Outside idle there is a take to lose, so the label says that cancelling discards it.
    const QString cancelLabel = _phase == RecordPhase::idle ? QStringLiteral("取消") : QStringLiteral("取消并丢弃");
    _cancelText->setText(cancelLabel);
    _cancelText->setAccessibleName(cancelLabel);
    _cancel->setAccessibleName(cancelLabel);
    _cancel->setText(cancelLabel);
}

// Each tick arms the next one, a second later. The count is a number of ticks, not measured time,
// so it can fall behind when the event loop is held up; stop() evens that out with the recorder's
// own length.
void RecordSheet::scheduleTick()
{
    _tick = async::Clock::current().schedule(1000, this, [this] {
        // A tick that arrives after the phase has moved on neither counts nor arms another, which
        // ends the chain.
        if (_phase != RecordPhase::recording)
            return;
        ++_elapsed;
        render();
        scheduleTick();
    });
}

QCoro::Task<> RecordSheet::start()
{
    // The phase stays idle while the recorder is being asked, so _starting is what stops a second
    // tap from starting it twice.
    if (_phase != RecordPhase::idle || _starting)
        co_return;
    _starting = true;
    // Becomes null when the widget is deleted, so it can be tested after the await where "this"
    // cannot.
    QPointer<RecordSheet> self(this);
    auto starting = startRecording();
    const RecordingStart outcome = co_await starting;
    if (!shown(self)) {
        // The recorder started for a sheet that is gone: nobody could stop it.
        if (outcome == RecordingStart::started)
            async::spawn(cancelRecording(), kTag);
        co_return;
    }
    // Cleared for every outcome, so after a refusal the button can be tapped again.
    _starting = false;
    switch (outcome) {
    case RecordingStart::unavailable:
        AppToast::show(this, QStringLiteral("当前设备不支持录音"), {QStringLiteral("error_outline")});
        co_return;
    case RecordingStart::permissionDenied:
        AppToast::show(this, QStringLiteral("未获麦克风权限，请在系统设置中允许"), {QStringLiteral("mic_off")});
        co_return;
    case RecordingStart::started:
        break;
    }
    _phase = RecordPhase::recording;
    _elapsed = 0;
    // Drops any leftover tick first; two chains running together would count each second twice.
    _tick.cancel();
    scheduleTick();
    render();
}

QCoro::Task<> RecordSheet::stop()
{
    if (_phase != RecordPhase::recording)
        co_return;
    // Leaving the recording phase before the await makes a second tap on stop return at once, and
    // keeps dispose() from cancelling a recorder that is already stopping.
    _tick.cancel();
    const qint64 counted = _elapsed;
    _phase = RecordPhase::saving;
    render();
    // Everything the save needs is copied now: once the recorder has handed over a file the memo
    // is stored even if the sheet goes meanwhile (only its close and toast are skipped).
    QPointer<RecordSheet> self(this);
    QPointer<ui::Navigator> nav(ui::Navigator::of(this));
    AppDatabase *db = _db;
    const std::optional<qint64> moduleItemId = _moduleItemId;
    // Shared ownership keeps the flag readable after the sheet is deleted, and cancel() on the
    // sheet sets the same bool.
    const std::shared_ptr<bool> discard = _discard;

    auto stopping = stopRecording();
    const std::optional<RecordingStopResult> result = co_await stopping;
    if (*discard)
        co_return;
    // No result means there was nothing worth keeping; the sheet goes back to idle, ready for
    // another take.
    if (!result) {
        if (!shown(self))
            co_return;
        _phase = RecordPhase::idle;
        _elapsed = 0;
        render();
        AppToast::show(this, QStringLiteral("录制太短，未保存"), {QStringLiteral("info_outline")});
        co_return;
    }

    QString stored;
    qint64 rowId = 0;
    try {
        // The same name goes to the stored file and to the attachment row.
        const QString name = recordingDisplayName(async::Clock::current().now());
        auto storing = storeRecordingFile(result->path, name);
        stored = co_await storing;
        // Cancelled while the file was being stored: no row exists yet, so deleting the file is
        // enough.
        if (*discard) {
            deleteAttachmentFile(stored);
            co_return;
        }
        // Thrown so that a missing database ends in the same log line and toast as a failed write.
        if (!db)
            throw AppError(QStringLiteral("保存失败"));
        auto inserting = db->taskDao().insertAttachment(buildRecordingCompanion(name, moduleItemId, stored));
        rowId = co_await inserting;
    } catch (const std::exception &e) {
        qDebug().noquote() << kTag << "saving the recording failed:" << e.what();
        // Past this point members are used, so a sheet that is gone, or one the user has
        // cancelled, gets no toast.
        if (!shown(self) || *discard)
            co_return;
        _phase = RecordPhase::idle;
        render();
        AppToast::show(this, QStringLiteral("保存失败"), {QStringLiteral("error_outline")});
        co_return;
    }
    if (*discard) {
        // Cancelled while the row was being written: the memo goes as asked.
        auto removing = db->taskDao().deleteAttachment(rowId);
        // A failure is only logged, so the file is deleted in either case.
        try {
            co_await removing;
        } catch (const std::exception &e) {
            qDebug().noquote() << kTag << "removing a discarded recording failed:" << e.what();
        }
        deleteAttachmentFile(stored);
        co_return;
    }
    if (!shown(self))
        co_return;
    // The longer of the two lengths is shown: with 7 ticks counted and 8 seconds from the
    // recorder, the toast says 8.
    const QString label = recordingDurationLabel(std::max(counted, result->seconds));
    const QString toast = moduleItemId ? QStringLiteral("录音已挂到本条会议（仅本机 · ") + label + QStringLiteral("）")
                                       : QStringLiteral("已存入资料库（仅本机 · ") + label + QStringLiteral("）");
    // The true becomes the result that showRecordSheet() awaits. The toast is then anchored to the
    // navigator, since the sheet is on its way out.
    ui::closeEnclosingRoute(this, true);
    if (nav)
        AppToast::show(nav, toast, {QStringLiteral("check_circle")});
}

// What is undone depends on the phase: idle just closes, recording cancels the recorder first, and
// saving only raises the flag, leaving stop() to remove what it has written by then. A cancel
// while start() is still waiting also just closes; start() then finds the sheet gone and cancels
// the recorder itself.
QCoro::Task<> RecordSheet::cancel()
{
    _tick.cancel();
    QPointer<RecordSheet> self(this);
    if (_phase == RecordPhase::saving)
        *_discard = true;
    if (_phase == RecordPhase::recording) {
        // The phase goes first, so the disposal that follows the close does not cancel twice.
        _phase = RecordPhase::idle;
        auto cancelling = cancelRecording();
        co_await cancelling;
    }
    // The sheet may have been closed during the await, so it is checked again and not closed
    // twice.
    if (shown(self))
        ui::closeEnclosingRoute(self, false);
}

// Completes when the sheet closes, and gives false at once if there is no context, dialog service
// or provider container to work with.
QCoro::Task<bool> showRecordSheet(QWidget *context, std::optional<qint64> moduleItemId)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!dialogs || !container)
        co_return false;
    AppDatabase *db = container->read(dbProvider);
    ui::BottomSheetOptions options;
    options.modal.objectName = RecordSheet::sheetName;
    options.margins = QMargins(12, 0, 12, 22);
    options.maxWidth = 520;
    // Closed by any means: a take still running is dropped now, not when the widget is deleted.
    auto showing = capturesheet::showDisposing<RecordSheet>(dialogs, RecordSheet::sheetName, options,
        [db, moduleItemId] { return new RecordSheet(db, moduleItemId); });
    const QVariant result = co_await showing;
    // A dismissal may carry no value at all. Checking the type first means only a real bool
    // counts, not some other value that QVariant would convert to true.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
