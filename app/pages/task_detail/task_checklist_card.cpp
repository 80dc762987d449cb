/*
 * Shows a task's checklist, or the rows of one of its stages, and turns typing, ticks, drags, menu
 * choices and pastes into database writes. The shown rows are not changed directly: a coroutine
 * hands updateChecklist a function over the stored rows, and the card shows the outcome once
 * setTask brings the changed task and refresh presents it. bind, run on the first show, subscribes
 * to the stage record and the attachments, whose changes also end in refresh. Coroutines that use
 * the card after a wait hold a QPointer, since it may be destroyed meanwhile.
 */
#include "pages/task_detail/task_checklist_card.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/attachments/external_attachment_import.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_stage_store.h"
#include "core/upload/attachment_upload.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/checklist_row.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/task_detail/reorder_column.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/external_import_providers.h"
#include "providers/host_providers.h"
#include "providers/task_stage_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[detail] checklist");
using Rows = QList<ChecklistItem>;

// Every row the card creates comes from here, typed or pasted, so each gets a fresh id and the
// stage of the card it was made in. Without a stage the field stays empty.
ChecklistItem newRow(const QString &text, const std::optional<QString> &stageId, QList<qint64> attIds = {})
{
    ChecklistItem item;
    item.id = ChecklistItem::newId();
    item.text = text;
    item.stage = stageId;
    item.attIds = std::move(attIds);
    return item;
}

// Two lists with equal ids in equal order count as unmoved in reorder, whatever their texts and
// ticks.
QStringList idsOf(const Rows &rows)
{
    QStringList ids;
    for (const ChecklistItem &r : rows)
        ids << r.id;
    return ids;
}

// Appends rows to a task's checklist; runs on without the card (the card may be going away).
QCoro::Task<> appendRows(AppDatabase *db, qint64 taskId, Rows rows)
{
    // The function appends to the rows it is given by the store, not to a copy held by the card,
    // so rows written in the meantime are kept.
    auto writing = db->taskDao().updateChecklist(taskId, [rows](const Rows &stored) -> std::optional<Rows> {
        Rows next = stored;
        next.append(rows);
        return next;
    });
    co_await writing;
}

// A free function rather than a coroutine lambda: its arguments live in the coroutine frame, while
// the captures of a lambda would be gone once the lambda is destroyed during a wait. False means
// there was no card left to take the paste.
QCoro::Task<bool> pasteThrough(QPointer<TaskChecklistCard> card, QList<ExternalDroppedFile> files, QString source)
{
    if (!card)
        co_return false;
    auto pasting = card->pasteIntoNewRow(std::move(files), std::move(source));
    co_return co_await pasting;
}

// The pill around the add field: surface fill, white border at 80 %.
class AddBox : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // Inset by half the pen width so that the outline is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, palette.surface);
        p.setPen(QPen(withOpacity(QColor(Qt::white), 0.8), 1));
        p.drawPath(path);
    }
};

class AddButton : public DetailTapControl
{
public:
    explicit AddButton(std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
    {
        setFixedSize(26, 26);
        // A click must not take the focus from the add field, whose focus-out handling would
        // otherwise start while the button adds the same text.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("添加子任务"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(
            p, QStringLiteral("add_circle"), QRectF(rect()), 20, PaletteContextExt::palette(this).primary);
    }
};

// Puts the row id into the id of the menu entry, as in "ck-menu-copy-r1" for row r1. showMenuAt
// takes it apart again by the same prefix and suffix, so the two must change together.
QString menuKey(const QString &action, const QString &rowId)
{
    return QStringLiteral("ck-menu-") + action + QLatin1Char('-') + rowId;
}

} // namespace

