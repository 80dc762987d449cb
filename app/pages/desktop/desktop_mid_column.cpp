/*
 * Shows the task list with its header, filter chips and selection bar, and runs the actions on one
 * task or on several. Watchers in bind() copy provider values into fields, and the refresh methods
 * draw from those fields; while the column is parked, most of them only note that they are due.
 * Taps travel from a row through a callback holder to the column, which combines them with the
 * pointer data eventFilter() recorded at the press. Actions are coroutines that write through the
 * task DAO and report by toast. After each wait they check that the column still exists before
 * using it.
 */
#include "pages/desktop/desktop_mid_column.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/utils/date_util.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/desktop/desktop_controls.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/desktop/desktop_side_nav.h"
#include "pages/duty/duty_cards.h"
#include "pages/share/task_share_picker.h"
#include "pages/tasks/desktop_filter_panel.h"
#include "pages/tasks/quick_postpone_sheet.h"
#include "pages/tasks/task_batch_ops.h"
#include "pages/tasks/task_selection_bar.h"
#include "pages/tasks/timeline_view.h"
#include "pages/tasks/todo_list_view.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/desktop_list_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Out of the tree at once, deleted later: the tap that led here may still be running inside it.
void retire(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    // Without a parent the widget leaves its layout at once, so what replaces it never shares the
    // space with it.
    w->setParent(nullptr);
    w->deleteLater();
}

const QString kTag = QStringLiteral("[desktop-mid]");

// The count is added only above one: 3 gives "已办结 3 条", while 1 leaves the bare "已办结".
QString counted(const QString &text, int n)
{
    return n > 1 ? text + QLatin1Char(' ') + QString::number(n) + QStringLiteral(" 条") : text;
}

// Toasts that offer an undo pass both the label and the action; the rest leave both empty.
ToastOptions toastWith(const QString &icon, QString actionLabel = {}, std::function<void()> onAction = {})
{
    ToastOptions o;
    o.icon = icon;
    o.actionLabel = std::move(actionLabel);
    o.onAction = std::move(onAction);
    return o;
}

QList<TaskLineItem> flatten(const QList<TimelineGroupData> &groups)
{
    QList<TaskLineItem> rows;
    for (const TimelineGroupData &g : groups)
        rows.append(g.items);
    return rows;
}

// Rows of the list views carry these keys; a press anywhere else in the list is on blank space.
bool isRowKey(const QString &name)
{
    return name.startsWith(QLatin1String("tl-row-")) || name.startsWith(QLatin1String("todo-row-"));
}

// The centred empty state: an icon above one line, or a small progress ring while loading.
class EmptyState : public QWidget
{
public:
    EmptyState()
    {
        setObjectName(QStringLiteral("mid-empty"));
        setMinimumHeight(200);
    }
    // The ring has no text, so a loading state gets a spoken name of its own in place of the empty
    // line.
    void set(QString icon, QString text, bool loading)
    {
        _icon = std::move(icon);
        _text = std::move(text);
        _loading = loading;
        setAccessibleName(_loading ? QStringLiteral("加载中") : _text);
        update();
    }
    QString text() const { return _text; }
    bool loading() const { return _loading; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0 - 20);
        if (_loading) {
            p.setPen(QPen(palette.primary, 2.2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree and anticlockwise. The arc therefore
            // starts at twelve o'clock and runs clockwise over three quarters of the circle.
            p.drawArc(QRectF(c.x() - 10, c.y() - 10, 20, 20), 90 * 16, -270 * 16);
            return;
        }
        MaterialIcons::paint(p, _icon, QRectF(c.x() - 20, c.y() - 20, 40, 40), 36, palette.textTertiary);
        p.setPen(palette.textSecondary);
        p.setFont(TextStyleSpec {13, 600}.font());
        const QRectF line(16, c.y() + 28, width() - 32, 22);
        // Cut in the middle, so a long search text loses its inner part while the opening and
        // closing words of the sentence stay readable.
        p.drawText(line, Qt::AlignCenter,
            QFontMetrics(p.font()).elidedText(_text, Qt::ElideMiddle, int(line.width())));
    }

private:
    QString _icon;
    QString _text;
    bool _loading = false;
};

// The callbacks of the shown list, renewed on every update, so rows always reach the current ones.
struct RowCallbacks
{
    std::function<void(const TaskLineItem &)> onTap;
    std::function<void(const TaskLineItem &, QPoint globalPos)> onSecondaryTap;
    std::function<void(const TaskLineItem &)> onLeadingTap; // the to-do list's leading circle
};

// Lives as a child of the list view. The view gets its gestures only once, at construction, so the
// callbacks behind them have to sit somewhere they can be replaced.
class RowCallbackHolder : public QObject
{
public:
    explicit RowCallbackHolder(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("mid-row-callbacks"));
    }
    RowCallbacks callbacks;
};

// Each gesture looks its callback up at the moment of the tap, not when the view is made. The
// guarded pointer covers a holder already destroyed, and an empty callback, such as the leading
// tap in the timeline, makes the gesture do nothing.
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

