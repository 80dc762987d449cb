/*
 * Lays out a capsule of fixed height with a count, a hint and a row of pills, and passes each tap
 * on to the matching function in _actions. The widgets are built once in the constructor;
 * setCount, setHint and setActions then change them in place, so the owner can update the bar at
 * every change of the selection without replacing it.
 */
#include "pages/tasks/task_selection_bar.h"

#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "pages/tasks/row_parts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// The other measures follow from this height: the card's radius is half of it, 23, which rounds
// the ends fully, and a pill is 46 - 14 = 32 high.
constexpr int kHeight = 46;

// The colour comes as a pointer to a palette member and is looked up while painting, so the pill
// follows a change of palette without being rebuilt.
TapBox *pill(const QString &key, const QString &label, QColor AppPalette::*colour, std::function<void()> onTap)
{
    auto *box = new TapBox(
        [label, colour](QPainter &p, const QRectF &r, const AppPalette &pal) {
            // Trimming 6 px above and below leaves a drawn pill of 20 px inside the 32 px box, so
            // the area that takes the tap is taller than what is seen.
            paintTintPill(p, r.adjusted(0, 6, 0, -6), pal.*colour, label, 11.5);
        },
        std::move(onTap));
    box->setObjectName(key);
    box->setAccessibleName(label);
    box->setFixedSize(tintPillWidth(label), kHeight - 14);
    return box;
}

} // namespace

TaskSelectionBar::TaskSelectionBar(int count, TaskSelectionBarActions actions, QString hint, QWidget *parent)
    : QWidget(parent)
    , _count(count)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("sel-bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, kHeight / 2.0, QMargins(12, 0, 8, 0), false);
    card->setFixedCardSize(std::nullopt, kHeight);
    outer->addWidget(card);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto *icon = new PaintBox([](QPainter &p, const QRectF &r, const AppPalette &pal) {
        MaterialIcons::paint(p, QStringLiteral("checklist"), r, 17, pal.primary);
    });
    icon->setFixedSize(20, 20);
    row->addWidget(icon);
    _countText = new AppText({}, {12.5, 800}, paletteRole(&AppPalette::textPrimary));
    _countText->setObjectName(QStringLiteral("sel-bar-count"));
    row->addWidget(_countText);
    _hint = new AppText(hint, {10, 400}, paletteRole(&AppPalette::textTertiary));
    _hint->setObjectName(QStringLiteral("sel-bar-hint"));
    _hint->setAccessibleName(hint);
    // With no minimum width and an ignored size hint, the hint is the part that gives way in a
    // narrow bar; its stretch takes the spare width in a wide one and keeps the pills at the right
    // end.
    _hint->setMinimumWidth(0);
    _hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_hint, 1);

    // The actions are read at the tap, so setActions takes effect at once.
    row->addWidget(pill(QStringLiteral("sel-bar-all"), QStringLiteral("全选"), &AppPalette::primary, [this] {
        // The function is copied before the call, because the action may lead to setActions, which
        // replaces _actions while the function is still running. An empty action makes the tap do
        // nothing.
        if (auto a = _actions.onSelectAll)
            a();
    }));
    row->addWidget(pill(QStringLiteral("sel-bar-done"), QStringLiteral("办结"), &AppPalette::success, [this] {
        if (auto a = _actions.onComplete)
            a();
    }));
    _share = pill(QStringLiteral("sel-bar-share"), QStringLiteral("分享"), &AppPalette::primary, [this] {
        if (auto a = _actions.onShare)
            a();
    });
    row->addWidget(_share);
    row->addWidget(pill(QStringLiteral("sel-bar-delete"), QStringLiteral("删除"), &AppPalette::danger, [this] {
        if (auto a = _actions.onDelete)
            a();
    }));
    auto *exit = new TapBox(
        [](QPainter &p, const QRectF &r, const AppPalette &pal) {
            MaterialIcons::paint(p, QStringLiteral("close"), r, 16, pal.textTertiary);
        },
        [this] {
            if (auto a = _actions.onExit)
                a();
        });
    exit->setObjectName(QStringLiteral("sel-bar-exit"));
    exit->setAccessibleName(QStringLiteral("退出多选"));
    exit->setFixedSize(26, 26);
    row->addWidget(exit);
    card->setChild(content);
    // Fills the count label, which was created empty, so it has to come after the labels exist;
    // relayoutPills likewise needs _share.
    setCount(count);
    relayoutPills();
}

void TaskSelectionBar::setCount(int count)
{
    _count = count;
    const QString text = QStringLiteral("已选 ") + QString::number(count) + QStringLiteral(" 项");
    _countText->setText(text);
    _countText->setAccessibleName(text);
}

void TaskSelectionBar::setHint(const QString &hint)
{
    _hint->setText(hint);
    _hint->setAccessibleName(hint);
}

QString TaskSelectionBar::hint() const
{
    return _hint->text();
}

void TaskSelectionBar::setActions(TaskSelectionBarActions actions)
{
    _actions = std::move(actions);
    relayoutPills();
}

void TaskSelectionBar::relayoutPills()
{
    // A hidden pill takes no room in the layout, so the others close up.
    _share->setVisible(static_cast<bool>(_actions.onShare));
}

QSize TaskSelectionBar::sizeHint() const
{
    return QSize(360, kHeight);
}
