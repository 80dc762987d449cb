/*
 * Gives the home shell its screens, sheets and batch operations through plain functions, so that
 * the shell sees QWidget pointers and tasks instead of the concrete classes. Most of the functions
 * only build or forward, but three parts hold logic. SelectionNotifier turns row taps with their
 * modifier keys into a new selection, taskListView keeps a list widget alive across updates, and
 * showRadialMenu turns a menu driven by callbacks into one awaitable answer. Callbacks for the
 * lists go through a holder object owned by the view, which lets them change without rebuilding
 * it.
 */
#include "pages/home/shell_seams.h"

#include "pages/file_manager/fm_view.h"

#include "core/db/task_dao.h"
#include "pages/capture/recording_sheets.h"
#include "pages/weekly/weekly_view.h"
#include "pages/duty/duty_cards.h"
#include "pages/modules/module_detail.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_list.h"
#include "pages/knowledge/knowledge_view.h"
#include "pages/records/records_page.h"
#include "pages/records/records_view.h"
#include "pages/profile/profile_page.h"
#include "pages/home/fg_reminder_controller.h"
#include "pages/home/guest_first_run_guide.h"
#include "pages/widgets/unsaved_form_guard.h"
#include "pages/settings/settings_hub.h"
#include "pages/share/radial_action_menu.h"
#include "pages/share/task_share_picker.h"
#include "pages/stats/stats_page.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/tasks/tasks_page.h"
#include "pages/settings/account_dialogs.h"
#include "pages/settings/backup_import_page.h"
#include "pages/tasks/task_batch_ops.h"
#include "pages/tasks/desktop_filter_panel.h"
#include "pages/tasks/task_selection_bar.h"
#include "pages/tasks/todo_list_view.h"
#include "pages/tasks/timeline_view.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/ui/completer.h"
#include "platform/ui/dialog_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace shellseams {

const state::Provider<std::shared_ptr<ReminderChecker>> reminderCheckerProvider = state::Provider<std::shared_ptr<ReminderChecker>>(
    [](state::Ref &ref) -> std::shared_ptr<ReminderChecker> { return makeReminderChecker(ref); });

const state::NotifierProvider<SelectionNotifier> selectionProvider = state::NotifierProvider<SelectionNotifier>();

namespace {

// The look of every stand-in: a dashed frame around the neighbour's name and a short line of what
// it will show, so a run shows where each screen goes.
class PendingBox : public QWidget
{
public:
    // The class name becomes the object name, with "pending-" in front, and the accessible name.
    // With an empty line the second text is not created and _line stays null.
    PendingBox(const QString &className, const QString &line)
    {
        setObjectName(QStringLiteral("pending-") + className);
        setAttribute(Qt::WA_TranslucentBackground);
        setMinimumHeight(56);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(2);
        auto *name = new AppText(className, {12.5, 700}, paletteRole(&AppPalette::textSecondary));
        name->setAccessibleName(className);
        column->addWidget(name);
        if (!line.isEmpty()) {
            _line = new AppText(line, {11.5, 400}, paletteRole(&AppPalette::textTertiary));
            _line->setOverflow(AppText::Overflow::Wrap);
            _line->setAccessibleName(line);
            column->addWidget(_line);
        }
        // Takes up the spare height so that the texts stay at the top when the box is stretched.
        column->addStretch(1);
        setAccessibleName(className);
    }

