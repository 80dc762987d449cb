/*
 * Runs the bottom sheet in which a task is created or edited, either as a short quick layout for
 * new tasks or as the full form. show() opens it; the constructor fills the inputs from the task,
 * starts the asynchronous loads, records a snapshot and only then builds the layout. Changes in
 * the shared lists and the current time are copied into members and followed by render(). Whether
 * the form is dirty is decided by comparing a fresh snapshot with the recorded one, and both the
 * guard around the card and guardedClose() ask for that answer. The loads may finish after the
 * sheet has gone, so they check that it is still open before touching it.
 */
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "core/db/app_database.h"
#include "core/logic/tasks/departments.h"
#include "core/logic/host/external_input_native.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_fields.h"
#include "design_system/glass_container.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "providers/settings_rules_providers.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"
#include "providers/task_field_providers.h"
#include "providers/task_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[task-edit]");

constexpr int kSideMargin = 12;
constexpr int kBottomMargin = 12;
// Height kept free above the sheet at its tallest: in a navigator 700 high, heightForWidth() lets
// content take at most 676.
constexpr int kTopRoom = 24;
constexpr int kCardPadding = 16;

// Absent text and text of blanks both come out empty, so a caller needs only one isEmpty() test.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

// Returns without opening anything when the context is null or has no dialog service or provider
// container.
QCoro::Task<> TaskEditSheet::show(
    QWidget *context, std::optional<Task> existing, std::optional<QString> initialCategory, bool minimal)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    state::ProviderContainer *container = context ? state::findContainer(context) : nullptr;
    if (!dialogs || !container)
        co_return;
    // The quick layout is for new tasks only: asking for it with an existing task still gives the
    // full form.
    const bool quick = minimal && !existing;
    ui::BottomSheetOptions options;
    options.modal.objectName = sheetName;
    // A click beside the sheet and Escape dismiss the route, which asks the guard inside first.
    options.maxHeightFactor = 1.0;
    // The builder holds its own copies of the task and the category, but only a pointer to the
    // container, which therefore has to outlive the sheet.
    auto opening = dialogs->showBottomSheet(
        sheetName,
        [container, existing, initialCategory, quick]() -> QWidget * {
            return new TaskEditSheet(*container, existing, initialCategory, quick);
        },
        options);
    co_await opening;
}

