/*
 * Builds the task page once and then keeps it in step with the providers. Binding waits until a
 * provider container can be found; from then on changes of data end in feedSection, changes of the
 * filters in updateFilterState and changes of the selection in applySelection. Row gestures come
 * back through the callbacks made in buildSection and lead to the selection, the detail page or
 * the radial menu, whose actions start the run coroutines that write through the TaskDao and
 * report by toast. Code that touches the page after a wait holds it in a QPointer, because the
 * page may be gone by then.
 */
#include "pages/tasks/tasks_page.h"

#include "pages/route_names.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "pages/duty/duty_cards.h"
#include "core/db/app_database.h"
#include "core/utils/date_util.h"
#include "design_system/app_motion.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/theme_scope.h"
#include "pages/search/task_search_sheet.h"
#include "pages/tasks/home_today_bar.h"
#include "pages/tasks/pull_to_refresh.h"
#include "pages/tasks/quick_postpone_sheet.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_batch_ops.h"
#include "pages/tasks/task_filter_widgets.h"
#include "pages/tasks/task_list_section.h"
#include "pages/tasks/task_selection_bar.h"
#include "pages/tasks/timeline_view.h"
#include "pages/tasks/todo_list_view.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/core_providers.h"
#include "providers/data_providers.h"

#include "pages/share/radial_action_menu.h"
#include "pages/share/task_share_picker.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "platform/ui/sheet_rule.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kTag = QStringLiteral("[tasks]");
const QString kFailed = QStringLiteral("操作失败，请重试");

// The number appears from two on: 3 gives the word followed by "3 条", while 1 gives the bare word.
QString counted(const QString &word, int n)
{
    return n > 1 ? word + QLatin1Char(' ') + QString::number(n) + QStringLiteral(" 条") : word;
}

// The page's fill over the shared background: transparent in the timeline form, the to-do tint in
// the to-do form, crossfaded by the page.
class TintLayer : public QWidget
{
public:
    // The level stays in the page's own field and is read through the pointer at each paint, so
    // whoever changes it must also call update() on this layer.
    explicit TintLayer(const double *level)
        : _level(level)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (*_level <= 0)
            return;
        QPainter p(this);
        const QColor tint = AppModeTint::todoPage(PaletteContextExt::palette(this));
        // The level scales the tint's own alpha: an alpha of 0.4 at level 0.5 is painted with 0.2.
        p.fillRect(rect(), withOpacity(tint, tint.alphaF() * *_level));
    }

private:
    const double *_level;
};

// The full-page barrier under the open filter panel; a tap closes the panel.
class PanelBarrier : public QWidget
{
public:
    explicit PanelBarrier(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("tasks-filter-panel-barrier"));
        setAccessibleName(QStringLiteral("关闭筛选"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(argb(0xFF1F3A66), 0.12));
    }
    // Accepting the press keeps it from going on to the page and brings the release here, where
    // the tap is reported.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && _onTap) {
            // The copy keeps the function alive while it runs, even if the call changes or
            // destroys this barrier.
            auto tap = _onTap;
            tap();
        }
    }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    std::function<void()> _onTap;
};

// A neighbour's screen that this build does not have yet, opened where the page would open it.
[[maybe_unused]] ui::SheetAction menuAction(const char *id, const QString &label, const char *icon, bool destructive = false)
{
    ui::SheetAction a;
    a.id = QString::fromLatin1(id);
    a.label = label;
    a.icon = QString::fromLatin1(icon);
    a.destructive = destructive;
    return a;
}

} // namespace