// The to-do or timeline view: a new one, or `existing` brought up to date when it is of the kind.
QWidget *taskListView(const TaskListViewArgs &args, QWidget *existing)
{
    // Stays empty outside selection mode, so "no selection mode" and "nothing selected" remain
    // distinct for the view.
    std::optional<TaskIdSet> selected;
    if (args.selectionMode) {
        TaskIdSet ids(args.selectedIds.begin(), args.selectedIds.end());
        // A QSet has no defined order. Sorting makes the same selection always give the same list:
        // 7 and 3 become 3, 7.
        std::sort(ids.begin(), ids.end());
        selected = ids;
    }
    QWidget *view = nullptr;
    if (args.todo) {
        // The cast gives null both for no view and for a view of the other mode, and either way a
        // new one is made. The caller sees the different pointer and swaps the widgets.
        auto *todo = dynamic_cast<TodoListView *>(existing);
        if (!todo) {
            auto *holder = new RowCallbackHolder(nullptr);
            // The hint is passed only here, which is enough because it depends on the mode alone
            // and a change of mode makes a new view. The holder has to exist before the view,
            // whose gestures point to it, and is handed over to the view right after.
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
    // Runs for a new view and a reused one alike, so rows never call back into the closures of an
    // earlier refresh.
    if (auto *holder = view->findChild<RowCallbackHolder *>(QStringLiteral("mid-row-callbacks"), Qt::FindDirectChildrenOnly))
        holder->callbacks = args.callbacks;
    return view;
}

// The short vertical divider of the header.
class HeaderDivider : public QWidget
{
public:
    // The 9 px leave 4 px of air on either side of the 1-px line drawn at x = 4.
    HeaderDivider() { setFixedSize(9, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(4, 0, 1, height()), PaletteContextExt::palette(this).hairline);
    }
};

} // namespace

// Reads the providers rather than a column's fields, so it needs only a container. Rows that are
// not there yet count as none, and the result is then empty.
QList<qint64> desktopVisibleOrder(state::ProviderContainer &container)
{
    QList<qint64> ids;
    if (container.read(taskListModeProvider) == TaskListMode::todo) {
        for (const TaskLineItem &row : container.read(desktopTodoItemsProvider).valueOr({}))
            ids.append(row.id);
    } else {
        for (const TimelineGroupData &g : container.read(desktopTimelineGroupsProvider).valueOr({}))
            for (const TaskLineItem &row : g.items)
                ids.append(row.id);
    }
    return ids;
}

// Splits the selection by status. With 1, 2 and 3 selected, 2 done and 3 not among the visible
// rows, done is [2] and notDone is [1, 3]; the menu then offers 办结 2, 撤销办结 1 and 删除 3. The item
// keys are the ones _showBatchActionMenu() compares with.
BatchMenuPlan desktopBatchMenuPlan(const QList<qint64> &selected, const QList<TaskLineItem> &visibleRows)
{
    BatchMenuPlan plan;
    plan.all = selected;
    QHash<qint64, TaskStatus> statuses;
    // A task listed more than once keeps the status of its first row.
    for (const TaskLineItem &row : visibleRows)
        if (!statuses.contains(row.id))
            statuses.insert(row.id, row.status);
    for (qint64 id : selected) {
        // A selected task that is not among the rows counts as in progress, so it can still be
        // completed.
        if (statuses.value(id, TaskStatus::progress) == TaskStatus::done)
            plan.done.append(id);
        else
            plan.notDone.append(id);
    }
    // There is no widget to take a theme from here, so the colours come from the light palette.
    const AppPalette &palette = AppPalette::light();
    if (!plan.notDone.isEmpty())
        plan.items.append({QStringLiteral("done"), QStringLiteral("办结 ") + QString::number(plan.notDone.size()),
            QStringLiteral("check_circle"), palette.success, {}});
    if (!plan.done.isEmpty())
        plan.items.append({QStringLiteral("undo_done"),
            QStringLiteral("撤销办结 ") + QString::number(plan.done.size()), QStringLiteral("replay"), palette.primary, {}});
    plan.items.append({QStringLiteral("delete"), QStringLiteral("删除 ") + QString::number(plan.all.size()),
        QStringLiteral("delete"), palette.danger, {}});
    return plan;
}

// Creates the fixed widgets once and connects them. Text, glyphs and rows are filled in later by
// the refresh methods, which bind() sets going.
DesktopMidColumn::DesktopMidColumn(SearchFocusHandle *searchFocus, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mid-column"));
    // The rows are read in the background meanwhile: their first screenful then finds the fonts ready.
    TimelineView::warmUpSoon(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 16, 14, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    _sideToggle = new VBtn(QString(), QStringLiteral("收起/展开侧栏"));
    _sideToggle->setObjectName(QStringLiteral("header-side-toggle"));
    header->addWidget(_sideToggle);
    _title = new AppText(QString(), {20, 800}, paletteRole(&AppPalette::textPrimary));
    _title->setObjectName(QStringLiteral("mid-title"));
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _title->setMinimumWidth(40);
    header->addWidget(_title, 1);
    _pill = new DesktopSearchPill(searchFocus, this);
    header->addWidget(_pill, 0);
    _funnel = new VBtn(QStringLiteral("filter_alt"), QStringLiteral("筛选"));
    _funnel->setObjectName(QStringLiteral("desktop-filter-funnel"));
    header->addWidget(_funnel);
    _mode = new VBtn(QStringLiteral("checklist"), QStringLiteral("切换列表模式"));
    _mode->setObjectName(QStringLiteral("desktop-mode-toggle"));
    header->addWidget(_mode);
    _add = new VBtn(QStringLiteral("add"), QStringLiteral("新建任务"));
    _add->setObjectName(QStringLiteral("mid-add-task"));
    header->addWidget(_add);
    header->addWidget(new HeaderDivider);
    _panelToggle = new VBtn(QString(), QStringLiteral("收起/展开任务栏"));
    _panelToggle->setObjectName(QStringLiteral("header-panel-toggle"));
    header->addWidget(_panelToggle);
    column->addLayout(header);

    _chips = new QWidget;
    _chips->setObjectName(QStringLiteral("desktop-active-chips"));
    auto *chipRow = new QHBoxLayout(_chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // This stretch has to stay the last item of the row: refreshChips() removes everything before
    // it and inserts new chips in front of it.
    chipRow->addStretch(1);
    column->addWidget(_chips);

    _selectionSlot = new QWidget;
    auto *selBox = new QVBoxLayout(_selectionSlot);
    selBox->setContentsMargins(0, 0, 0, 0);
    _selectionSlot->hide();
    column->addWidget(_selectionSlot);

    _dutySlot = new QWidget;
    auto *dutyBox = new QVBoxLayout(_dutySlot);
    dutyBox->setContentsMargins(0, 0, 0, 0);
    dutyBox->addWidget(new DutyFoldBar);
    column->addWidget(_dutySlot);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mid-list-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list area is stretched to the viewport, so the blank space under a short list belongs to
    // it too. eventFilter() relies on that to see clicks there.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // See-through without a style sheet: one would draw the bar in its plain fallback look.
    scroll->viewport()->setAutoFillBackground(false);
    _listArea = new QWidget;
    _listArea->setObjectName(QStringLiteral("mid-list"));
    _listBox = new QVBoxLayout(_listArea);
    _listBox->setContentsMargins(0, 0, 0, 12);
    _listBox->setSpacing(0);
    scroll->setWidget(_listArea);
    _listArea->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The pointing area: every pointer-down in the list records its kind and keys.
    qApp->installEventFilter(this);

    QPointer<DesktopMidColumn> self(this);
    connect(_sideToggle, &QAbstractButton::clicked, this,
        [this] { _consumer.read(desktopLayoutProvider.notifier()).toggleSide(); });
    connect(_panelToggle, &QAbstractButton::clicked, this,
        [this] { _consumer.read(desktopLayoutProvider.notifier()).toggleMid(); });
    connect(_funnel, &QAbstractButton::clicked, this, [this] { async::spawn(openFilterPanel(), kTag); });
    connect(_mode, &QAbstractButton::clicked, this,
        [this] { _consumer.read(taskListModeProvider.notifier()).toggle(); });
    connect(_add, &QAbstractButton::clicked, this, [this] {
        // Only a shell that is the direct parent is asked to add the task. Under another parent,
        // or none, the column opens the edit sheet itself.
        if (auto *shell = qobject_cast<DesktopShell *>(parentWidget()))
            async::spawn(shell->_quickAdd(), kTag);
        else
            async::spawn(TaskEditSheet::show(this, std::nullopt, std::nullopt, true), kTag);
    });

    if (state::findContainer(this))
        bind();
}

DesktopMidColumn::~DesktopMidColumn()
{
    // The application object may already be gone when the widgets are torn down at exit.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Each watcher stores its value before it calls a refresh, since the refresh methods read the
// fields and not the value passed in.
void DesktopMidColumn::bind()
{
    _consumer.watch(desktopLayoutProvider, [this](const DesktopLayoutState &layout) {
        _layout = layout;
        refreshHeader();
    });
    _consumer.watch(desktopSectionProvider, [this](DesktopSection section) {
        _section = section;
        refreshHeader();
        _dutySlot->setVisible(section == DesktopSection::workbench);
    });
    _consumer.watch(desktopFilterChipsVisibleProvider, [this](bool visible) {
        _chipsVisible = visible;
        refreshHeader();
    });
    _consumer.watch(taskListModeProvider, [this](TaskListMode mode) {
        _listMode = mode;
        refreshHeader();
        // Needs the new _listMode, which decides which provider is listened to.
        watchRows();
        refreshList();
    });
    _consumer.watch(categoryFilterProvider, [this](const std::optional<QString> &category) {
        _category = category;
        refreshChips();
    });
    _consumer.watch(taskFilterProvider, [this](TaskFilter status) {
        _status = status;
        refreshChips();
    });
    // The time is only stored. The list receives it with its next refresh, so the passing of time
    // alone redraws nothing here.
    _consumer.watch(nowProvider, [this](const QDateTime &now) { _now = now; });
    // A reload that still has good tasks counts as neither loading nor failed, so the list stays
    // on screen meanwhile. An empty _tasksError means there is no failure to show.
    _consumer.watch(tasksProvider, [this](const state::AsyncValue<QList<Task>> &tasks) {
        // A read tried again after a failure shows the ring until it answers.
        _tasksLoading = tasks.isLoading() && (!tasks.hasValue() || tasks.hasError());
        _tasksError = tasks.hasError() && !tasks.isLoading() ? tasks.errorMessage() : QString();
        refreshList();
    });
    _consumer.watch(desktopSearchProvider, [this](const QString &search) {
        _search = search;
        refreshList();
    });
    _consumer.watch(desktopTaskSelectionProvider, [this](const TaskSelectionState &selection) {
        _selection = selection;
        refreshSelectionBar();
        refreshList();
    });
}

// Moves the subscription to the provider of the current mode, so the rows of the other mode are
// not followed while they are out of sight.
void DesktopMidColumn::watchRows()
{
    state::ProviderContainer &scope = _consumer.container();
    _rowsSettled = {};
    _rowsWatch = {};
    // Reset before listening, because the immediate callback below may already set it. While it is
    // false, an empty list is shown as loading and not as "nothing matches".
    _rowsArrived = false;
    // A result equal to the rows held reaches no listener: only this says that the ring shown
    // for rows still being made may give way.
    auto settled = [this] {
        if (auto *state = dynamic_cast<EmptyState *>(_empty.data()); state && state->loading())
            refreshList();
    };
    // Called back at once with the rows held, then with every result the worker gives.
    if (_listMode == TaskListMode::timeline) {
        // Only the rows of the current mode are kept; refreshList() and visibleRows() pick the
        // field by the same mode.
        _rows.clear();
        _rowsWatch = scope.listen(
            desktopTimelineGroupsProvider,
            [this](const state::AsyncValue<QList<TimelineGroupData>> &groups) {
                _groups = groups.valueOr({});
                // A failure also counts as an answer, since waiting longer for these rows would
                // bring nothing.
                _rowsArrived = groups.hasValue() || groups.hasError();
                refreshList();
            },
            true);
        _rowsSettled = scope.onSettled(desktopTimelineGroupsProvider, settled);
    } else {
        _groups.clear();
        _rowsWatch = scope.listen(
            desktopTodoItemsProvider,
            [this](const state::AsyncValue<QList<TaskLineItem>> &rows) {
                _rows = rows.valueOr({});
                _rowsArrived = rows.hasValue() || rows.hasError();
                refreshList();
            },
            true);
        _rowsSettled = scope.onSettled(desktopTodoItemsProvider, settled);
    }
}

void DesktopMidColumn::refreshHeader()
{
    _sideToggle->setGlyph(panelBoxGlyph(_layout.sideCollapsed, false));
    _sideToggle->setActive(_layout.sideCollapsed);
    _panelToggle->setGlyph(panelBoxGlyph(false, _layout.midCollapsed));
    _panelToggle->setActive(!_layout.midCollapsed);
    const QString title = desktopSectionTitle(_section);
    // The text is set before the width below is measured from it. A size hint of 90 gives a
    // minimum of 90, one of 200 gives 120.
    _title->setText(title);
    _title->setAccessibleName(title);
    // The title keeps its words; the search field gives way first.
    _title->setMinimumWidth(std::min(_title->sizeHint().width(), 120));
    _funnel->setActive(_chipsVisible);
    const bool todo = _listMode == TaskListMode::todo;
    // The icon shows the mode a tap leads to, not the current one: the to-do list shows the
    // timeline icon.
    _mode->setIcon(todo ? QStringLiteral("timeline") : QStringLiteral("checklist"));
    _mode->setActive(todo);
}

// While parked, the chips, the selection bar and the list only mark themselves stale, however many
// changes arrive. Unparking then brings each up to date once. The header is not held back and
// follows changes even when parked.
void DesktopMidColumn::setParked(bool parked)
{
    _parked = parked;
    if (parked || !_staleWhileParked)
        return;
    // Cleared only when the refreshes can really run: _parked is already false at this point, so
    // none of them sets the flag again.
    _staleWhileParked = false;
    refreshChips();
    refreshSelectionBar();
    refreshList();
}

void DesktopMidColumn::refreshChips()
{
    if (_parked) {
        _staleWhileParked = true;
        return;
    }
    // The cast relies on the constructor having given the chip area a QHBoxLayout.
    auto *row = static_cast<QHBoxLayout *>(_chips->layout());
    // Takes items from the front until only the closing stretch is left.
    while (row->count() > 1) {
        QLayoutItem *item = row->takeAt(0);
        if (QWidget *w = item->widget()) {
            retire(w);
        }
        delete item;
    }
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPointer<DesktopMidColumn> self(this);
    auto openPanel = [self] {
        if (self)
            async::spawn(self->openFilterPanel(), kTag);
    };
    // Counts the chips inserted so far. With both filters set, the category goes to 0 and the
    // status to 1, and the stretch moves to 2; with only a status, that chip is at 0.
    int at = 0;
    if (_category) {
        row->insertWidget(at++,
            new ActiveDesktopChip(QStringLiteral("desktop-active-chip-category"),
                QStringLiteral("desktop-active-chip-category-x"), *_category,
                {palette.primary, withOpacity(palette.primary, 0.1), withOpacity(palette.primary, 0.3)}, openPanel,
                [self] {
                    // Clearing the filter comes back through its watcher to refreshChips(), which
                    // retires this chip while its own click may still be running. The late delete
                    // is what allows that.
                    if (self)
                        self->_consumer.read(categoryFilterProvider.notifier()).set(std::nullopt);
                }));
    }
    if (_status != TaskFilter::all) {
        row->insertWidget(at++,
            new ActiveDesktopChip(QStringLiteral("desktop-active-chip-status"),
                QStringLiteral("desktop-active-chip-status-x"), enumLabel(_status),
                {palette.success, withOpacity(palette.success, 0.1), withOpacity(palette.success, 0.3)}, openPanel,
                [self] {
                    if (self)
                        self->_consumer.read(taskFilterProvider.notifier()).state = TaskFilter::all;
                }));
    }
}

void DesktopMidColumn::refreshSelectionBar()
{
    if (_parked) {
        _staleWhileParked = true;
        return;
    }
    if (_selectionBar) {
        retire(_selectionBar);
    }
    // An empty selection means no selection mode, so the slot is hidden and takes no room in the
    // column.
    if (_selection.selectedIds.isEmpty()) {
        _selectionSlot->hide();
        return;
    }
    QPointer<DesktopMidColumn> self(this);
    TaskSelectionBarActions args;
    // The order is read at the tap, so rows that arrived after the bar was made are selected too.
    args.onSelectAll = [self] {
        if (self)
            self->_consumer.read(desktopTaskSelectionProvider.notifier())
                .selectAll(desktopVisibleOrder(self->_consumer.container()));
    };
    args.onExit = [self] {
        if (self)
            self->_consumer.read(desktopTaskSelectionProvider.notifier()).clear();
    };
    args.onDelete = [self] {
        // The ids are taken from the current selection at the tap and not copied when the bar is
        // built. The coroutine receives them by value and is not affected when the selection is
        // cleared later.
        if (self)
            async::spawn(self->_runBatchDelete(self->_selection.selectedIds), kTag);
    };
    args.onComplete = [self] {
        if (self)
            async::spawn(self->_runBatchComplete(self->_selection.selectedIds), kTag);
    };
    args.onShare = [self] {
        if (self)
            async::spawn(self->_runBatchShare(self->_selection.selectedIds), kTag);
    };
    _selectionBar = new TaskSelectionBar(int(_selection.selectedIds.size()), args, QStringLiteral("Ctrl/Shift 点选 · 右键弹批量圆盘"));
    _selectionSlot->layout()->addWidget(_selectionBar);
    _selectionSlot->show();
}

bool DesktopMidColumn::rowsPending()
{
    // The rows held may still be those made while the tasks were loading: until the worker has
    // made them from the tasks read last, "no task matches" would be a guess.
    state::ProviderContainer &scope = _consumer.container();
    return _listMode == TaskListMode::timeline ? !scope.isSettled(desktopTimelineGroupsProvider)
                                               : !scope.isSettled(desktopTodoItemsProvider);
}

// Shows one of three things, tested in this order: a failed read, an empty or loading state, or
// the rows. A widget that already shows the right kind is given new content instead of being
// replaced, so a list keeps its view across updates.
void DesktopMidColumn::refreshList()
{
    if (_parked) {
        _staleWhileParked = true;
        return;
    }
    const bool todo = _listMode == TaskListMode::todo;
    // A failed read is said as such: an empty list here would claim that nothing is stored.
    if (!_tasksError.isEmpty()) {
        if (_list)
            retire(_list);
        if (_empty)
            retire(_empty);
        // A second failure in a row reuses the widget and changes only its message and retry
        // action.
        auto *state = qobject_cast<ListErrorState *>(_error.data());
        if (!state) {
            state = new ListErrorState(QStringLiteral("mid-error"), QStringLiteral("mid-error-retry"));
            _error = state;
            _listBox->addWidget(state);
        }
        QPointer<DesktopMidColumn> self(this);
        state->set(QStringLiteral("读取任务失败：") + _tasksError, [self] {
            if (self)
                self->_consumer.container().refresh(tasksProvider);
        });
        state->show();
        return;
    }
    if (_error) {
        retire(_error);
        _error = nullptr;
    }
    // The timeline is judged by its groups and the to-do list by its rows, matching what
    // watchRows() fills in each mode.
    const bool empty = todo ? _rows.isEmpty() : _groups.isEmpty();
    if (empty) {
        if (_list) {
            retire(_list);
        }
        auto *state = dynamic_cast<EmptyState *>(_empty.data());
        if (!state) {
            state = new EmptyState;
            _empty = state;
            _listBox->addWidget(state);
        }
        if (!_search.isEmpty())
            state->set(QStringLiteral("search_off"), QStringLiteral("没有匹配「") + _search + QStringLiteral("」的任务"), false);
        else if (_tasksLoading || !_rowsArrived || rowsPending())
            state->set(QString(), QString(), true);
        else
            state->set(QStringLiteral("hourglass_empty"), QStringLiteral("没有符合筛选的任务"), false);
        state->show();
        return;
    }
    if (_empty) {
        retire(_empty);
    }
    QPointer<DesktopMidColumn> self(this);
    TaskListViewArgs args;
    args.todo = todo;
    args.groups = _groups;
    args.rows = _rows;
    args.now = _now;
    args.hint = todo ? QStringLiteral("最新登记在前 · 点行首圈快速办结/撤销 · Ctrl+K 搜索")
                     : QStringLiteral("点击任务行在右侧查看详情 · 右键行弹快捷圆盘 · Ctrl+K 搜索");
    args.callbacks.onTap = [self](const TaskLineItem &row) {
        if (self)
            self->_onMidItemTap(row);
    };
    args.callbacks.onSecondaryTap = [self](const TaskLineItem &row, QPoint pos) {
        if (self)
            self->_onMidSecondaryTap(row, pos);
    };
    // The timeline leaves this callback empty, and the gesture then finds nothing to call.
    if (todo)
        args.callbacks.onLeadingTap = [self](const TaskLineItem &row) {
            if (self)
                self->_toggleDoneFromList(row);
        };
    // Selection mode is no state of its own: it is on exactly while at least one id is selected.
    args.selectionMode = !_selection.selectedIds.isEmpty();
    if (args.selectionMode)
        args.selectedIds = QSet<qint64>(_selection.selectedIds.begin(), _selection.selectedIds.end());
    QWidget *view = taskListView(args, _list);
    // The same pointer means the view was updated in place. Only a new view has to be put into the
    // layout.
    if (view != _list.data()) {
        if (_list) {
            retire(_list);
        }
        _list = view;
        // The list is as tall as its rows: held at the top, or the layout would centre a short one
        // and leave a blank band above the first group.
        _listBox->addWidget(view, 0, Qt::AlignTop);
    }
    view->show();
}

// Returns false on every path, so it only watches and the rows still get their events. The press
// is recorded here before the row handles it, which lets the tap handlers ask what kind of pointer
// it was and which keys were held.
bool DesktopMidColumn::eventFilter(QObject *watched, QEvent *event)
{
    // As a filter on the application it sees the events of all objects, so the cheap test of the
    // type comes first.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    // Mouse events also reach objects that are not widgets, such as the native window, and those
    // are ignored.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != _listArea && !_listArea->isAncestorOf(widget)))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress) {
        // A mouse event synthesized from another source counts as touch, whatever the device
        // reports. A missing device falls through to mouse.
        const QPointingDevice *device = mouse->pointingDevice();
        if (mouse->source() != Qt::MouseEventNotSynthesized
            || (device && device->type() == QInputDevice::DeviceType::TouchScreen))
            _pointing.kind = PointerKind::touch;
        else if (device && device->type() == QInputDevice::DeviceType::TouchPad)
            _pointing.kind = PointerKind::trackpad;
        else if (device && device->type() == QInputDevice::DeviceType::Stylus)
            _pointing.kind = PointerKind::stylus;
        else
            _pointing.kind = PointerKind::mouse;
        // Control only: Command does not select.
        _pointing.ctrlOrMeta = mouse->modifiers().testFlag(Qt::ControlModifier);
        _pointing.shift = mouse->modifiers().testFlag(Qt::ShiftModifier);
        return false;
    }
    // A release on blank space by mouse or trackpad clears the selection.
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Climbs from the widget under the pointer to the list area. A row key anywhere on the way
    // means the release belongs to a row, including one on a label inside it.
    for (QWidget *w = widget; w && w != _listArea; w = w->parentWidget())
        if (isRowKey(w->objectName()))
            return false;
    const bool pointer = _pointing.kind == PointerKind::mouse
        || _pointing.kind == PointerKind::trackpad;
    // Qt keeps sending the mouse to the widget that was pressed, so the position is checked:
    // pressing on blank space and letting go outside that widget keeps the selection. Touch and
    // stylus never clear it.
    if (pointer && widget->rect().contains(mouse->position().toPoint()))
        _consumer.read(desktopTaskSelectionProvider.notifier()).clear();
    return false;
}

void DesktopMidColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), PaletteContextExt::palette(this).hairline);
}

