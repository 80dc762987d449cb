/*
 * Builds the body of one task's detail and keeps it in step with three watched sources: the
 * section order, the task's stage record and its attachments. rebuildForm makes the widgets anew
 * when the shape changes (single or staged, or other stage ids), while refreshStages passes new
 * data to widgets that stand. The stage actions ask in a dialog, write to the database and hand
 * the resulting record to applyStageRecord; the record watch then picks the form. Dropped and
 * pasted files meet in importExternal, which runs one import at a time. The coroutines hold the
 * view through a QPointer, because it can go or swap its task while they wait.
 */
#include "pages/task_detail/task_detail_modules.h"

#include "core/db/app_database.h"
#include "core/logic/attachments/external_attachment_import.h"
#include "core/logic/host/external_input_native.h"
#include "core/logic/tasks/task_stage_store.h"
#include "design_system/app_toast.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/section_list.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/stage_dialogs.h"
#include "pages/task_detail/stage_tab_bar.h"
#include "pages/task_detail/task_custom_fields_card.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/external_import_providers.h"
#include "providers/task_stage_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_scope.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[detail] modules");

// No record and a record without stages both give an empty list, which is why rebuildForm compares
// the single or staged flag as well as the ids.
QStringList stageIdsOf(const std::optional<TaskStageRecord> &record)
{
    QStringList ids;
    if (record)
        for (const TaskStage &s : record->list)
            ids << s.id;
    return ids;
}

} // namespace

int stagePagerHeight(std::optional<double> availableHeight)
{
    // An offer of 900 gives 680. The limit is strict: 400 falls through to 640, while 401 gives
    // 181.
    if (availableHeight && std::isfinite(*availableHeight) && *availableHeight > 400)
        return int(*availableHeight - 220);
    return 640;
}

int stageIndexForOffset(double offset, int count)
{
    if (count <= 0)
        return 0;
    // The switch comes at half a stride. With 398 px a page, offset 198 stays on page 0, 199
    // rounds up to page 1 and 600 (1.51 pages) gives page 2.
    const int index = int(std::lround(offset / StageCardShell::kPageStride));
    // The first check keeps count at 1 or more, so the upper bound is never below the lower one,
    // which std::clamp requires.
    return std::clamp(index, 0, count - 1);
}

std::optional<QStringList> movedSectionOrder(const QStringList &order, int from, int to)
{
    if (from < 0 || from >= order.size())
        return std::nullopt;
    // The check on from has already ruled out an empty list, so the upper bound is at least 0. In
    // a list of four, a to of 9 becomes 3.
    to = std::clamp(to, 0, int(order.size()) - 1);
    if (to == from)
        return std::nullopt;
    QStringList next = order;
    const QString id = next.takeAt(from);
    // The target is the index in the finished list, counted after the removal: a, b, c, d with
    // from 0 and to 2 becomes b, c, d and then b, c, a, d.
    next.insert(to, id);
    return next;
}

TaskDetailModules::TaskDetailModules(Task task, bool elevated, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _order(defaultDetailSectionOrder())
    , _box(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("task-detail-modules"));
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);
    QPointer<TaskDetailModules> self(this);
    externalInputActivate(this, [self](const ExternalInputEvent &event) {
        if (self)
            self->onExternalInput(event);
    });
    // Key events go to the focused widget and not to this view, so the paste shortcut is caught by
    // a filter on the whole application. The destructor has to take it off again.
    qApp->installEventFilter(this);
    // There is no stage record yet, so this builds the single form. A record that arrives later
    // through the watch replaces it.
    rebuildForm();
}

TaskDetailModules::~TaskDetailModules()
{
    qApp->removeEventFilter(this);
    // This view's own registration only: a sheet opened above it keeps its receiver.
    externalInputDeactivate(this);
    // The lists are child widgets, destroyed by QWidget's destructor after this class's members,
    // the paste slot among them, are gone. They must let go of the coordinator before that.
    for (SectionList *list : std::as_const(_lists))
        list->detachCoordinator();
}

void TaskDetailModules::setAvailableHeight(std::optional<double> height)
{
    // Kept even without a pager: the single form has none, and a later rebuild reads the height
    // from here.
    _availableHeight = height;
    if (_pager)
        _pager->setFixedHeight(stagePagerHeight(_availableHeight));
}