// Builds the whole widget tree without reading a provider, since a page created without a parent
// may not reach a container yet. The layers are nested from the outside in: shared background,
// tint, pointing area, scroll area, content.
TasksPage::TasksPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tasks-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _tint = new TintLayer(&_tintLevel);
    auto *tintBox = new QVBoxLayout(_tint);
    tintBox->setContentsMargins(0, 0, 0, 0);
    _tintAnim = new QVariantAnimation(this);
    _tintAnim->setDuration(250);
    _tintAnim->setEasingCurve(appEaseCurve());
    connect(_tintAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _tintLevel = v.toDouble();
        _tint->update();
    });

    // _pointing is shared with the area; onTapItem reads the device and the modifier keys of the
    // press from it.
    _area = new DesktopPointingArea(_pointing);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("tasks-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content leave their background unfilled, or they would cover the tint
    // and the shared background beneath.
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("tasks-content"));
    content->setAutoFillBackground(false);
    // Its parts stand from the top down and it paints nothing itself: when the list grows or
    // shrinks, only what moved is repainted, not the whole page in view.
    content->setAttribute(Qt::WA_StaticContents);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);

    CompactTopBarOptions bar;
    bar.title = QStringLiteral("工作台");
    bar.titleSize = 15;
    bar.showSearch = true;
    bar.onSearch = [this] { async::spawn(showTaskSearchSheet(this), kTag); };
    bar.showAdd = true;
    bar.addLabel = QStringLiteral("新建任务");
    bar.onAdd = [this] { async::spawn(TaskEditSheet::show(this, std::nullopt, std::nullopt, true), kTag); };
    auto *topBar = new CompactTopBar(std::move(bar));
    topBar->setObjectName(QStringLiteral("tasks-top-bar"));
    column->addWidget(topBar);

    _funnel = new TaskFunnelButton([this] { setFilterPanelOpen(!_panelOpen); });
    // A tap changes the provider and nothing else. The listener set up in bind does the visible
    // switch, so a change of the mode from elsewhere takes the same path.
    _toggle = new TaskModeToggle([this] { _consumer.container().read(taskListModeProvider.notifier()).toggle(); });
    _todayBar = new HomeTodayBar(_funnel, _toggle);
    column->addWidget(_todayBar);
    // A marker without height that sits just below the today bar. It scrolls with the content, and
    // placePanel takes its position as the top edge for the filter panel.
    _anchorLink = new QWidget;
    _anchorLink->setObjectName(QStringLiteral("tasks-filter-anchor"));
    _anchorLink->setFixedHeight(0);
    column->addWidget(_anchorLink);
    _chips = new ActiveFilterChipsBar([this] { setFilterPanelOpen(!_panelOpen); });
    column->addWidget(_chips);
    // The slot keeps its place in the column while the bar comes and goes. Hidden, it takes its 9
    // px bottom margin away too, so no gap is left above the duty bar.
    _selectionSlot = new QWidget;
    auto *slotBox = new QVBoxLayout(_selectionSlot);
    slotBox->setContentsMargins(0, 0, 0, 9);
    _selectionSlot->setVisible(false);
    column->addWidget(_selectionSlot);
    column->addWidget(new DutyFoldBar);
    column->addSpacing(8);
    _switcher = new TaskModeSwitcher;
    column->addWidget(_switcher);
    // Takes the spare height, so that a short list stays at the top instead of being spread over
    // the viewport.
    column->addStretch(1);
    _scroll->setWidget(content);
    // Taps on these land between, around or below the rows.
    DesktopPointingArea::markBlank(content);
    DesktopPointingArea::markBlank(_switcher);
    _area->setChild(_scroll);
    tintBox->addWidget(_area);
    outer->addWidget(new AppPageBackground(_tint));

    _pull = new PullToRefresh(_scroll, [this] { return refresh(); });

    // The barrier belongs to no layout, so that it can lie over the whole page; its geometry is
    // set by hand in resizeEvent and when the panel opens.
    _barrier = new PanelBarrier([this] { setFilterPanelOpen(false); });
    _barrier->setParent(this);
    _barrier->hide();

    // The first of three chances to bind; the others are a change of parent and the show event.
    // bind returns at once when it has already run, so trying again does no harm.
    if (state::findContainer(this))
        bind();
}

TasksPage::~TasksPage() = default;

bool TasksPage::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && state::findContainer(this))
        bind();
    return QWidget::event(event);
}

void TasksPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
    // The bar's hint and share pill depend on the window's width, which may have changed while the
    // page was hidden.
    updateSelectionBar();
}

void TasksPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _barrier->setGeometry(rect());
    placePanel();
    // Crossing the wide edge changes the hint and decides whether batch sharing is offered, so a
    // resize has to rebuild the actions too.
    updateSelectionBar();
}

TaskListSection *TasksPage::section() const
{
    return _switcher->current();
}

// Judges the window, not the page, which may be narrower. Without a navigator the width of the
// top-level window stands in.
bool TasksPage::isWideWindow() const
{
    const ui::Navigator *nav = ui::Navigator::of(this);
    const int w = nav ? nav->windowWidth() : window()->width();
    return ui::isWide(w, ui::WideEdge::AtLeast);
}

// ---- binding -------------------------------------------------------------------------------------

