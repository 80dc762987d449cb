/*
 * Builds the widgets that show and change the task filters on the phone. The funnel and the mode
 * switch hold only display state and report a tap through a callback. The chips bar and the panel
 * work in a loop: a tap writes a filter holder, the watches registered by bind() react, and
 * rebuild() or refresh() reads the holders anew, so neither widget keeps its own copy of a filter.
 * bind() needs a provider scope above the widget and takes effect once.
 */
#include "pages/tasks/task_filter_widgets.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/filter_chip_group.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_filter_options.h"
#include "providers/data_providers.h"

#include "platform/state/provider_scope.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

// Yields 0 to 3: overdue with a category and no department gives 2. Only the presence of a name is
// tested, so an optional holding an empty string still counts.
int activeTaskFilterCount(
    TaskFilter status, const std::optional<QString> &category, const std::optional<QString> &department)
{
    return (status != TaskFilter::all ? 1 : 0) + (category ? 1 : 0) + (department ? 1 : 0);
}

// ---- funnel --------------------------------------------------------------------------------------

TaskFunnelButton::TaskFunnelButton(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tasks-filter-funnel"));
    setAccessibleName(QStringLiteral("筛选"));
    setCursor(Qt::PointingHandCursor);
    // Room for the badge beyond the top right corner.
    setFixedSize(40, 38);
}

// The owner sets both values; the button does not watch the filters itself. The accessible name
// carries the count because the badge is only painted, and drops it at 0.
void TaskFunnelButton::setState(int activeCount, bool panelOpen)
{
    _count = activeCount;
    _open = panelOpen;
    setAccessibleName(activeCount > 0 ? QStringLiteral("筛选 ") + QString::number(activeCount) : QStringLiteral("筛选"));
    update();
}

void TaskFunnelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    // The 34-px disc starts at (1, 3) in the 40 × 38 widget so that the badge can stick out above
    // and to the right: its left edge is 35 - 12 = 23 and its right edge 23 + 17 = 40, just the
    // widget's width.
    const QRectF c(1, 3, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(pal.shadow1.color, 0.5 * pal.shadow1.color.alphaF()));
    p.drawEllipse(c.translated(0, 1.5));
    p.setBrush(withOpacity(Qt::white, 0.92));
    p.setPen(QPen(drawnActive() ? withOpacity(pal.primary, 0.45) : pal.hairline, 1));
    p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
    MaterialIcons::paint(p, QStringLiteral("filter_alt"), c, 17, pal.primary);
    if (_count > 0) {
        const QString text = QString::number(_count);
        const QRectF badge(c.right() - 12, 0, 17, 15);
        p.setBrush(pal.primary);
        p.setPen(QPen(Qt::white, 1.2));
        p.drawRoundedRect(badge, 7.5, 7.5);
        p.setFont(appfonts::textFont(9.5, 800));
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
}

void TaskFunnelButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Only a left press arms the tap. Pressing another button while the left one is down disarms
    // it, because each press overwrites the flag.
    _pressed = event->button() == Qt::LeftButton;
}

void TaskFunnelButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Releasing outside the button cancels the tap. The flag is cleared before the callback runs,
    // so no member is touched afterwards.
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && _onTap) {
        // Calling a copy keeps the function object alive even if the callback deletes this button.
        auto action = _onTap;
        action();
    }
}

// ---- mode switch ---------------------------------------------------------------------------------

TaskModeToggle::TaskModeToggle(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tasks-mode-toggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(34, 27);
    setMode(TaskListMode::timeline);
}

// Tooltip and icon stand for the form a tap leads to, not the current one. A tap only calls back
// and does not change the mode here, so the owner has to call setMode() with the new form.
void TaskModeToggle::setMode(TaskListMode mode)
{
    _mode = mode;
    const QString tip
        = mode == TaskListMode::todo ? QStringLiteral("切回时间轴模式") : QStringLiteral("切到 ToDo 模式（最新登记在前）");
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void TaskModeToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    // Half a pixel inside on every side, so the 1-px outline falls on whole pixels. That leaves 27
    // - 1 = 26 in height, and the radius of 13 gives fully round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_mode == TaskListMode::todo) {
        p.setBrush(withOpacity(pal.primary, 0.12));
        p.setPen(QPen(withOpacity(pal.primary, 0.35), 1));
        p.drawRoundedRect(box, 13, 13);
        MaterialIcons::paint(p, QStringLiteral("timeline"), QRectF(rect()), 16, pal.primary);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.hairline, 1));
        p.drawRoundedRect(box, 13, 13);
        MaterialIcons::paint(p, QStringLiteral("checklist"), QRectF(rect()), 16, pal.textSecondary);
    }
}