void TaskDetailModules::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
    // Separate from the flag in bind: a task swap binds again, but the section order and the stage
    // records are asked for once in the life of the view.
    if (_started)
        return;
    _started = true;
    // After the first frame: the stored section order and the stage records.
    QPointer<TaskDetailModules> self(this);
    QTimer::singleShot(0, this, [self] {
        // A view taken out of the screen before its first turn (a swap, a rebuild) loads nothing.
        state::ProviderContainer *scope = self ? state::findContainer(self) : nullptr;
        if (!scope)
            return;
        async::spawn(scope->read(detailSectionOrderProvider.notifier()).ensureLoaded(), kTag);
        async::spawn(ensureTaskStagesLoaded(*scope), kTag);
    });
}

void TaskDetailModules::bind()
{
    // showEvent runs at each showing, so the flag keeps the watches from doubling. setTask clears
    // it to watch under another task's keys.
    if (_bound)
        return;
    _bound = true;
    _consumer.watch(detailSectionOrderProvider, [this](const QStringList &order) {
        _order = order;
        for (SectionList *list : std::as_const(_lists))
            list->setOrder(order);
    });
    _consumer.watch(taskStagesProvider(taskKeyOf(_task.id)), [this](const std::optional<TaskStageRecord> &record) {
        _record = record;
        // Called for each new record, a mere rename too; rebuildForm itself finds out whether a
        // refresh is enough.
        rebuildForm();
    });
    _consumer.watch(taskAttachmentsProvider(_task.id), [this](const state::AsyncValue<QList<Attachment>> &value) {
        // Without a value the list is empty, so the stage cards count 0 attachments until one
        // arrives.
        _attachments = value.valueOr({});
        refreshStages();
    });
}

void TaskDetailModules::setTask(const Task &task)
{
    if (task.id == _task.id) {
        // With the same id the cards and the current page stay, and only their data is renewed.
        // The stage record is not touched here; it comes through its own watch.
        _task = task;
        if (_fields)
            _fields->setTask(task);
        for (SectionList *list : std::as_const(_lists))
            list->setTask(task);
        refreshStages();
        return;
    }
    // Another task: the cards hand their open work to the task it belongs to first.
    for (SectionList *list : std::as_const(_lists))
        list->setTask(task);
    if (_fields)
        _fields->setTask(task);
    _task = task;
    // The target names a checklist row of the task being left, so a paste after the swap must not
    // find it.
    _pasteTarget.reset();
    _currentStage = 0;
    if (_bound) {
        // The stage and attachment watches are keyed by the old task's id. They are dropped and
        // their last values cleared before bind watches the new id, so the old task's stages do
        // not show under the new one.
        _consumer.cancelAll();
        _bound = false;
        _record.reset();
        _attachments.clear();
        // Two single-stage tasks have the same shape, no record and no ids. Without this reset
        // rebuildForm would take the refresh path and keep the old task's cards.
        _formBuilt = false;
        bind();
    }
    // If a watch set up in bind has already built the form, this call ends in a refresh.
    rebuildForm();
}

SectionList *TaskDetailModules::makeSectionList(const std::optional<QString> &stageId)
{
    auto *list = new SectionList(_task, _elevated, stageId, this);
    // Order and drop state may have changed before this list was made, so it is given the present
    // ones. Later changes reach it through _lists.
    list->setOrder(_order);
    // The lists share one order, so a move in the list of one stage is worked out on _order and
    // holds for the others too.
    list->onReorder = [this](int from, int to) { onReorderItem(from, to); };
    list->setDropHover(_dropHover);
    _lists << list;
    return list;
}