void TasksPage::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    // Set before anything is built: feedSection and updateFilterState return early while it is
    // false, and the buildSection call below would leave its section unfed.
    _bound = true;
    _todayBar->bind();
    _chips->bind();
    _mode = _consumer.read(taskListModeProvider);
    buildSection(_mode, false);
    // The first level is set directly, so the page opens in the colour of its form; the animation
    // is for later switches.
    _tintLevel = _mode == TaskListMode::todo ? 1 : 0;
    _toggle->setMode(_mode);

    _consumer.listen(taskListModeProvider, [this](TaskListMode mode) {
        // A notice with the same mode must not get through, or the section would be rebuilt and
        // the fade restarted for nothing.
        if (mode == _mode)
            return;
        _mode = mode;
        _toggle->setMode(mode);
        _tintAnim->stop();
        // Starts from the level reached so far: switching back while it stands at 0.6 fades from
        // 0.6 to 0 instead of jumping to 1 first.
        _tintAnim->setStartValue(_tintLevel);
        _tintAnim->setEndValue(mode == TaskListMode::todo ? 1.0 : 0.0);
        _tintAnim->start();
        buildSection(mode, true);
        listenToRows();
    });
    // The to-do list is fed with the current time, so it has to be fed again when the clock moves
    // on. feedSection hands no time to the timeline.
    _consumer.listen(nowProvider, [this](const auto &) {
        if (_mode == TaskListMode::todo)
            feedSection();
    });
    _consumer.listen(todoDoneCollapsedProvider, [this](const auto &) {
        if (_mode == TaskListMode::todo)
            feedSection();
    });
    listenToRows();
    // The timeline header takes its number from these counts, which can change while the rows stay
    // equal.
    _consumer.listen(taskFilterCountsProvider, [this](const auto &) { feedSection(); });
    // A failed read leaves the rows as they were (none): only the tasks themselves tell of it.
    _consumer.listen(tasksProvider, [this](const auto &) { feedSection(); });
    auto filters = [this](const auto &) { updateFilterState(); };
    _consumer.watch(taskFilterProvider, filters);
    _consumer.watch(categoryFilterProvider, filters);
    _consumer.watch(departmentFilterProvider, filters);
    // A chosen department or category that is no longer listed is dropped, once the list has
    // arrived: the empty list of a query still loading would otherwise wipe the kept category at
    // every start.
    _consumer.watch(departmentsProvider,
        [this](const state::AsyncValue<QStringList> &v) { dropVanishedFilter(true, v); });
    _consumer.watch(allCategoriesProvider,
        [this](const state::AsyncValue<QStringList> &v) { dropVanishedFilter(false, v); });
}

void TasksPage::listenToRows()
{
    // Only the rows of the form shown are kept computed: the other form's rows are not built on
    // every change of the tasks.
    state::ProviderContainer &scope = _consumer.container();
    QPointer<TasksPage> self = this;
    auto again = [self](const auto &) {
        if (self)
            self->feedSection();
    };
    auto settled = [self] {
        if (self)
            self->showPending();
    };
    // Both handles are emptied before new ones are made, so the rows of the form just left are
    // released before those of the new form are listened to.
    _rowsSettled = {};
    _rowsSubscription = {};
    if (_mode == TaskListMode::timeline) {
        _rowsSubscription = scope.listen(timelineGroupsProvider, again, false);
        _rowsSettled = scope.onSettled(timelineGroupsProvider, settled);
    } else {
        _rowsSubscription = scope.listen(todoItemsProvider, again, false);
        _rowsSettled = scope.onSettled(todoItemsProvider, settled);
    }
}

void TasksPage::dropVanishedFilter(bool department, const state::AsyncValue<QStringList> &list)
{
    // Without a value, as after a failed first read, there is nothing to compare with, so the
    // choice is kept.
    if (list.isLoading() || !list.hasValue())
        return;
    state::ProviderContainer &scope = _consumer.container();
    if (department) {
        const std::optional<QString> chosen = scope.read(departmentFilterProvider);
        // With "A" chosen, a finished list of "B" and "C" drops the choice, and so does a finished
        // list that is empty. Without a choice nothing is written.
        if (chosen && !list.optionalValue()->contains(*chosen))
            scope.read(departmentFilterProvider.notifier()).set(std::nullopt);
    } else {
        const std::optional<QString> chosen = scope.read(categoryFilterProvider);
        if (chosen && !list.optionalValue()->contains(*chosen))
            scope.read(categoryFilterProvider.notifier()).set(std::nullopt);
    }
}

// Makes a new section for the form and gives it callbacks that find the page through a QPointer,
// so a row that outlives the page does nothing. Called once from bind and again at each change of
// the mode.
void TasksPage::buildSection(TaskListMode mode, bool animated)
{
    QPointer<TasksPage> self = this;
    TaskRowGestures g;
    g.onTap = [self](const TaskLineItem &item) {
        if (self)
            self->onTapItem(item);
    };
    g.onToggleDone = [self](const TaskLineItem &item) {
        if (self)
            self->onToggleDone(item);
    };
    g.onLongPressStart = [self](const TaskLineItem &item, QPoint pos) {
        if (self)
            self->onLongPressStart(item, pos);
    };
    // A drag session of the radial menu follows the press that opened it: moves, the release, a cancel.
    g.onLongPressMove = [self](const TaskLineItem &, QPoint pos) {
        if (self && self->_session)
            self->_session->handleMove(pos);
    };
    g.onLongPressEnd = [self](const TaskLineItem &) {
        if (!self || !self->_session)
            return;
        // Let go beside every sector: the menu stays open for a tap; over one: its action runs.
        if (self->_session->active())
            self->_session->handleUp();
        else
            self->_session->startDwell();
    };
    g.onLongPressCancel = [self](const TaskLineItem &) {
        if (self && self->_session)
            self->_session->close();
    };
    g.onSecondaryTapDown = [self](const TaskLineItem &item, QPoint pos) {
        if (self)
            self->onSecondaryTap(item, pos);
    };
    auto *section = new TaskListSection(mode, std::move(g));
    DesktopPointingArea::markBlank(section);
    // The section may lack either view, depending on its form, hence the null tests.
    if (section->timeline())
        DesktopPointingArea::markBlank(section->timeline());
    if (section->todo())
        DesktopPointingArea::markBlank(section->todo());
    // Has to come first: the three calls below work on section(), which asks the switcher for its
    // current one.
    _switcher->show(section);
    Q_UNUSED(animated);
    feedSection();
    applySelection();
    updateFilterState();
}