// Uses the rows the column holds, unlike desktopVisibleOrder(), which reads the providers.
QList<TaskLineItem> DesktopMidColumn::visibleRows() const
{
    return _listMode == TaskListMode::todo ? _rows : flatten(_groups);
}

// Being under a navigator is the test for still being on screen. It comes on top of the QPointer
// check, which only tells that the object exists.
bool DesktopMidColumn::stillShown() const
{
    return ui::Navigator::of(this) != nullptr;
}

// Callers keep this pointer across waits and in undo actions that can run after the column is
// gone, so the database has to outlive them.
TaskDao *DesktopMidColumn::dao()
{
    return &_consumer.read(dbProvider)->taskDao();
}

// A mouse or trackpad tap is offered to the selection first, with the keys held at the press. Only
// if the selection does not consume it does the task open on the right. Touch and stylus taps go
// straight to opening.
void DesktopMidColumn::_onMidItemTap(const TaskLineItem &row)
{
    const bool pointer
        = _pointing.kind == PointerKind::mouse || _pointing.kind == PointerKind::trackpad;
    if (pointer) {
        // Only a range reads the order of the rows shown: over a big store, gathering it for
        // every plain click held the opening of the task's detail.
        const QList<qint64> order = _pointing.shift ? desktopVisibleOrder(_consumer.container()) : QList<qint64>();
        const bool consumed = _consumer.read(desktopTaskSelectionProvider.notifier())
                                  .rowTap(row.id, _pointing.ctrlOrMeta, _pointing.shift, order);
        if (consumed)
            return;
    }
    _consumer.read(desktopSelectedTaskProvider.notifier()).set(row.id);
}

