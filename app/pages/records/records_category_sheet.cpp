/*
 * Lets the user add, rename and delete task categories in a bottom sheet. Three watched providers
 * (the names, the state of the stored list, the tasks) each update members and call render, which
 * rebuilds the rows or shows the read error. User actions take the other path: add, rename and
 * remove collect plain values and put a job in the one CategoryWrites queue; the job rereads the
 * stored list, saves, requests a push and shows a toast. Jobs leave the rows alone: the next
 * provider value redraws them.
 */
#include "pages/records/records_category_sheet.h"

#include "core/backup/backup_format.h"
#include "core/db/app_database.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/category_style.h"
#include "core/logic/settings/settings_kv_rows.h"
#include "design_system/app_toast.h"
#include "design_system/components/list_error_state.h"
#include "design_system/glass_container.h"
#include "pages/records/records_widgets.h"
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
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <deque>
#include <memory>

using namespace recordsui;

namespace {

const QString kTag = QStringLiteral("[records]");
const QString kPushItem = QStringLiteral("work_categories");

void errorToast(const QWidget *context, const QString &message)
{
    AppToast::show(context, message, ToastOptions {QStringLiteral("error")});
}

void doneToast(const QWidget *context, const QString &message)
{
    AppToast::show(context, message, ToastOptions {QStringLiteral("check_circle")});
}

void failureToast(const QWidget *context, std::exception_ptr error)
{
    errorToast(context, QStringLiteral("操作失败：") + briefErrorText(errorMessage(error)));
}

// The category writes of every sheet, one after another: each reads the stored list when its turn
// comes, so a second quick action starts from what the first one stored.
class CategoryWrites
{
public:
    using Job = std::function<QCoro::Task<>()>;