// Pushes everything the shown section needs in one go: the error text, the count, the rows and the
// pending state. It reads the current values itself, so any listener can call it without saying
// what changed.
void TasksPage::feedSection()
{
    TaskListSection *s = section();
    if (!s || !_bound)
        return;
    state::ProviderContainer &scope = _consumer.container();
    const state::AsyncValue<QList<Task>> tasks = scope.read(tasksProvider);
    QPointer<TasksPage> self = this;
    // An error counts only while no read is running: once the retry has started the text is empty,
    // which takes the error view away until the result is known.
    s->setReadError(tasks.hasError() && !tasks.isLoading() ? QStringLiteral("读取任务失败：") + tasks.errorMessage()
                                                           : QString(),
        [self] {
            if (self)
                self->_consumer.container().refresh(tasksProvider);
        });
    if (s->mode() == TaskListMode::timeline) {
        // The count ignores the status filter: every task the department and category filters keep.
        s->setCount(scope.read(taskFilterCountsProvider).valueOr({}).value(TaskFilter::all, 0));
        // Rows still loading or failed arrive as an empty list here. showPending at the end keeps
        // that from being taken for "no tasks" before the rows are made.
        s->setGroups(scope.read(timelineGroupsProvider).valueOr({}));
    } else {
        QList<TaskLineItem> items = scope.read(todoItemsProvider).valueOr({});
        // The count has to be read before setTodo, because the list is moved away there.
        s->setCount(int(items.size()));
        s->setDoneCollapsed(scope.read(todoDoneCollapsedProvider), [self](bool collapsed) {
            if (self)
                self->_consumer.container().read(todoDoneCollapsedProvider.notifier()).set(collapsed);
        });
        s->setTodo(std::move(items), scope.read(nowProvider));
    }
    showPending();
}

// Tells whether the rows on hand may still be out of date: there is no section, the tasks are
// loading, or the rows of the shown form have not settled since.
bool TasksPage::rowsPending()
{
    state::ProviderContainer &scope = _consumer.container();
    TaskListSection *s = section();
    if (!s || scope.read(tasksProvider).isLoading())
        return true;
    // Read first: rows nobody has asked for yet are not made yet either.
    if (s->mode() == TaskListMode::timeline) {
        (void)scope.read(timelineGroupsProvider);
        return !scope.isSettled(timelineGroupsProvider);
    }
    (void)scope.read(todoItemsProvider);
    return !scope.isSettled(todoItemsProvider);
}

void TasksPage::showPending()
{
    // Until the rows of the tasks read last are made, "no task matches" would be a guess: the
    // rows held meanwhile may be those of a read still loading or of one that failed. A result
    // equal to the rows held reaches no listener; the rows' settle notice comes back here then.
    if (TaskListSection *s = section())
        s->setPending(rowsPending());
}

void TasksPage::updateFilterState()
{
    if (!_bound)
        return;
    state::ProviderContainer &scope = _consumer.container();
    const int active = activeTaskFilterCount(
        scope.read(taskFilterProvider), scope.read(categoryFilterProvider), scope.read(departmentFilterProvider));
    _funnel->setState(active, _panelOpen);
    if (TaskListSection *s = section()) {
        QPointer<TasksPage> self = this;
        // An empty function takes the clear action away, so an empty list without filters offers
        // nothing to clear.
        s->setClearAction(active > 0 ? std::function<void()>([self] {
            if (self)
                self->clearAllFilters();
        })
                                     : std::function<void()>());
    }
    placePanel();
}

void TasksPage::clearAllFilters()
{
    state::ProviderContainer &scope = _consumer.container();
    // These are three separate writes and each may notify its own listeners, so updateFilterState
    // can run while part of the filters is still set; the last write brings it to zero.
    scope.read(categoryFilterProvider.notifier()).set(std::nullopt);
    scope.read(taskFilterProvider.notifier()).state = TaskFilter::all;
    scope.read(departmentFilterProvider.notifier()).set(std::nullopt);
}