// Once anything is selected, a right click opens the batch menu even on a row outside the
// selection; the row itself then plays no part.
void DesktopMidColumn::_onMidSecondaryTap(const TaskLineItem &row, QPoint globalPos)
{
    if (!_selection.selectedIds.isEmpty())
        async::spawn(_showBatchActionMenu(globalPos), kTag);
    else
        async::spawn(_showTaskActionMenu(row, globalPos), kTag);
}

void DesktopMidColumn::toastCompleted(int n, QList<qint64> changed)
{
    if (n <= 0 || !stillShown())
        return;
    QPointer<DesktopMidColumn> self(this);
    // Fetched now, because by the time the undo is tapped the column may no longer be there to
    // ask.
    TaskDao *d = dao();
    AppToast::show(this, counted(QStringLiteral("已办结"), n),
        toastWith(QStringLiteral("check_circle"), QStringLiteral("撤销"), [self, d, changed] {
            async::spawn(
                [](QPointer<DesktopMidColumn> self, TaskDao *d, QList<qint64> ids) -> QCoro::Task<> {
                    auto resuming = orToastFailure(self, TaskBatchOps::resumeAll(*d, ids));
                    const std::optional<int> n = co_await resuming;
                    if (n && self && self->stillShown())
                        AppToast::show(self, QStringLiteral("已撤销办结"), toastWith(QStringLiteral("replay")));
                }(self, d, changed),
                kTag);
        }));
}

