/*
 * Lets the user choose a category and a status and keeps neither choice itself. A tap on a chip or
 * on the clear link writes to the filter providers; the watches answer each change with refresh(),
 * which reads everything again and updates the chips, the link and the panel's size. The providers
 * are found through the widget tree, so bind() has an effect only once the panel lies inside a
 * scope.
 */
#include "pages/tasks/desktop_filter_panel.h"

#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/tasks/filter_chip_group.h"
#include "pages/tasks/row_parts.h"
#include "pages/tasks/task_filter_options.h"
#include "providers/data_providers.h"
#include "providers/task_providers.h"

#include "platform/state/provider_scope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Transparent border around the painted card, left for its shadow. The fixed width, the layout
// margins and paintEvent() all add it: the widget is 380 + 2 × 12 = 404 px wide, and the content
// starts 12 + 18 = 30 px from the left edge, 18 px inside the card.
constexpr int kShadowRoom = 12;

AppText *groupLabel(const QString &text)
{
    auto *label = new AppText(text, {11, 700, 0.5}, paletteRole(&AppPalette::textTertiary));
    label->setAccessibleName(text);
    return label;
}

} // namespace

DesktopFilterPanel::DesktopFilterPanel(std::function<void()> onClose, std::function<void()> onCleared, QWidget *parent)
    : QWidget(parent)
    , _onClose(std::move(onClose))
    , _onCleared(std::move(onCleared))
{
    setObjectName(QStringLiteral("desktop-filter-panel"));
    setAccessibleName(QStringLiteral("筛选条件"));
    setFixedWidth(kWidth + 2 * kShadowRoom);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowRoom + 18, kShadowRoom + 16, kShadowRoom + 18, kShadowRoom + 18);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *title = new AppText(QStringLiteral("筛选条件"), {15, 800}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(QStringLiteral("筛选条件"));
    head->addWidget(title, 1);
    auto *close = new TapBox(
        [](QPainter &p, const QRectF &r, const AppPalette &pal) {
            MaterialIcons::paint(p, QStringLiteral("close"), r, 17, pal.textTertiary);
        },
        [this] {
            // Called through a copy, because closing may destroy this panel and with it the stored
            // function while it is still running.
            if (auto a = _onClose)
                a();
        });
    close->setObjectName(QStringLiteral("desktop-filter-panel-close"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(24, 24);
    head->addWidget(close);
    column->addLayout(head);
    column->addSpacing(4);

    column->addWidget(groupLabel(QStringLiteral("类目")));
    // The group starts empty and gets its chips in refresh(). A tap carries just a position, so
    // the option order built there must be the order chooseCategoryFilter() counts in; the status
    // group below depends on its own order in the same way.
    _categories = new FilterChipGroup(FilterChipGroup::Look::desktopOption, {},
        [this](int i) { chooseCategoryFilter(_consumer.container(), i); });
    _categories->setObjectName(QStringLiteral("desktop-filter-cats"));
    column->addWidget(_categories);
    column->addSpacing(4);
    column->addWidget(groupLabel(QStringLiteral("完成情况")));
    _statuses = new FilterChipGroup(FilterChipGroup::Look::desktopOption, {},
        [this](int i) { chooseStatusFilter(_consumer.container(), i); });
    _statuses->setObjectName(QStringLiteral("desktop-filter-status"));
    column->addWidget(_statuses);
    const QString clearText = QStringLiteral("清除筛选");
    _clear = new TapBox(
        [clearText](QPainter &p, const QRectF &r, const AppPalette &pal) {
            p.setFont(appfonts::textFont(12.5, 700));
            p.setPen(pal.danger);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, clearText);
        },
        [this] { clear(); });
    _clear->setObjectName(QStringLiteral("desktop-filter-clear"));
    _clear->setAccessibleName(clearText);
    _clear->setFixedSize(72, 28);
    column->addSpacing(2);
    column->addWidget(_clear, 0, Qt::AlignLeft);
    if (state::findContainer(this))
        bind();
}

void DesktopFilterPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

// Without a scope this returns before _bound is set, so a later show or a call by the owner can
// try again. Once bound, further calls do nothing.
void DesktopFilterPanel::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    // One generic callback serves five providers of different value types: it ignores the
    // delivered value and lets refresh() read all of them.
    auto again = [this](const auto &) { refresh(); };
    _consumer.watch(taskFilterProvider, again);
    _consumer.watch(categoryFilterProvider, again);
    _consumer.watch(taskFilterCountsProvider, again);
    _consumer.watch(categoryFilterCountsProvider, again);
    _consumer.watch(categoryOptionsProvider, again);
}

// The counts are read with optionalValue(), so the option builders must cope with a count that is
// not there yet.
void DesktopFilterPanel::refresh()
{
    const TaskFilter status = _consumer.read(taskFilterProvider);
    const std::optional<QString> category = _consumer.read(categoryFilterProvider);
    _categories->setOptions(namedFilterOptions(QStringLiteral("全部类目"), _consumer.read(categoryOptionsProvider),
        _consumer.read(categoryFilterCountsProvider).optionalValue(), category));
    _statuses->setOptions(statusFilterOptions(_consumer.read(taskFilterCountsProvider).optionalValue(), status));
    // A department chosen on the phone layout alone does not show the clear: this panel cannot clear it.
    _clear->setVisible(category.has_value() || status != TaskFilter::all);
    // Other chips may wrap into more or fewer rows, and the clear link comes and goes, so the
    // height has to follow; the width stays fixed.
    adjustSize();
}

// Both holders are reset before the callback runs, so _onCleared already finds no category and the
// status all. It is called through a copy for the same reason as _onClose.
void DesktopFilterPanel::clear()
{
    state::ProviderContainer &scope = _consumer.container();
    scope.read(categoryFilterProvider.notifier()).set(std::nullopt);
    scope.read(taskFilterProvider.notifier()).state = TaskFilter::all;
    if (auto told = _onCleared)
        told();
}

void DesktopFilterPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inverse of the border added in the constructor: in a widget 404 px wide the card spans x
    // = 12 to 392, which is kWidth.
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    paintFilterCard(p, card, PaletteContextExt::palette(this), kShadowRoom, 5, 0.2 * 0.18);
}