void TaskModeToggle::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void TaskModeToggle::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The same tap rule as in TaskFunnelButton, down to calling a copy of the callback.
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && _onTap) {
        auto action = _onTap;
        action();
    }
}

// ---- active chips --------------------------------------------------------------------------------

namespace {

QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// One active filter: the label (a tap calls the bar's action) and the round cross.
QWidget *activeChip(const QString &key, const QString &label, std::function<QColor(const AppPalette &)> base,
    std::function<QColor(const AppPalette &)> text, double fillOpacity, double borderOpacity,
    std::function<void()> onTap, std::function<void()> onRemove)
{
    const QFont font = appfonts::textFont(12, 600);
    // Rounded up so that the label is not cut by a fraction of a pixel. The painter captures the
    // same font, which keeps the measured width valid.
    const int labelW = int(std::ceil(QFontMetricsF(font).horizontalAdvance(label)));
    auto *chip = new TapBox(
        [label, base, text, fillOpacity, borderOpacity, font](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setBrush(withOpacity(base(pal), fillOpacity));
            p.setPen(QPen(withOpacity(base(pal), borderOpacity), 1));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            p.setFont(font);
            p.setPen(text(pal));
            // The text area ends where the cross begins: for a 48-px label the chip is 91 wide,
            // the text area runs from 11 to 65 and the cross from 65 to 85.
            p.drawText(QRectF(r.left() + 11, r.top(), r.width() - 11 - 26, r.height()),
                Qt::AlignVCenter | Qt::AlignLeft, label);
        },
        std::move(onTap));
    chip->setObjectName(key);
    chip->setAccessibleName(label);
    chip->setFixedSize(labelW + 11 + 6 + 20 + 6, 30);
    // The cross is a child lying over the chip, so a press on its 20-px square goes to it before
    // the chip. In the 30-px height, y = 5 centres it.
    auto *cross = new TapBox(
        [text](QPainter &p, const QRectF &r, const AppPalette &pal) {
            const QColor fg = text(pal);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(fg, 0.16));
            p.drawEllipse(r);
            MaterialIcons::paint(p, QStringLiteral("close"), r, 12, fg);
        },
        std::move(onRemove), chip);
    cross->setObjectName(key + QStringLiteral("-x"));
    cross->setAccessibleName(QStringLiteral("清除") + label);
    cross->setGeometry(chip->width() - 6 - 20, 5, 20, 20);
    // The chip has no parent yet; inserting it into the row's layout gives it one.
    return chip;
}

} // namespace