    // The queue and its flag are static and have no lock, so calls must come from one thread. A
    // job put in while another is awaited is picked up by the running drain.
    static void enqueue(Job job)
    {
        queue().push_back(std::move(job));
        if (!running()) {
            // Set before the spawn because a QCoro task starts running at once: a job that
            // enqueues another before drain first suspends must find the flag set, or a second
            // drain would run beside this one.
            running() = true;
            async::spawn(drain(), kTag);
        }
    }

private:
    static std::deque<Job> &queue()
    {
        static std::deque<Job> jobs;
        return jobs;
    }
    static bool &running()
    {
        static bool flag = false;
        return flag;
    }
    static QCoro::Task<> drain()
    {
        while (!queue().empty()) {
            // The job is moved out and popped before it is awaited, since the queue may grow
            // meanwhile; the local keeps the callable and its captures alive until the step is
            // done.
            Job job = std::move(queue().front());
            queue().pop_front();
            // The jobs report their own failures; this catch keeps a stray exception from ending
            // the loop, which would leave the flag set and hold back every later write.
            try {
                auto step = job();
                co_await step;
            } catch (...) {
                qDebug() << "[records] category write failed" << errorMessage(std::current_exception());
            }
        }
        // Nothing is awaited between the last test for an empty queue and this line, so no job can
        // be added in between and left waiting.
        running() = false;
    }
};

QCoro::Task<QStringList> storedCategories(AppDatabase *db)
{
    auto reading = db->taskDao().getSetting(QString::fromLatin1(workCategoriesRowKey));
    const std::optional<QString> text = co_await reading;
    co_return categoriesFromRow(text);
}

// The jobs are plain coroutines over values: whatever the sheet does meanwhile, they hold no
// reference into it but the guarded pointer.
QCoro::Task<> addJob(QPointer<RecordsCategoryManageSheet> self, QPointer<QLineEdit> field, AppDatabase *db,
    std::shared_ptr<KvPushRequester> push, QString typed)
{
    try {
        auto reading = storedCategories(db);
        const QStringList list = co_await reading;
        // Checked against the list just read and not in add(), so that the writes queued earlier
        // are taken into account. A refusal ends the job with nothing stored or pushed.
        if (const std::optional<QString> refusal = validateNewCategory(typed, list)) {
            if (self)
                errorToast(self, *refusal);
            co_return;
        }
        const QString name = typed.trimmed();
        // The user may have typed on while the job waited: the field is cleared only if it still
        // holds the submitted text, compared untrimmed as it was captured. With "接待" submitted and
        // "接待客" now in the field, the new text stays.
        if (field && field->text() == typed)
            field->clear();
        QStringList next = list;
        next.append(name);
        auto saving = settingsrows::saveCustomCategories(db->taskDao(), next);
        co_await saving;
        requestKvPush(push, kPushItem);
        if (self)
            doneToast(self, QStringLiteral("已新增「") + name + QStringLiteral("」，已进记录页类目"));
    } catch (...) {
        if (self)
            failureToast(self, std::current_exception());
    }
}

QCoro::Task<> renameJob(QPointer<RecordsCategoryManageSheet> self, AppDatabase *db,
    std::shared_ptr<KvPushRequester> push, QString oldName, QString typed)
{
    try {
        auto reading = storedCategories(db);
        const QStringList list = co_await reading;
        if (const std::optional<QString> refusal = validateRenameCategory(oldName, typed, list)) {
            if (self)
                errorToast(self, *refusal);
            co_return;
        }
        const QString name = typed.trimmed();
        if (name == oldName) {
            // The list is stored again and pushed, but the tasks are left alone: stamping every task
            // of the category with a new time of change for no change would let these stale copies
            // win over edits made meanwhile on another device.
            auto saving = settingsrows::saveCustomCategories(db->taskDao(), list);
            co_await saving;
        } else {
            auto saving = settingsrows::saveCategoriesAndReassign(db->taskDao(), renamedCustomList(list, oldName, name), oldName, name);
            co_await saving;
        }
        requestKvPush(push, kPushItem);
        if (self)
            doneToast(self, QStringLiteral("「") + oldName + QStringLiteral("」已改为「") + name + QStringLiteral("」"));
    } catch (...) {
        if (self)
            failureToast(self, std::current_exception());
    }
}

QCoro::Task<> removeJob(QPointer<RecordsCategoryManageSheet> self, AppDatabase *db,
    std::shared_ptr<KvPushRequester> push, QString name, std::function<void()> done)
{
    try {
        auto reading = storedCategories(db);
        const QStringList list = co_await reading;
        // remove() lets through only a category without tasks, but it checks before the dialog and
        // the queue; a task filed under it since then goes to the default category.
        auto saving = settingsrows::saveCategoriesAndReassign(db->taskDao(), removedCustomList(list, name), name, defaultCategory());
        co_await saving;
        requestKvPush(push, kPushItem);
        if (self) {
            done();
            doneToast(self, QStringLiteral("已删除「") + name + QStringLiteral("」"));
        }
    } catch (...) {
        if (self) {
            done();
            failureToast(self, std::current_exception());
        }
    }
}

class Dot : public QWidget
{
public:
    explicit Dot(QColor c)
        : _c(std::move(c))
    {
        setFixedSize(6, 6);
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

PillLook iconLook(PaletteColor colour, double opacity = 1)
{
    PillLook look;
    look.content = std::move(colour);
    look.iconSize = 17;
    look.opacity = opacity;
    return look;
}

} // namespace

QCoro::Task<> RecordsCategoryManageSheet::show(QWidget *context)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::BottomSheetOptions options;
    options.modal.objectName = sheetName;
    options.maxWidth = 520;
    options.maxHeightFactor = 1.0;
    // The sheet is created without a parent and so can't reach the providers in its constructor;
    // event binds it once it has its place in the dialog.
    auto showing = dialogs->showBottomSheet(sheetName, [] { return new RecordsCategoryManageSheet; }, options);
    co_await showing;
}

RecordsCategoryManageSheet::RecordsCategoryManageSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("records-cat-sheet-content"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 14);
    auto *card = new GlassContainer(GlassLevel::g3, 26, QMargins(18, 16, 18, 16), true);
    card->setMaximumWidth(520);
    outer->addWidget(card);
    auto *inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("类目管理"), {17, 700}, paletteRole(&AppPalette::textPrimary)), 1);
    auto *close = new PillButton(QString(), QStringLiteral("close"), iconLook(paletteRole(&AppPalette::textSecondary)), 30);
    close->setObjectName(QStringLiteral("records-cat-close"));
    close->setAccessibleName(QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, [this] { ui::closeEnclosingRoute(this); });
    head->addWidget(close);
    column->addLayout(head);
    auto *caption = label(QStringLiteral("新增类目自动进记录页 · 有任务的类目不可删 · 跨端同步"), {12, 400},
        paletteRole(&AppPalette::textTertiary));
    wrapText(caption);
    column->addWidget(caption);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("records-cat-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    scroll->setWidget(body);
    // After setWidget, which switches the filling on; before it, this would have no effect and the
    // glass would be covered.
    body->setAutoFillBackground(false);
    scroll->setMinimumHeight(220);
    column->addWidget(scroll, 1);
    _scroll = scroll;
    // Takes the same place as the scroll area, with the same stretch; render shows one of the two.
    _error = new ListErrorState(QStringLiteral("records-cat-error"), QStringLiteral("records-cat-error-retry"));
    _error->hide();
    column->addWidget(_error, 1);

    auto *addLine = new QHBoxLayout;
    addLine->setSpacing(6);
    auto *field = new PillField(QStringLiteral("新增类目（如：接待）"), QStringLiteral("records-cat-add-field"), QString(), 34, 10);
    _field = field->edit();
    connect(_field, &QLineEdit::returnPressed, this, [this] { add(); });
    addLine->addWidget(field, 1);
    PillLook plusLook;
    plusLook.fill = paletteRole(&AppPalette::primary);
    plusLook.content = fixedColor(0xFFFFFFFF);
    plusLook.radius = 10;
    plusLook.iconSize = 19;
    auto *plus = new PillButton(QString(), QStringLiteral("add"), plusLook, 34);
    plus->setObjectName(QStringLiteral("records-cat-add-btn"));
    plus->setAccessibleName(QStringLiteral("新增类目"));
    connect(plus, &QAbstractButton::clicked, this, [this] {
        if (!_busy && _plus->isEnabled())
            add();
    });
    _plus = plus;
    addLine->addWidget(plus);
    column->addLayout(addLine);
    card->setChild(inner);
    // The built-in names fill the list until the providers are bound. render reads the rows
    // layout, scroll area, error view, field and plus button, so it can run only after all of them
    // are made.
    _names = builtinCategories();
    render();
}

