// The task column of the desktop shell: a header of circular buttons with the section title and the
// search field, the chips of the active filters, the selection bar, the today-duty bar on the
// workbench, and the task list in its timeline or to-do form filtered by the search. Mouse and
// trackpad clicks select rows; a right click opens the task menu, or the batch menu while tasks are
// selected; the column runs the batch actions with their toasts and undo.
#pragma once

#include "core/logic/tasks/timeline_records.h"
#include "pages/share/radial_action_menu.h"
#include "pages/tasks/desktop_pointing.h"
#include "providers/desktop_providers.h"
#include "providers/task_selection_providers.h"
#include "providers/task_providers.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
class QVBoxLayout;
class SearchFocusHandle;
class VBtn;
class DesktopSearchPill;

// The ids of the rows in the order shown: the to-do rows in to-do mode, else every row of every
// timeline group, group after group.
QList<qint64> desktopVisibleOrder(state::ProviderContainer &container);

// The batch menu's entries for a selection, with the statuses looked up among the visible rows (an
// id without a visible row counts as not done).
struct BatchMenuPlan
{
    QList<qint64> all;
    QList<qint64> done;
    QList<qint64> notDone;
    QList<RadialActionItem> items;
};

BatchMenuPlan desktopBatchMenuPlan(const QList<qint64> &selected, const QList<TaskLineItem> &visibleRows);

class DesktopMidColumn : public QWidget
{
    Q_OBJECT
public:
    DesktopMidColumn(SearchFocusHandle *searchFocus, QWidget *parent = nullptr);
    ~DesktopMidColumn() override;

    // The handlers of the list.
    void _onMidItemTap(const TaskLineItem &row);
    void _onMidSecondaryTap(const TaskLineItem &row, QPoint globalPos);
    QCoro::Task<> _showTaskActionMenu(TaskLineItem row, QPoint globalPos);
    QCoro::Task<> _showBatchActionMenu(QPoint globalPos);
    QCoro::Task<> _runBatchComplete(QList<qint64> ids);
    QCoro::Task<> _runBatchResume(QList<qint64> ids);
    QCoro::Task<> _runBatchDelete(QList<qint64> ids);
    QCoro::Task<> _runBatchShare(QList<qint64> ids);
    void _toggleDoneFromList(const TaskLineItem &row);
    QCoro::Task<> openFilterPanel();

    // What the pointing area recorded at the latest pointer-down in the list.
    const DesktopPointingState &pointing() const { return _pointing; }
    DesktopSearchPill *searchPill() const { return _pill; }
    // A parked column is kept out of sight: it builds nothing until it is shown again, and then
    // brings what changed meanwhile up to date at once.
    void setParked(bool parked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void watchRows();
    void refreshHeader();
    void refreshChips();
    void refreshSelectionBar();
    void refreshList();
    bool rowsPending();
    QList<TaskLineItem> visibleRows() const;
    bool stillShown() const;
    TaskDao *dao();
    void toastCompleted(int n, QList<qint64> changed);

    state::Consumer _consumer {this};
    VBtn *_sideToggle;
    AppText *_title;
    DesktopSearchPill *_pill;
    VBtn *_funnel;
    VBtn *_mode;
    VBtn *_add;
    VBtn *_panelToggle;
    QWidget *_chips;
    QWidget *_selectionSlot;
    QPointer<QWidget> _selectionBar;
    QWidget *_dutySlot;
    QWidget *_listArea;
    QVBoxLayout *_listBox;
    QPointer<QWidget> _list;
    QPointer<QWidget> _empty;
    QPointer<QWidget> _error;
    DesktopPointingState _pointing;
    bool _filterDialogOpen = false;
    bool _parked = false;
    bool _staleWhileParked = false;

    DesktopLayoutState _layout;
    DesktopSection _section = DesktopSection::workbench;
    QList<TimelineGroupData> _groups;
    QList<TaskLineItem> _rows;
    // Only the rows of the form shown are computed; the subscription follows the form.
    async::Subscription _rowsWatch;
    // Told when the rows of the form shown are made, also when they equal the rows held.
    async::Subscription _rowsSettled;
    bool _rowsArrived = false;
    TaskListMode _listMode = TaskListMode::timeline;
    TaskSelectionState _selection;
    QString _search;
    bool _tasksLoading = true;
    // The Chinese text of the failed read of the tasks; empty while the read succeeds.
    QString _tasksError;
    std::optional<QString> _category;
    TaskFilter _status = TaskFilter::all;
    bool _chipsVisible = true;
    QDateTime _now;
};