// The row is taken by value: a coroutine copies its parameters into its frame, while a reference
// could dangle after the first wait, when the list may have been rebuilt.
QCoro::Task<> DesktopMidColumn::_showTaskActionMenu(TaskLineItem row, QPoint globalPos)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QList<RadialActionItem> items;
    // A done task is offered neither completion nor a new deadline, only sharing and deletion.
    if (row.status != TaskStatus::done) {
        items.append({QStringLiteral("done"), QStringLiteral("办结"), QStringLiteral("check_circle"), palette.success, {}});
        items.append({QStringLiteral("postpone"), QStringLiteral("延期"), QStringLiteral("event_repeat"), palette.warning, {}});
    }
    items.append({QStringLiteral("share"), QStringLiteral("分享"), QStringLiteral("share"), palette.primary, {}});
    items.append({QStringLiteral("delete"), QStringLiteral("删除"), QStringLiteral("delete"), palette.danger, {}});
    QPointer<DesktopMidColumn> self(this);
    auto opening = RadialActionMenu::pick(this, globalPos, QStringLiteral("取消"), items);
    const std::optional<QString> chosen = co_await opening;
    // The column may have been destroyed while the menu was open, so this check has to come before
    // dao() or any other member is used.
    if (!self || !chosen)
        co_return;
    TaskDao *d = dao();
    const QList<qint64> ids {row.id};
    if (*chosen == QLatin1String("done")) {
        auto completing = orToastFailure(this, TaskBatchOps::completeAll(*d, ids));
        const std::optional<int> n = co_await completing;
        // Passes a count of 0 on as well; toastCompleted() then shows nothing.
        if (self && n)
            self->toastCompleted(*n, ids);
    } else if (*chosen == QLatin1String("postpone")) {
        const QDateTime now = _consumer.read(nowProvider);
        const qint64 id = row.id;
        // A coroutine without captures: its state lives in its own parameters, not in a closure.
        std::function<QCoro::Task<>(QDateTime)> onPicked = [self, d, id](QDateTime next) {
            return [](QPointer<DesktopMidColumn> column, TaskDao *dao, qint64 taskId, QDateTime deadline)
                       -> QCoro::Task<> {
                // The time of the change is taken from the clock when the deadline is saved, not
                // from the moment the sheet was opened.
                auto postponing = dao->postponeTask(taskId, deadline, async::Clock::current().now());
                const bool moved = co_await postponing;
                // The deadline is already saved here. If the column has gone, only the message is
                // dropped. A deadline at the end of a day is formatted with a different flag from
                // one with its own time.
                if (moved && column && column->stillShown())
                    AppToast::show(column, QStringLiteral("已延期至 ") + fmtPickerCN(deadline, !isEndOfDay(deadline)),
                        toastWith(QStringLiteral("event_repeat")));
            }(self, d, id, next);
        };
        auto picking = QuickPostponeSheet::show(this, row.time, now, std::move(onPicked));
        co_await picking;
    } else if (*chosen == QLatin1String("share")) {
        // The list row is only a short form, so the full task is read first. If it has disappeared
        // meanwhile, nothing is shared.
        auto reading = d->getById(row.id);
        const std::optional<Task> task = co_await reading;
        if (task && self && self->stillShown()) {
            auto sharing = showTaskSharePicker(self, self->_consumer.read(nowProvider), *task);
            co_await sharing;
        }
    } else if (*chosen == QLatin1String("delete")) {
        auto asking = confirmDeleteTasks(this, 1);
        const bool confirmed = co_await asking;
        // Both the answer and the column are checked, as the column can leave the screen while the
        // question is open. Nothing has been written up to here.
        if (!confirmed || !self || !self->stillShown())
            co_return;
        auto deleting = orToastFailure(this, TaskBatchOps::deleteAll(*d, ids));
        const std::optional<int> n = co_await deleting;
        // The undo is offered only when something was really deleted.
        if (!n || *n <= 0 || !self || !self->stillShown())
            co_return;
        AppToast::show(self, QStringLiteral("已移入回收站"),
            toastWith(QStringLiteral("delete"), QStringLiteral("恢复"), [self, d, ids] {
                async::spawn(
                    [](QPointer<DesktopMidColumn> self, TaskDao *d, QList<qint64> ids) -> QCoro::Task<> {
                        auto restoring = orToastFailure(self, TaskBatchOps::restoreAll(*d, ids));
                        const std::optional<int> m = co_await restoring;
                        if (m && self && self->stillShown())
                            AppToast::show(self, QStringLiteral("已恢复"), toastWith(QStringLiteral("restore")));
                    }(self, d, ids),
                    kTag);
            }));
    }
}