void TasksPage::setFilterPanelOpen(bool open)
{
    // Asking for the state already held does nothing, so a second panel can't be made over an open
    // one.
    if (open == _panelOpen)
        return;
    _panelOpen = open;
    _barrier->setGeometry(rect());
    _barrier->setVisible(open);
    // The panel exists only while open: closed, its counters are not computed on every change.
    if (open) {
        QPointer<TasksPage> self = this;
        _panel = new TaskFilterPanel(
            [self] {
                if (self)
                    self->setFilterPanelOpen(false);
            },
            [self] {
                if (self)
                    self->clearAllFilters();
            },
            this);
        _panel->bind();
        _panel->show();
        // The order matters: the barrier goes above the page's content and then the panel above
        // the barrier. The other way round the barrier would take the clicks meant for the panel.
        _barrier->raise();
        _panel->raise();
        placePanel();
    } else if (_panel) {
        // Its close button may be what closes it: it goes once that event is over.
        _panel->hide();
        _panel->setParent(nullptr);
        _panel->deleteLater();
        // Cleared at once, though the widget lives on until the event loop deletes it, so that
        // placePanel and the next opening don't touch the old panel.
        _panel = nullptr;
    }
    // The funnel is told whether the panel is open, so it needs a new state after both opening and
    // closing.
    updateFilterState();
}

void TasksPage::placePanel()
{
    if (!_panel)
        return;
    // mapTo includes the scroll position, so the result is where the marker stands on the page
    // now.
    const QPoint anchor = _anchorLink->mapTo(this, QPoint(0, _anchorLink->height()));
    // The card's own shadow room (6 px at the sides, 4 at the top) sits outside the panel's edge.
    const int width = std::max(0, this->width() - 32 + 12);
    // On a page 390 wide this gives 370 with the left edge at 10. Less 6 px of shadow on each
    // side, the card runs from 16 to 374, the same 16 px margins as the column. The width is fixed
    // before adjustSize, so that the height is worked out for it.
    _panel->setFixedWidth(width);
    _panel->adjustSize();
    // With the anchor at 100 the panel starts at 102 and the card, below its 4 px of shadow, at
    // 106: a gap of 6.
    _panel->move(16 - 6, anchor.y() + 6 - 4);
}

// ---- selection -----------------------------------------------------------------------------------

void TasksPage::applySelection()
{
    // Outside selection mode the rows get no set at all, which is different from the empty set of
    // a mode in which nothing is ticked.
    if (TaskListSection *s = section())
        s->setSelection(_selectionMode, _selectionMode ? std::optional<TaskIdSet>(_selected) : std::nullopt);
    updateSelectionBar();
}

// Brings the slot, the blank tap and the bar in line with the selection. It is called on show, on
// resize and after each change of the selection, so it must be harmless to repeat: it makes the
// bar when there is none and otherwise updates the one it has.
void TasksPage::updateSelectionBar()
{
    _selectionSlot->setVisible(_selectionMode);
    // A mouse click on blank list space leaves selection mode; outside it there is no blank tap.
    QPointer<TasksPage> page = this;
    _area->setOnBlankTap(_selectionMode ? std::function<void()>([page] {
        if (page)
            page->exitSelectMode();
    })
                                        : std::function<void()>());
    if (!_selectionMode) {
        if (_selectionBar) {
            _selectionBar->hide();
            _selectionBar->setParent(nullptr);
            // Deleted later rather than now, because the tap that leads here may come from the
            // bar's own exit mark, whose handler is still running.
            _selectionBar->deleteLater();
            _selectionBar = nullptr;
        }
        return;
    }
    const bool wide = isWideWindow();
    QPointer<TasksPage> self = this;
    TaskSelectionBarActions actions;
    actions.onSelectAll = [self] {
        if (self)
            self->selectAllVisible();
    };
    actions.onExit = [self] {
        if (self)
            self->exitSelectMode();
    };
    actions.onComplete = [self] {
        if (!self)
            return;
        // The mode can be on with nothing ticked: a plain tap that unticks the last row stays in
        // it, and so does selecting all in an empty list.
        if (self->_selected.isEmpty()) {
            AppToast::show(self, QStringLiteral("先勾选任务"), ToastOptions {QStringLiteral("info")});
            return;
        }
        // The coroutine takes the ids by value, so ticking other rows while it waits doesn't
        // change what this run works on.
        async::spawn(self->runComplete(self->_selected), kTag);
    };
    actions.onDelete = [self] {
        if (!self)
            return;
        if (self->_selected.isEmpty()) {
            AppToast::show(self, QStringLiteral("先勾选任务"), ToastOptions {QStringLiteral("info")});
            return;
        }
        async::spawn(self->runDelete(self->_selected), kTag);
    };
    // Without onShare the bar hides its pill. As the actions are made anew after each change of
    // the selection, the pill appears with the first ticked row and goes with the last. The test
    // inside covers a selection emptied in between.
    if (wide && !_selected.isEmpty()) {
        actions.onShare = [self] {
            if (self && !self->_selected.isEmpty())
                async::spawn(self->runBatchShare(self->_selected), kTag);
        };
    }
    const QString hint = wide ? QStringLiteral("Ctrl/Shift 点选 · 右键弹批量圆盘") : QStringLiteral("点选任务 · 长按弹批量圆盘");
    if (!_selectionBar) {
        _selectionBar = new TaskSelectionBar(int(_selected.size()), std::move(actions), hint);
        _selectionSlot->layout()->addWidget(_selectionBar);
    } else {
        _selectionBar->setCount(int(_selected.size()));
        _selectionBar->setHint(hint);
        _selectionBar->setActions(std::move(actions));
    }
}

