/*
 * Shows a task's title as wrapped text, swaps it for a one-line field on a double tap and stores
 * the new name. rebuild() makes either view according to _editing and discards the previous one,
 * so _inline and _dbl do not both stay set. enterEditing() remembers the task's id, and commit()
 * compares it before starting save() as a separate coroutine. New task data comes in through
 * setTask(), which leaves an open field alone unless the task itself changed.
 */
#include "pages/task_detail/detail_title_text.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/text_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/section_chrome.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/gestures.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The title wraps over a bounded number of lines: a name of megabytes (a sync may bring one) is
// shaped and drawn only as far as a reader would ever scroll through it in the header.
constexpr qsizetype kTitleShown = textutil::kLineTextLimit;

QString shownTitle(const QString &name)
{
    return textutil::boundedForDisplay(name, kTitleShown);
}

} // namespace

DetailTitleText::DetailTitleText(Task task, bool editable, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _editable(editable)
    , _box(new QVBoxLayout(this))
{
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);
    rebuild();
}

void DetailTitleText::setTask(const Task &task)
{
    // Compared before _task is overwritten. An edit open on the previous task is dropped unsaved,
    // since its text belongs to another title.
    const bool swapped = task.id != _task.id;
    _task = task;
    if (swapped && _editing) {
        _editing = false;
        rebuild();
        return;
    }
    // _text is null while the field is shown, so a new name for the same task does not disturb
    // what is being typed.
    if (_text) {
        const QString shown = shownTitle(_task.name);
        _text->setText(shown);
        _text->setAccessibleName(shown);
    }
}

void DetailTitleText::rebuild()
{
    if (_inline) {
        _inline->hide();
        _inline->deleteLater();
        _inline = nullptr;
        _field = nullptr;
    }
    if (_dbl) {
        // A double tap gets here from the recognizer that _dbl owns, so _dbl must outlive that
        // signal and is deleted later. Hiding it now keeps the two views from showing together in
        // the meantime.
        _dbl->hide();
        _dbl->deleteLater();
        _dbl = nullptr;
        _text = nullptr;
    }
    if (_editing && _editable) {
        _inline = new QWidget;
        _inline->setObjectName(QStringLiteral("detail-title-inline"));
        auto *column = new QVBoxLayout(_inline);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *field = new QLineEdit(_task.name);
        field->setObjectName(QStringLiteral("detail-title-field"));
        field->setAccessibleName(QStringLiteral("任务标题"));
        field->setFont(appfonts::textFont(15, 800, 0.2));
        field->setFrame(false);
        connect(field, &QLineEdit::returnPressed, this, [this] { commit(); });
        column->addWidget(new DetailEditorFrame(field, QMargins(10, 3, 10, 3)));
        auto *save = new DetailInlineSaveButton([this] { commit(); });
        save->setObjectName(QStringLiteral("detail-title-save"));
        column->addWidget(save, 0, Qt::AlignLeft);
        _field = field;
        _box->addWidget(_inline);
        field->setFocus();
        return;
    }
    _dbl = new QWidget;
    auto *box = new QVBoxLayout(_dbl);
    box->setContentsMargins(0, 0, 0, 0);
    const QString shown = shownTitle(_task.name);
    _text = new AppText(shown, {16, 800, 0.2, 1.35}, paletteRole(&AppPalette::textPrimary));
    _text->setObjectName(QStringLiteral("detail-title-text"));
    _text->setAccessibleName(shown);
    _text->setOverflow(AppText::Overflow::Wrap);
    box->addWidget(_text);
    if (_editable) {
        _dbl->setObjectName(QStringLiteral("detail-title-dbl"));
        auto *recognizer = new ui::DoubleTapRecognizer(_dbl);
        connect(recognizer, &ui::DoubleTapRecognizer::doubleTapped, this, [this] { enterEditing(); });
    }
    _box->addWidget(_dbl);
}

void DetailTitleText::enterEditing()
{
    if (_editing || !_editable)
        return;
    _editing = true;
    _editTaskId = _task.id;
    rebuild();
}

void DetailTitleText::commit()
{
    // Stops a second commit that comes before the delayed rebuild, such as Return followed at once
    // by a click on the save button.
    if (!_editing)
        return;
    const QString text = _field ? _field->text().trimmed() : QString();
    _editing = false;
    // The field goes after this turn of the loop: commit may be running inside its own signal.
    QTimer::singleShot(0, this, [this] { rebuild(); });
    // The old field stays on screen until the rebuild; disabled, it takes no more input.
    if (_inline)
        _inline->setEnabled(false);
    // Compared with the name as it is now, not as it was when the edit began: if setTask() brought
    // "B" meanwhile, committing "B" writes nothing. An empty title is dropped and the old one
    // comes back.
    if (text.isEmpty() || text == _task.name || _editTaskId != _task.id)
        return;
    // _task keeps its old name here, so the rebuilt text shows that name until setTask() brings
    // the new one.
    async::spawn(save(_task.id, text), QStringLiteral("[detail] title"));
}

QCoro::Task<> DetailTitleText::save(qint64 taskId, QString name)
{
    // The write can outlast the widget, so self is tested before each toast. The id and name are
    // taken by value and live in the coroutine, independent of later changes to _task.
    QPointer<DetailTitleText> self(this);
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    try {
        auto saving = db->taskDao().saveName(taskId, name);
        co_await saving;
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return;
    }
    if (self)
        AppToast::show(self, QStringLiteral("标题已保存"), {QStringLiteral("check_circle")});
}