void TaskDetailModules::rebuildForm()
{
    const bool multi = _record.has_value();
    const QStringList ids = stageIdsOf(_record);
    // The ids decide. Renaming a stage leaves them equal and only refreshes, so the cards survive;
    // a change from a, b to a, b, c builds anew.
    if (_formBuilt && multi == _shownMulti && ids == _shownStageIds) {
        refreshStages();
        return;
    }
    _formBuilt = true;
    _shownMulti = multi;
    _shownStageIds = ids;
    // The old widgets are cut off and their pointers cleared before the delete. Code that runs
    // while they go then finds no tabs, and refreshStages returns at once.
    for (SectionList *list : std::as_const(_lists))
        list->detachCoordinator();
    _lists.clear();
    _shells.clear();
    _tabs = nullptr;
    _pager = nullptr;
    // The old form goes at once, so its cards stop following the task now: open work of theirs
    // goes to the task it belongs to as they go.
    delete _form;
    _form = nullptr;
    _fields = nullptr;
    _form = new QWidget;
    auto *column = new QVBoxLayout(_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Single form: the tabs and the pager stay null, which is what makes refreshStages and
    // showCurrentPage do nothing here.
    if (!multi) {
        _fields = new TaskCustomFieldsCard(_task, _elevated);
        column->addWidget(_fields);
        column->addWidget(makeSectionList(std::nullopt));
        _box->addWidget(_form);
        return;
    }
    const int n = int(_record->list.size());
    // The new record can be shorter than the old one: page 2 of three stages becomes page 1 of
    // two. The inner max keeps the bounds in order when the list is empty.
    _currentStage = std::clamp(_currentStage, 0, std::max(0, n - 1));
    // The tabs start with no actions; refreshStages at the end of this method supplies them.
    _tabs = new StageTabBar(_task, *_record, _currentStage, {});
    column->addWidget(_tabs);
    _fields = new TaskCustomFieldsCard(_task, _elevated);
    column->addWidget(_fields);

    _pager = new QScrollArea;
    _pager->setObjectName(QStringLiteral("stage-pageview"));
    _pager->setFrameShape(QFrame::NoFrame);
    _pager->setWidgetResizable(true);
    _pager->setFocusPolicy(Qt::NoFocus);
    _pager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, the bar still holds the pager's offset: pages are moved by setting its value, and a
    // scroll is read back from its signal.
    _pager->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _pager->viewport()->setAutoFillBackground(false);
    _pager->setFixedHeight(stagePagerHeight(_availableHeight));
    // One stage card in view: on a wide pane the next card would stand cut off beside it.
    _pager->setMaximumWidth(StageCardShell::kWidth);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(_task.checklist);
    for (int i = 0; i < n; ++i) {
        const TaskStage stage = _record->list[i];
        auto *bodyScroll = new QScrollArea;
        bodyScroll->setObjectName(QStringLiteral("stage-body-") + stage.id);
        bodyScroll->setFrameShape(QFrame::NoFrame);
        bodyScroll->setWidgetResizable(true);
        bodyScroll->setFocusPolicy(Qt::NoFocus);
        bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bodyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bodyScroll->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(14, 0, 14, 14);
        innerColumn->addWidget(makeSectionList(stage.id));
        innerColumn->addStretch(1);
        bodyScroll->setWidget(inner);
        auto *shell = new StageCardShell(_task, *_record, stage, i, _currentStage, attachmentCountFor(stage.id),
            int(effectiveStageNotices(_record, _task, stage.id).size()), bodyScroll);
        _shells << shell;
        row->addWidget(shell);
    }
    // The stretch takes up spare width, so the cards keep their places from the left edge and
    // offsets stay multiples of the stride.
    row->addStretch(1);
    _pager->setWidget(strip);
    connect(_pager->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Only a scroll of the user's picks the stage: an offset this code sets (and the bar may
        // clamp while the strip is still being laid out) follows the stage, never the reverse.
        if (!_record || _placingPager)
            return;
        const int index = stageIndexForOffset(value, int(_record->list.size()));
        if (index != _currentStage) {
            _currentStage = index;
            refreshStages();
        }
    });
    // The strip gets its width only when the layout runs: the current stage is brought into view
    // once the pager can scroll that far.
    connect(_pager->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { showCurrentPage(); });
    column->addWidget(_pager);
    _box->addWidget(_form);
    refreshStages();
    showCurrentPage();
}

void TaskDetailModules::showCurrentPage()
{
    if (!_pager)
        return;
    // setValue emits valueChanged before it returns. Suppose stage 2 asks for offset 796 and the
    // bar, still short, stops at 398: without the flag the handler would read that as a choice of
    // stage 1.
    _placingPager = true;
    _pager->horizontalScrollBar()->setValue(_currentStage * StageCardShell::kPageStride);
    _placingPager = false;
}

