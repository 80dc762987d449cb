/*
 * Builds the phone tab once and switches its body between the records and the files. A tap on a
 * segment half only writes the mode to recordsModeProvider; the watch set up in event() then calls
 * showMode, which changes the subtitle, the looks of the halves and the visible body. The watch
 * needs a provider container, which may not be reachable during construction, so the constructor
 * shows the tasks side by itself.
 */
#include "pages/records/records_page.h"

#include "design_system/components/app_page_background.h"
#include "design_system/theme_scope.h"
#include "pages/capture/recording_sheets.h"
#include "pages/fm_compact/file_manager_records_view.h"
#include "pages/records/records_view.h"
#include "providers/fm_compact_providers.h"
#include "pages/records/records_widgets.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace recordsui;

namespace {

const QString kTag = QStringLiteral("[records]");
const QString kTasksSubtitle = QStringLiteral("会议 · 外出 · 用章 · 物资 · 公文 · 专项事务一本账");
const QString kFilesSubtitle = QStringLiteral("资料库 · 文件夹 · 到期办理 · 常用文件 · 录音仅存本机");
// Shared by the track and the recording button. The halves are 4 lower, 28, which leaves the
// track's margin of 2 above and below them.
constexpr int kBarHeight = 32;

// The track of the segment: the level-2 glass fill at 96 % behind both halves.
class SegmentTrack : public QWidget
{
public:
    SegmentTrack()
    {
        setObjectName(QStringLiteral("records-mode-segment"));
        setAccessibleName(QStringLiteral("任务 / 文件"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel puts the middle of the one-pixel border on pixel centres, so
        // the widget's edge does not cut it. At a height of 32 the shape is 31 high with a radius
        // of 15.5, which makes the ends full half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(palette.glass2Border, 1));
        // The factor scales the alpha the colour already has, so 0.5 becomes 0.48; it does not
        // replace it.
        p.setBrush(withOpacity(palette.glass2Fill, palette.glass2Fill.alphaF() * 0.96));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// Gives the look of one half. The half that is not current sets no fill, only a quieter text
// colour and a lighter weight.
PillLook halfLook(bool current)
{
    PillLook look;
    look.textSize = 13;
    if (current) {
        look.fill = paletteRole(&AppPalette::primary);
        look.content = fixedColor(0xFFFFFFFF);
        look.weight = 700;
    } else {
        look.content = paletteRole(&AppPalette::textSecondary);
        look.weight = 600;
    }
    return look;
}

} // namespace

RecordsPage::RecordsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("records-page"));
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("records-page-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    // The bottom clears the floating tab bar.
    column->setContentsMargins(16, 10, 16, 84);
    column->setSpacing(0);

    auto *title = label(QStringLiteral("记录"), {26, 800}, paletteRole(&AppPalette::textPrimary));
    title->setObjectName(QStringLiteral("records_title"));
    column->addWidget(title);
    column->addSpacing(2);
    _subtitle = label(kTasksSubtitle, {12, 400}, paletteRole(&AppPalette::textSecondary));
    _subtitle->setObjectName(QStringLiteral("records-subtitle"));
    wrapText(_subtitle);
    column->addWidget(_subtitle);
    column->addSpacing(12);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    auto *track = new SegmentTrack;
    auto *halves = new QHBoxLayout(track);
    halves->setContentsMargins(2, 2, 2, 2);
    halves->setSpacing(0);
    _segTasks = new PillButton(QStringLiteral("任务"), QString(), halfLook(true), kBarHeight - 4);
    _segTasks->setObjectName(QStringLiteral("records-seg-tasks"));
    _segFiles = new PillButton(QStringLiteral("文件"), QString(), halfLook(false), kBarHeight - 4);
    _segFiles->setObjectName(QStringLiteral("records-seg-files"));
    for (PillButton *half : {_segTasks, _segFiles}) {
        // Expanding width and equal stretch split the track evenly, whatever the length of the two
        // labels.
        half->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        halves->addWidget(half, 1);
    }
    connect(_segTasks, &QAbstractButton::clicked, this, [this] { setMode(RecordsMode::tasks); });
    connect(_segFiles, &QAbstractButton::clicked, this, [this] { setMode(RecordsMode::files); });
    row->addWidget(track, 1);
    PillLook recordLook;
    recordLook.fill = tinted(&AppPalette::success, 0.12);
    recordLook.border = tinted(&AppPalette::success, 0.4);
    recordLook.content = paletteRole(&AppPalette::success);
    recordLook.textSize = 12.5;
    recordLook.weight = 700;
    recordLook.iconSize = 16;
    auto *record = new PillButton(QStringLiteral("录音"), QStringLiteral("mic"), recordLook, kBarHeight);
    record->setObjectName(QStringLiteral("records-record-btn"));
    // A click handler cannot await, so the coroutine is handed to spawn and the handler returns at
    // once.
    connect(record, &QAbstractButton::clicked, this, [this] { async::spawn(showRecordSheet(this), kTag); });
    row->addWidget(record);
    column->addLayout(row);
    column->addSpacing(12);

    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    column->addLayout(_body);
    column->addStretch(1);
    _scroll->setWidget(content);
    // QScrollArea::setWidget turns auto-fill on for the widget it is given, so this has to come
    // after it; otherwise the content would paint over the page background.
    content->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(_scroll));
    // Comes last because showMode uses the subtitle, both halves and the body layout, which must
    // exist by then.
    showMode(RecordsMode::tasks);
}

bool RecordsPage::event(QEvent *event)
{
    // The container may not be found at the first of these events, so each later one tries again
    // until the watch is set.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        // Raised before watching, so an event delivered during the call cannot subscribe a second
        // time.
        _bound = true;
        _consumer.watch(recordsModeProvider, [this](RecordsMode mode) { showMode(mode); });
    }
    return QWidget::event(event);
}

void RecordsPage::setMode(RecordsMode mode)
{
    // Taps before the binding are ignored. Afterwards the page is not switched here; the new mode
    // comes back through the watch, so a change made elsewhere takes the same path.
    if (!_bound)
        return;
    _consumer.container().read(recordsModeProvider.notifier()).state = mode;
}

void RecordsPage::showMode(RecordsMode mode)
{
    _mode = mode;
    const bool tasks = mode == RecordsMode::tasks;
    _subtitle->setText(tasks ? kTasksSubtitle : kFilesSubtitle);
    _subtitle->setAccessibleName(_subtitle->text());
    _segTasks->setLook(halfLook(tasks));
    _segFiles->setLook(halfLook(!tasks));
    // Each side is made the first time it is shown and then kept, so flipping back finds it as
    // it was left.
    if (tasks && !_records) {
        // False means the view brings no scroll area of its own, since it already sits inside this
        // page's.
        _records = new RecordsView(false);
        _body->addWidget(_records);
    }
    if (!tasks && !_files) {
        _files = new FileManagerRecordsView;
        _body->addWidget(_files);
    }
    // Either side may still be null, having never been shown. The current side was made above if
    // needed, and opposite flags leave just that one visible.
    if (_records)
        _records->setVisible(tasks);
    if (_files)
        _files->setVisible(!tasks);
}