// Starts afresh with this one row, whatever was ticked before, and makes it the anchor from which
// a later range is reckoned.
void TasksPage::enterSelectMode(qint64 id)
{
    _selectionMode = true;
    _selected = {id};
    _anchor = id;
    applySelection();
}

// May be called when the mode is off: the runs below do so after acting on a single row, and the
// state then stays as it was.
void TasksPage::exitSelectMode()
{
    _selectionMode = false;
    _selected.clear();
    _anchor.reset();
    applySelection();
}

// The ids in the order of the list, as a range between the anchor and the clicked row needs them.
// selectAllVisible uses them too.
QList<qint64> TasksPage::visibleOrder() const
{
    if (!_bound)
        return {};
    auto &scope = const_cast<state::Consumer &>(_consumer).container();
    QList<qint64> ids;
    if (_mode == TaskListMode::todo) {
        for (const TaskLineItem &item : scope.read(todoItemsProvider).valueOr({}))
            ids.append(item.id);
    } else {
        // Every group's rows, folded ones included.
        for (const TimelineGroupData &g : scope.read(timelineGroupsProvider).valueOr({}))
            for (const TaskLineItem &item : g.items)
                ids.append(item.id);
    }
    return ids;
}

void TasksPage::selectAllVisible()
{
    // uniqueIds drops repeats, so a task that stands in more than one group would count once. The
    // anchor is cleared because no single row started this selection.
    _selected = uniqueIds(visibleOrder());
    _anchor.reset();
    applySelection();
}

// ---- row gestures --------------------------------------------------------------------------------

void TasksPage::onTapItem(const TaskLineItem &item)
{
    if (_menuOpen)
        return;
    // A mouse or trackpad click is first offered to taskRowTapForSelection with its modifier keys.
    // What that leaves unhandled, and any touch, goes on as a plain tap: it toggles the row in
    // selection mode and opens the task outside it.
    const DesktopPointingState press = _pointing->current;
    if (press.fromMouseOrTrackpad()) {
        const TaskRowTapResult r = taskRowTapForSelection(
            TaskSelectionState {_selected, _anchor}, item.id, press.ctrlOrMeta, press.shift, visibleOrder());
        if (r.handled) {
            _selected = r.state.selectedIds;
            _anchor = r.state.anchorId;
            // Here the mode follows the set: a handled click that unticks the last row leaves
            // selection mode. The plain tap below keeps the mode on even with nothing ticked.
            _selectionMode = !_selected.isEmpty();
            applySelection();
            return;
        }
    }
    if (_selectionMode) {
        _selected = toggledId(_selected, item.id);
        _anchor = item.id;
        applySelection();
        return;
    }
    if (ui::Navigator *nav = ui::Navigator::of(this))
        async::spawn(nav->pushNamed(routes::taskDetail, QVariant::fromValue(int(item.id))), kTag);
}

// Acts on this row alone, even in selection mode; the run it starts ends that mode once the write
// has given a result.
void TasksPage::onToggleDone(const TaskLineItem &item)
{
    if (item.status == TaskStatus::done)
        async::spawn(runResume({item.id}), kTag);
    else
        async::spawn(runComplete({item.id}), kTag);
}

void TasksPage::onLongPressStart(const TaskLineItem &item, QPoint globalPos)
{
    // One menu at a time: a second press while one is open would replace the session that the
    // first press is still steering.
    if (_menuOpen || _session)
        return;
    // A wide window opens the menu for the mouse (tap mode); a narrow one a drag session that the
    // press itself steers.
    async::spawn(openMenu(item, globalPos, isWideWindow()), kTag);
}

void TasksPage::onSecondaryTap(const TaskLineItem &item, QPoint globalPos)
{
    if (_menuOpen || _session)
        return;
    async::spawn(openMenu(item, globalPos, true), kTag);
}

