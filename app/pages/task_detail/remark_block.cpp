#include "pages/task_detail/remark_block.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/task_stage_store.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/gestures.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[detail] remark");

class NoteIcon : public QWidget
{
public:
    NoteIcon()
    {
        setFixedSize(14, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(
            p, QStringLiteral("edit_note"), QRectF(rect()), 14, PaletteContextExt::palette(this).primary);
    }
};

} // namespace

RemarkBlock::RemarkBlock(Task task, std::optional<QString> stageId, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _stageId(std::move(stageId))
{
    _box = new QVBoxLayout(this);
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);
    rebuild();
}

RemarkBlock::~RemarkBlock()
{
    // Going away drops an open edit unsaved; the timer goes with its subscription.
    _autosave.cancel();
}

QString RemarkBlock::shownRemark() const
{
    return effectiveStageRemark(_record, _task, _stageId);
}

void RemarkBlock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void RemarkBlock::bind()
{
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        rebuild();
    });
}

void RemarkBlock::setTask(const Task &task)
{
    if (task.id != _task.id) {
        commit(false);
        _task = task;
        if (_bound) {
            _consumer.cancelAll();
            _bound = false;
            _record.reset();
            bind();
        }
        rebuild();
        return;
    }
    _task = task;
    rebuild();
}

void RemarkBlock::rebuild()
{
    if (_editing && _field)
        return; // the open editor stays as it is, whatever arrives meanwhile
    const QString shown = shownRemark();
    if (!_editing && _content && _builtText == shown)
        return;
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    if (_editing) {
        auto *inline_ = new QWidget;
        inline_->setObjectName(QStringLiteral("detail-remark-inline"));
        auto *column = new QVBoxLayout(inline_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *field = new QPlainTextEdit(_editShown);
        field->setObjectName(QStringLiteral("detail-remark-field"));
        field->setAccessibleName(QStringLiteral("备注"));
        field->setPlaceholderText(QStringLiteral("任务背景、口径与注意事项…"));
        field->setFont(appfonts::textFont(12));
        field->setFrameShape(QFrame::NoFrame);
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->viewport()->setAutoFillBackground(false);
        field->installEventFilter(this);
        connect(field, &QPlainTextEdit::textChanged, this, [this] { onChanged(); });
        // Lines change with the text and with the width (wrapping): the field follows both.
        connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitField(); });
        auto *frame = new DetailEditorFrame(field, QMargins(10, 6, 10, 6));
        frame->setMinimumHeight(64);
        column->addWidget(frame);
        auto *save = new DetailInlineSaveButton([this] { commit(true); });
        save->setObjectName(QStringLiteral("detail-remark-save"));
        save->setAccessibleName(QStringLiteral("保存"));
        column->addWidget(save, 0, Qt::AlignLeft);
        _field = field;
        _content = inline_;
        _box->addWidget(inline_);
        fitField();
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        return;
    }
    _builtText = shown;
    QWidget *display;
    if (!shown.isEmpty()) {
        auto *text = new AppText(shown, {12, 400, 0, 1.5}, paletteRole(&AppPalette::textSecondary));
        text->setObjectName(QStringLiteral("remark-text"));
        text->setAccessibleName(shown);
        text->setOverflow(AppText::Overflow::Wrap);
        display = text;
    } else {
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("remark-empty-entry"));
        entry->setAccessibleName(QStringLiteral("添加备注"));
        entry->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(4);
        row->addWidget(new NoteIcon);
        row->addWidget(new AppText(QStringLiteral("添加备注"), {11.5, 600}, paletteRole(&AppPalette::primary)));
        row->addStretch(1);
        display = entry;
    }
    auto *recognizer = new ui::DoubleTapRecognizer(display);
    connect(recognizer, &ui::DoubleTapRecognizer::doubleTapped, this, [this] { enterEdit(); });
    _content = display;
    _box->addWidget(display);
}

void RemarkBlock::fitField()
{
    if (!_field)
        return;
    // At least two lines, then as tall as the text: the field grows instead of scrolling.
    const QFontMetricsF fm(_field->font());
    const double lines = std::max(2.0, _field->document()->size().height());
    _field->setFixedHeight(int(std::ceil(lines * fm.lineSpacing() + 2 * _field->document()->documentMargin() + 2)));
}

void RemarkBlock::enterEdit()
{
    if (_editing)
        return;
    _editing = true;
    _editTaskId = _task.id;
    _editShown = shownRemark();
    rebuild();
}

void RemarkBlock::onChanged()
{
    _autosave = async::Clock::current().schedule(kAutosaveMs, this, [this] {
        if (_editing)
            commit(false);
    });
}

bool RemarkBlock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && event->type() == QEvent::FocusOut && _editing) {
        _autosave.cancel();
        commit(false);
    }
    return false;
}

void RemarkBlock::commit(bool explicitSave)
{
    if (!_editing)
        return;
    const QString text = _field ? _field->toPlainText().trimmed() : QString();
    // After a swap the edit still belongs to the task it was opened on.
    const bool sameTask = _editTaskId == _task.id;
    const QString shown = sameTask ? shownRemark() : _editShown;
    const qint64 taskId = _editTaskId;
    _autosave.cancel();
    _editing = false;
    QPointer<QPlainTextEdit> field = _field;
    _field = nullptr;
    if (field) {
        field->removeEventFilter(this);
        field->clearFocus();
    }
    _builtText.clear();
    if (_content) {
        // Force the display mode to be built anew.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    rebuild();
    // The card's stage belongs to the task the edit was opened on, so it goes along after a swap.
    const std::optional<QString> stageId = _stageId;
    if (!text.isEmpty() && text != shown)
        async::spawn(write(taskId, stageId, text), kTag);
    else if (text.isEmpty() && explicitSave && !shown.isEmpty())
        // An empty text, not a null one: the column holds text, never NULL.
        async::spawn(write(taskId, stageId, QStringLiteral("")), kTag);
}

QCoro::Task<> RemarkBlock::write(qint64 taskId, std::optional<QString> stageId, QString text)
{
    QPointer<RemarkBlock> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(taskId);
    try {
        if (!stageId || !ref->read(taskStagesProvider(key))) {
            auto saving = db->taskDao().saveRemark(taskId, text);
            co_await saving;
        } else {
            auto saving = setStageRemark(*db, key, *stageId, text);
            const std::optional<TaskStageRecord> record = co_await saving;
            applyStageRecord(*ref, key, record);
        }
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return;
    }
    if (self && !text.isEmpty())
        AppToast::show(self, QStringLiteral("备注已保存"), {QStringLiteral("check_circle")});
}
