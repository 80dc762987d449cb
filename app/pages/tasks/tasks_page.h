// The workbench of the phone layout, tab 0 of the home shell: the tasks outside the recycle bin as a
// timeline grouped by due state or as a to-do list (newest registered first), with the status,
// category and department filters and their counters, the touch selection mode with its bar, the
// menu on long press or right click, pull-to-refresh and the way to a task's detail page. It shows
// what the task holders give and changes data only through TaskDao and the batch operations.
#pragma once

#include "pages/tasks/desktop_pointing.h"
#include "core/logic/tasks/task_selection.h"
#include "providers/task_providers.h"

#include "platform/async/stream.h"
#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ActiveFilterChipsBar;
class RadialMenuSession;
class HomeTodayBar;
class QScrollArea;
class QVariantAnimation;
class TaskFilterPanel;
class TaskFunnelButton;
class TaskListSection;
class TaskModeSwitcher;
class TaskModeToggle;
class TaskSelectionBar;
class DesktopPointingArea;
class PullToRefresh;

class TasksPage : public QWidget
{
    Q_OBJECT
public:
    explicit TasksPage(QWidget *parent = nullptr);
    ~TasksPage() override;

    // Page state, for the shell and for tests.
    bool selectionMode() const { return _selectionMode; }
    const TaskIdSet &selectedIds() const { return _selected; }
    std::optional<qint64> anchorId() const { return _anchor; }
    bool filterPanelOpen() const { return _panelOpen; }
    bool menuOpen() const { return _menuOpen; }
    TaskListSection *section() const;
    QScrollArea *scrollArea() const { return _scroll; }

    // The operations of the page (the menu's actions and the bar's buttons run these).
    void enterSelectMode(qint64 id);
    void exitSelectMode();
    void selectAllVisible();
    // The ids in the order the current form shows them, folded groups included.
    QList<qint64> visibleOrder() const;
    QCoro::Task<> runComplete(TaskIdSet ids);
    QCoro::Task<> runResume(TaskIdSet ids);
    QCoro::Task<> runDelete(TaskIdSet ids);
    QCoro::Task<> runPostpone(TaskLineItem row);
    // The pull-to-refresh: the overdue scan, with the indicator shown until it is done.
    QCoro::Task<> refresh();
    void setFilterPanelOpen(bool open);
    void clearAllFilters();

    // At least 420 wide: the long press opens the menu at once and the bar offers sharing.
    bool isWideWindow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void bind();
    void buildSection(TaskListMode mode, bool animated);
    void feedSection();
    void listenToRows();
    bool rowsPending();
    void showPending();
    void applySelection();
    void updateFilterState();
    void updateSelectionBar();
    void placePanel();
    void dropVanishedFilter(bool department, const state::AsyncValue<QStringList> &list);

    void onTapItem(const TaskLineItem &item);
    void onToggleDone(const TaskLineItem &item);
    void onLongPressStart(const TaskLineItem &item, QPoint globalPos);
    void onSecondaryTap(const TaskLineItem &item, QPoint globalPos);
    QCoro::Task<> openMenu(TaskLineItem item, QPoint globalPos, bool tapMode);
    QCoro::Task<> runBatchShare(TaskIdSet ids);

    state::Consumer _consumer {this};
    bool _bound = false;
    async::Subscription _rowsSubscription;
    // Told when the rows of the form shown are made, also when they equal the rows held.
    async::Subscription _rowsSettled;

    bool _selectionMode = false;
    TaskIdSet _selected;
    std::optional<qint64> _anchor;
    std::shared_ptr<DesktopPointingHandle> _pointing = std::make_shared<DesktopPointingHandle>();
    // Set while the menu of a long press or right click is open (the drag session's place).
    bool _menuOpen = false;
    QPointer<RadialMenuSession> _session; // the open drag session, none in tap mode
    bool _panelOpen = false;
    TaskListMode _mode = TaskListMode::timeline;

    QWidget *_tint = nullptr;
    double _tintLevel = 0;
    QVariantAnimation *_tintAnim = nullptr;
    QScrollArea *_scroll = nullptr;
    DesktopPointingArea *_area = nullptr;
    PullToRefresh *_pull = nullptr;
    TaskFunnelButton *_funnel = nullptr;
    TaskModeToggle *_toggle = nullptr;
    HomeTodayBar *_todayBar = nullptr;
    QWidget *_anchorLink = nullptr;
    ActiveFilterChipsBar *_chips = nullptr;
    QWidget *_selectionSlot = nullptr;
    TaskSelectionBar *_selectionBar = nullptr;
    TaskModeSwitcher *_switcher = nullptr;
    QWidget *_barrier = nullptr;
    QPointer<TaskFilterPanel> _panel;
    QWidget *_refreshIndicator = nullptr;
};