QCoro::Task<> DesktopMidColumn::_showBatchActionMenu(QPoint globalPos)
{
    // A copy, so the menu acts on the tasks counted in its title even if the selection changes
    // while it is open.
    const QList<qint64> selected = _selection.selectedIds;
    if (selected.isEmpty())
        co_return;
    // The plan is made once, before the menu opens. Each choice below uses the id list that gave
    // its item the number shown.
    const BatchMenuPlan plan = desktopBatchMenuPlan(selected, visibleRows());
    QPointer<DesktopMidColumn> self(this);
    auto opening = RadialActionMenu::pick(
        this, globalPos, QStringLiteral("已选 ") + QString::number(selected.size()), plan.items);
    const std::optional<QString> chosen = co_await opening;
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("done")) {
        auto running = _runBatchComplete(plan.notDone);
        co_await running;
    } else if (*chosen == QLatin1String("undo_done")) {
        auto running = _runBatchResume(plan.done);
        co_await running;
    } else if (*chosen == QLatin1String("delete")) {
        auto running = _runBatchDelete(plan.all);
        co_await running;
    }
}

QCoro::Task<> DesktopMidColumn::_runBatchComplete(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<DesktopMidColumn> self(this);
    TaskDao *d = dao();
    // Done tasks stay as they are: completing them again would stamp a new completion time, and
    // the undo would reopen them. Only what changes here is counted and undone.
    auto completing = orToastFailure(this, TaskBatchOps::completeEach(*d, ids));
    const std::optional<TaskIdSet> changed = co_await completing;
    // Without a result the selection stays as it is, so the user can try again with the same
    // tasks.
    if (!self || !changed)
        co_return;
    // Cleared even if no task changed, since the batch has run. In that case the toast call below
    // gets 0 and shows nothing.
    _consumer.read(desktopTaskSelectionProvider.notifier()).clear();
    toastCompleted(int(changed->size()), *changed);
}