// _isEdit and _minimal are worked out from the member _existing, because the parameter has been
// moved from by then. Members are initialised in the order the class declares them, so _existing
// has to stay declared ahead of both.
TaskEditSheet::TaskEditSheet(state::ProviderContainer &container, std::optional<Task> existing,
    std::optional<QString> initialCategory, bool minimal, QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _consumer(this, container)
    , _existing(std::move(existing))
    , _isEdit(_existing.has_value())
    , _minimal(minimal && !_existing)
{
    setObjectName(QStringLiteral("task-edit-sheet-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    state::attachContainer(this, &_container);
    _moreOpen = !_minimal;
    _now = _container.read(nowProvider);
    _categoryOptions = _container.read(categoryOptionsProvider);

    // The inputs first, holding what the task has, so the snapshot below reads them.
    using taskedit::FormField;
    if (_minimal) {
        _nameField = new FormField(FormField::Kind::line, QStringLiteral("准备做什么？"), 18);
        _nameField->setObjectName(QStringLiteral("p92-title-field"));
        connect(_nameField, &FormField::submitted, this, [this] { async::spawn(save(), kTag); });
    } else {
        _nameField = new FormField(FormField::Kind::multi, QStringLiteral("如：撰写 9 月工作周报"));
        _nameField->setObjectName(QStringLiteral("edit-name-field"));
    }
    _nameField->setText(_existing ? _existing->name : QString());

    const QString existingCategory = _existing ? _existing->category.trimmed() : QString();
    // The task's own category wins, then the one passed in, then the default. Only a passed-in
    // category counts as touched, which stops autoCategoryIfUntouched() from replacing it; a new
    // task on the default stays open to the keyword rules.
    const QString given = trimmedOrEmpty(initialCategory);
    if (!existingCategory.isEmpty()) {
        _category = existingCategory;
    } else if (!given.isEmpty()) {
        _category = given;
        _categoryTouched = true;
    } else {
        _category = QStringLiteral("任务");
    }
    _department = normalizeDepartment(_existing ? _existing->department : std::nullopt);

    _remarkField = new FormField(FormField::Kind::multi,
        _minimal ? QStringLiteral("补一句背景或口径（选填）") : QStringLiteral("进行中事项的备注（随任务跨端同步）"),
        13, 2);
    _remarkField->setObjectName(QStringLiteral("edit-remark-field"));
    _remarkField->setText(_existing ? _existing->remark : QString());
    // The remark starts open only if there is text in it to show.
    _remarkOpen = _existing && !_existing->remark.isEmpty();

    _repeatRule = _existing ? _existing->repeatRule : std::nullopt;
    // The default deadline is for new tasks only; an existing task keeps what it has.
    _deadline = _existing ? _existing->deadline : defaultDeadlineForNewTask(async::Clock::current().now());
    _units = _existing ? PartnerUnit::listFromJson(_existing->partners) : QList<PartnerUnit> {};
    _checklist = _existing ? ChecklistItem::listFromJson(_existing->checklist) : QList<ChecklistItem> {};
    // Kept as listToJson() writes them, the form formSnapshot() uses too, and not as the stored
    // text, which could differ in layout while holding the same items.
    _openedUnitsJson = PartnerUnit::listToJson(_units);
    _openedChecklistJson = ChecklistItem::listToJson(_checklist);

    _unitName = new FormField(FormField::Kind::line, QStringLiteral("单位名称"));
    _unitName->setObjectName(QStringLiteral("edit-unit-name"));
    _unitContact = new FormField(FormField::Kind::line, QStringLiteral("联系人(选填)"));
    _unitContact->setObjectName(QStringLiteral("edit-unit-contact"));
    _ckInput = new FormField(FormField::Kind::line, QStringLiteral("添加子任务，回车或点＋入列"));
    _ckInput->setObjectName(QStringLiteral("edit-ck-input"));
    connect(_ckInput, &FormField::submitted, this, [this] { addChecklistItem(); });

    async::spawn(loadRules(), kTag);
    if (_isEdit) {
        // Cleared before the load starts and set again at its end, once the saved values are in
        // their inputs. A load that fails leaves it false.
        _fieldsLoaded = false;
        async::spawn(loadFieldValues(), kTag);
    }
    takeSnapshot();
    // The handler holds a guarded pointer, so an event that arrives after the sheet is deleted
    // does nothing.
    externalInputActivate(this, [self = QPointer<TaskEditSheet>(this)](const ExternalInputEvent &e) {
        if (self)
            self->onExternalEvent(e);
    });

    // The card: one frosted g3 card, at most 560 wide, 12 from the sides and the bottom.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, 0, kSideMargin, kBottomMargin);
    outer->setSpacing(0);
    _card = new GlassContainer(GlassLevel::g3, 26, QMargins(0, 0, 0, 0), false);
    _card->setObjectName(QStringLiteral("task-edit-card"));
    _card->setMaximumWidth(kMaxCardWidth);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("task-edit-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // Tab goes from field to field; the frame around them is no stop of its own.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card scrolls by wheel and touch; a bar would cut into its rounded edge.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("task-edit-form"));
    _body->setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    _column->setSpacing(12);
    _scroll->setWidget(_body);
    _card->setChild(_scroll);
    // Hidden parent for the inputs fieldCtrl() makes: the sheet owns them from the start, and they
    // stay out of sight while they are under it.
    _stash = new QWidget(this);
    _stash->hide();
    auto *guard = new UnsavedFormGuard([this] { return isDirty(); }, _card);
    guard->setMaximumWidth(kMaxCardWidth);
    guard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Centred, as wide as it may be, and as high as the sheet the host gives.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // With stretches of 1, 100 and 1 the guard takes nearly the whole row until it reaches its
    // maximum. In a sheet 800 wide the row is 776, the guard stops at 560, and the other 216 are
    // split into 108 on each side.
    row->addWidget(guard, 100);
    row->addStretch(1);
    outer->addLayout(row, 1);

    if (_minimal)
        buildQuick();
    else
        buildFull();
    // Room the content does not need stays below it.
    _column->addStretch(1);

    // The sections follow the shared lists and the current time while the sheet is open.
    _consumer.listen(categoryOptionsProvider, [this](const QStringList &options) {
        _categoryOptions = options;
        render();
    });
    _consumer.watch(departmentsProvider, [this](const state::AsyncValue<QStringList> &departments) {
        // Without a loaded value the list is empty, so render() has to cope with no departments.
        _departments = departments.valueOr({});
        render();
    });
    _consumer.listen(nowProvider, [this](const QDateTime &now) {
        _now = now;
        render();
    });
    render();
}

// Deletes the files of rows still in the two lists, so a save has to take its rows out of them
// before the sheet is destroyed, or the files of saved attachments would go too.
TaskEditSheet::~TaskEditSheet()
{
    externalInputDeactivate(this);
    // What is still staged was never saved: its stored files go. Dropped files were only in memory.
    for (const QList<AttachmentsCompanion> *list : {&_stagedPhotos, &_pendingPicked}) {
        for (const AttachmentsCompanion &row : *list) {
            if (row.path.present() && !row.path.value().isEmpty())
                deleteAttachmentFile(row.path.value());
        }
    }
}

bool TaskEditSheet::isOpen() const
{
    // A closed route's widget leaves the navigator at once, before it is deleted.
    return ui::Navigator::of(this) != nullptr;
}

// Puts the form's state into one string that can be compared. Custom fields are added in the order
// they were created, which keeps the result stable between calls. Each name in _fieldOrder must
// have an input in _fieldCtrls, since the pointer is used unchecked; fieldCtrl() adds to both
// together.
QString TaskEditSheet::formSnapshot() const
{
    FormSnapshotInput in;
    in.name = _nameField->text();
    in.remark = _remarkField->text();
    in.category = _category;
    in.department = _department;
    in.deadline = _deadline;
    in.partnersJson = PartnerUnit::listToJson(_units);
    in.checklistJson = ChecklistItem::listToJson(_checklist);
    for (const QString &name : _fieldOrder)
        in.fieldTexts.append(_fieldCtrls.value(name)->text());
    // The leading :: selects the free function; the bare name would find this method instead.
    return ::formSnapshot(in);
}

void TaskEditSheet::takeSnapshot()
{
    _initialSnapshot = formSnapshot();
}

// Attachments are not part of the snapshot, so anything staged counts as a change by itself. The
// rest is compared by content: typing a letter and deleting it again leaves the form unchanged.
bool TaskEditSheet::isDirty() const
{
    if (!_stagedPhotos.isEmpty() || !_stagedDrops.isEmpty() || !_pendingPicked.isEmpty())
        return true;
    return formSnapshot() != _initialSnapshot;
}

QCoro::Task<> TaskEditSheet::loadRules()
{
    QPointer<TaskEditSheet> self(this);
    AppDatabase *db = _container.read(dbProvider);
    try {
        auto loading = getCategoryRulesOnce(db);
        QList<CategoryRule> rules = co_await loading;
        // The sheet may have been deleted during the wait, so the pointer is tested before
        // isOpen(), which is itself a member call.
        if (!self || !isOpen())
            co_return;
        // Every opening refreshes the shared rules.
        _container.read(categoryRulesProvider.notifier()).set(std::move(rules));
        _rulesLoaded = true;
    } catch (const std::exception &e) {
        qWarning().noquote() << kTag << "loading the category rules failed:" << e.what();
    }
}

// Fills the custom fields of an existing task from the stored map, then takes the snapshot again.
QCoro::Task<> TaskEditSheet::loadFieldValues()
{
    if (!_existing)
        co_return;
    QPointer<TaskEditSheet> self(this);
    AppDatabase *db = _container.read(dbProvider);
    // The map is keyed by the task id as decimal text: task 42 is found under "42".
    const QString key = QString::number(_existing->id);
    try {
        auto loading = getTaskFieldsOnce(*db);
        TaskFieldsMap all = co_await loading;
        if (!self || !isOpen())
            co_return;
        _container.read(taskFieldsCacheProvider.notifier()).state = all;
        const TaskFieldValues values = all.value(key);
        bool any = false;
        // Goes by the category selected now, which may have changed during the wait. Names with no
        // stored value get no input here.
        for (const QString &name : taskFieldKeysFor(_category)) {
            const QString value = values.value(name);
            if (value.isEmpty())
                continue;
            fieldCtrl(name)->setText(value);
            any = true;
        }
        if (any)
            render();
        // The loaded values are what the task has: they do not count as changes.
        takeSnapshot();
        _fieldsLoaded = true;
    } catch (const std::exception &e) {
        qWarning().noquote() << kTag << "loading the custom fields failed:" << e.what();
    }
}

void TaskEditSheet::guardedClose()
{
    // If the sheet is deleted before the guard asks, the answer is "not dirty", as there is no
    // form left to read.
    QPointer<TaskEditSheet> self(this);
    async::spawn(UnsavedFormGuard::guardedPop(this, [self] { return self && self->isDirty(); }), kTag);
}

// Suggests a category from the name by the keyword rules. Gives nothing when editing, once a
// category was chosen, or while the shared rule list is empty, as it can be before loadRules() has
// finished.
std::optional<QString> TaskEditSheet::autoCategoryIfUntouched(const QString &name) const
{
    if (_isEdit || _categoryTouched)
        return std::nullopt;
    const QList<CategoryRule> rules = _container.read(categoryRulesProvider);
    if (rules.isEmpty())
        return std::nullopt;
    return matchKeywordRule({name, rules, _container.read(categoryOptionsProvider)});
}

// Returns the input for a custom field, creating it on first use. Later calls give the same input,
// so typed text survives a new layout. Type and hint are fixed at creation from the category of
// that moment; a name without a spec becomes plain text.
taskedit::FormField *TaskEditSheet::fieldCtrl(const QString &name)
{
    if (auto *field = _fieldCtrls.value(name))
        return field;
    const QList<CategoryFieldSpec> specs = taskFieldSpecsFor(_category);
    CategoryFieldType type = CategoryFieldType::text;
    for (const CategoryFieldSpec &spec : specs) {
        if (spec.name == name)
            type = spec.type;
    }
    const QString hint
        = type == CategoryFieldType::date ? QStringLiteral("如 2026-10-07") : QStringLiteral("填写") + name;
    auto *field = new taskedit::FormField(taskedit::FormField::Kind::line, hint, 13, 1, _stash);
    field->setObjectName(QStringLiteral("edit-cf-input-") + name);
    field->setNumeric(type == CategoryFieldType::number);
    _fieldCtrls.insert(name, field);
    _fieldOrder.append(name);
    return field;
}

void TaskEditSheet::relayout()
{
    // The sheet's height follows its content: the route host places it again.
    updateGeometry();
}

// Content height plus the bottom margin, capped by the navigator and never below 120. With a body
// of 500 the natural height is 512; in a navigator 480 high the cap is 456 and the card scrolls
// the rest.
int TaskEditSheet::heightForWidth(int width) const
{
    const int cardWidth = std::min(width - 2 * kSideMargin, kMaxCardWidth);
    const int bodyHeight = _column ? _column->heightForWidth(std::max(cardWidth, 0)) : 0;
    // A layout with no height-for-width item answers -1, and then the body's size hint is used.
    const int natural = (bodyHeight > 0 ? bodyHeight : (_body ? _body->sizeHint().height() : 0)) + kBottomMargin;
    int room = natural;
    if (auto *nav = ui::Navigator::of(this))
        room = std::min(natural, nav->height() - kTopRoom);
    return std::max(room, 120);
}

QSize TaskEditSheet::sizeHint() const
{
    const int w = parentWidget() ? parentWidget()->width() : kMaxCardWidth + 2 * kSideMargin;
    return QSize(w, heightForWidth(w));
}

void TaskEditSheet::keyPressEvent(QKeyEvent *event)
{
    // The quick layout binds Escape to the guarded close; the full form leaves it to the route,
    // whose guard answers it the same way.
    if (_minimal && event->key() == Qt::Key_Escape) {
        event->accept();
        guardedClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskEditSheet::mousePressEvent(QMouseEvent *event)
{
    // The sheet is as wide as the window; beside its card is beside the sheet.
    event->accept();
    // Presses that the card's children leave unhandled also arrive here, so the position is
    // checked. The card sits inside the guard, so its corner has to be mapped into the sheet's
    // coordinates first.
    const QRect card(_card->mapTo(this, QPoint(0, 0)), _card->size());
    if (!card.contains(event->position().toPoint()))
        guardedClose();
}

void TaskEditSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_focusedOnce)
        return;
    // Set on the first show in either layout, so showing the sheet again does not pull the focus
    // away from another field.
    _focusedOnce = true;
    if (!_minimal)
        return;
    // On the next turn: the navigator gives the new route's first control the focus after it is shown.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TaskEditSheet>(this)] {
            if (self && self->isOpen())
                self->_nameField->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool TaskEditSheet::event(QEvent *event)
{
    // Changes in the layout alter the height the sheet wants, so the parent is told to ask for it
    // again; the event still goes on to QWidget.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}
