#include "pages/home/shell_seams.h"

#include "core/db/task_dao.h"
#include "pages/duty/duty_cards.h"
#include "pages/settings/settings_hub.h"
#include "pages/share/radial_action_menu.h"
#include "pages/share/task_share_picker.h"
#include "pages/stats/stats_page.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/tasks/tasks_page.h"
#include "pages/widgets/calendar/calendar_board.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"

#include "platform/async/clock.h"
#include "platform/ui/completer.h"
#include "platform/ui/dialog_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace shellseams {

namespace {

// The look of every stand-in: a dashed frame around the neighbour's name and a short line of what
// it will show, so a run shows where each screen goes.
class PendingBox : public QWidget
{
public:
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

// A wrapper stand-in that shows its child filling it.
class PendingWrapper : public QWidget
{
public:
    PendingWrapper(const QString &className, QWidget *child)
    {
        setObjectName(QStringLiteral("pending-") + className);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        box->addWidget(child);
    }
};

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

class StandInReminder final : public ReminderChecker
{
public:
    static int &checks()
    {
        static int n = 0;
        return n;
    }
    void start() override { _running = true; }
    void stop() override { _running = false; }
    QCoro::Task<> check() override
    {
        ++checks();
        co_return;
    }

private:
    bool _running = false;
};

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
    return new PendingWrapper(QStringLiteral("RootBackGuard"), child);
}

QWidget *guestFirstRunGuide(QWidget *child)
{
    return new PendingWrapper(QStringLiteral("GuestFirstRunGuide"), child);
}

QWidget *phoneTabPage(int tab)
{
    switch (tab) {
    case 0:
        return new TasksPage;
    case 1:
        return new PendingBox(QStringLiteral("RecordsPage"), QStringLiteral("记录 Tab"));
    case 2:
        return new CalendarPage;
    case 3:
        return new StatsPage;
    default:
        return new PendingBox(QStringLiteral("ProfilePage"), QStringLiteral("我的：名片、文件柜、知识库、周报、回收站、设置"));
    }
}

std::shared_ptr<ReminderChecker> makeReminderChecker(state::Ref &)
{
    return std::make_shared<StandInReminder>();
}

int standInReminderChecks()
{
    return StandInReminder::checks();
}

QCoro::Task<> showTaskEditSheet(QWidget *context, bool minimal)
{
    auto opening = TaskEditSheet::show(context, std::nullopt, std::nullopt, minimal);
    co_await opening;
}

QCoro::Task<bool> showRecordSheet(QWidget *context)
{
    auto opening = openStandInSheet(context, QStringLiteral("RecordSheet"), QStringLiteral("快速录音"));
    co_await opening;
    co_return false;
}

QCoro::Task<bool> confirmLogout(QWidget *context)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("退出登录");
    request.message = QStringLiteral("确定退出当前账号？本地缓存将保留，可直接重新登录");
    request.confirmText = QStringLiteral("退出");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("logout-confirm-ok");
    request.cancelKey = QStringLiteral("logout-confirm-cancel");
    auto asking = dialogs->confirm(std::move(request));
    co_return co_await asking;
}

QCoro::Task<> showDeleteAccountDialog(QWidget *context)
{
    auto opening = openStandInSheet(context, QStringLiteral("DeleteAccountDialog"), QStringLiteral("注销账号"));
    co_await opening;
}

QCoro::Task<bool> confirmDeleteTasks(QWidget *context, int count)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除任务");
    request.message = count > 1 ? QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除选中的 %1 项任务？").arg(count)
                                : QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除这项任务？");
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    request.confirmKey = QStringLiteral("batch-delete-ok");
    request.cancelKey = QStringLiteral("batch-delete-cancel");
    auto asking = dialogs->confirm(std::move(request));
    co_return co_await asking;
}

QCoro::Task<std::optional<QDateTime>> showQuickPostpone(QWidget *context, QDateTime deadline, QDateTime)
{
    auto opening = openStandInSheet(context, QStringLiteral("QuickPostponeSheet"),
        QStringLiteral("延期至（当前 ") + deadline.toString(QStringLiteral("MM-dd HH:mm")) + QStringLiteral("）"));
    const QVariant picked = co_await opening;
    if (picked.metaType() == QMetaType::fromType<QDateTime>())
        co_return picked.toDateTime();
    co_return std::nullopt;
}

QCoro::Task<> showTaskSharePicker(QWidget *context, Task task, QDateTime now)
{
    auto opening = ::showTaskSharePicker(context, now, std::move(task));
    co_await std::move(opening);
}

QCoro::Task<> showModuleEditSheet(QWidget *context, WorkModule module)
{
    auto opening
        = openStandInSheet(context, QStringLiteral("ModuleEditSheet"), QStringLiteral("新记录：") + enumName(module));
    co_await opening;
}