// Takes the row by value, so the handlers keep the record as it was when the menu opened, even if
// the list is fed anew meanwhile.
QCoro::Task<> TasksPage::openMenu(TaskLineItem item, QPoint globalPos, bool tapMode)
{
    QPointer<TasksPage> self = this;
    // In selection mode the pressed row joins the selection before the menu opens.
    const bool batch = _selectionMode;
    if (batch && !_selected.contains(item.id)) {
        _selected.append(item.id);
        applySelection();
    }
    TaskIdSet single;
    single.append(item.id);
    // With 3 and 5 ticked, a press on 8 gives the targets 3, 5 and 8. Outside selection mode it
    // gives 8 alone.
    const TaskIdSet targets = batch ? _selected : single;
    // The statuses are taken from the timeline groups in both forms; a target that is not among
    // their rows gets no entry.
    QHash<qint64, TaskStatus> status;
    for (const TimelineGroupData &g : _consumer.read(timelineGroupsProvider).valueOr({}))
        for (const TaskLineItem &row : g.items)
            status.insert(row.id, row.status);
    // complete, resume and remove work on the ids the menu hands back, so they serve one row and a
    // batch alike. postpone, select and share are tied to the pressed row.
    RadialActionHandlers h;
    h.complete = [self](QList<qint64> ids) {
        if (self)
            async::spawn(self->runComplete(ids), kTag);
    };
    h.resume = [self](QList<qint64> ids) {
        if (self)
            async::spawn(self->runResume(ids), kTag);
    };
    h.postpone = [self, item] {
        if (self)
            async::spawn(self->runPostpone(item), kTag);
    };
    h.select = [self, id = item.id] {
        if (self)
            self->enterSelectMode(id);
    };
    h.share = [self, id = item.id] {
        if (self)
            async::spawn(shareTaskById(self, id), kTag);
    };
    h.remove = [self](QList<qint64> ids) {
        if (self)
            async::spawn(self->runDelete(ids), kTag);
    };
    const RadialActionSet set = taskListRadialActions(
        batch, targets, status, item.status, PaletteContextExt::palette(this), std::move(h));
    RadialMenuSession *session = RadialActionMenu::show(this, globalPos, set.hubLabel, set.items, tapMode);
    if (!session)
        co_return;
    // Set only once a session exists. Set earlier, a menu that failed to open would leave the flag
    // on, and with it taps and presses on the rows blocked.
    _menuOpen = true;
    // Only a drag session is kept: the press's moves and release go to it until it closes.
    if (!tapMode)
        _session = session;
    // The signal also reports other changes, so closing() picks out the one that matters here. The
    // comparison keeps a closing session from clearing a newer one.
    connect(session, &RadialMenuSession::changed, this, [self, session] {
        if (self && session->closing()) {
            self->_menuOpen = false;
            if (self->_session == session)
                self->_session = nullptr;
        }
    });
    co_return;
}

// ---- runs ----------------------------------------------------------------------------------------

QCoro::Task<> TasksPage::runComplete(TaskIdSet ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<TasksPage> self = this;
    AppDatabase *db = _consumer.read(dbProvider);
    TaskDao *dao = &db->taskDao();
    // Already done tasks stay as they are; only what this run changed is counted and undone. Which
    // of them were done is read from the list shown, not asked of the store one by one.
    bool anyAlreadyDone = false;
    const QSet<qint64> wanted(ids.cbegin(), ids.cend());
    // This has to be read before the write: afterwards the tasks completed by this run would be
    // done as well and could not be told from the earlier ones.
    for (const Task &t : _consumer.read(tasksProvider).valueOr({}))
        anyAlreadyDone = anyAlreadyDone || (wanted.contains(t.id) && t.status == TaskStatus::done);
    auto completing = orToastFailure(this, TaskBatchOps::completeEach(*dao, ids));
    const std::optional<TaskIdSet> done = co_await std::move(completing);
    // Without a result the run ends here and leaves the selection as it was, so the same tasks can
    // be tried again.
    if (!self || !done)
        co_return;
    const TaskIdSet changed = *done;
    self->exitSelectMode();
    // With 3 already done and 5 open, the run changes 5 alone, and the undo reopens 5 and leaves 3
    // done. If both were done, nothing changed: the toast says so and offers no undo.
    if (changed.isEmpty()) {
        if (anyAlreadyDone)
            AppToast::show(self, QStringLiteral("已办结"), ToastOptions {QStringLiteral("check_circle")});
        else
            AppToast::show(self, kFailed, ToastOptions {QStringLiteral("error")});
        co_return;
    }
    ToastOptions options {QStringLiteral("check_circle"), QStringLiteral("撤销")};
    options.onAction = [self, dao, changed] {
        // The lambda captures nothing and gets all it needs as parameters, which live in the
        // coroutine's frame: the toast and its closure may be gone before the write is finished.
        async::spawn(
            [](QPointer<TasksPage> page, TaskDao *d, TaskIdSet ids) -> QCoro::Task<> {
                auto resuming = orToastFailure(page, TaskBatchOps::resumeAll(*d, ids));
                const std::optional<int> resumed = co_await std::move(resuming);
                // If the page has gone meanwhile the tasks are still reopened; there is just no
                // place left for the toast.
                if (!page || !resumed)
                    co_return;
                const int m = *resumed;
                if (m > 0)
                    AppToast::show(page, counted(QStringLiteral("已撤销办结"), m), ToastOptions {QStringLiteral("replay")});
                else
                    AppToast::show(page, kFailed, ToastOptions {QStringLiteral("error")});
            }(self, dao, changed),
            kTag);
    };
    AppToast::show(self, counted(QStringLiteral("已办结"), int(changed.size())), std::move(options));
}