bool RecordsCategoryManageSheet::event(QEvent *event)
{
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this))
        bind();
    return QWidget::event(event);
}

void RecordsCategoryManageSheet::bind()
{
    _bound = true;
    _consumer.watch(categoryOptionsProvider, [this](const QStringList &names) {
        _names = names;
        render();
    });
    // The options fall back to the built-in categories when the stored list cannot be read.
    _consumer.watch(allCategoriesProvider, [this](const state::AsyncValue<QStringList> &stored) {
        _categoriesFailure = readFailure(stored);
        render();
    });
    _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) {
        // Without a value the tasks become an empty list, which would count as 0 for each
        // category; after a failed read, the failure kept beside it makes render hide the rows
        // instead.
        _tasks = tasks.valueOr({});
        _tasksFailure = readFailure(tasks);
        render();
    });
}

// Trims the task's category as render does, so that remove() judges by the same count as the row
// shows.
int RecordsCategoryManageSheet::countOf(const QString &name) const
{
    int n = 0;
    for (const Task &t : _tasks)
        n += t.category.trimmed() == name ? 1 : 0;
    return n;
}

// Rebuilds the list from the members on each change, so a row keeps no state of its own. The order
// matters: old rows go first, then the failure decides whether new ones are made.
void RecordsCategoryManageSheet::render()
{
    // The rows may hold the icon whose tap led here: they go on the next turn of the loop.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool categoriesFailed = !_categoriesFailure.isEmpty();
    QPointer<RecordsCategoryManageSheet> self(this);
    // One error view serves both reads, and the categories' failure goes first: if both fail, only
    // that text is shown. The retry still tests each and refreshes every read that failed.
    const bool failed = _error->showFailure(categoriesFailed ? QStringLiteral("读取类目失败：") : QStringLiteral("读取任务失败："),
        categoriesFailed ? _categoriesFailure : _tasksFailure, [self] {
            if (!self)
                return;
            state::ProviderContainer &scope = self->_consumer.container();
            if (!self->_categoriesFailure.isEmpty())
                scope.refresh(allCategoriesProvider);
            if (!self->_tasksFailure.isEmpty())
                scope.refresh(tasksProvider);
        });
    _scroll->setVisible(!failed);
    _field->setEnabled(!failed);
    _plus->setEnabled(!failed);
    // A button that cannot be pressed now looks it.
    PillLook look = _plus->look();
    look.opacity = failed ? 0.4 : 1;
    _plus->setLook(look);
    if (failed)
        return;
    // One pass over the tasks instead of a countOf per row. The keys are trimmed, so one task
    // under "接待" and one under " 接待 " give 2 together; a name not found yields 0.
    QHash<QString, int> counts;
    for (const Task &t : _tasks)
        ++counts[t.category.trimmed()];
    for (const QString &name : _names)
        _rows->addWidget(row(name, counts.value(name)));
    // Keeps a short list at the top of the scroll area; the next render takes it out with the
    // rows.
    _rows->addStretch(1);
}