int TaskDetailModules::attachmentCountFor(const QString &stageId) const
{
    if (!_record)
        return 0;
    int count = 0;
    // The stage comes from the record and not from the attachment, so a new record can change the
    // counts while the attachments stay the same.
    for (const Attachment &a : _attachments)
        if (effectiveAttachmentStageId(*_record, a.id) == stageId)
            ++count;
    return count;
}

void TaskDetailModules::refreshStages()
{
    // A record can be there before its tabs are, and the tabs are gone during a rebuild; in both
    // cases there is nothing to update yet.
    if (!_record || !_tabs)
        return;
    const int n = int(_record->list.size());
    _currentStage = std::clamp(_currentStage, 0, std::max(0, n - 1));
    const int c = _currentStage;
    StageTabBarActions actions;
    QPointer<TaskDetailModules> self(this);
    actions.onSelect = [self](int i) {
        if (self)
            self->goToStage(i);
    };
    actions.onAdd = [self] {
        if (self)
            async::spawn(self->onAddStage(), kTag);
    };
    actions.onRename = [self](TaskStage s) {
        if (self)
            async::spawn(self->onRenameStage(s), kTag);
    };
    actions.onDelete = [self](TaskStage s) {
        if (self)
            async::spawn(self->onDeleteStage(s), kTag);
    };
    // The callbacks hold c by value, so they are made afresh at each change of stage. At the ends
    // one is left empty: of three stages, the first has no onPrev and the last no onNext.
    if (c >= 1)
        actions.onPrev = [self, c] {
            if (self)
                self->goToStage(c - 1);
        };
    if (c < n - 1)
        actions.onNext = [self, c] {
            if (self)
                self->goToStage(c + 1);
        };
    _tabs->update(_task, *_record, c, actions);
    // Bounded by the cards as well as the stages, since the two lists are separate and must not be
    // read past the shorter one.
    for (int i = 0; i < _shells.size() && i < n; ++i) {
        const TaskStage &stage = _record->list[i];
        _shells[i]->update(_task, *_record, stage, c, attachmentCountFor(stage.id),
            int(effectiveStageNotices(_record, _task, stage.id).size()));
    }
}

void TaskDetailModules::goToStage(int index)
{
    const int n = _record ? int(_record->list.size()) : 0;
    // An index outside the stages is held to the nearest one, so -1 selects the first. Without a
    // record the result is 0.
    _currentStage = std::clamp(index, 0, std::max(0, n - 1));
    refreshStages();
    // A tab, "下一阶段" or a stage operation moves the pages too, so what is added next lands in
    // the stage the tabs show.
    showCurrentPage();
}

void TaskDetailModules::onReorderItem(int from, int to)
{
    // _order is not changed here. It changes in the watch on the section order, which also passes
    // the new order to the lists.
    const std::optional<QStringList> next = movedSectionOrder(_order, from, to);
    if (!next)
        return;
    async::spawn(state::containerOf(this).read(detailSectionOrderProvider.notifier()).applyOrder(*next), kTag);
}

// ---- outside input ---------------------------------------------------------------------------

void TaskDetailModules::updateScrims()
{
    for (SectionList *list : std::as_const(_lists))
        list->setDropHover(_dropHover);
}

void TaskDetailModules::onExternalInput(const ExternalInputEvent &event)
{
    switch (event.kind) {
    case ExternalInputEventKind::dropHover:
        if (event.hovering != _dropHover) {
            _dropHover = event.hovering;
            updateScrims();
        }
        break;
    case ExternalInputEventKind::dropFiles:
        // A drop names no checklist row, so the files go to the task as a whole. A paste goes
        // through dispatchPaste first, which looks for a target row.
        async::spawn(importExternal(event.files, QStringLiteral("drop"), std::nullopt), kTag);
        break;
    case ExternalInputEventKind::paste:
        async::spawn(dispatchPaste(event.files), kTag);
        break;
    }
}

