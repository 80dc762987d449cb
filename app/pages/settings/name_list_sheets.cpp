/*
 * Manages one list of names, categories or departments, with add, rename and delete. Provider
 * watches fill _names and _failure and call render, which builds the rows from scratch. An edit
 * takes the list from currentList, checks it, saves the whole list and then requests a push of the
 * matching key; rename and delete also hand over the old name and its replacement for the tasks.
 * The edits wait on dialogs and the database, during which the sheet may be closed, so they hold a
 * QPointer and test it before touching the widget again.
 */
#include "pages/settings/name_list_sheets.h"

#include "core/backup/backup_format.h"
#include "core/db/app_database.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/category_style.h"
#include "core/logic/tasks/departments.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/theme_scope.h"
#include "pages/settings/settings_widgets.h"
#include "providers/data_providers.h"
#include "providers/kv_push_providers.h"
#include "providers/task_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "core/logic/settings/settings_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[lists]");

AppText *text(const QString &t, TextStyleSpec style, PaletteColor color)
{
    auto *a = new AppText(t, style, std::move(color));
    a->setAccessibleName(t);
    return a;
}

class Dot : public QWidget
{
public:
    explicit Dot(QColor c)
        : _c(std::move(c))
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_c);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _c;
};

void errorToast(QWidget *context, const QString &message)
{
    AppToast::show(context, message, ToastOptions {QStringLiteral("error")});
}

// The name and the builder are taken by value because the coroutine's frame has to own them beyond
// the caller's statement. The context is used only before the first wait. Without a dialog service
// the task ends with nothing shown.
QCoro::Task<> openSheet(QWidget *context, QString name, std::function<QWidget *()> build)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.modal.objectName = name;
    options.maxWidth = 520;
    options.maxHeightFactor = 0.9;
    auto showing = dialogs->showBottomSheet(name, std::move(build), options);
    co_await showing;
}

} // namespace

NameListManageSheet::NameListManageSheet(Kind kind, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
{
    const bool cats = kind == Kind::categories;
    setObjectName(cats ? QStringLiteral("category-manage-sheet-content") : QStringLiteral("department-manage-sheet-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 16);
    auto *card = new SheetCard;
    outer->addWidget(card);
    QVBoxLayout *column = card->column();
    auto *head = new QHBoxLayout;
    head->addWidget(text(cats ? QStringLiteral("类目管理") : QStringLiteral("科室管理"), {17, 700},
                        paletteRole(&AppPalette::textPrimary)),
        1);
    auto *close = new IconButton(QStringLiteral("close"), prefix() + QStringLiteral("-close"), QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    head->addWidget(close);
    column->addLayout(head);
    auto *caption = text(cats ? QStringLiteral("全部类目可改名删除 ·「任务」为默认兜底 · 跨端同步")
                              : QStringLiteral("按科室分看任务（身兼数职） · 全部可删改 · 跨端同步"),
        {12, 400}, paletteRole(&AppPalette::textTertiary));
    caption->setOverflow(AppText::Overflow::Wrap);
    column->addWidget(caption);
    auto *scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(2);
    scroll->setWidget(body);
    // The scroll area turns the fill on; the page beneath shows through.
    body->setAutoFillBackground(false);
    scroll->setMinimumHeight(200);
    column->addWidget(scroll, 1);
    // Takes the place of the list when reading fails: both have the same stretch, and render shows
    // one or the other.
    _error = new ListErrorState(prefix() + QStringLiteral("-error"), prefix() + QStringLiteral("-error-retry"));
    _error->hide();
    column->addWidget(_error, 1);
    auto *addLine = new QHBoxLayout;
    _field = settingsField(cats ? QStringLiteral("新增类目（如：接待）") : QStringLiteral("新增科室（如：党政办）"),
        prefix() + QStringLiteral("-add-field"));
    // The return key and the plus button lead to the same add, so both go through the same checks.
    connect(_field, &QLineEdit::returnPressed, this, [this] { add(); });
    addLine->addWidget(_field, 1);
    auto *plus = new IconButton(QStringLiteral("add"), prefix() + QStringLiteral("-add-btn"), QStringLiteral("新增"),
        paletteRole(&AppPalette::primary), 38);
    connect(plus, &QAbstractButton::clicked, this, [this] { add(); });
    _plus = plus;
    addLine->addWidget(plus);
    column->addLayout(addLine);
    // Categories start with the built-in ones until the provider reports; departments have no such
    // set and start empty. render touches the list, the field, the button and the error state, so
    // it can run only after all of them exist.
    _names = cats ? builtinCategories() : QStringList();
    render();
}

// The start of the object names in the sheet, which keeps those of categories and departments
// apart.
QString NameListManageSheet::prefix() const
{
    return _kind == Kind::categories ? QStringLiteral("cat") : QStringLiteral("dept");
}

// Subscribes once, at the first parent change or show at which a container can be found.
// Categories need separate watches for the names and for the read failure, while one watch gives
// both for departments.
bool NameListManageSheet::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        if (_kind == Kind::categories) {
            _consumer.watch(categoryOptionsProvider, [this](const QStringList &names) {
                _names = names;
                render();
            });
            // The options fall back to the built-in categories when the stored list cannot be
            // read; the sheet, which saves the list it shows, says so instead.
            _consumer.watch(allCategoriesProvider, [this](const state::AsyncValue<QStringList> &stored) {
                _failure = readFailure(stored);
                render();
            });
            // The deletion question counts the tasks held in memory.
            _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) { _tasks = tasks.valueOr({}); });
        } else {
            _consumer.watch(departmentsProvider, [this](const state::AsyncValue<QStringList> &names) {
                // A failed read yields an empty list here. The failure is stored before render
                // runs, so the sheet shows the error and not the hint that no department exists.
                _names = names.valueOr({});
                _failure = readFailure(names);
                render();
            });
        }
    }
    return QWidget::event(event);
}