QWidget *RecordsCategoryManageSheet::row(const QString &name, int count)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("records-cat-row-") + name);
    line->setAccessibleName(name);
    line->setFixedHeight(40);
    auto *box = new QHBoxLayout(line);
    box->setContentsMargins(4, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(new Dot(QColor::fromRgba(CategoryStyle::colorOf(name))));
    auto *title = label(name, {14, 500}, paletteRole(&AppPalette::textPrimary));
    title->setOverflow(AppText::Overflow::Ellipsis);
    // Ignoring the text's own width lets the title shrink, so that a long name is cut with an
    // ellipsis rather than pushing the count and buttons out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(title, 1);
    const QString countText = QString::number(count) + QStringLiteral(" 条");
    auto *countLabel = label(countText, {12, 500},
        count >= 1 ? paletteRole(&AppPalette::textSecondary) : paletteRole(&AppPalette::textTertiary));
    countLabel->setObjectName(QStringLiteral("records-cat-count-") + name);
    box->addWidget(countLabel);
    auto *renameBtn = new PillButton(QString(), QStringLiteral("edit"), iconLook(paletteRole(&AppPalette::textSecondary)), 32);
    renameBtn->setObjectName(QStringLiteral("records-cat-rename-") + name);
    renameBtn->setAccessibleName(QStringLiteral("重命名") + name);
    // Only the look depends on this: the button stays clickable, and a tap on a faded one goes to
    // remove(), which tells the user why it is refused.
    const bool removable = count == 0 && isCategoryRemovable(name);
    auto *del = new PillButton(QString(), QStringLiteral("delete_outline"),
        removable ? iconLook(paletteRole(&AppPalette::danger)) : iconLook(paletteRole(&AppPalette::textTertiary), 0.4), 32);
    del->setObjectName(QStringLiteral("records-cat-del-") + name);
    del->setAccessibleName(QStringLiteral("删除") + name);
    connect(renameBtn, &QAbstractButton::clicked, this, [this, name] {
        if (!_busy)
            async::spawn(rename(name), kTag);
    });
    connect(del, &QAbstractButton::clicked, this, [this, name] {
        if (!_busy)
            async::spawn(remove(name), kTag);
    });
    box->addWidget(renameBtn);
    box->addWidget(del);
    return line;
}