bool TaskDetailModules::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application. Qt also hands a key press to the
    // QWindow before the widget, and that pass is skipped here.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    // A held key repeats its press; without the last test one long Ctrl+V would start several
    // imports.
    if (key->key() != Qt::Key_V || !command || key->isAutoRepeat())
        return false;
    // A key event travels up through its widget's parents; take it once, where it starts.
    auto *target = static_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    // With a focused widget only the event aimed at it counts. With none the window itself
    // receives the key, and that event is taken instead.
    if (focus ? target != focus : target != target->window())
        return false;
    // Only the topmost receiver of the window the keys go to takes the paste: an edit sheet over
    // this view has registered above it.
    if (externalInputTopmostOwner() != this || target->window() != window())
        return false;
    async::spawn(consumePasteShortcut(), kTag);
    return false; // a focused text field still pastes as usual
}

QCoro::Task<> TaskDetailModules::consumePasteShortcut()
{
    QPointer<TaskDetailModules> self(this);
    auto reading = readClipboardImage();
    const std::optional<ExternalClipboardImage> image = co_await reading;
    // Reading the clipboard may take a while; without an image, or with the view gone by then,
    // nothing is imported.
    if (!image || !self)
        co_return;
    // The key event was let through to the focused field, so a paste that belongs to the field
    // must not be imported a second time as an attachment.
    if (pasteBelongsToTextField(*image))
        co_return;
    const QString name = pasteImageDisplayName(async::Clock::current().now());
    auto dispatching = dispatchPaste({ExternalDroppedFile::ofBytes(name, image->bytes)});
    co_await dispatching;
}

QCoro::Task<> TaskDetailModules::dispatchPaste(QList<ExternalDroppedFile> files)
{
    QPointer<TaskDetailModules> self(this);
    const QString sentinel = QString::fromLatin1(kPendingNewChecklistRow);
    // The sentinel stands for a checklist row still being entered, which has no id yet. If the
    // slot holds an operation, that gets the files first; when it does not take them, the paste
    // goes on below.
    if (_pasteTarget == sentinel && _slot.holds()) {
        // A local copy, so the operation stays alive over the wait even if the slot is emptied
        // meanwhile.
        const NewRowPasteSlot::Operation operation = _slot.operation();
        auto pasting = operation(files, QStringLiteral("paste"));
        const bool taken = co_await pasting;
        if (taken || !self)
            co_return;
    }
    // Read after the wait, so a target that changed in the meantime is the one used. A sentinel
    // left here is no row id and becomes none: the files go to the task.
    std::optional<QString> row = _pasteTarget;
    if (row == sentinel)
        row.reset();
    auto importing = importExternal(std::move(files), QStringLiteral("paste"), row);
    co_await importing;
}