// Builds the widgets without reading a provider; that waits for bind. The closing refresh works
// from the task alone, so a stage card lists all rows until its stage record arrives.
TaskChecklistCard::TaskChecklistCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _stageId(std::move(stageId))
{
    QVBoxLayout *column = detailCardColumn(this, elevated, QStringLiteral("elevated-detail-checklist"));
    _title = new CardTitleDragRow(QStringLiteral("子任务"), QStringLiteral("0/0"));
    column->addWidget(new SectionDragHandle(_title));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("checklist-collapse-body"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 6, 0, 0);
    bodyColumn->setSpacing(0);
    _column = new ReorderColumn;
    FloatDecoration rowFloat;
    rowFloat.radius = 999;
    rowFloat.shadowAlpha = 0.18;
    rowFloat.shadowOffset = 3;
    rowFloat.shadowBlur = 10;
    rowFloat.shadowBlurGrowth = 6;
    rowFloat.scaleGrowth = 0.01;
    rowFloat.plate = true;
    _column->setDecoration(rowFloat);
    // The column reports positions among the shown rows, which in a stage card are not positions
    // in the stored checklist; reorder deals with the difference.
    _column->onReorder = [this](int from, int to) { async::spawn(reorder(from, to), kTag); };
    bodyColumn->addWidget(_column);
    bodyColumn->addSpacing(3);

    auto *addBox = new AddBox;
    addBox->setObjectName(QStringLiteral("ck-input-box"));
    auto *addRow = new QHBoxLayout(addBox);
    addRow->setContentsMargins(10, 2, 4, 2);
    addRow->setSpacing(4);
    _addField = new QLineEdit;
    _addField->setObjectName(QStringLiteral("ck-input-field"));
    _addField->setAccessibleName(QStringLiteral("添加子任务"));
    _addField->setPlaceholderText(QStringLiteral("添加子任务，回车或点＋确认"));
    _addField->setFont(appfonts::textFont(11.5));
    _addField->setFrame(false);
    _addField->setAttribute(Qt::WA_TranslucentBackground);
    // The filter reports this field as paste target and catches text left behind when the focus
    // goes.
    _addField->installEventFilter(this);
    connect(_addField, &QLineEdit::returnPressed, this, [this] { async::spawn(add(true), kTag); });
    addRow->addWidget(_addField, 1);
    auto *addButton = new AddButton([this] { async::spawn(add(true), kTag); });
    addButton->setObjectName(QStringLiteral("ck-add"));
    addRow->addWidget(addButton);
    bodyColumn->addWidget(addBox);

    _collapse = new SectionCollapseBox(body);
    column->addWidget(_collapse);
    refresh();
}

TaskChecklistCard::~TaskChecklistCard()
{
    // Leaves no paste target and no paste handler of this card behind in the coordinator.
    if (_coordinator) {
        _coordinator->setPasteTarget(std::nullopt);
        _coordinator->newRowPasteSlot().clear(this);
    }
    // Text typed but not confirmed is still saved. The field is readable here because child
    // widgets are deleted only after this body. The database pointer is the one kept by bind, so a
    // card that was never shown writes nothing, and appendRows needs no card to finish.
    const QString pending = _addField->text().trimmed();
    if (!pending.isEmpty() && _db)
        async::spawn(appendRows(_db, _task.id, {newRow(pending, _stageId)}), kTag);
}

void TaskChecklistCard::setPasteCoordinator(DetailPasteCoordinator *coordinator)
{
    // The slot is cleared with this card as its owner, and only when the coordinator changes.
    // Passing null therefore just withdraws the card.
    if (_coordinator && _coordinator != coordinator)
        _coordinator->newRowPasteSlot().clear(this);
    _coordinator = coordinator;
    if (!_coordinator)
        return;
    QPointer<TaskChecklistCard> self(this);
    // The coordinator may call this at any later time, so the handler holds a guarded pointer and
    // not the card itself.
    _coordinator->newRowPasteSlot().put(this, [self](QList<ExternalDroppedFile> files, QString source) {
        return pasteThrough(self, std::move(files), std::move(source));
    });
}

void TaskChecklistCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskChecklistCard::bind()
{
    // Showing the card again must not subscribe a second time. setTask clears the flag when it
    // needs new subscriptions.
    if (_bound)
        return;
    _bound = true;
    _db = _consumer.read(dbProvider);
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        refresh();
    });
    _consumer.watch(taskAttachmentsProvider(_task.id), [this](const state::AsyncValue<QList<Attachment>> &value) {
        // While no list is available the rows count as having no images.
        _attachments = value.valueOr({});
        refresh();
    });
    _consumer.watch(sectionDragCollapseProvider, [this](bool collapsed) { _collapse->setCollapsed(collapsed); });
}