QCoro::Task<> DesktopMidColumn::_runBatchResume(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<DesktopMidColumn> self(this);
    // Receives the ids from the done list of the menu plan, so tasks that were open in the visible
    // rows are not passed in.
    auto resuming = orToastFailure(this, TaskBatchOps::resumeAll(*dao(), ids));
    const std::optional<int> n = co_await resuming;
    if (!self || !n)
        co_return;
    _consumer.read(desktopTaskSelectionProvider.notifier()).clear();
    if (*n > 0 && stillShown())
        AppToast::show(this, counted(QStringLiteral("已撤销办结"), *n), toastWith(QStringLiteral("replay")));
}

QCoro::Task<> DesktopMidColumn::_runBatchDelete(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<DesktopMidColumn> self(this);
    auto asking = confirmDeleteTasks(this, int(ids.size()));
    const bool confirmed = co_await asking;
    // A refused confirmation ends here with the selection untouched; it is cleared only after the
    // delete has returned a result.
    if (!confirmed || !self || !self->stillShown())
        co_return;
    TaskDao *d = dao();
    auto deleting = orToastFailure(this, TaskBatchOps::deleteAll(*d, ids));
    const std::optional<int> n = co_await deleting;
    if (!self || !n)
        co_return;
    _consumer.read(desktopTaskSelectionProvider.notifier()).clear();
    if (*n <= 0 || !stillShown())
        co_return;
    // The toast shows the number reported by the delete, while the restore is given all ids of the
    // batch and counts for itself.
    AppToast::show(this, counted(QStringLiteral("已移入回收站"), *n),
        toastWith(QStringLiteral("delete"), QStringLiteral("恢复"), [self, d, ids] {
            async::spawn(
                [](QPointer<DesktopMidColumn> self, TaskDao *d, QList<qint64> ids) -> QCoro::Task<> {
                    auto restoring = orToastFailure(self, TaskBatchOps::restoreAll(*d, ids));
                    const std::optional<int> m = co_await restoring;
                    if (m && *m > 0 && self && self->stillShown())
                        AppToast::show(self, counted(QStringLiteral("已恢复"), *m), toastWith(QStringLiteral("restore")));
                }(self, d, ids),
                kTag);
        }));
}

