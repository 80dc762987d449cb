/*
 * Draws the pill buttons under a task and runs what they start. rebuild picks the pair from the
 * task's status, and each button's callback spawns one of the coroutines edit, complete,
 * undoComplete and remove. The three that write set _busy before they first suspend and clear it
 * on every path that still finds the bar alive, so only one of them runs at a time. None of them
 * changes _task: the buttons swap only when setTask brings a task with the other done state.
 */
#include "pages/task_detail/task_action_bar.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "providers/core_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

const QString kTag = QStringLiteral("[detail] action bar");

// The look of a button, which paintEvent turns into fill, border and text colour. Only main and
// plain cast a shadow.
enum class BarStyle { main, danger, plain };

// Label, icon and style are fixed at construction, so the size is worked out once and paintEvent
// relies on it. A different button means a new object from rebuild.
class BarButton : public DetailTapControl
{
public:
    BarButton(QString label, QString icon, BarStyle style, bool elevated, std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
        , _label(std::move(label))
        , _icon(std::move(icon))
        , _style(style)
        , _elevated(elevated)
    {
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        const QFontMetricsF fm(font());
        const double iconPart = _icon.isEmpty() ? 0 : 13 + 5;
        // Adding 0.5 before the cut to int rounds to the nearest pixel. With an icon and a label
        // 52.3 wide the sum is 18 + 18 + 52.3 + 18 = 106.3, so the button is 106 wide; a label of
        // 24 without an icon gives 60 and is raised to the minimum of 96.
        setFixedSize(std::max(96, int(18 + iconPart + fm.horizontalAdvance(_label) + 18 + 0.5)), elevated ? 40 : 38);
    }

protected:
    // Used for measuring in the constructor as well as for painting: if the two differed, the
    // fixed width would no longer match the text. It reads _elevated, which is initialised before
    // the constructor body runs.
    QFont font() const { return appfonts::textFont(_elevated ? 13 : 12, 700); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        // The half pixel inset keeps the 1 px outline inside the widget. A 40 px high button gets
        // a box of 39 and a radius of 19.5, which makes the ends full half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        QColor textColour;
        switch (_style) {
        case BarStyle::main: {
            // The shadow comes before the fill, which then covers the part of it under the pill.
            shadowpaint::paintBoxShadow(p, box, r, palette.accentShadow);
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, argb(0xFF2E9BFF));
            fill.setColorAt(1, argb(0xFF0A6BFF));
            p.fillPath(path, fill);
            textColour = Qt::white;
            break;
        }
        case BarStyle::danger:
            p.fillPath(path, withOpacity(palette.danger, 0.08));
            p.setPen(QPen(withOpacity(palette.danger, 0.45), 1));
            p.drawPath(path);
            textColour = palette.danger;
            break;
        case BarStyle::plain:
            shadowpaint::paintBoxShadow(p, box, r, palette.shadow2);
            p.fillPath(path, palette.surface);
            p.setPen(QPen(withOpacity(QColor(Qt::white), 0.8), 1));
            p.drawPath(path);
            textColour = palette.textSecondary;
            break;
        }
        const QFont f = font();
        const QFontMetricsF fm(f);
        const double iconPart = _icon.isEmpty() ? 0 : 13 + 5;
        const double contentWidth = iconPart + fm.horizontalAdvance(_label);
        // Icon and label are centred as one block. In a 96 wide button with an icon and a 24 wide
        // label the block is 42, so the icon starts at 48 - 21 = 27 and the text at 45.
        double x = box.center().x() - contentWidth / 2;
        if (!_icon.isEmpty()) {
            MaterialIcons::paint(p, _icon, QRectF(x, 0, 13, height()), 13, textColour);
            x += iconPart;
        }
        p.setFont(f);
        p.setPen(textColour);
        // The extra pixel of width leaves room for the rounding of a fractional text advance,
        // which could otherwise clip the last glyph.
        p.drawText(QRectF(x, 0, fm.horizontalAdvance(_label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
    QString _icon;
    BarStyle _style;
    bool _elevated;
};

} // namespace

TaskActionBar::TaskActionBar(Task task, bool elevated, std::function<void()> onDeleted, QWidget *parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _elevated(elevated)
    , _onDeleted(std::move(onDeleted))
    , _row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("task-action-bar"));
    _row->setContentsMargins(0, 6, 0, 9);
    _row->setSpacing(9);
    rebuild();
}

void TaskActionBar::setTask(const Task &task)
{
    _task = task;
    rebuild();
}

void TaskActionBar::rebuild()
{
    const bool done = _task.status == TaskStatus::done;
    // _shownDone starts empty and so differs from both states, which makes the constructor's call
    // build the first pair. Later calls with the same state keep the buttons, and those still act
    // on the new task because their callbacks read _task at the tap.
    if (_shownDone == done)
        return;
    _shownDone = done;
    // takeAt hands over the layout item, so it is deleted here, while the stretches have no widget
    // to remove. The button is hidden at once but deleted later, as this may run while one of its
    // own events is still being handled.
    while (QLayoutItem *item = _row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _row->addStretch(1);
    auto add = [this](const char *key, QString label, QString icon, BarStyle style, std::function<void()> onTap) {
        auto *button = new BarButton(std::move(label), std::move(icon), style, _elevated, std::move(onTap));
        button->setObjectName(QString::fromLatin1(key));
        _row->addWidget(button);
    };
    if (done) {
        add("bar-undo", QStringLiteral("撤销办结"), QStringLiteral("replay"), BarStyle::main,
            [this] { async::spawn(undoComplete(_task.id), kTag); });
        add("bar-delete", QStringLiteral("删除"), QString(), BarStyle::danger, [this] { async::spawn(remove(), kTag); });
    } else {
        add("bar-edit", QStringLiteral("编辑"), QString(), BarStyle::plain, [this] { async::spawn(edit(), kTag); });
        add("bar-done", QStringLiteral("办结"), QStringLiteral("check"), BarStyle::main,
            [this] { async::spawn(complete(), kTag); });
    }
    _row->addStretch(1);
}

QCoro::Task<> TaskActionBar::edit()
{
    // Editing is refused during a write but does not set _busy itself.
    if (_busy)
        co_return;
    auto sheet = TaskEditSheet::show(this, _task);
    co_await sheet;
}

QCoro::Task<> TaskActionBar::complete()
{
    if (_busy)
        co_return;
    _busy = true;
    // The bar may be destroyed or given another task during the write. The guard tells whether it
    // still stands, and the copied id keeps the write and the undo on the task that was tapped.
    QPointer<TaskActionBar> self(this);
    const qint64 id = _task.id;
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    try {
        auto writing = db->taskDao().updateStatus(id, TaskStatus::done, async::Clock::current().now());
        co_await writing;
    } catch (...) {
        if (self) {
            // Released on failure too, otherwise the buttons would stay dead and the user could
            // not try again.
            self->_busy = false;
            toastWriteFailed(self, std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    _busy = false;
    ToastOptions options {QStringLiteral("check_circle"), QStringLiteral("撤销")};
    // The toast can outlive the bar, hence the guard. The id is the completed task's: if task 7
    // was completed and the bar now shows 9, the undo still reopens 7.
    options.onAction = [self, id] {
        if (self)
            async::spawn(self->undoComplete(id), kTag);
    };
    AppToast::show(this, QStringLiteral("已办结"), std::move(options));
}

QCoro::Task<> TaskActionBar::undoComplete(qint64 taskId)
{
    if (_busy)
        co_return;
    _busy = true;
    QPointer<TaskActionBar> self(this);
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    try {
        // The task reopens as in progress, since the bar keeps no record of an earlier status.
        auto writing = db->taskDao().updateStatus(taskId, TaskStatus::progress);
        co_await writing;
    } catch (...) {
        if (self) {
            self->_busy = false;
            toastWriteFailed(self, std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    _busy = false;
    AppToast::show(this, QStringLiteral("已撤销办结"), {QStringLiteral("undo")});
}

QCoro::Task<> TaskActionBar::remove()
{
    if (_busy)
        co_return;
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    // Set before the question is asked, so the other buttons are also inert while the dialog is
    // open.
    _busy = true;
    QPointer<TaskActionBar> self(this);
    const qint64 id = _task.id;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除任务");
    request.message = QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除这项任务？");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    auto asking = dialogs->confirm(request);
    const bool yes = co_await asking;
    if (!self)
        co_return;
    if (!yes) {
        _busy = false;
        co_return;
    }
    AppDatabase *db = state::containerOf(this).read(dbProvider);
    try {
        auto deleting = db->taskDao().softDeleteTask(id);
        co_await deleting;
    } catch (...) {
        if (self) {
            self->_busy = false;
            AppToast::show(self, QStringLiteral("删除失败：") + state::describeError(std::current_exception()),
                {QStringLiteral("error")});
        }
        co_return;
    }
    if (!self)
        co_return;
    _busy = false;
    // Shown before the bar's surroundings change, because the callback or the pop below may take
    // the bar away.
    AppToast::show(this, QStringLiteral("已移入回收站"), {QStringLiteral("delete")});
    // The callback may destroy the bar, so no member is touched after it.
    if (_onDeleted) {
        _onDeleted();
        co_return;
    }
    // Climbs to the nearest enclosing navigator and stops there even when it has nothing to pop,
    // so an outer navigator is never popped in its place.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<ui::Navigator *>(w)) {
            if (navigator->canPop())
                ui::closeEnclosingRoute(this);
            break;
        }
}