void TaskChecklistCard::setTask(const Task &task)
{
    if (task.id != _task.id) {
        // The order matters: the typed text belongs to the old task, so it is written before _task
        // changes. The open edit is closed without a write, and the last press is forgotten so
        // that a double press cannot begin in one task and end in the next.
        flushPendingAdd(_task.id);
        exitEdit();
        _lastPress.reset();
        _task = task;
        if (_bound) {
            // The subscriptions carry the old task's id. They are dropped and the cached record
            // and attachments emptied before bind subscribes again, so nothing of the old task is
            // matched against the new rows. A card not yet bound needs none of this, as its first
            // bind reads the new id.
            _consumer.cancelAll();
            _bound = false;
            _record.reset();
            _attachments.clear();
            bind();
        }
        refresh();
        return;
    }
    _task = task;
    refresh();
}

QList<ChecklistItem> TaskChecklistCard::shownRows() const
{
    const Rows all = _reader.read(_task.checklist);
    // Without a stage, or before the record is known, there is nothing to filter by and the whole
    // checklist is shown.
    if (!_stageId || !_record)
        return all;
    Rows shown;
    // Stored order is kept. If rows a, b and c have the effective stages s1, s2 and s1, the card
    // of s1 shows a and c.
    for (const ChecklistItem &row : all)
        if (effectiveChecklistStageId(row, _record->list) == _stageId)
            shown << row;
    return shown;
}

std::optional<ChecklistItem> TaskChecklistCard::shownRow(const QString &id) const
{
    // Works on the current rows at each call, so a caller that has waited for a dialog learns here
    // whether the row is still shown. Should an id occur twice, the last row wins.
    std::optional<ChecklistItem> row;
    for (const ChecklistItem &r : shownRows())
        if (r.id == id)
            row = r;
    return row;
}

QList<Attachment> TaskChecklistCard::imagesOf(const ChecklistItem &row) const
{
    // Images come in the order of the row's ids, one per id. An id without a loaded attachment is
    // skipped: with ids 7 and 9 and only 9 loaded, the result has one entry.
    QList<Attachment> images;
    for (qint64 id : row.attIds)
        for (const Attachment &a : _attachments)
            if (a.id == id) {
                images << a;
                break;
            }
    return images;
}

void TaskChecklistCard::refresh()
{
    const Rows rows = shownRows();
    // Only the shown rows count, so a stage card with three rows and one ticked reads "1/3"
    // however many rows the task has.
    int done = 0;
    for (const ChecklistItem &r : rows)
        done += r.done ? 1 : 0;
    _title->setTexts(QStringLiteral("子任务"), QStringLiteral("%1/%2").arg(done).arg(rows.size()));

    QStringList ids;
    ids.reserve(rows.size());
    for (const ChecklistItem &row : rows)
        ids << row.id;
    // A tick, a new text or an edit keeps the rows and their order: the widgets in the column are
    // the rows' own, and each compares what it shows. Only a row that comes, goes or moves
    // needs the column's order made again.
    if (ids == _shownIds && _column->items().size() == rows.size()) {
        // Equal ids in equal order mean that widget i belongs to row i. The cast holds because
        // setItems below is given nothing but row widgets.
        const QList<QWidget *> &widgets = _column->items();
        for (int i = 0; i < rows.size(); ++i)
            static_cast<ChecklistRowWidget *>(widgets[i])->present(rows[i], i, _editingId == rows[i].id, _editText);
        return;
    }
    _shownIds = ids;

    QList<QWidget *> order;
    order.reserve(rows.size());
    QSet<QString> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const ChecklistItem &row = rows[i];
        // Widgets are looked up by row id, so a row that moves keeps its widget and with it an
        // open editor.
        ChecklistRowWidget *w = _rowWidgets.value(row.id);
        if (!w) {
            w = new ChecklistRowWidget(this, row);
            _rowWidgets.insert(row.id, w);
        }
        w->present(row, i, _editingId == row.id, _editText);
        order << w;
        seen.insert(row.id);
    }
    if (_editingId && !seen.contains(*_editingId))
        exitEdit();
    for (auto it = _rowWidgets.begin(); it != _rowWidgets.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // Hidden at once, but deleted later, because the removal may come from an event of that
        // same row. erase returns the next entry, which keeps the loop valid.
        it.value()->hide();
        it.value()->deleteLater();
        it = _rowWidgets.erase(it);
    }
    _column->setItems(order);
    _column->setVisible(!rows.isEmpty());
}