QCoro::Task<> TasksPage::runResume(TaskIdSet ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<TasksPage> self = this;
    TaskDao *dao = &_consumer.read(dbProvider)->taskDao();
    auto resuming = orToastFailure(this, TaskBatchOps::resumeAll(*dao, ids));
    const std::optional<int> resumed = co_await std::move(resuming);
    if (!self || !resumed)
        co_return;
    const int m = *resumed;
    // The selection ends for a count of 0 as well, where the toast then reports the failure. A
    // missing result has already returned above and keeps it.
    self->exitSelectMode();
    if (m > 0)
        AppToast::show(self, counted(QStringLiteral("已撤销办结"), m), ToastOptions {QStringLiteral("replay")});
    else
        AppToast::show(self, kFailed, ToastOptions {QStringLiteral("error")});
}

QCoro::Task<> TasksPage::runDelete(TaskIdSet ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<TasksPage> self = this;
    TaskDao *dao = &_consumer.read(dbProvider)->taskDao();
    auto asking = confirmDeleteTasks(this, int(ids.size()));
    const bool confirmed = co_await std::move(asking);
    // Declining keeps the selection. The page is tested here because the dialog may outlast it,
    // and again after the write, since each wait gives it time to go.
    if (!confirmed || !self)
        co_return;
    auto deleting = orToastFailure(this, TaskBatchOps::deleteAll(*dao, ids));
    const std::optional<int> deleted = co_await std::move(deleting);
    if (!self || !deleted)
        co_return;
    const int n = *deleted;
    self->exitSelectMode();
    if (n == 0) {
        AppToast::show(self, kFailed, ToastOptions {QStringLiteral("error")});
        co_return;
    }
    ToastOptions options {QStringLiteral("delete"), QStringLiteral("恢复")};
    // deleteAll gives back a number, not the ids it moved, so the restore is asked for all the ids
    // of the request. The undo of a completion can be narrower, as completeEach returns the ids.
    options.onAction = [self, dao, ids] {
        async::spawn(
            [](QPointer<TasksPage> page, TaskDao *d, TaskIdSet all) -> QCoro::Task<> {
                auto restoring = orToastFailure(page, TaskBatchOps::restoreAll(*d, all));
                const std::optional<int> restored = co_await std::move(restoring);
                if (!page || !restored)
                    co_return;
                const int r = *restored;
                if (r > 0)
                    AppToast::show(page, counted(QStringLiteral("已恢复"), r), ToastOptions {QStringLiteral("restore")});
                else
                    AppToast::show(page, kFailed, ToastOptions {QStringLiteral("error")});
            }(self, dao, ids),
            kTag);
    };
    AppToast::show(self, counted(QStringLiteral("已移入回收站"), n), std::move(options));
}

QCoro::Task<> TasksPage::runPostpone(TaskLineItem row)
{
    QPointer<TasksPage> self = this;
    // Read once, so the sheet's suggestions and the time handed to the write rest on the same
    // moment, however long the sheet stays open.
    const QDateTime now = _consumer.read(nowProvider);
    TaskDao *dao = &_consumer.read(dbProvider)->taskDao();
    const qint64 id = row.id;
    // A coroutine without captures: its state lives in its own parameters, not in a closure.
    std::function<QCoro::Task<>(QDateTime)> onPicked = [self, dao, id, now](QDateTime next) {
        return [](QPointer<TasksPage> page, TaskDao *d, qint64 taskId, QDateTime at, QDateTime deadline)
                   -> QCoro::Task<> {
            auto writing = d->postponeTask(taskId, deadline, at);
            const bool ok = co_await std::move(writing);
            // The flag passed to the formatter is true for a deadline with a time of its own, such
            // as 15:00, and false for one at the end of the day. A write that returns false shows
            // no toast here.
            if (ok && page)
                AppToast::show(page, QStringLiteral("已延期至 ") + fmtPickerCN(deadline, !isEndOfDay(deadline)),
                    ToastOptions {QStringLiteral("event_repeat")});
        }(self, dao, id, now, next);
    };
    auto showing = QuickPostponeSheet::show(this, row.time, now, std::move(onPicked));
    co_await std::move(showing);
}

// Unlike the other batch runs it changes no task and leaves selection mode on, so the same
// selection can be used again afterwards.
QCoro::Task<> TasksPage::runBatchShare(TaskIdSet ids)
{
    // One task opens its share picker; more open their event cards one after another.
    auto sharing = shareTasksAsEventCards(this, std::move(ids));
    co_await std::move(sharing);
}

// The pull waits for this scan. Nothing is fed to the list here: tasks changed by the scan reach
// it through the provider listeners.
QCoro::Task<> TasksPage::refresh()
{
    AppDatabase *db = _consumer.read(dbProvider);
    auto scanning = db->scanOverdue();
    co_await std::move(scanning);
}