    void setLine(const QString &line)
    {
        if (_line) {
            _line->setText(line);
            _line->setAccessibleName(line);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(withOpacity(palette.textTertiary, 0.5), 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(withOpacity(palette.surface, 0.35));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    AppText *_line = nullptr;
};

// The texts are taken by value because the coroutine, and the builder it hands to the sheet, may
// run on after the caller's strings are gone. The result is whatever the sheet was closed with, or
// an invalid QVariant when the context has no dialog service.
QCoro::Task<QVariant> openStandInSheet(QWidget *context, QString className, QString line)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return QVariant();
    ui::SheetOptions options;
    options.dialog.maxWidth = 420;
    auto opening = dialogs->showSheet(
        QStringLiteral("pending-") + className,
        [className, line] {
            auto *box = new PendingBox(className, line);
            box->setMinimumSize(320, 160);
            return static_cast<QWidget *>(box);
        },
        options);
    co_return co_await opening;
}

// The stand-in of the task lists: one plain line per row (the first ones only), clickable, so the
// detail pane can be reached in a run before the real views are in.
class PendingTaskList : public PendingBox
{
public:
    static constexpr int kShownRows = 120;

    PendingTaskList(bool todo)
        : PendingBox(todo ? QStringLiteral("TodoListView") : QStringLiteral("TimelineView"), QString())
        , _todo(todo)
    {
        _rows = new QVBoxLayout;
        _rows->setContentsMargins(0, 6, 0, 0);
        _rows->setSpacing(2);
        static_cast<QVBoxLayout *>(layout())->insertLayout(1, _rows);
    }
    bool todo() const { return _todo; }
    const TaskListViewArgs &args() const { return _args; }

    void setArgs(const TaskListViewArgs &args)
    {
        _args = args;
        QList<TaskLineItem> rows = args.rows;
        if (!args.todo) {
            rows.clear();
            for (const TimelineGroupData &g : args.groups)
                rows.append(g.items);
        }
        while (QLayoutItem *item = _rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const int shown = std::min<int>(kShownRows, rows.size());
        for (int i = 0; i < shown; ++i)
            _rows->addWidget(new Row(this, rows.at(i)));
        if (!args.hint.isEmpty()) {
            auto *hint = new AppText(args.hint, {11, 400}, paletteRole(&AppPalette::textTertiary));
            hint->setAccessibleName(args.hint);
            _rows->addWidget(hint);
        }
    }

private:
    class Row : public QWidget
    {
    public:
        Row(PendingTaskList *list, TaskLineItem item)
            : _list(list)
            , _item(std::move(item))
        {
            setObjectName(QStringLiteral("pending-row-") + QString::number(_item.id));
            setCursor(Qt::PointingHandCursor);
            setFixedHeight(26);
            const bool selected = list->args().selectedIds.contains(_item.id);
            const QString text = (selected ? QStringLiteral("✓ ") : QStringLiteral("· ")) + _item.title
                + QStringLiteral("  ") + _item.whenText;
            auto *label = new AppText(text, {12.5, selected ? 700 : 500},
                _item.status == TaskStatus::done ? paletteRole(&AppPalette::textTertiary)
                                                 : paletteRole(&AppPalette::textPrimary));
            label->setAccessibleName(text);
            auto *box = new QVBoxLayout(this);
            box->setContentsMargins(6, 0, 6, 0);
            box->addWidget(label);
            setAccessibleName(text);
        }

    protected:
        void mouseReleaseEvent(QMouseEvent *event) override
        {
            if (!rect().contains(event->position().toPoint()))
                return;
            const RowCallbacks &cb = _list->args().callbacks;
            if (event->button() == Qt::RightButton && cb.onSecondaryTap)
                cb.onSecondaryTap(_item, event->globalPosition().toPoint());
            else if (event->button() == Qt::LeftButton && cb.onTap)
                cb.onTap(_item);
        }

    private:
        PendingTaskList *_list;
        TaskLineItem _item;
    };

    bool _todo;
    TaskListViewArgs _args;
    QVBoxLayout *_rows;
};

} // namespace

QWidget *rootBackGuard(QWidget *child)
{
    return new RootBackGuard(child);
}

QWidget *guestFirstRunGuide(QWidget *child)
{
    return new GuestFirstRunGuide(child);
}

// The same mapping as tabPage in phone_tab_shell.cpp, with the personal page for any other index;
// a tab that moves in one has to move in the other.
QWidget *phoneTabPage(int tab)
{
    switch (tab) {
    case 0:
        return new TasksPage;
    case 1:
        return new RecordsPage;
    case 2:
        return new CalendarPage;
    case 3:
        return new StatsPage;
    default:
        return new ProfilePage;
    }
}

std::shared_ptr<ReminderChecker> makeReminderChecker(state::Ref &ref)
{
    // Built once in the root scope: every home shell starts and stops this same controller.
    return std::make_shared<FgReminderController>(&ref.container());
}

int reminderChecksStarted()
{
    return FgReminderController::checksStarted();
}

// The returned task ends when the sheet's own task does, and whatever that yields is dropped.
QCoro::Task<> showTaskEditSheet(QWidget *context, bool minimal)
{
    auto opening = TaskEditSheet::show(context, std::nullopt, std::nullopt, minimal);
    co_await opening;
}

QCoro::Task<bool> showRecordSheet(QWidget *context)
{
    // The leading :: is needed here and in the functions below that share a name with a global
    // one: without it the call would find this very function and recurse without end.
    auto opening = ::showRecordSheet(context);
    co_return co_await opening;
}

QCoro::Task<bool> confirmLogout(QWidget *context)
{
    // Not a coroutine: the task of the global function is passed straight on.
    return ::confirmLogout(context);
}

// Nothing is awaited, so the returned task is complete as soon as the call has returned and says
// nothing about what the user chose.
QCoro::Task<> showDeleteAccountDialog(QWidget *context)
{
    ::showDeleteAccountDialog(context);
    co_return;
}

QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count)
{
    auto asking = ::confirmDeleteTasks(context, count);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QDateTime>> showQuickPostpone(QWidget *context, QDateTime deadline, QDateTime)
{
    // The current deadline goes into the text: one on 5 March at 18:30 reads "延期至（当前 03-05
    // 18:30）".
    auto opening = openStandInSheet(context, QStringLiteral("QuickPostponeSheet"),
        QStringLiteral("延期至（当前 ") + deadline.toString(QStringLiteral("MM-dd HH:mm")) + QStringLiteral("）"));
    const QVariant picked = co_await opening;
    // Tests for the exact type rather than for convertibility, so a sheet closed without a value,
    // or with one of another type such as a string, counts as no choice.
    if (picked.metaType() == QMetaType::fromType<QDateTime>())
        co_return picked.toDateTime();
    co_return std::nullopt;
}

QCoro::Task<> showTaskSharePicker(QWidget *context, Task task, QDateTime now)
{
    // The order changes on the way: this function takes the task before the time, the global one
    // the time before the task.
    auto opening = ::showTaskSharePicker(context, now, std::move(task));
    co_await std::move(opening);
}

QCoro::Task<> showModuleEditSheet(QWidget *context, WorkModule module)
{
    auto opening = ::showModuleEditSheet(context, module);
    co_await opening;
}

QCoro::Task<> showModuleDetailSheet(QWidget *context, ModuleItem item)
{
    auto opening = ::showModuleDetailSheet(context, std::move(item));
    co_await opening;
}

QWidget *backupImportPage()
{
    return new BackupImportPage;
}

QCoro::Task<std::optional<QString>> showRadialMenu(
    QWidget *context, QPoint globalPos, QString hubLabel, QList<RadialItem> items)
{
    // Tap mode: the chosen item's id once the menu has closed, or none when it closed without a pick.
    ui::Completer<std::optional<QString>> done;
    QList<RadialActionItem> radial;
    for (const RadialItem &item : items)
        radial.append({item.id, item.label, item.icon, item.color, [done, id = item.id]() mutable { done.complete(id); }});
    RadialMenuSession *session = RadialActionMenu::show(context, globalPos, hubLabel, radial, true);
    // Without a session no handler would ever run, so waiting would never end.
    if (!session)
        co_return std::nullopt;
    QObject::connect(session, &RadialMenuSession::changed, session, [done, session]() mutable {
        // The empty answer is queued instead of given at once, which lets a pick handled in the
        // same turn of the event loop answer first. If it were given directly, a menu that reports
        // closing before it runs the item's action would lose the choice.
        if (session->closing())
            QMetaObject::invokeMethod(session, [done]() mutable { done.complete(std::nullopt); }, Qt::QueuedConnection);
    });
    // Covers a session that goes away before the queued call is delivered, since Qt drops such
    // calls together with their receiver. The awaiting caller then still gets its answer.
    QObject::connect(session, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}

// ---- batch operations: one transaction each, all or nothing -----------------------------------------

QCoro::Task<int> completeAll(TaskDao *dao, QList<qint64> ids)
{
    // The pointer is dereferenced right here, as in the three functions below, so a null dao is
    // not allowed.
    auto running = TaskBatchOps::completeAll(*dao, std::move(ids));
    co_return co_await std::move(running);
}

QCoro::Task<int> resumeAll(TaskDao *dao, QList<qint64> ids)
{
    auto running = TaskBatchOps::resumeAll(*dao, std::move(ids));
    co_return co_await std::move(running);
}

QCoro::Task<int> deleteAll(TaskDao *dao, QList<qint64> ids)
{
    auto running = TaskBatchOps::deleteAll(*dao, std::move(ids));
    co_return co_await std::move(running);
}

QCoro::Task<int> restoreAll(TaskDao *dao, QList<qint64> ids)
{
    auto running = TaskBatchOps::restoreAll(*dao, std::move(ids));
    co_return co_await std::move(running);
}

// ---- the mouse selection ---------------------------------------------------------------------------

namespace {

// The stretch of order from one id to the other, both ends included, whichever comes first. In the
// order 10, 20, 30, 40 the pair 40 and 20 has the positions 3 and 1, so mid(1, 3) gives 20, 30,
// 40. A pair that is found yields at least one id, so an empty list can only mean that one of them
// is not in the order.
QList<qint64> rangeBetween(qint64 a, qint64 b, const QList<qint64> &order)
{
    const qsizetype ia = order.indexOf(a);
    const qsizetype ib = order.indexOf(b);
    if (ia < 0 || ib < 0)
        return {};
    return order.mid(std::min(ia, ib), std::abs(ia - ib) + 1);
}

// Works on its own copy and returns it. The anchor moves to the tapped row even when the tap
// removes it, so a later shift tap measures from there.
Selection toggled(Selection s, qint64 id)
{
    if (s.ids.contains(id))
        s.ids.removeAll(id);
    else
        s.ids.append(id);
    s.anchor = id;
    return s;
}

} // namespace

// Decides what a tap does to the selection and returns whether it was used up; false leaves the
// selection untouched and the tap to the caller. Ctrl is tested before shift, so with both held
// the row is toggled. visibleOrder matters only for shift and has to be the order on screen, or
// the range would take in other rows than the user sees between the two.
bool SelectionNotifier::rowTap(qint64 id, bool ctrl, bool shift, const QList<qint64> &visibleOrder)
{
    const Selection old = state;
    if (ctrl) {
        state = toggled(old, id);
        return true;
    }
    if (shift) {
        // With no anchor yet the row is its own start, and the range is that row alone.
        const qint64 a = old.anchor.value_or(id);
        const QList<qint64> range = rangeBetween(a, id, visibleOrder);
        Selection next;
        if (!range.isEmpty()) {
            // The range replaces the old selection and the anchor stays put, so repeated shift
            // taps pivot on one row. In the order 10, 20, 30, 40 with the anchor at 20, a shift
            // tap on 40 selects 20, 30, 40 and a second one on 10 selects 10, 20.
            next.ids = range;
            next.anchor = a;
        } else {
            // The anchor is no longer among the visible rows, or the tapped row is not in the
            // order. There is nothing to span, so the row joins the present selection and becomes
            // the new anchor.
            next = old;
            if (!next.ids.contains(id))
                next.ids.append(id);
            next.anchor = id;
        }
        state = next;
        return true;
    }
    // Once something is selected a plain tap toggles as well. Toggling off the last row empties
    // the selection, and the next plain tap goes back to the caller.
    if (!old.ids.isEmpty()) {
        state = toggled(old, id);
        return true;
    }
    return false;
}

// Replaces the selection with the given ids in their order, each taken once. No anchor is set, so
// a shift tap straight afterwards starts at the tapped row and leaves only that one selected.
void SelectionNotifier::selectAll(const QList<qint64> &ids)
{
    Selection s;
    for (qint64 id : ids)
        if (!s.ids.contains(id))
            s.ids.append(id);
    state = s;
}

void SelectionNotifier::clear()
{
    // Writes only if there is something to clear, which avoids a needless state change. The anchor
    // is tested separately because toggling off the last row leaves it set without any ids.
    if (!state->ids.isEmpty() || state->anchor)
        state = Selection();
}

// ---- lists, bars and bodies ----------------------------------------------------------------------

namespace {

// The callbacks of the shown list, renewed on every update, so rows always reach the current ones.
class RowCallbackHolder : public QObject
{
public:
    explicit RowCallbackHolder(QObject *parent)
        : QObject(parent)
    {
        // taskListView finds the holder again by this name, so the two strings have to stay equal.
        setObjectName(QStringLiteral("shell-row-callbacks"));
    }
    RowCallbacks callbacks;
};

// The gestures are fixed when a view is built, so they capture the holder and look up its
// callbacks at the time of the tap. A tap does nothing if the holder is gone or the callback is
// empty. The leading tap of the shell's callbacks is what the view calls toggling done.
TaskRowGestures gesturesFor(RowCallbackHolder *holder)
{
    QPointer<RowCallbackHolder> h(holder);
    TaskRowGestures g;
    g.onTap = [h](const TaskLineItem &item) {
        if (h && h->callbacks.onTap)
            h->callbacks.onTap(item);
    };
    g.onSecondaryTapDown = [h](const TaskLineItem &item, QPoint pos) {
        if (h && h->callbacks.onSecondaryTap)
            h->callbacks.onSecondaryTap(item, pos);
    };
    g.onToggleDone = [h](const TaskLineItem &item) {
        if (h && h->callbacks.onLeadingTap)
            h->callbacks.onLeadingTap(item);
    };
    return g;
}

TaskIdSet idSetOf(const QSet<qint64> &ids)
{
    // A QSet has no fixed order; sorting gives equal selections the same sequence.
    TaskIdSet out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Updates existing when it is already the right kind of view and builds a new one otherwise, also
// when existing is null. The caller has to compare the returned pointer with the old one: a view
// of the other kind is neither reused nor deleted here. The hint and the gestures are passed only
// when a view is built, while rows, selection and callbacks are set on every call.
QWidget *taskListView(const TaskListViewArgs &args, QWidget *existing)
{
    // Keeps two cases apart: no value outside selection mode, and an empty set in the mode with
    // nothing picked yet.
    const std::optional<TaskIdSet> selected
        = args.selectionMode ? std::optional<TaskIdSet>(idSetOf(args.selectedIds)) : std::nullopt;
    QWidget *view = nullptr;
    if (args.todo) {
        auto *todo = dynamic_cast<TodoListView *>(existing);
        if (!todo) {
            // The view's constructor wants the gestures and these want the holder, so the holder
            // comes first and without a parent. Parenting it to the view afterwards ties their
            // lifetimes and lets the lookup below find it.
            auto *holder = new RowCallbackHolder(nullptr);
            todo = new TodoListView(args.hint, gesturesFor(holder));
            holder->setParent(todo);
        }
        todo->setItems(args.rows, args.now);
        todo->setSelection(args.selectionMode, selected);
        view = todo;
    } else {
        auto *timeline = dynamic_cast<TimelineView *>(existing);
        if (!timeline) {
            auto *holder = new RowCallbackHolder(nullptr);
            timeline = new TimelineView(args.hint, gesturesFor(holder));
            holder->setParent(timeline);
        }
        timeline->setGroups(args.groups);
        timeline->setSelection(args.selectionMode, selected);
        view = timeline;
    }
    // Serves both cases: it gives a new view its first callbacks and replaces those of a reused
    // one. The search stays with direct children, so a holder deeper inside the view is not taken
    // by mistake.
    if (auto *holder = view->findChild<RowCallbackHolder *>(QStringLiteral("shell-row-callbacks"), Qt::FindDirectChildrenOnly))
        holder->callbacks = args.callbacks;
    return view;
}

QWidget *taskSelectionBar(const SelectionBarArgs &args)
{
    TaskSelectionBarActions actions;
    actions.onSelectAll = args.onSelectAll;
    actions.onExit = args.onExit;
    actions.onDelete = args.onDelete;
    actions.onComplete = args.onComplete;
    actions.onShare = args.onShare;
    return new TaskSelectionBar(args.count, actions, args.hint);
}

QWidget *desktopFilterPanel(std::function<void()> onClose)
{
    return new DesktopFilterPanel(std::move(onClose));
}

QWidget *dutyFoldBar()
{
    return new DutyFoldBar;
}

QWidget *taskHeaderCard(const Task &task, QWidget *parent)
{
    return new TaskHeaderCard(task, true, parent);
}

QWidget *taskDetailModules(const Task &task, QWidget *parent)
{
    return new TaskDetailModules(task, true, parent);
}

QWidget *taskActionBar(const Task &task, std::function<void()> onDeleted, QWidget *parent)
{
    return new TaskActionBar(task, true, std::move(onDeleted), parent);
}

QWidget *dutyLedgerCard()
{
    return new DutyLedgerCard(false);
}

QWidget *fileManagerDesktopView()
{
    return new FileManagerDesktopView;
}

QWidget *knowledgeView()
{
    return new KnowledgeView;
}

QWidget *calendarBoard()
{
    return new CalendarBoard(true);
}

QWidget *recordsView()
{
    return new RecordsView(true);
}

QWidget *moduleListView(WorkModule module, std::function<void(const ModuleItem &)>)
{
    // The view starts with an empty handler because the real one needs a pointer to the view
    // itself, as the context of the sheet. That pointer is guarded, so a tap delivered after the
    // view has gone opens nothing.
    auto *view = new ModuleListView(module, {});
    QPointer<ModuleListView> self(view);
    // The desktop pane opens a tapped record in the detail sheet, not on a page of its own.
    view->setOnTap([self](const ModuleItem &item) {
        if (self)
            async::spawn(::showModuleDetailSheet(self, item), QStringLiteral("[shell]"));
    });
    return view;
}

QWidget *statsView(std::function<void(QString)> openDomain)
{
    // Passes on only the key and leaves out the widget the view hands over as well. With an empty
    // openDomain a tap has no effect.
    return new StatsView([openDomain](QWidget *, const QString &key) {
        if (openDomain)
            openDomain(key);
    });
}

QWidget *weeklyView()
{
    return new WeeklyView(true);
}

QWidget *profileUserCard()
{
    return new ProfileUserCard;
}

QWidget *settingsHub()
{
    return new SettingsHub(false, true, true);
}

} // namespace shellseams