// Tells the coordinator where a paste would go: a row's id, the marker for a new row, or nothing.
// A card without a coordinator reports to no one.
void TaskChecklistCard::reportFocus(std::optional<QString> target)
{
    if (_coordinator)
        _coordinator->setPasteTarget(std::move(target));
}

bool TaskChecklistCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _addField) {
        if (event->type() == QEvent::FocusIn) {
            reportFocus(QString::fromLatin1(kPendingNewChecklistRow));
        } else if (event->type() == QEvent::FocusOut) {
            reportFocus(std::nullopt);
            // What was typed and left stays: it becomes a row once the focus has settled elsewhere.
            QPointer<TaskChecklistCard> self(this);
            // The check waits for the next turn of the event loop, so a focus that comes straight
            // back leaves the text in the field.
            QTimer::singleShot(0, this, [self] {
                if (self && !self->_addField->hasFocus())
                    self->flushPendingAdd(self->_task.id);
            });
        }
        return false;
    }
    if (watched == _editField && _editField) {
        // Escape closes the edit without writing and is consumed here, so it does not travel on to
        // the field or its parents. Other events go through to the field.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            exitEdit();
            return true;
        }
        if (event->type() == QEvent::FocusIn && _editingId) {
            reportFocus(_editingId);
        } else if (event->type() == QEvent::FocusOut) {
            reportFocus(std::nullopt);
            // Leaving the field saves the edit. The id is already empty when exitEdit caused the
            // focus change, and then nothing is committed.
            if (_editingId)
                commitEdit();
        }
    }
    return false;
}

QCoro::Task<bool> TaskChecklistCard::change(qint64 taskId, std::function<std::optional<Rows>(Rows)> fn)
{
    // All checklist edits that report a failure as a failed write go through here. The function
    // receives the stored rows and returns the new list, or nothing when there is nothing to
    // change. An exception ends here as a toast and false, so callers need no handler of their
    // own.
    QPointer<TaskChecklistCard> self(this);
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    try {
        auto writing = db->taskDao().updateChecklist(taskId, [fn](const Rows &rows) { return fn(rows); });
        co_return co_await writing;
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
    }
    co_return false;
}

// ---- adding ----------------------------------------------------------------------------------

QCoro::Task<> TaskChecklistCard::add(bool keepFocus)
{
    const QString text = _addField->text().trimmed();
    if (text.isEmpty())
        co_return;
    // Cleared before the wait: a second Enter, or the focus leaving during the write, then finds
    // an empty field and cannot add the row twice.
    _addField->clear();
    QPointer<TaskChecklistCard> self(this);
    const Rows added {newRow(text, _stageId)};
    auto writing = change(_task.id, [added](Rows rows) -> std::optional<Rows> {
        rows.append(added);
        return rows;
    });
    co_await writing;
    // The focus returns to the field so that several rows can be typed one after another.
    if (self && keepFocus)
        self->_addField->setFocus();
}

void TaskChecklistCard::flushPendingAdd(qint64 taskId)
{
    // Serves the focus loss and the change of task. The id is a parameter because the write must
    // go to the task the text was typed under, and appendRows is used because it does not depend
    // on the card.
    const QString text = _addField->text().trimmed();
    if (text.isEmpty())
        return;
    _addField->clear();
    async::spawn(appendRows(state::containerOf(this).read(dbProvider), taskId, {newRow(text, _stageId)}), kTag);
}

// ---- ticking, editing, reordering ------------------------------------------------------------

void TaskChecklistCard::requestToggle(const QString &rowId)
{
    async::spawn(toggle(rowId), kTag);
}

QCoro::Task<> TaskChecklistCard::toggle(QString rowId)
{
    // The time is taken at the tap, not when the write gets its turn. The row id is a parameter by
    // value because the coroutine outlives the caller's reference.
    const QDateTime now = async::Clock::current().now();
    auto writing
        = change(_task.id, [rowId, now](Rows rows) -> std::optional<Rows> { return ChecklistItem::toggle(rows, rowId, now); });
    co_await writing;
}

