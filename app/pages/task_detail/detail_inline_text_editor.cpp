/*
 * Carries an in-place edit of a detail text from typing to the database. The widget writes nothing
 * itself: the button, a focus loss, a timer restarted by changes and the closing of the last
 * window call _onCommit, until finish() silences them. DetailTextEditSession::close() reads the
 * text, stops the editor and works out what is to be written and for which task; writeDetailText()
 * stores such a text and reports the outcome. The session needs open() and attach() before
 * close(), since without an editor the text reads as empty.
 */
#include "pages/task_detail/detail_inline_text_editor.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/task_stage_store.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/clock.h"
#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

DetailInlineTextEditor::DetailInlineTextEditor(
    const Keys &keys, const QString &text, std::function<void(bool explicitSave)> onCommit, QWidget *parent)
    : QWidget(parent)
    , _onCommit(std::move(onCommit))
{
    setObjectName(keys.inlineKey);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *field = new QPlainTextEdit(text);
    field->setObjectName(keys.fieldKey);
    field->setAccessibleName(keys.accessibleName);
    field->setPlaceholderText(keys.placeholder);
    field->setFont(appfonts::textFont(12));
    field->setFrameShape(QFrame::NoFrame);
    field->viewport()->setAutoFillBackground(false);
    // Focus events go to the field and not to this widget, so its focus loss is seen through a
    // filter.
    field->installEventFilter(this);
    connect(field, &QPlainTextEdit::textChanged, this, [this] { onChanged(); });
    _field = field;
    _frame = new DetailEditorFrame(field, QMargins(10, 6, 10, 6));
    column->addWidget(_frame);
    auto *save = new DetailInlineSaveButton([this] {
        if (!_finished && _onCommit)
            _onCommit(true);
    });
    save->setObjectName(keys.saveKey);
    column->addWidget(save, 0, Qt::AlignLeft);
    // The program ends (the window closed, or the system asked it to quit): an autosave not yet due
    // is written now, while the database still takes it, as a focus loss would.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (_finished)
            return;
        _autosave.cancel();
        if (_onCommit)
            _onCommit(false);
    });
}

DetailInlineTextEditor::~DetailInlineTextEditor()
{
    // Going away drops an open edit unsaved; the timer goes with its subscription.
    _autosave.cancel();
    // The field still exists here and dies later, in the base destructor; without the filter, a
    // focus loss on its way out is not taken for a commit.
    _field->removeEventFilter(this);
}

QString DetailInlineTextEditor::trimmedText() const
{
    return _field->toPlainText().trimmed();
}

void DetailInlineTextEditor::finish()
{
    // Set before clearFocus(), which sends a FocusOut when the field has the focus: the flag and
    // the removed filter keep that from committing a second time.
    _finished = true;
    _autosave.cancel();
    _field->removeEventFilter(this);
    _field->clearFocus();
}

void DetailInlineTextEditor::onChanged()
{
    if (_finished)
        return;
    // The new subscription takes the place of the old one, so the wait counts from the last
    // change: edits at 0 and 500 ms lead to one commit, at 1400 ms.
    _autosave = async::Clock::current().schedule(kAutosaveMs, this, [this] {
        if (!_finished && _onCommit)
            _onCommit(false);
    });
}

bool DetailInlineTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && event->type() == QEvent::FocusOut && !_finished) {
        _autosave.cancel();
        if (_onCommit)
            _onCommit(false);
    }
    // The filter just listens; false lets the field handle the event as usual.
    return false;
}

void DetailTextEditSession::open(qint64 taskId, QString shown)
{
    _open = true;
    _taskId = taskId;
    _shownAtStart = std::move(shown);
}

DetailTextEditSession::Ended DetailTextEditSession::close(
    qint64 currentTaskId, const QString &shownNow, bool explicitSave)
{
    const QString text = _editor ? _editor->trimmedText() : QString();
    Ended ended;
    ended.taskId = _taskId;
    ended.sameTask = _taskId == currentTaskId;
    // After a task swap shownNow belongs to the other task. An edit opened on task 1 over "A" and
    // changed to "B" is still written to task 1, even if task 2 happens to show "B".
    const QString shown = ended.sameTask ? shownNow : _shownAtStart;
    // The session is closed before finish() moves the focus, so code that runs on the focus change
    // finds no open edit.
    _open = false;
    QPointer<DetailInlineTextEditor> editor = _editor;
    _editor = nullptr;
    if (editor)
        editor->finish();
    // Over a shown "A": "B" is written, "A " is trimmed and counts as unchanged, and an emptied
    // field is written on an explicit save but ignored on an autosave or focus loss.
    if (!text.isEmpty() && text != shown)
        ended.write = text;
    else if (text.isEmpty() && explicitSave && !shown.isEmpty())
        // An empty text, not a null one: the column holds text, never NULL.
        ended.write = QStringLiteral("");
    return ended;
}

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.
QCoro::Task<> writeDetailText(
    QWidget *context, DetailTextField field, qint64 taskId, std::optional<QString> stageId, QString text)
{
    // The widget may go away while a write is pending; self then turns null, where context would
    // dangle.
    QPointer<QWidget> self(context);
    state::ProviderContainer *ref = &state::containerOf(context);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(taskId);
    const bool remark = field == DetailTextField::remark;
    try {
        if (!stageId || !ref->read(taskStagesProvider(key))) {
            auto saving = remark ? db->taskDao().saveRemark(taskId, text) : db->taskDao().saveWorkSummary(taskId, text);
            co_await saving;
        } else {
            auto saving = remark ? setStageRemark(*db, key, *stageId, text) : setStageSummary(*db, key, *stageId, text);
            const std::optional<TaskStageRecord> record = co_await saving;
            applyStageRecord(*ref, key, record);
        }
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        // A failure ends here with its toast and is not rethrown, so an awaiting caller sees a
        // normal return.
        co_return;
    }
    if (self && !text.isEmpty())
        AppToast::show(self, remark ? QStringLiteral("备注已保存") : QStringLiteral("工作小结已保存"),
            {QStringLiteral("check_circle")});
}
