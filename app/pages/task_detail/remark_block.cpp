/*
 * Shows the remark that applies to a task or one of its stages and swaps it for an in-place editor
 * on a double tap. A new task row and a new stage record both lead to rebuild, which picks display
 * or editor from the state of _edit and leaves an open editor alone. commit ends the edit, puts
 * the display back and starts a write if closing the session yields a text to store.
 */
#include "pages/task_detail/remark_block.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_stage_store.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_inline_text_editor.h"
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
    // No stage record has been read yet, so this first display rests on the task row alone until
    // the watch in bind delivers one.
    rebuild();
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

// The watch is keyed by task id, so it has to be set up anew for another task. setTask clears
// _bound for that; repeated show events leave it set and add nothing.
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
        // Must come before _task is replaced: commit closes the session with the id and remark of
        // the task that is current at that moment.
        commit(false);
        _task = task;
        if (_bound) {
            _consumer.cancelAll();
            _bound = false;
            // Dropped before the new watch starts, or the old task's record would be combined with
            // the new task in shownRemark.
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
    if (_edit.isOpen() && _edit.editor())
        return; // the open editor stays as it is, whatever arrives meanwhile
    const QString shown = shownRemark();
    // Saves building the same display again when an update did not touch the remark.
    if (!_edit.isOpen() && _content && _builtText == shown)
        return;
    if (_content) {
        _content->hide();
        // Detaching removes the widget from the layout at once, while deleteLater keeps it alive
        // for now: the double tap that led here may have come from a recognizer that belongs to
        // it.
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    if (_edit.isOpen()) {
        const DetailInlineTextEditor::Keys keys {QStringLiteral("detail-remark-inline"),
            QStringLiteral("detail-remark-field"), QStringLiteral("detail-remark-save"), QStringLiteral("备注"),
            QStringLiteral("任务背景、口径与注意事项…")};
        auto *editor = new DetailInlineTextEditor(
            keys, _edit.shownAtStart(), [this](bool explicitSave) { commit(explicitSave); });
        QPlainTextEdit *field = editor->field();
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lines change with the text and with the width (wrapping): the field follows both.
        connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitField(); });
        editor->frame()->setMinimumHeight(64);
        // fitField reaches the field through _edit, so the editor has to be attached before the
        // first fit.
        _edit.attach(editor);
        _content = editor;
        _box->addWidget(editor);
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
    // Both the text and the "添加备注" entry open the editor the same way, so an empty remark needs no
    // separate path.
    auto *recognizer = new ui::DoubleTapRecognizer(display);
    connect(recognizer, &ui::DoubleTapRecognizer::doubleTapped, this, [this] { enterEdit(); });
    _content = display;
    _box->addWidget(display);
}

void RemarkBlock::fitField()
{
    if (!_edit.editor())
        return;
    // At least two lines, then as tall as the text: the field grows instead of scrolling.
    QPlainTextEdit *field = _edit.editor()->field();
    const QFontMetricsF fm(field->font());
    // For a plain text edit the document height counts lines, not pixels, hence the
    // multiplication. With a spacing of 16 and a margin of 4, five lines give 5 * 16 + 8 + 2 = 90,
    // and a single line is raised to two: 42.
    const double lines = std::max(2.0, field->document()->size().height());
    field->setFixedHeight(int(std::ceil(lines * fm.lineSpacing() + 2 * field->document()->documentMargin() + 2)));
}

void RemarkBlock::enterEdit()
{
    if (_edit.isOpen())
        return;
    _edit.open(_task.id, shownRemark());
    rebuild();
}

void RemarkBlock::commit(bool explicitSave)
{
    if (!_edit.isOpen())
        return;
    const DetailTextEditSession::Ended ended = _edit.close(_task.id, shownRemark(), explicitSave);
    // Clearing the text alone would not force a rebuild for an empty remark, which equals the
    // cleared string; _content being null does.
    _builtText.clear();
    if (_content) {
        // Force the display mode to be built anew.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    // The write starts after this, so the display first shows the remark as it was known before;
    // the saved text comes in with a later record or task row.
    rebuild();
    // The card's stage belongs to the task the edit was opened on, so it goes along after a swap.
    if (ended.write)
        async::spawn(writeDetailText(this, DetailTextField::remark, ended.taskId, _stageId, *ended.write), kTag);
}