void TaskChecklistCard::startEdit(const QString &rowId, bool selectAll)
{
    if (_editingId == rowId)
        return;
    if (_editingId)
        exitEdit();
    // A row that has gone or moved to another stage cannot be edited, and the state stays without
    // an edit.
    const std::optional<ChecklistItem> row = shownRow(rowId);
    if (!row)
        return;
    // The start text is kept beside the running text so that commitEdit can tell whether anything
    // changed.
    _editStartText = row->text;
    _editText = row->text;
    _editingId = rowId;
    refresh();
    reportFocus(rowId);
    if (selectAll) {
        QPointer<TaskChecklistCard> self(this);
        // The selection is made on the next turn of the event loop. By then the edit may have
        // ended or gone to another row, so both the id and the field are checked again.
        QTimer::singleShot(0, this, [self, rowId] {
            if (self && self->_editingId == rowId && self->_editField)
                self->_editField->selectAll();
        });
    }
}

void TaskChecklistCard::wireEditor(QLineEdit *field)
{
    // The filter is installed before setFocus so that the focus-in event already passes through
    // eventFilter. Each keystroke is mirrored into _editText, which refresh hands to the row, so a
    // refresh in the middle of typing is given the current text.
    _editField = field;
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { _editText = text; });
    connect(field, &QLineEdit::returnPressed, this, [this] { commitEdit(); });
    field->setFocus();
}

void TaskChecklistCard::commitEdit()
{
    // These are copied first because exitEdit clears them. Enter and the focus loss can both lead
    // here, and the second call finds no id and writes nothing.
    const std::optional<QString> rowId = _editingId;
    const QString text = _editField ? _editText.trimmed() : QString();
    const QString start = _editStartText;
    exitEdit();
    // An emptied text is not a deletion: the row keeps its old text. An edit of "milk" to "milk "
    // is trimmed to the same text and causes no write.
    if (!rowId || text.isEmpty() || text == start)
        return;
    const QString id = *rowId;
    async::spawn(change(_task.id,
                     [id, text](Rows rows) -> std::optional<Rows> { return ChecklistItem::rename(rows, id, text); }),
        kTag);
}

void TaskChecklistCard::exitEdit()
{
    if (!_editingId)
        return;
    // Forget the edit before the focus goes, so the focus change does not commit it again.
    _editingId.reset();
    _editStartText.clear();
    // The member is emptied before clearFocus runs, so only this local pointer still reaches the
    // field, and it turns null if the field has been deleted.
    QPointer<QLineEdit> field = _editField;
    _editField = nullptr;
    if (field) {
        // With the filter gone the focus-out event no longer reaches eventFilter, so the paste
        // target is withdrawn by hand below.
        field->removeEventFilter(this);
        field->clearFocus();
    }
    reportFocus(std::nullopt);
    refresh();
}

void TaskChecklistCard::onRowTextPointerDown(const QString &rowId, Qt::MouseButtons buttons, QPoint pos)
{
    // Any other button, or a second one held with the left, breaks a double press that was under
    // way.
    if (buttons != Qt::LeftButton) {
        _lastPress.reset();
        return;
    }
    const qint64 now = async::Clock::current().nowMs();
    // A second press on the same row within 300 ms and 100 px opens the editor, both limits
    // included. Presses at (10, 10) and (40, 50), 250 ms apart, are 50 px apart and match. One
    // that comes after 301 ms is stored as the first press of a new pair.
    if (_lastPress && _lastPress->rowId == rowId && now - _lastPress->ms <= 300) {
        const QPoint d = pos - _lastPress->pos;
        if (std::hypot(double(d.x()), double(d.y())) <= 100) {
            // Forgotten after a match, so a third quick press does not count as another double
            // press.
            _lastPress.reset();
            if (_editingId != rowId)
                startEdit(rowId, true);
            return;
        }
    }
    _lastPress = Press {now, pos, rowId};
}

QCoro::Task<> TaskChecklistCard::reorder(int from, int to)
{
    std::optional<QList<TaskStage>> stages;
    // The stage list is copied at the drop, so the filter below uses the stages under which the
    // user saw the rows.
    if (_stageId && _record)
        stages = _record->list;
    const std::optional<QString> stageId = _stageId;
    auto writing = change(_task.id, [from, to, stages, stageId](Rows rows) -> std::optional<Rows> {
        // from and to count shown rows, so the shown ids are worked out again from the stored
        // rows. With a, b and c stored and a and c in this stage, position 1 means c and not b.
        // Without a stage the list stays empty and the positions count the whole checklist.
        std::optional<QStringList> visible;
        if (stages) {
            QStringList ids;
            for (const ChecklistItem &r : rows)
                if (effectiveChecklistStageId(r, *stages) == stageId)
                    ids << r.id;
            visible = ids;
        }
        const Rows next = ChecklistItem::reorder(rows, from, to, visible);
        // A row dropped where it was picked up leaves the order as it is and needs no write.
        if (idsOf(next) == idsOf(rows))
            return std::nullopt;
        return next;
    });
    co_await writing;
}