// Edits start from what the container holds at that moment, not from the rows on the screen.
// _names serves only when there is no container.
QStringList NameListManageSheet::currentList() const
{
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return _names;
    if (_kind == Kind::categories)
        return scope->read(categoryOptionsProvider);
    return scope->read(departmentsProvider).valueOr({});
}

// The buttons get their enabled state when their row is built, so a change of the flag takes
// effect through a full render.
void NameListManageSheet::setBusy(bool busy)
{
    _busy = busy;
    render();
}

// Rebuilds the rows from _names, _failure and _busy. On a failure it leaves the rows empty, hides
// the list and disables the input line; the retry asks for a new read, whose result comes back
// through the watch and renders again.
void NameListManageSheet::render()
{
    clearLayout(_rows);
    const bool cats = _kind == Kind::categories;
    // A list that could not be read is neither shown nor changed: a name added now would be saved
    // over the stored list without the names it holds.
    const bool failed = _error->showFailure(cats ? QStringLiteral("读取类目失败：") : QStringLiteral("读取科室失败："),
        _failure, [this, cats] {
            if (cats)
                _consumer.container().refresh(allCategoriesProvider);
            else
                _consumer.container().refresh(departmentsProvider);
        });
    _scroll->setVisible(!failed);
    _field->setEnabled(!failed);
    _plus->setEnabled(!failed);
    if (failed)
        return;
    // Only departments may be empty, so only they need this hint; a category list that is down to
    // one name gets the guard line below the rows instead.
    if (!cats && _names.isEmpty()) {
        auto *hint = text(QStringLiteral("尚未创建科室 · 在下方输入新增（如：党政办）"), {12.5, 400},
            paletteRole(&AppPalette::textTertiary));
        hint->setObjectName(QStringLiteral("dept-empty-hint"));
        hint->setOverflow(AppText::Overflow::Wrap);
        _rows->addWidget(hint);
    }
    for (const QString &name : _names) {
        auto *row = new QWidget;
        row->setObjectName(prefix() + QStringLiteral("-row-") + name);
        row->setAccessibleName(name);
        row->setFixedHeight(40);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 0, 0);
        line->setSpacing(8);
        if (cats)
            line->addWidget(new Dot(QColor::fromRgba(CategoryStyle::colorOf(name))));
        auto *label = text(name, {14, 500}, paletteRole(&AppPalette::textPrimary));
        label->setOverflow(AppText::Overflow::Ellipsis);
        // Ignoring the text's own width lets the label shrink and end in an ellipsis; otherwise a
        // long name would widen the row and push the buttons out of view.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        auto *renameBtn = new IconButton(
            QStringLiteral("edit"), prefix() + QStringLiteral("-rename-") + name, QStringLiteral("重命名"));
        renameBtn->setEnabled(!_busy);
        auto *del = new IconButton(QStringLiteral("delete_outline"), prefix() + QStringLiteral("-del-") + name,
            QStringLiteral("删除"), paletteRole(&AppPalette::danger));
        // Any department can be deleted, even the last one. A category has to be removable and
        // must not be the only one: with two names the button is on for a removable one, and after
        // one deletion it is off.
        del->setEnabled(!_busy && (!cats || (isCategoryRemovable(name) && _names.size() >= 2)));
        // The name is captured by value: the loop variable refers into _names, which the next
        // report replaces while the row's buttons may still be waiting for a click.
        connect(renameBtn, &QAbstractButton::clicked, this, [this, name] { async::spawn(rename(name), kTag); });
        connect(del, &QAbstractButton::clicked, this, [this, name] { async::spawn(remove(name), kTag); });
        line->addWidget(renameBtn);
        line->addWidget(del);
        _rows->addWidget(row);
    }
    if (cats && _names.size() < 2) {
        auto *guard = text(QStringLiteral("至少保留一个类目"), {11.5, 400}, paletteRole(&AppPalette::warning));
        guard->setObjectName(QStringLiteral("cat-last-guard"));
        _rows->addWidget(guard);
    }
    // Takes up the space left over, so that a short list stays at the top instead of spreading
    // over the height.
    _rows->addStretch(1);
}