// Sharing changes no task and leaves the selection standing, unlike the other batch actions.
QCoro::Task<> DesktopMidColumn::_runBatchShare(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    QPointer<DesktopMidColumn> self(this);
    TaskDao *d = dao();
    // A single task opens its picker directly, without the notice that several will follow.
    if (ids.size() == 1) {
        auto reading = d->getById(ids.first());
        const std::optional<Task> task = co_await reading;
        if (task && self && self->stillShown()) {
            auto sharing = showTaskSharePicker(self, self->_consumer.read(nowProvider), *task);
            co_await sharing;
        }
        co_return;
    }
    AppToast::show(this, QStringLiteral("将依次分享 ") + QString::number(ids.size()) + QStringLiteral(" 条任务"),
        toastWith(QStringLiteral("share")));
    // Each picker is awaited before the next task is read, so only one is open at a time. With
    // three tasks of which the second no longer exists, the first and third are shared.
    for (qint64 id : ids) {
        auto reading = d->getById(id);
        const std::optional<Task> task = co_await reading;
        if (!task)
            continue;
        // Checked in every round: the column may have left the screen during the previous picker,
        // and the remaining tasks are then skipped.
        if (!self || !self->stillShown())
            co_return;
        auto sharing = showTaskSharePicker(self, self->_consumer.read(nowProvider), *task);
        co_await sharing;
    }
}

// Works from the status the row had when it was drawn. Only the id is copied into the coroutine,
// so the row reference is not needed after the call returns.
void DesktopMidColumn::_toggleDoneFromList(const TaskLineItem &row)
{
    QPointer<DesktopMidColumn> self(this);
    TaskDao *d = dao();
    const QList<qint64> ids {row.id};
    if (row.status == TaskStatus::done) {
        async::spawn(
            [](QPointer<DesktopMidColumn> self, TaskDao *d, QList<qint64> ids) -> QCoro::Task<> {
                auto resuming = orToastFailure(self, TaskBatchOps::resumeAll(*d, ids));
                const std::optional<int> n = co_await resuming;
                if (n && *n > 0 && self && self->stillShown())
                    AppToast::show(self, QStringLiteral("已撤销办结"), toastWith(QStringLiteral("replay")));
            }(self, d, ids),
            kTag);
        return;
    }
    async::spawn(
        [](QPointer<DesktopMidColumn> self, TaskDao *d, QList<qint64> ids) -> QCoro::Task<> {
            auto completing = orToastFailure(self, TaskBatchOps::completeAll(*d, ids));
            const std::optional<int> n = co_await completing;
            // Completing offers an undo through toastCompleted(); the reopening above only
            // confirms, since another tap on the circle reverses it.
            if (self && n)
                self->toastCompleted(*n, ids);
        }(self, d, ids),
        kTag);
}

QCoro::Task<> DesktopMidColumn::openFilterPanel()
{
    // Keeps a second tap on the funnel or on a chip from stacking another dialog while one is
    // open.
    if (_filterDialogOpen)
        co_return;
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    // Set only after the dialog service was found, so the early return above cannot leave it
    // stuck, and before the first wait, so a second call already sees it.
    _filterDialogOpen = true;
    QPointer<DesktopMidColumn> self(this);
    // Taken as a pointer now, because the code after the wait must not reach the container through
    // a column that may be gone.
    state::ProviderContainer *scope = &_consumer.container();
    scope->read(desktopFilterPanelOpenProvider.notifier()).toggle();
    ui::DialogOptions options;
    options.modal.barrierColor = QColor(0x5A, 0x6B, 0x85, 46);
    options.modal.objectName = QStringLiteral("desktop-filter-dialog");
    options.maxWidth = 380;
    try {
        auto opening = dialogs->showDialog(
            QStringLiteral("desktop-filter-dialog"),
            [] {
                auto *holder = new QWidget;
                auto *box = new QVBoxLayout(holder);
                box->setContentsMargins(0, 0, 0, 0);
                // The panel's close callback may come when the holder is already destroyed; the
                // guard then makes it do nothing.
                QPointer<QWidget> guard(holder);
                box->addWidget(new DesktopFilterPanel([guard] {
                    if (guard)
                        ui::closeEnclosingRoute(guard);
                }));
                return holder;
            },
            options);
        // Waits until the dialog has ended. An exception is caught and logged, so the cleanup
        // below runs in that case too and the funnel can open the panel again.
        co_await opening;
    } catch (const std::exception &e) {
        qDebug() << kTag << "filter panel" << e.what();
    }
    // However the dialog ended, the panel is closed now. The scope outlives the column.
    scope->read(desktopFilterPanelOpenProvider.notifier()).close();
    if (self)
        self->_filterDialogOpen = false;
}