// ---- menu ------------------------------------------------------------------------------------

void TaskChecklistCard::requestMenu(const QString &rowId, QPoint globalPos, bool)
{
    async::spawn(showMenuAt(rowId, globalPos), kTag);
}

QCoro::Task<> TaskChecklistCard::showMenuAt(QString rowId, QPoint globalPos)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    const std::optional<ChecklistItem> row = shownRow(rowId);
    if (!row)
        co_return;
    // The entry for removing attachments appears only if at least one of the row's images is
    // loaded.
    const bool hasImages = !imagesOf(*row).isEmpty();
    ui::MenuRequest request;
    request.name = QStringLiteral("ck-row-menu");
    request.globalPos = globalPos;
    request.minWidth = 132;
    auto entry = [&](const QString &action, const QString &label, const QString &icon, bool danger) {
        ui::SheetAction a;
        a.id = menuKey(action, rowId);
        a.label = label;
        a.destructive = danger;
        a.icon = icon;
        request.actions << a;
    };
    entry(QStringLiteral("copy"), QStringLiteral("复制"), QStringLiteral("content_copy"), false);
    entry(QStringLiteral("edit"), QStringLiteral("编辑文字"), QStringLiteral("edit"), false);
    entry(QStringLiteral("camera"), QStringLiteral("拍照"), QStringLiteral("photo_camera"), false);
    entry(QStringLiteral("gallery"), QStringLiteral("相册 / 截图"), QStringLiteral("photo"), false);
    if (hasImages)
        entry(QStringLiteral("detach"), QStringLiteral("删除附件"), QStringLiteral("remove_circle_outline"), true);
    entry(QStringLiteral("delete"), QStringLiteral("删除"), QStringLiteral("delete_outline"), true);
    QPointer<TaskChecklistCard> self(this);
    auto menu = dialogs->showMenu(request);
    const std::optional<QString> chosen = co_await menu;
    // The menu may be dismissed without a choice, or the card may have gone while it was open.
    if (!self || !chosen)
        co_return;
    const QString prefix = QStringLiteral("ck-menu-");
    const QString suffix = QLatin1Char('-') + rowId;
    if (!chosen->startsWith(prefix) || !chosen->endsWith(suffix))
        co_return;
    // What is left between prefix and suffix is the action: "ck-menu-copy-r1" has 15 characters,
    // less 8 and 3 gives the 4 of "copy". As the row id is known, hyphens inside it do no harm.
    const QString action = chosen->mid(prefix.size(), chosen->size() - prefix.size() - suffix.size());
    auto acting = onMenuAction(action, rowId);
    co_await acting;
}

QCoro::Task<> TaskChecklistCard::onMenuAction(QString action, QString rowId)
{
    // Looked up again, because the row may have changed or gone while the menu was open; the copy
    // then takes the current text.
    const std::optional<ChecklistItem> row = shownRow(rowId);
    if (!row)
        co_return;
    if (action == QStringLiteral("copy")) {
        QApplication::clipboard()->setText(row->text);
        AppToast::show(this, QStringLiteral("已复制该行文字"), {QStringLiteral("content_copy")});
    } else if (action == QStringLiteral("edit")) {
        startEdit(rowId);
    } else if (action == QStringLiteral("camera") || action == QStringLiteral("gallery")) {
        // The action name is passed on as the source of the picture, "camera" or "gallery".
        auto adding = addImage(rowId, action);
        co_await adding;
    } else if (action == QStringLiteral("detach")) {
        auto detaching = detachImages(rowId);
        co_await detaching;
    } else if (action == QStringLiteral("delete")) {
        auto removing = remove(rowId);
        co_await removing;
    }
}

// ---- images ----------------------------------------------------------------------------------