QWidget *backupImportPage()
{
    return new PendingBox(QStringLiteral("BackupImportPage"), QStringLiteral("选文件 → 预览 → 策略 → 导入"));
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
    if (!session)
        co_return std::nullopt;
    QObject::connect(session, &RadialMenuSession::changed, session, [done, session]() mutable {
        if (session->closing())
            QMetaObject::invokeMethod(session, [done]() mutable { done.complete(std::nullopt); }, Qt::QueuedConnection);
    });
    QObject::connect(session, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}

// ---- batch operations: one after the other, a failing one skipped, nothing rolled back ----------

QCoro::Task<int> completeAll(TaskDao *dao, QList<qint64> ids)
{
    const QDateTime now = async::Clock::current().now();
    int n = 0;
    for (qint64 id : ids) {
        try {
            auto reading = dao->getById(id);
            const std::optional<Task> task = co_await reading;
            // A done task keeps its completion time: "办结" again would stamp it anew.
            if (!task || task->status == TaskStatus::done)
                continue;
            auto writing = dao->updateStatus(id, TaskStatus::done, now);
            co_await writing;
            ++n;
        } catch (const std::exception &e) {
            qDebug() << "[batch] complete failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<int> resumeAll(TaskDao *dao, QList<qint64> ids)
{
    int n = 0;
    for (qint64 id : ids) {
        try {
            auto writing = dao->updateStatus(id, TaskStatus::progress);
            co_await writing;
            ++n;
        } catch (const std::exception &e) {
            qDebug() << "[batch] resume failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<int> deleteAll(TaskDao *dao, QList<qint64> ids)
{
    int n = 0;
    for (qint64 id : ids) {
        try {
            auto writing = dao->softDeleteTask(id);
            co_await writing;
            ++n;
        } catch (const std::exception &e) {
            qDebug() << "[batch] delete failed" << id << e.what();
        }
    }
    co_return n;
}

QCoro::Task<int> restoreAll(TaskDao *dao, QList<qint64> ids)
{
    int n = 0;
    for (qint64 id : ids) {
        try {
            auto writing = dao->restoreTask(id);
            if (co_await writing)
                ++n;
        } catch (const std::exception &e) {
            qDebug() << "[batch] restore failed" << id << e.what();
        }
    }
    co_return n;
}

// ---- the mouse selection ---------------------------------------------------------------------------

namespace {

QList<qint64> rangeBetween(qint64 a, qint64 b, const QList<qint64> &order)
{
    const qsizetype ia = order.indexOf(a);
    const qsizetype ib = order.indexOf(b);
    if (ia < 0 || ib < 0)
        return {};
    return order.mid(std::min(ia, ib), std::abs(ia - ib) + 1);
}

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

bool SelectionNotifier::rowTap(qint64 id, bool ctrl, bool shift, const QList<qint64> &visibleOrder)
{
    const Selection old = state;
    if (ctrl) {
        state = toggled(old, id);
        return true;
    }
    if (shift) {
        const qint64 a = old.anchor.value_or(id);
        const QList<qint64> range = rangeBetween(a, id, visibleOrder);
        Selection next;
        if (!range.isEmpty()) {
            next.ids = range;
            next.anchor = a;
        } else {
            next = old;
            if (!next.ids.contains(id))
                next.ids.append(id);
            next.anchor = id;
        }
        state = next;
        return true;
    }
    if (!old.ids.isEmpty()) {
        state = toggled(old, id);
        return true;
    }
    return false;
}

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
    if (!state->ids.isEmpty() || state->anchor)
        state = Selection();
}

// ---- lists, bars and bodies ----------------------------------------------------------------------

QWidget *taskListView(const TaskListViewArgs &args, QWidget *existing)
{
    auto *list = dynamic_cast<PendingTaskList *>(existing);
    if (!list || list->todo() != args.todo)
        list = new PendingTaskList(args.todo);
    list->setArgs(args);
    return list;
}

QWidget *taskSelectionBar(const SelectionBarArgs &args)
{
    return new PendingBox(QStringLiteral("TaskSelectionBar"),
        QStringLiteral("已选 %1 项 · ").arg(args.count) + args.hint);
}

QWidget *desktopFilterPanel(std::function<void()>)
{
    auto *box = new PendingBox(QStringLiteral("DesktopFilterPanel"), QStringLiteral("筛选条件：类目 · 完成情况"));
    box->setFixedWidth(380);
    box->setMinimumHeight(220);
    return box;
}

QWidget *dutyFoldBar()
{
    return new DutyFoldBar;
}

QWidget *taskHeaderCard(const Task &task)
{
    return new TaskHeaderCard(task, true);
}

QWidget *taskDetailModules(const Task &task)
{
    return new TaskDetailModules(task, true);
}

QWidget *taskActionBar(const Task &task, std::function<void()> onDeleted)
{
    return new TaskActionBar(task, true, std::move(onDeleted));
}

QWidget *dutyLedgerCard()
{
    return new DutyLedgerCard(false);
}

QWidget *fileManagerDesktopView()
{
    return new PendingBox(QStringLiteral("FileManagerDesktopView"), QStringLiteral("目录树 · 文件列表 · 详情"));
}

QWidget *knowledgeView()
{
    return new PendingBox(QStringLiteral("KnowledgeView"), QStringLiteral("依据与指示 · 文书模板"));
}

QWidget *calendarBoard()
{
    return new CalendarBoard(true);
}

QWidget *recordsView()
{
    return new PendingBox(QStringLiteral("RecordsView"), QStringLiteral("类目筛选 · 记录时间轴"));
}

QWidget *moduleListView(WorkModule module)
{
    return new PendingBox(QStringLiteral("ModuleListView"), QStringLiteral("记录台账：") + enumName(module));
}

QWidget *statsView(std::function<void(QString)> openDomain)
{
    return new StatsView([openDomain](QWidget *, const QString &key) {
        if (openDomain)
            openDomain(key);
    });
}

QWidget *weeklyView()
{
    return new PendingBox(QStringLiteral("WeeklyView"), QStringLiteral("周报生成"));
}

QWidget *profileUserCard()
{
    return new PendingBox(QStringLiteral("ProfileUserCard"), QStringLiteral("头像 · 姓名 · 单位 · 职务"));
}

QWidget *settingsHub()
{
    return new SettingsHub(false, true, true);
}

} // namespace shellseams
