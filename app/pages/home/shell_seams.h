// Where the home shell meets the screens and operations of its neighbours. Each neighbour has one
// function here; until its own code is in the program the function gives a stand-in (a widget
// named "pending-" + the neighbour's class name, or an operation that does the least the shell
// relies on), so swapping in the real one touches this file only.
#pragma once

#include "core/db/module_items.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/timeline_records.h"
#include "core/models/task_enums.h"

#include "platform/state/state.h"

#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class TaskDao;

namespace shellseams {

// ---- wrappers of the home shell ------------------------------------------------------------------

// RootBackGuard: shows its child unchanged.
QWidget *rootBackGuard(QWidget *child);
// GuestFirstRunGuide: the guide around the home screens; the child is shown inside it.
QWidget *guestFirstRunGuide(QWidget *child);

// ---- the phone tabs ------------------------------------------------------------------------------

// The page of a phone tab (0 TasksPage, 1 RecordsPage, 2 CalendarPage, 3 StatsPage, 4 ProfilePage).
QWidget *phoneTabPage(int tab);

// ---- the foreground due reminder -----------------------------------------------------------------

// FgReminderController: started by the home shell; its check runs at start and on every return to
// the foreground.
class ReminderChecker
{
public:
    virtual ~ReminderChecker() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual QCoro::Task<> check() = 0;
};
std::shared_ptr<ReminderChecker> makeReminderChecker(state::Ref &ref);
// One checker for the whole run, whichever home shell starts it.
extern const state::Provider<std::shared_ptr<ReminderChecker>> reminderCheckerProvider;
// How many checks the checker has started (for tests of the shell's start and resume).
int reminderChecksStarted();

// ---- sheets and dialogs of neighbours ------------------------------------------------------------

// TaskEditSheet::show for a new task; completes when the sheet closes.
QCoro::Task<> showTaskEditSheet(QWidget *context, bool minimal);
// showRecordSheet; true when a recording was saved.
QCoro::Task<bool> showRecordSheet(QWidget *context);
// confirmLogout: true only when "退出" was pressed.
QCoro::Task<bool> confirmLogout(QWidget *context);
// DeleteAccountDialog; completes when it closes.
QCoro::Task<> showDeleteAccountDialog(QWidget *context);
// confirmDeleteTasks: true only when the user confirmed.
QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count);
// QuickPostponeSheet::show; the picked deadline, or none.
QCoro::Task<std::optional<QDateTime>> showQuickPostpone(QWidget *context, QDateTime deadline, QDateTime now);
// showTaskSharePicker; completes when the picker closes.
QCoro::Task<> showTaskSharePicker(QWidget *context, Task task, QDateTime now);
// showModuleEditSheet for a new record of the module.
QCoro::Task<> showModuleEditSheet(QWidget *context, WorkModule module);
// showModuleDetailSheet for one record.
QCoro::Task<> showModuleDetailSheet(QWidget *context, ModuleItem item);
// The BackupImportPage, the content of the desktop import dialog.
QWidget *backupImportPage();

// ---- the radial action menu ----------------------------------------------------------------------

struct RadialItem
{
    QString id;
    QString label;
    QColor color;
    QString icon;
};
// RadialActionMenu in tap mode at a global position; the chosen item's id, or none.
QCoro::Task<std::optional<QString>> showRadialMenu(
    QWidget *context, QPoint globalPos, QString hubLabel, QList<RadialItem> items);

// ---- the batch operations and the desktop selection ----------------------------------------------

// TaskBatchOps: each returns how many tasks it changed.
QCoro::Task<int> completeAll(TaskDao *dao, QList<qint64> ids);
QCoro::Task<int> resumeAll(TaskDao *dao, QList<qint64> ids);
QCoro::Task<int> deleteAll(TaskDao *dao, QList<qint64> ids);
QCoro::Task<int> restoreAll(TaskDao *dao, QList<qint64> ids);

// What the pointing area recorded at the latest pointer-down (DesktopPointingState).
enum class PointerKind { mouse, trackpad, touch, stylus };
struct PointingState
{
    std::optional<PointerKind> kind;
    bool ctrl = false;
    bool shift = false;
};

// desktopTaskSelectionProvider: the selected ids in the order they were added, and the anchor.
struct Selection
{
    QList<qint64> ids;
    std::optional<qint64> anchor;
    bool operator==(const Selection &) const = default;
};
class SelectionNotifier : public state::Notifier<Selection>
{
public:
    Selection build() { return {}; }
    // taskRowTapForSelection; true when the tap was used by the selection.
    bool rowTap(qint64 id, bool ctrl, bool shift, const QList<qint64> &visibleOrder);
    void selectAll(const QList<qint64> &ids);
    void clear();
};
extern const state::NotifierProvider<SelectionNotifier> selectionProvider;

// ---- the lists and bars of the middle column -----------------------------------------------------

struct RowCallbacks
{
    std::function<void(const TaskLineItem &)> onTap;
    std::function<void(const TaskLineItem &, QPoint globalPos)> onSecondaryTap;
    std::function<void(const TaskLineItem &)> onLeadingTap; // the to-do list's leading circle
};
struct TaskListViewArgs
{
    bool todo = false;
    QList<TimelineGroupData> groups; // timeline
    QList<TaskLineItem> rows; // to-do
    QDateTime now;
    QString hint;
    RowCallbacks callbacks;
    bool selectionMode = false;
    QSet<qint64> selectedIds;
};
// TimelineView or TodoListView: a new view, or `existing` brought up to date when it can be.
QWidget *taskListView(const TaskListViewArgs &args, QWidget *existing);

struct SelectionBarArgs
{
    int count = 0;
    QString hint;
    std::function<void()> onSelectAll, onExit, onDelete, onComplete, onShare;
};
// TaskSelectionBar.
QWidget *taskSelectionBar(const SelectionBarArgs &args);
// DesktopFilterPanel, closed by its cross through onClose.
QWidget *desktopFilterPanel(std::function<void()> onClose);
// DutyFoldBar.
QWidget *dutyFoldBar();

// ---- the bodies of the detail pane ---------------------------------------------------------------

// The parent is in the tree already: these blocks find their state scope when they are made.
QWidget *taskHeaderCard(const Task &task, QWidget *parent);
QWidget *taskDetailModules(const Task &task, QWidget *parent);
QWidget *taskActionBar(const Task &task, std::function<void()> onDeleted, QWidget *parent);
QWidget *dutyLedgerCard();
QWidget *fileManagerDesktopView();
QWidget *knowledgeView();
QWidget *calendarBoard();
QWidget *recordsView();
// ModuleListView of the module, newest first; onRow gets the tapped record.
QWidget *moduleListView(WorkModule module, std::function<void(const ModuleItem &)> onRow);
QWidget *statsView(std::function<void(QString domain)> openDomain);
QWidget *weeklyView();
QWidget *profileUserCard();
// SettingsHub with show-logout false, show-recycle-bin true and show-desktop-import true.
QWidget *settingsHub();

} // namespace shellseams