QCoro::Task<> TaskChecklistCard::addImage(QString rowId, QString source)
{
    QPointer<TaskChecklistCard> self(this);
    // What the later steps need is fetched before the first wait. From then on the card is touched
    // only through the guard, and the image is stored and linked even if the card closes during
    // the picking.
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const qint64 taskId = _task.id;
    const QString key = taskKeyOf(taskId);
    const std::optional<QString> stageId = _stageId;
    try {
        plugins::PluginRegistry *registry = ref->read(engineContextProvider).plugins;
        // Thrown so that it ends in the same error toast as a failed pick or write.
        if (!registry)
            throw AppError(QStringLiteral("当前设备不支持选取图片"));
        auto picking = pickAttachment(
            registry->get<plugins::FilePicker>(), registry->get<plugins::ImagePicker>(), source, taskId);
        const std::optional<AttachmentPickResult> picked = co_await picking;
        // Nothing picked means the user backed out, which gets no message.
        if (!picked)
            co_return;
        // The attachment is inserted first because the checklist row needs its id.
        auto inserting = db->taskDao().insertAttachment(picked->row);
        const qint64 attachmentId = co_await inserting;
        // Calls the store directly and not through change, which would swallow the exception: a
        // failed link then reaches the handler below and no success toast follows.
        auto linking = db->taskDao().updateChecklist(taskId, [rowId, attachmentId](const Rows &rows) {
            return std::optional<Rows>(ChecklistItem::attachImage(rows, rowId, attachmentId));
        });
        co_await linking;
        // In a stage card the image belongs to the card's stage, as a pasted one does.
        auto placing = placeNewAttachment(ref, key, attachmentId, stageId, kTag);
        co_await placing;
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("添加图片失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return;
    }
    if (self)
        AppToast::show(self,
            source == QStringLiteral("camera") ? QStringLiteral("已添加子任务图片（拍照）")
                                               : QStringLiteral("已添加子任务图片"),
            {QStringLiteral("check_circle")});
}

QCoro::Task<> TaskChecklistCard::deleteImages(qint64 taskId, QList<Attachment> images)
{
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(taskId);
    for (const Attachment &image : images) {
        // Read again, since the attachment may have been deleted after the list was made; such an
        // entry is skipped.
        auto reading = db->taskDao().getAttachment(image.id);
        const std::optional<Attachment> stored = co_await reading;
        if (!stored)
            continue;
        auto deleting = db->taskDao().deleteAttachment(stored->id);
        co_await deleting;
        auto unbinding = removeAttachmentBinding(*db, key, stored->id);
        const std::optional<TaskStageRecord> record = co_await unbinding;
        applyStageRecord(*ref, key, record);
        // The file goes last. If a database step throws, the loop ends with this file still on
        // disk, while images handled earlier stay deleted.
        if (!stored->path.isEmpty())
            deleteAttachmentFile(stored->path);
    }
}

QCoro::Task<bool> TaskChecklistCard::confirmAndDeleteImages(
    qint64 taskId, QList<Attachment> images, ui::ConfirmRequest request)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return false;
    QPointer<TaskChecklistCard> self(this);
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    // True is returned only if the user agreed, the deletion succeeded and the card still stands,
    // so after true a caller may go on using its members. The button text and the warning style
    // are set here for both callers.
    if (!yes || !self)
        co_return false;
    try {
        auto deleting = deleteImages(taskId, images);
        co_await deleting;
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("删除失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        co_return false;
    }
    co_return !self.isNull();
}

QCoro::Task<> TaskChecklistCard::detachImages(QString rowId)
{
    const std::optional<ChecklistItem> row = shownRow(rowId);
    if (!row)
        co_return;
    const QList<Attachment> images = imagesOf(*row);
    if (images.isEmpty())
        co_return;
    QPointer<TaskChecklistCard> self(this);
    const qint64 taskId = _task.id;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除附件");
    // The first name stands for all: one image reads 「a.png」, three read 「a.png」 等3份.
    request.message = QStringLiteral("删除「") + images.first().name + QStringLiteral("」")
        + (images.size() >= 2 ? QStringLiteral(" 等%1份").arg(images.size()) : QString())
        + QStringLiteral("？文件本体将一并移除；子任务文字保留。");
    auto confirming = confirmAndDeleteImages(taskId, images, request);
    const bool deleted = co_await confirming;
    if (!deleted || !self)
        co_return;
    // Exactly the confirmed images are unlinked. One that was added to the row while the question
    // was open keeps its link.
    QList<qint64> ids;
    for (const Attachment &a : images)
        ids << a.id;
    auto writing = change(
        taskId, [rowId, ids](Rows rows) -> std::optional<Rows> { return ChecklistItem::detachImages(rows, rowId, ids); });
    co_await writing;
}

QCoro::Task<> TaskChecklistCard::remove(QString rowId)
{
    const std::optional<ChecklistItem> row = shownRow(rowId);
    if (!row)
        co_return;
    QPointer<TaskChecklistCard> self(this);
    const qint64 taskId = _task.id;
    const QList<Attachment> images = imagesOf(*row);
    // A row that carries files asks first, as removing the files alone does.
    if (!images.isEmpty()) {
        // The files are dealt with first, so a refusal or a failed deletion leaves the row in
        // place. A row without images is removed without a question.
        ui::ConfirmRequest request;
        request.title = QStringLiteral("删除子任务");
        request.message = QStringLiteral("删除该子任务及其 %1 份附件？文件本体将一并移除。").arg(images.size());
        auto confirming = confirmAndDeleteImages(taskId, images, request);
        const bool deleted = co_await confirming;
        if (!deleted || !self)
            co_return;
    }
    auto writing = change(taskId, [rowId](Rows rows) -> std::optional<Rows> {
        Rows next;
        for (const ChecklistItem &r : rows)
            if (r.id != rowId)
                next << r;
        // Equal sizes mean that no stored row had this id, so it is already gone and nothing is
        // written.
        if (next.size() == rows.size())
            return std::nullopt;
        return next;
    });
    co_await writing;
}

// ---- pasting into new rows -------------------------------------------------------------------

QCoro::Task<bool> TaskChecklistCard::pasteIntoNewRow(QList<ExternalDroppedFile> files, QString source)
{
    Q_UNUSED(source);
    // One paste at a time; false tells the caller that this one was not taken.
    if (_pasteBusy)
        co_return false;
    _pasteBusy = true;
    QPointer<TaskChecklistCard> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const qint64 taskId = _task.id;
    const QString key = taskKeyOf(taskId);
    const std::optional<QString> stageId = _stageId;
    // Splits off the files that are imported now. The remainder is only a count, which goes into
    // the toast with the imported, too large and refused ones.
    const auto [taken, over] = firstExternalFiles(files);
    try {
        std::shared_ptr<ExternalAttachmentImporter> importer = ref->read(externalAttachmentImporterProvider);
        auto importing = importer->importFiles(taken, taskId);
        const ExternalImportOutcome outcome = co_await importing;
        if (!self)
            co_return true;
        const ImportCounts counts {outcome.imported, outcome.tooLarge, outcome.refused, over};
        if (outcome.imported > 0) {
            Rows added;
            for (qint64 id : outcome.attachmentIds) {
                auto reading = db->taskDao().getAttachment(id);
                // Each imported file becomes a row of its own, named after the attachment; if that
                // cannot be read, pastedRowText is called without a name. The rows are collected
                // first, so three files lead to one checklist write and not three.
                const std::optional<Attachment> a = co_await reading;
                added << newRow(pastedRowText(a ? std::optional<QString>(a->name) : std::nullopt), stageId, {id});
            }
            auto writing = appendRows(db, taskId, added);
            co_await writing;
            // Binding to a stage needs both a stage card and an existing stage record. The rows
            // are stored by then, and every binding is applied to the provider state as it is
            // made.
            if (stageId && ref->read(taskStagesProvider(key))) {
                for (qint64 id : outcome.attachmentIds) {
                    auto binding = setAttachmentStage(*db, key, id, *stageId);
                    const std::optional<TaskStageRecord> record = co_await binding;
                    applyStageRecord(*ref, key, record);
                }
            }
        }
        if (self)
            AppToast::show(self, newRowPasteToastText(counts),
                {outcome.imported > 0 ? QStringLiteral("check_circle") : QStringLiteral("info")});
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("导入失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
    }
    // Reached after success and after a failure alike, so a failed import does not block the next
    // paste. The result is true in both cases, since the paste was taken on and its outcome shown.
    if (self)
        self->_pasteBusy = false;
    co_return true;
}