QCoro::Task<> TaskDetailModules::importExternal(
    QList<ExternalDroppedFile> files, QString source, std::optional<QString> rowId)
{
    // A drop or paste that comes while an import runs is ignored, not queued.
    if (files.isEmpty() || _importBusy)
        co_return;
    _importBusy = true;
    QPointer<TaskDetailModules> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    // Taken before the first wait: the view may show another task by the time the files are in,
    // and they belong to the task they were given to.
    const qint64 taskId = _task.id;
    const QString key = taskKeyOf(taskId);
    const auto [taken, over] = firstExternalFiles(files);
    try {
        std::shared_ptr<ExternalAttachmentImporter> importer = ref->read(externalAttachmentImporterProvider);
        auto importing = importer->importFiles(taken, taskId, rowId);
        const ExternalImportOutcome outcome = co_await importing;
        // Read from the provider by key and not from _record, which may by now be another task's.
        const std::optional<TaskStageRecord> record = ref->read(taskStagesProvider(key));
        if (!outcome.attachmentIds.isEmpty() && record && !record->list.isEmpty()) {
            // The files go to the stage in view when the import ends, or to the first one if the
            // view is gone. The clamp holds the index to this record's stages.
            const int index = self ? self->_currentStage : 0;
            const QString stageId = record->list[std::clamp(index, 0, int(record->list.size()) - 1)].id;
            std::optional<TaskStageRecord> last;
            for (qint64 id : outcome.attachmentIds) {
                auto binding = setAttachmentStage(*db, key, id, stageId);
                // Each write returns a record; the one from the last write is applied after the
                // loop, so the watchers are not stirred for each file.
                last = co_await binding;
            }
            applyStageRecord(*ref, key, last);
        }
        if (!self)
            co_return;
        const ImportCounts counts {outcome.imported, outcome.tooLarge, outcome.refused, over};
        AppToast::show(this, importToastText(counts, source, rowId.has_value()),
            {outcome.imported > 0 ? QStringLiteral("check_circle") : QStringLiteral("info")});
    } catch (...) {
        if (self)
            AppToast::show(self, QStringLiteral("导入失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
    }
    // Reached after success and after a caught error alike. If the flag stayed set, the view would
    // refuse further imports.
    if (self)
        self->_importBusy = false;
}

// ---- stage actions ---------------------------------------------------------------------------

QCoro::Task<> TaskDetailModules::onAddStage()
{
    // Without a record the task has no stage tabs, and nothing is added.
    if (!_record)
        co_return;
    QPointer<TaskDetailModules> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(_task.id);
    auto asking = showStageAddDialog(this, defaultStageName(int(_record->list.size())));
    const std::optional<QString> name = co_await asking;
    if (!name || !self)
        co_return;
    try {
        auto adding = addStage(*db, key, *name);
        const auto [record, newId] = co_await adding;
        // Applied before the view is checked: the stage is already written, so the shared state
        // must learn of it even when the view has gone.
        applyStageRecord(*ref, key, record);
        if (!self || !self->_record)
            co_return;
        const QStringList ids = stageIdsOf(self->_record);
        // The id is looked up in _record, so this relies on the watch having delivered the new
        // record by now. An id not found gives -1, which goToStage turns into the first stage.
        self->goToStage(int(ids.indexOf(newId)));
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
    }
}

QCoro::Task<> TaskDetailModules::onRenameStage(TaskStage stage)
{
    QPointer<TaskDetailModules> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(_task.id);
    auto asking = showStageRenameDialog(this, stage);
    const std::optional<QString> name = co_await asking;
    // A cancelled dialog or an unchanged name ends here, with no write and no toast.
    if (!name || *name == stage.name || !self)
        co_return;
    try {
        auto renaming = renameStage(*db, key, stage.id, *name);
        const std::optional<TaskStageRecord> record = co_await renaming;
        applyStageRecord(*ref, key, record);
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return;
    }
    if (self)
        AppToast::show(self, QStringLiteral("阶段已重命名"), {QStringLiteral("check_circle")});
}

QCoro::Task<> TaskDetailModules::onDeleteStage(TaskStage stage)
{
    // The last stage cannot be deleted, as its content would have no stage to move to.
    if (!_record || _record->list.size() < 2)
        co_return;
    // A copy, because _record can be replaced while the dialog is open; target and index are
    // worked out on the list the user saw.
    const QList<TaskStage> stages = _record->list;
    int a = -1;
    for (int i = 0; i < stages.size(); ++i)
        if (stages[i].id == stage.id)
            a = i;
    if (a < 0)
        co_return;
    // The stage before takes over, or the second one when the first is deleted: of A, B, C,
    // deleting B names A and deleting A names B. This choice feeds the dialog and the toast;
    // deleteStage is given only the stage id.
    const TaskStage target = stages[a == 0 ? 1 : a - 1];
    const int n = int(stages.size());
    QPointer<TaskDetailModules> self(this);
    state::ProviderContainer *ref = &state::containerOf(this);
    AppDatabase *db = ref->read(dbProvider);
    const QString key = taskKeyOf(_task.id);
    auto asking = showStageDeleteConfirm(this, stage, target.name);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    try {
        auto deleting = deleteStage(*db, key, stage.id);
        const std::optional<TaskStageRecord> record = co_await deleting;
        applyStageRecord(*ref, key, record);
    } catch (...) {
        if (self)
            toastWriteFailed(self, std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // Index of the target once the stage is gone. Of A, B, C, deleting A shows B, now at 0, and
    // deleting C shows B at 1. The limit n - 2 is the last index of the shortened list.
    self->goToStage(std::clamp(a == 0 ? 0 : a - 1, 0, n - 2));
    AppToast::show(self,
        QStringLiteral("已删除「") + stage.name + QStringLiteral("」，内容已迁移到「") + target.name + QStringLiteral("」"),
        {QStringLiteral("check_circle")});
}