// Requests the push for the key of this kind of list. The edits call it only after their save has
// succeeded, so a failed write is not announced.
void NameListManageSheet::push()
{
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return;
    requestKvPush(scope->read(kvPushRequesterProvider),
        _kind == Kind::categories ? QStringLiteral("work_categories") : QStringLiteral("departments"));
}

// Adds the trimmed text of the field at the end of the list. A refusal leaves the field as it is,
// so the user can correct the name and try again.
void NameListManageSheet::add()
{
    // With an unreadable list currentList could come back without the stored names, and saving it
    // plus one name would replace them.
    if (!_failure.isEmpty())
        return;
    const QStringList current = currentList();
    const bool cats = _kind == Kind::categories;
    const std::optional<QString> refusal
        = cats ? validateNewCategory(_field->text(), current) : validateNewDepartment(_field->text(), current);
    if (refusal) {
        errorToast(this, *refusal);
        return;
    }
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return;
    // The name is copied out before the field is cleared; the validation above reads the field too
    // and so has to come earlier.
    const QString name = _field->text().trimmed();
    _field->clear();
    QStringList next = current;
    next.append(name);
    AppDatabase *db = scope->read(dbProvider);
    // The lambda captures nothing and gets everything as parameters: those are copied into the
    // coroutine's frame, while captures would live in the lambda object, which is gone once add
    // has returned and the save may still be running.
    auto run = [](QPointer<NameListManageSheet> self, AppDatabase *db, bool cats, QStringList next,
                   QString name) -> QCoro::Task<> {
        try {
            auto saving = cats ? settingsrows::saveCustomCategories(db->taskDao(), next) : settingsrows::saveDepartments(db->taskDao(), next);
            co_await saving;
        } catch (...) {
            // The message is taken inside the handler, where the current exception is still
            // available. The task ends normally after it, with a toast only if the sheet is still
            // there.
            const QString message = errorMessage(std::current_exception());
            if (self)
                errorToast(self, QStringLiteral("操作失败：") + briefErrorText(message));
            co_return;
        }
        if (!self)
            co_return;
        self->push();
        AppToast::show(self, QStringLiteral("已新增「") + name + QStringLiteral("」"), ToastOptions {QStringLiteral("check_circle")});
    };
    async::spawn(run(QPointer<NameListManageSheet>(this), db, cats, next, name), kTag);
}

// Asks for a new name, checks it and saves the list together with the change for the tasks. The
// old name is taken by value because the row it came from can be rebuilt during the waits. While a
// deletion is being saved it does nothing.
QCoro::Task<> NameListManageSheet::rename(QString name)
{
    QPointer<NameListManageSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!dialogs || !scope || _busy)
        co_return;
    const bool cats = _kind == Kind::categories;
    const QStringList current = currentList();
    ui::TextPromptRequest request;
    request.title = cats ? QStringLiteral("重命名类目") : QStringLiteral("重命名科室");
    request.initialText = name;
    request.placeholder = cats ? QStringLiteral("新类目名（限 12 字）") : QStringLiteral("新科室名（限 12 字）");
    request.confirmText = QStringLiteral("确定");
    auto asking = dialogs->promptText(request);
    const std::optional<QString> answer = co_await asking;
    // No answer means the prompt was cancelled. The sheet may also have been closed meanwhile, and
    // after this test it can be used directly until the next wait.
    if (!answer || !self)
        co_return;
    const std::optional<QString> refusal
        = cats ? validateRenameCategory(name, *answer, current) : validateRenameDepartment(name, *answer, current);
    if (refusal) {
        errorToast(this, *refusal);
        co_return;
    }
    const QString next = answer->trimmed();
    const QString done = QStringLiteral("「") + name + QStringLiteral("」已改为「") + next + QStringLiteral("」");
    // The same name writes nothing: touching every task's time of change would let stale copies
    // win over newer edits made elsewhere.
    if (next == name) {
        AppToast::show(this, done, ToastOptions {QStringLiteral("check_circle")});
        co_return;
    }
    AppDatabase *db = scope->read(dbProvider);
    const QStringList list = renamedCustomList(current, name, next);
    try {
        // Besides the new list the call gets the old and the new name, so that tasks filed under
        // the old one follow; saving the list alone would leave them with a name no longer in it.
        auto saving = cats ? settingsrows::saveCategoriesAndReassign(db->taskDao(), list, name, next)
                           : settingsrows::saveDepartmentsAndReassign(db->taskDao(), list, name, next);
        co_await saving;
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        if (self)
            errorToast(self, QStringLiteral("操作失败：") + briefErrorText(message));
        co_return;
    }
    if (!self)
        co_return;
    push();
    AppToast::show(this, done, ToastOptions {QStringLiteral("check_circle")});
}

