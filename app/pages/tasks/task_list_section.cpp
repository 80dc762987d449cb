/*
 * Shows the task list in one of two forms under a header, with an empty view or an error in place
 * of the rows, and cross-fades between two such sections. The owner pushes in data, errors and the
 * pending flag; the setters that affect visibility end in updateEmpty(), which decides between the
 * rows and the empty view. The column's order matters: the header is item 0, and the error and
 * empty views are inserted at 1. The switcher holds at most two sections, the current one and the
 * one leaving.
 */
#include "pages/tasks/task_list_section.h"

#include "design_system/app_motion.h"
#include "design_system/app_palette.h"
#include "design_system/components/list_error_state.h"
#include "design_system/components/section_header.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/task_filter_widgets.h"
#include "pages/tasks/timeline_view.h"
#include "pages/tasks/todo_list_view.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

TimelineLegend bucketLegend(const AppPalette &p)
{
    return TimelineLegend {{{p.danger, QStringLiteral("超期")}, {p.primary, QStringLiteral("今天")},
        {p.success, QStringLiteral("后续")}, {p.neutral, QStringLiteral("办结")}}};
}

} // namespace

TaskListSection::TaskListSection(TaskListMode mode, TaskRowGestures gestures, QWidget *parent)
    : QWidget(parent)
    , _mode(mode)
{
    setObjectName(mode == TaskListMode::timeline ? QStringLiteral("mode-timeline") : QStringLiteral("mode-todo"));
    // Laid out from the top and painting nothing itself: a change of the list's height repaints
    // only what moved (see TaskListColumn).
    setAttribute(Qt::WA_StaticContents);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    if (mode == TaskListMode::timeline) {
        _timeline = new TimelineView(QStringLiteral("下拉同步督查台账 · 已办结默认收起，点组头展开"), std::move(gestures));
        _column->addWidget(_timeline);
    } else {
        _todo = new TodoListView(QStringLiteral("按登记时间倒序 · 点行首圈快速办结/撤销 · 长按批量"), std::move(gestures));
        _column->addWidget(_todo);
    }
    _column->addStretch(0);
    // The header has to exist before updateEmpty() inserts the empty view at index 1.
    setCount(0);
    updateEmpty(true);
}

void TaskListSection::setCount(int count)
{
    // The header check lets the first call through whatever the count is.
    if (count == _count && _header)
        return;
    _count = count;
    showHeader();
}

void TaskListSection::showHeader()
{
    const int count = _count;
    const QString subtitle = _failed ? QStringLiteral("读取失败")
        : _mode == TaskListMode::timeline
        ? QString::number(count) + QStringLiteral(" 条")
        : QString::number(count) + QStringLiteral(" 条 · 最新登记在前");
    auto *next = _mode == TaskListMode::timeline
        ? new SectionHeader(QStringLiteral("按节点分组"), subtitle, bucketLegend(PaletteContextExt::palette(this)))
        : new SectionHeader(QStringLiteral("ToDo 速记"), subtitle);
    next->setObjectName(QStringLiteral("tasks-section-header"));
    next->setAccessibleName(next->title() + QLatin1Char(' ') + subtitle);
    if (_header) {
        _column->replaceWidget(_header, next);
        // Later, not now: a theme change walks every widget of the scope, this old header included.
        _header->hide();
        _header->setParent(nullptr);
        _header->deleteLater();
    } else {
        _column->insertWidget(0, next);
    }
    _header = next;
}

void TaskListSection::setGroups(QList<TimelineGroupData> groups)
{
    if (!_timeline)
        return;
    // Read before the list is moved away.
    const bool empty = groups.isEmpty();
    _timeline->setGroups(std::move(groups));
    updateEmpty(empty);
}

void TaskListSection::setTodo(QList<TaskLineItem> items, QDateTime now)
{
    if (!_todo)
        return;
    const bool empty = items.isEmpty();
    _todo->setItems(std::move(items), std::move(now));
    updateEmpty(empty);
}

void TaskListSection::setDoneCollapsed(bool collapsed, std::function<void(bool)> onChanged)
{
    if (!_todo)
        return;
    _todo->setOnDoneCollapsedChanged(std::move(onChanged));
    _todo->setDoneCollapsed(collapsed);
}

void TaskListSection::setSelection(bool selectionMode, std::optional<TaskIdSet> selectedIds)
{
    // Only one of the two lists exists, so the ids are moved from once at most.
    if (_timeline)
        _timeline->setSelection(selectionMode, std::move(selectedIds));
    if (_todo)
        _todo->setSelection(selectionMode, std::move(selectedIds));
}

void TaskListSection::setClearAction(std::function<void()> clear)
{
    const bool has = static_cast<bool>(clear);
    _clear = std::move(clear);
    // The view's button looks up _clear when it is tapped, so swapping one action for another
    // takes effect without a new view.
    if (has == _hasClear && _empty)
        return;
    _hasClear = has;
    // The empty view is rebuilt only when the offer of a clear changes.
    if (_empty) {
        // The clear button of this view may be what started the change: it goes once its event is over.
        _column->removeWidget(_empty);
        _empty->hide();
        _empty->setParent(nullptr);
        _empty->deleteLater();
        _empty = nullptr;
    }
    updateEmpty(_isEmpty);
}