ActiveFilterChipsBar::ActiveFilterChipsBar(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tasks-filter-bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    auto *capsule = new PaintBox([](QPainter &p, const QRectF &r, const AppPalette &pal) {
        // The bottom is taken in by 1.5 instead of 0.5 to leave room for the shadow, which is the
        // same shape moved down by 1.
        const QRectF box = r.adjusted(0.5, 0.5, -0.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(pal.shadow1.color, 0.6 * pal.shadow1.color.alphaF()));
        p.drawRoundedRect(box.translated(0, 1), 17, 17);
        p.setBrush(pal.surface);
        p.setPen(QPen(withOpacity(Qt::white, 0.9), 1));
        p.drawRoundedRect(box, 17, 17);
    });
    // With this attribute set, Qt would deliver no mouse events to the capsule or its children,
    // and the chips could not be tapped.
    capsule->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    capsule->setFixedHeight(34);
    outer->addWidget(capsule);
    auto *scroll = new QScrollArea(capsule);
    scroll->setObjectName(QStringLiteral("tasks-active-chips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QString());
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    auto *inner = new QHBoxLayout(capsule);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->addWidget(scroll);
    _row = new QWidget;
    _row->setAutoFillBackground(false);
    _chips = new QHBoxLayout(_row);
    _chips->setContentsMargins(0, 0, 0, 0);
    _chips->setSpacing(6);
    // The stretch stays the last item: it keeps the chips to the left, and rebuild() relies on it
    // when it empties the row.
    _chips->addStretch(1);
    scroll->setWidget(_row);
    // Qt does not show an explicitly hidden child along with its parent. A bar built outside a
    // scope therefore gets no showEvent() when the page appears and depends on the owner calling
    // bind().
    setVisible(false);
    if (state::findContainer(this))
        bind();
}

void ActiveFilterChipsBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void ActiveFilterChipsBar::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    // Set before the watches: rebuild() can show the bar, which leads through showEvent() back
    // here, and the flag stops that call from registering the watches again.
    _bound = true;
    _consumer.watch(taskFilterProvider, [this](const auto &) { rebuild(); });
    _consumer.watch(categoryFilterProvider, [this](const auto &) { rebuild(); });
    _consumer.watch(departmentFilterProvider, [this](const auto &) { rebuild(); });
}

QStringList ActiveFilterChipsBar::chipKeys() const
{
    QStringList keys;
    for (int i = 0; i < _chips->count(); ++i)
        if (QWidget *w = _chips->itemAt(i)->widget())
            keys << w->objectName();
    return keys;
}

void ActiveFilterChipsBar::rebuild()
{
    const TaskFilter status = _consumer.read(taskFilterProvider);
    const std::optional<QString> category = _consumer.read(categoryFilterProvider);
    const std::optional<QString> department = _consumer.read(departmentFilterProvider);
    // Empties the row from the front and stops at the closing stretch.
    while (_chips->count() > 1) {
        QLayoutItem *item = _chips->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            // This can run inside the tap on the chip's own cross, which changed the filter, so
            // the chip must outlive its event handler.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that does not delete the widget it
        // held.
        delete item;
    }
    auto tap = [this] {
        if (auto a = _onTap)
            a();
    };
    // The crosses capture the container and not the bar, so the container has to outlive the
    // chips.
    state::ProviderContainer *scope = &_consumer.container();
    // Counts the chips inserted, so each goes behind the previous one and before the stretch. With
    // a status and a department but no category they take places 0 and 1, the count ends at 2 and
    // the bar is shown.
    int at = 0;
    if (category) {
        _chips->insertWidget(at++,
            activeChip(QStringLiteral("tasks-active-chip-category"), *category,
                [](const AppPalette &p) { return p.primary; }, [](const AppPalette &p) { return p.primary; }, 0.12, 0.2,
                tap, [scope] { scope->read(categoryFilterProvider.notifier()).set(std::nullopt); }));
    }
    if (status != TaskFilter::all) {
        _chips->insertWidget(at++,
            activeChip(QStringLiteral("tasks-active-chip-status"), enumLabel(status),
                [](const AppPalette &p) { return p.success; }, [](const AppPalette &p) { return p.success; }, 0.16, 0.3,
                tap, [scope] { scope->read(taskFilterProvider.notifier()).state = TaskFilter::all; }));
    }
    if (department) {
        _chips->insertWidget(at++,
            activeChip(QStringLiteral("tasks-active-chip-department"), *department,
                [](const AppPalette &p) { return p.warning; },
                [](const AppPalette &p) { return mixed(p.warning, p.textPrimary, 0.35); }, 0.16, 0.3, tap,
                [scope] { scope->read(departmentFilterProvider.notifier()).set(std::nullopt); }));
    }
    setVisible(at > 0);
}

// ---- panel ---------------------------------------------------------------------------------------

namespace {

AppText *panelLabel(const QString &text)
{
    auto *label = new AppText(text, {11, 600, 0.4}, paletteRole(&AppPalette::textTertiary));
    label->setAccessibleName(text);
    return label;
}

} // namespace

// The chip groups are created without options, which refresh() supplies. Choosing a chip writes
// the holder, and the options are then built again from what the holder says.
TaskFilterPanel::TaskFilterPanel(std::function<void()> onClose, std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
    , _onClose(std::move(onClose))
    , _onClear(std::move(onClear))
{
    setObjectName(QStringLiteral("tasks-filter-panel"));
    setAccessibleName(QStringLiteral("筛选条件"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *title = new AppText(QStringLiteral("筛选条件"), {14, 800}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(QStringLiteral("筛选条件"));
    head->addWidget(title, 1);
    auto *close = new TapBox(
        [](QPainter &p, const QRectF &r, const AppPalette &pal) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.textSecondary, 0.1));
            p.drawEllipse(r);
            MaterialIcons::paint(p, QStringLiteral("close"), r, 15, pal.textSecondary);
        },
        [this] {
            // Calls a copy, since closing may destroy the panel that owns the original.
            if (auto a = _onClose)
                a();
        });
    close->setObjectName(QStringLiteral("tasks-filter-panel-close"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(26, 26);
    head->addWidget(close);
    column->addLayout(head);

    column->addWidget(panelLabel(QStringLiteral("类目")));
    _categories = new FilterChipGroup(FilterChipGroup::Look::panelChip, paletteRole(&AppPalette::primary),
        [this](int i) { chooseCategoryFilter(_consumer.container(), i); });
    _categories->setObjectName(QStringLiteral("tasks-category-chips"));
    column->addWidget(_categories);
    column->addWidget(panelLabel(QStringLiteral("完成情况")));
    _statuses = new FilterChipGroup(FilterChipGroup::Look::panelChip, paletteRole(&AppPalette::success),
        [this](int i) { chooseStatusFilter(_consumer.container(), i); });
    _statuses->setObjectName(QStringLiteral("tasks-status-filter"));
    column->addWidget(_statuses);
    _deptLabel = panelLabel(QStringLiteral("科室"));
    column->addWidget(_deptLabel);
    _departments = new FilterChipGroup(FilterChipGroup::Look::panelChip,
        [](const AppPalette &p) { return mixed(p.warning, p.textPrimary, 0.45); }, [this](int i) {
            // The index is resolved at the tap against the provider refresh() built the chips
            // from. While that provider has no value the list counts as empty and the department
            // filter is cleared.
            state::ProviderContainer &scope = _consumer.container();
            scope.read(departmentFilterProvider.notifier())
                .set(namedFilterAt(scope.read(departmentsProvider).valueOr({}), i));
        });
    _departments->setObjectName(QStringLiteral("tasks-dept-filter"));
    column->addWidget(_departments);
    const QString clearText = QStringLiteral("清除筛选");
    _clear = new TapBox(
        [clearText](QPainter &p, const QRectF &r, const AppPalette &pal) {
            p.setFont(appfonts::textFont(12.5, 600));
            p.setPen(pal.primary);
            p.drawText(r, Qt::AlignCenter, clearText);
        },
        [this] {
            if (auto a = _onClear)
                a();
        });
    _clear->setObjectName(QStringLiteral("tasks-panel-clear"));
    _clear->setAccessibleName(clearText);
    _clear->setFixedSize(96, 30);
    column->addWidget(_clear, 0, Qt::AlignHCenter);
    if (state::findContainer(this))
        bind();
}

void TaskFilterPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

void TaskFilterPanel::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // One handler serves all eight sources: chosen values, counts and name lists feed the same
    // options, so a change in one of them renews the whole panel.
    auto again = [this](const auto &) { refresh(); };
    _consumer.watch(taskFilterProvider, again);
    _consumer.watch(categoryFilterProvider, again);
    _consumer.watch(departmentFilterProvider, again);
    _consumer.watch(taskFilterCountsProvider, again);
    _consumer.watch(categoryFilterCountsProvider, again);
    _consumer.watch(departmentFilterCountsProvider, again);
    _consumer.watch(categoryOptionsProvider, again);
    _consumer.watch(departmentsProvider, again);
}

void TaskFilterPanel::refresh()
{
    const TaskFilter status = _consumer.read(taskFilterProvider);
    const std::optional<QString> category = _consumer.read(categoryFilterProvider);
    const std::optional<QString> department = _consumer.read(departmentFilterProvider);
    // Counts without a value arrive as an empty optional: the chips are still offered, only
    // without a figure.
    _categories->setOptions(namedFilterOptions(QStringLiteral("全部类目"), _consumer.read(categoryOptionsProvider),
        _consumer.read(categoryFilterCountsProvider).optionalValue(), category));
    _statuses->setOptions(statusFilterOptions(_consumer.read(taskFilterCountsProvider).optionalValue(), status));
    const QStringList departments = _consumer.read(departmentsProvider).valueOr({});
    _departments->setOptions(namedFilterOptions(
        QStringLiteral("全部科室"), departments, _consumer.read(departmentFilterCountsProvider).optionalValue(), department));
    // A missing list and an empty one look the same: the whole section goes, heading included. A
    // department chosen earlier stays set and still counts for the clear button.
    _deptLabel->setVisible(!departments.isEmpty());
    _departments->setVisible(!departments.isEmpty());
    _clear->setVisible(activeTaskFilterCount(status, category, department) > 0);
    // Hiding a section or the clear button changes the height needed, so the panel is fitted to
    // its contents last.
    adjustSize();
}

void TaskFilterPanel::paintEvent(QPaintEvent *)
{
    // The inset leaves the room the shadow takes: its 6 rings reach 6 px out at the sides and,
    // dropped by 4, 6 + 4 = 10 px below the card. The ring weights 6/6, 5/6 down to 1/6 add up to
    // 3.5, so dividing by 3.5 makes the stacked alphas add up to 0.2.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A deep soft shadow, then the card.
    paintFilterCard(p, QRectF(rect()).adjusted(6, 4, -6, -10), PaletteContextExt::palette(this), 6, 4, 0.2 / 3.5);
}

// ---- empty view ----------------------------------------------------------------------------------

EmptyTimeline::EmptyTimeline(std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tasks-empty"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 48, 16, 48);
    column->setSpacing(8);
    auto *icon = new PaintBox([](QPainter &p, const QRectF &r, const AppPalette &pal) {
        MaterialIcons::paint(p, QStringLiteral("hourglass_empty"), r, 34, pal.textTertiary);
    });
    icon->setFixedHeight(40);
    column->addWidget(icon);
    auto *line = new AppText(QStringLiteral("没有符合筛选的任务"), {14, 600}, paletteRole(&AppPalette::textPrimary));
    line->setAlignment(Qt::AlignCenter);
    line->setAccessibleName(line->text());
    column->addWidget(line);
    auto *hint = new AppText(
        QStringLiteral("换个筛选条件，或从任务 Tab 右上「+」新建"), {11.5, 400}, paletteRole(&AppPalette::textTertiary));
    hint->setAlignment(Qt::AlignCenter);
    hint->setOverflow(AppText::Overflow::Wrap);
    hint->setAccessibleName(hint->text());
    column->addWidget(hint);
    // Without a callback the button is not created at all, which is what hasClear() reports.
    if (onClear) {
        const QString text = QStringLiteral("清除筛选");
        _clear = new TapBox(
            [text](QPainter &p, const QRectF &r, const AppPalette &pal) {
                // Smaller than the widget so that the shadow, the pill moved down by 3, fits below
                // it: the pill is 42 - 2 - 6 = 34 high and ends at 36, its shadow at 39.
                const QRectF box = r.adjusted(4, 2, -4, -6);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(pal.primary, 0.25));
                p.drawRoundedRect(box.translated(0, 3), box.height() / 2, box.height() / 2);
                p.setBrush(pal.primary);
                p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                p.setFont(appfonts::textFont(12.5, 600));
                p.setPen(Qt::white);
                p.drawText(box, Qt::AlignCenter, text);
            },
            std::move(onClear));
        _clear->setObjectName(QStringLiteral("tasks-empty-clear"));
        _clear->setAccessibleName(text);
        _clear->setFixedSize(112, 42);
        column->addSpacing(6);
        column->addWidget(_clear, 0, Qt::AlignHCenter);
    }
}

bool EmptyTimeline::hasClear() const
{
    return _clear != nullptr;
}