// Only remove() turns the flag on, from the confirmation until its job ends. It is read by the
// click handlers of the plus button and the rows and changes nothing on screen.
void RecordsCategoryManageSheet::setBusy(bool busy)
{
    _busy = busy;
}

void RecordsCategoryManageSheet::add()
{
    state::ProviderContainer *scope = state::findContainer(this);
    // render disables the field after a failed read, so nothing is added while the stored list
    // can't be shown.
    if (!scope || !_field->isEnabled())
        return;
    AppDatabase *db = scope->read(dbProvider);
    std::shared_ptr<KvPushRequester> push = scope->read(kvPushRequesterProvider);
    const QString typed = _field->text();
    QPointer<RecordsCategoryManageSheet> self(this);
    QPointer<QLineEdit> field(_field);
    // Everything the job needs is copied here, as it may run after the sheet has closed: the write
    // still goes through, and only the toast and the clearing of the field are dropped.
    CategoryWrites::enqueue([self, field, db, push, typed] { return addJob(self, field, db, push, typed); });
}

QCoro::Task<> RecordsCategoryManageSheet::rename(QString name)
{
    QPointer<RecordsCategoryManageSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!dialogs || !scope)
        co_return;
    AppDatabase *db = scope->read(dbProvider);
    std::shared_ptr<KvPushRequester> push = scope->read(kvPushRequesterProvider);
    ui::TextPromptRequest request;
    request.title = QStringLiteral("重命名类目");
    request.initialText = name;
    request.placeholder = QStringLiteral("新类目名（限 12 字）");
    request.confirmText = QStringLiteral("确定");
    request.cancelText = QStringLiteral("取消");
    auto asking = dialogs->promptText(request);
    const std::optional<QString> answer = co_await asking;
    // The database and push requester were fetched before the prompt, as the sheet may be gone
    // after it. No answer or no sheet means no rename; the text itself is checked later, in
    // renameJob.
    if (!answer || !self)
        co_return;
    const QString typed = *answer;
    CategoryWrites::enqueue([self, db, push, name, typed] { return renameJob(self, db, push, name, typed); });
}

void RecordsCategoryManageSheet::refuseRemoval(const QString &name, int count)
{
    // Tasks come first as the reason: a default category with 3 tasks gets the message with the 3,
    // and only one with 0 is told that it is a default.
    if (count >= 1)
        errorToast(this, QStringLiteral("「") + name + QStringLiteral("」下有 ") + QString::number(count)
                + QStringLiteral(" 条任务，暂不可删除"));
    else
        errorToast(this, QStringLiteral("「") + name + QStringLiteral("」为默认类目，不可删除"));
}

QCoro::Task<> RecordsCategoryManageSheet::remove(QString name)
{
    QPointer<RecordsCategoryManageSheet> self(this);
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    state::ProviderContainer *scope = state::findContainer(this);
    if (!dialogs || !scope)
        co_return;
    // Counted again from the latest tasks at the tap, with the same two conditions that fade the
    // icon in row().
    const int count = countOf(name);
    if (count != 0 || !isCategoryRemovable(name)) {
        refuseRemoval(name, count);
        co_return;
    }
    AppDatabase *db = scope->read(dbProvider);
    std::shared_ptr<KvPushRequester> push = scope->read(kvPushRequesterProvider);
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除类目");
    request.message = QStringLiteral("确定删除类目「") + name + QStringLiteral("」？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!yes || !self)
        co_return;
    // Set before the enqueue because the job may start, and even finish, inside that call; set
    // afterwards, the flag could stay on after done had already cleared it.
    setBusy(true);
    std::function<void()> done = [self] {
        if (self)
            self->setBusy(false);
    };
    CategoryWrites::enqueue([self, db, push, name, done] { return removeJob(self, db, push, name, done); });
}