void TaskListSection::setReadError(const QString &text, std::function<void()> retry)
{
    // An empty text means no error. The error view is created at the first failure and from then
    // on only updated, shown or hidden.
    const bool failed = !text.isEmpty();
    if (failed && !_error) {
        _error = new ListErrorState(QStringLiteral("tasks-error"), QStringLiteral("tasks-error-retry"));
        _column->insertWidget(1, _error);
    }
    if (_error) {
        _error->set(text, std::move(retry));
        _error->setVisible(failed);
    }
    // The header's subtitle depends on this flag, so the header is remade, but only when the flag
    // turns.
    if (failed != _failed) {
        _failed = failed;
        showHeader();
    }
    updateEmpty(_isEmpty);
}

void TaskListSection::setPending(bool pending)
{
    if (pending == _pending)
        return;
    _pending = pending;
    updateEmpty(_isEmpty);
}

// Remembers the emptiness so that the error, pending and clear setters can apply their change
// without the list's data. While pending, an empty list shows neither rows nor the empty view;
// after a failed read both stay hidden, even if rows are held.
void TaskListSection::updateEmpty(bool empty)
{
    _isEmpty = empty;
    if (!_empty) {
        _empty = new EmptyTimeline(_hasClear ? std::function<void()>([this] {
            if (auto c = _clear)
                c();
        })
                                             : std::function<void()>());
        _column->insertWidget(1, _empty);
    }
    _empty->setVisible(empty && !_failed && !_pending);
    if (_timeline)
        _timeline->setVisible(!empty && !_failed);
    if (_todo)
        _todo->setVisible(!empty && !_failed);
}

bool TaskListSection::event(QEvent *event)
{
    // The legend holds the palette's colours: a new theme (or the first scope above) redraws it.
    if ((isThemeChangeEvent(event) || event->type() == QEvent::ParentChange) && _header) {
        const int count = _count;
        // -1 differs from any real count, so setCount() does not return early and the header is
        // built with the current palette.
        _count = -1;
        setCount(count);
    }
    return QWidget::event(event);
}

bool TaskListSection::showsEmpty() const
{
    // isHidden() tells whether this view itself was hidden, so the answer holds also while the
    // page around it is not on screen.
    return _empty && !_empty->isHidden();
}

// Moves the contents down through the top margin; 0 puts them back.
void TaskListSection::setSlide(int pixels)
{
    _column->setContentsMargins(0, pixels, 0, 0);
}

TaskModeSwitcher::TaskModeSwitcher(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
}

void TaskModeSwitcher::show(TaskListSection *section)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    if (_outgoing) {
        // A switch during a switch: the section still leaving goes at once.
        grid->removeWidget(_outgoing);
        _outgoing->hide();
        _outgoing->setParent(nullptr);
        _outgoing->deleteLater();
        _outgoing = nullptr;
    }
    // Both sections share cell (0, 0), so they lie over each other while they fade.
    grid->addWidget(section, 0, 0, Qt::AlignTop);
    // The first section appears at once, as there is nothing to fade from.
    if (!_current) {
        _current = section;
        return;
    }
    _outgoing = _current;
    _current = section;
    auto *inFx = new QGraphicsOpacityEffect(section);
    inFx->setOpacity(0);
    section->setGraphicsEffect(inFx);
    auto *outFx = new QGraphicsOpacityEffect(_outgoing);
    // Installing an effect deletes the earlier one. If this section was itself still fading in,
    // the older animation then finds its QPointer null and leaves the section alone.
    _outgoing->setGraphicsEffect(outFx);
    auto *anim = new QVariantAnimation(section);
    anim->setDuration(250);
    anim->setEasingCurve(appEaseCurve());
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QPointer<TaskListSection> out = _outgoing;
    QPointer<TaskListSection> in = section;
    // 3% of the height, which is taken as at least 200: a hint of 1000 gives 30 px, one of 80
    // gives 6.
    const int slide = std::max(1, int(std::round(std::max(section->sizeHint().height(), 200) * 0.03)));
    QPointer<QGraphicsOpacityEffect> inEffect = inFx;
    QPointer<QGraphicsOpacityEffect> outEffect = outFx;
    connect(anim, &QVariantAnimation::valueChanged, this, [in, out, inEffect, outEffect, slide](const QVariant &v) {
        const double t = v.toDouble();
        if (in && inEffect) {
            inEffect->setOpacity(t);
            in->setSlide(int(std::round(slide * (1 - t))));
        }
        if (out && outEffect)
            outEffect->setOpacity(1 - t);
    });
    connect(anim, &QVariantAnimation::finished, this, [this, in, out, inEffect] {
        // The effect goes at the end so that the section paints directly again, but only if it is
        // still the one installed here.
        if (in && inEffect && in->graphicsEffect() == inEffect) {
            in->setGraphicsEffect(nullptr);
            in->setSlide(0);
        }
        // If a later switch came in between, it has already disposed of this section, and
        // _outgoing names another one.
        if (out && out == _outgoing) {
            static_cast<QGridLayout *>(layout())->removeWidget(out);
            out->hide();
            out->setParent(nullptr);
            out->deleteLater();
            _outgoing = nullptr;
        }
    });
    // Set before the start so that the section does not first appear at its final place.
    section->setSlide(slide);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