// Runs in a fixed order: check, count the affected tasks, ask, save, report. The count comes first
// because the question tells the user how many tasks will move.
QCoro::Task<> NameListManageSheet::remove(QString name)
{
    QPointer<NameListManageSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!dialogs || !scope || _busy)
        co_return;
    const bool cats = _kind == Kind::categories;
    // The same rule that disables the delete button, tested again because the list may have
    // changed since the row was built.
    if (cats && (!isCategoryRemovable(name) || currentList().size() < 2))
        co_return;
    AppDatabase *db = scope->read(dbProvider);
    int count = 0;
    // Categories are counted in the tasks held in memory, without a wait. Departments are counted
    // by the database, which can fail or outlast the sheet, hence the handling on that side only.
    if (cats) {
        for (const Task &t : _tasks)
            count += t.category == name ? 1 : 0;
    } else {
        try {
            auto counting = db->taskDao().countByDepartment(name);
            count = co_await counting;
        } catch (...) {
            const QString message = errorMessage(std::current_exception());
            if (self)
                errorToast(self, QStringLiteral("操作失败：") + briefErrorText(message));
            co_return;
        }
        if (!self)
            co_return;
    }
    ui::ConfirmRequest request;
    request.title = cats ? QStringLiteral("删除类目") : QStringLiteral("删除科室");
    // With no task affected a plain question is enough; with 3 the message names the number and
    // says where those tasks will go.
    if (count == 0) {
        request.message = (cats ? QStringLiteral("确定删除类目「") : QStringLiteral("确定删除科室「")) + name
            + QStringLiteral("」？");
    } else {
        request.message = QStringLiteral("删除后 ") + QString::number(count)
            + (cats ? QStringLiteral(" 条任务将归回「任务」，确定删除「") : QStringLiteral(" 条任务将变为未分科，确定删除「"))
            + name + QStringLiteral("」？");
    }
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    request.confirmKey = prefix() + QStringLiteral("-del-confirm");
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // Set only after the confirmation, so a cancelled question leaves nothing to undo. While the
    // save runs, the row buttons are off and rename and remove return early.
    setBusy(true);
    // Read after the dialog has closed, because the list may have changed while the question was
    // open; saving an earlier copy would undo that change.
    const QStringList current = currentList();
    int changed = 0;
    try {
        // Tasks of a deleted category move to the default one, since they need some category.
        // Those of a deleted department are left without any, which the empty optional stands for.
        auto saving = cats ? settingsrows::saveCategoriesAndReassign(db->taskDao(), removedCustomList(current, name), name, defaultCategory())
                           : settingsrows::saveDepartmentsAndReassign(db->taskDao(), removedDepartmentList(current, name), name, std::nullopt);
        changed = co_await saving;
    } catch (...) {
        const QString message = errorMessage(std::current_exception());
        if (self) {
            // The flag has to be cleared on this way out too, or the buttons of an open sheet
            // would stay disabled after a failed write.
            setBusy(false);
            errorToast(self, QStringLiteral("操作失败：") + briefErrorText(message));
        }
        co_return;
    }
    if (!self)
        co_return;
    push();
    setBusy(false);
    // Uses the number reported by the save, not the count from the question: if 3 tasks were
    // counted and 4 were changed, the toast says 4. With 0 it names the deleted entry instead.
    const QString done = changed == 0 ? QStringLiteral("已删除「") + name + QStringLiteral("」")
                                      : QStringLiteral("已删除 · ") + QString::number(changed)
            + (cats ? QStringLiteral(" 条任务归回「任务」") : QStringLiteral(" 条任务变为未分科"));
    AppToast::show(this, done, ToastOptions {QStringLiteral("check_circle")});
}

// The sheet is created by the builder passed along, so nothing is built when no dialog service is
// found.
QCoro::Task<> CategoryManageSheet::show(QWidget *context)
{
    auto opening = openSheet(context, QStringLiteral("category-manage-sheet"), [] { return new CategoryManageSheet; });
    co_await opening;
}

QCoro::Task<> DepartmentManageSheet::show(QWidget *context)
{
    auto opening
        = openSheet(context, QStringLiteral("department-manage-sheet"), [] { return new DepartmentManageSheet; });
    co_await opening;
}
