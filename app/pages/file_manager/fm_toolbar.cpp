/*
 * Builds the toolbar controls of the file manager and ties each one to shared state in the
 * provider container. A click or an edit writes through a provider's notifier, and watch callbacks
 * then restyle or rebuild the control, so the displayed state follows the provider and not the
 * click. The controls do not call each other: the collect button, for example, picks up the active
 * tag by reading the filter that the tag chips set. Menus and dialogs run as spawned coroutines,
 * and those written here check a QPointer after each wait for the user, since the control may be
 * gone by then.
 */
#include "pages/file_manager/fm_toolbar.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "design_system/components/app_icon.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/cabinet/cabinet_tag_chips.h"
#include "pages/file_manager/fm_dialogs.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/cabinet/cabinet_tag_chips.h"
#include "pages/file_manager/fm_widgets.h"
#include "providers/cabinet_providers.h"
#include "providers/data_providers.h"

#include "platform/async/spawn.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace fm {

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// The fill is a pointer to a palette member, so the colour is looked up at each paint and follows
// the current theme. A negative radius asks for fully round ends: a height of 30 gives 14.5.
void paintTrack(QWidget *w, QColor AppPalette::*fill, double fillOpacity, double radius, bool whiteBorder)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(w);
    p.setBrush(withOpacity(pal.*fill, fillOpacity));
    p.setPen(QPen(whiteBorder ? withOpacity(Qt::white, pal.isDark() ? 0.12 : 0.8) : glassLook(pal, GlassLevel::g2).border, 1));
    const double r = radius < 0 ? (w->height() - 1) / 2.0 : radius;
    // The half pixel inset puts the 1 px border on whole pixels and inside the widget, where it is
    // neither blurred nor clipped.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// A tag chip that reports a secondary click.
class TagChip : public FmPill
{
public:
    using FmPill::FmPill;
    std::function<void()> onSecondary;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Chips without a handler, such as the first and the last one, still accept the event, so
        // a secondary click on them does not reach the parent.
        if (onSecondary)
            onSecondary();
        event->accept();
    }
};

} // namespace

// ---- view switch ---------------------------------------------------------------------------------

ViewSwitch::ViewSwitch(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setObjectName(QStringLiteral("fm-view-switch"));
    setFixedHeight(30);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // The order of this list must match the numeric values of FmViewMode, because showMode finds
    // the active segment by comparing its position with int(mode).
    for (FmViewMode mode : {FmViewMode::thumb, FmViewMode::basic, FmViewMode::indexed}) {
        auto *seg = new FmPill(enumLabel(mode), {}, FmPill::Look {paletteRole(&AppPalette::textSecondary)});
        seg->setObjectName(QStringLiteral("fm-view-") + enumName(mode));
        row->addWidget(seg);
        _segments.append(seg);
        connect(seg, &QAbstractButton::clicked, this,
            [this, mode] { _consumer.read(fmViewModeProvider.notifier()).set(mode); });
    }
    // Watching starts after the loop because showMode works on _segments, which has to be filled
    // by then.
    _consumer.watch(fmViewModeProvider, [this](FmViewMode mode) { showMode(mode); });
}

void ViewSwitch::showMode(FmViewMode mode)
{
    // Every segment is restyled on each change, which clears the old selection without having to
    // remember it. The selection is also put in the accessible description, as colour and weight
    // alone would not be announced.
    for (int i = 0; i < _segments.size(); ++i) {
        const bool on = i == int(mode);
        FmPill::Look look;
        look.fg = paletteRole(on ? &AppPalette::primary : &AppPalette::textSecondary);
        look.bg = on ? paletteRole(&AppPalette::surface) : PaletteColor {};
        look.fontSize = 11.5;
        look.weight = on ? 700 : 600;
        look.height = 26;
        look.padX = 10;
        look.radius = 6;
        _segments[i]->setLook(look);
        _segments[i]->setSelectedMark(on);
        _segments[i]->setAccessibleDescription(on ? QStringLiteral("已选") : QString());
    }
}

void ViewSwitch::paintEvent(QPaintEvent *)
{
    paintTrack(this, &AppPalette::surface, 0.7, 8, false);
}

// ---- sort menu -----------------------------------------------------------------------------------

SortDropdown::SortDropdown(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::textSecondary);
    look.bg = paletteRole(&AppPalette::surface);
    look.border = [](const AppPalette &p) { return withOpacity(Qt::white, p.isDark() ? 0.12 : 0.8); };
    look.fontSize = 11.5;
    look.weight = 700;
    look.iconSize = 15;
    look.height = 30;
    look.padX = 10;
    _face = new FmPill(QString(), QStringLiteral("sort"), look);
    _face->setObjectName(QStringLiteral("fm-sort-menu"));
    _face->setToolTip(QStringLiteral("排序方式"));
    row->addWidget(_face);
    // The mode is kept in _mode as well as shown on the face, because the click handler needs it
    // to tick the current entry when it builds the menu.
    _consumer.watch(fmSortModeProvider, [this](FmSortMode mode) {
        _mode = mode;
        _face->setLabel(enumLabel(mode) + QStringLiteral(" ▾"));
        _face->setAccessibleName(QStringLiteral("排序方式：") + enumLabel(mode));
    });
    QPointer<SortDropdown> self(this);
    connect(_face, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        // The entries are built anew at each click so the tick matches the current mode. Each
        // carries enumName as its id, which is how the answer is turned back into a mode.
        QList<CtxItem> items;
        for (FmSortMode m : {FmSortMode::name, FmSortMode::date, FmSortMode::smart}) {
            const bool on = m == self->_mode;
            items.append({enumName(m), on ? QStringLiteral("check") : QStringLiteral("sort"), enumLabel(m),
                on ? paletteRole(&AppPalette::primary) : PaletteColor {}});
        }
        // The menu opens 4 px below the button, aligned with its left edge.
        const QPoint at = self->_face->mapToGlobal(QPoint(0, self->_face->height() + 4));
        // The lambda captures nothing and takes all it needs by value. A coroutine copies its
        // parameters into its own frame, whereas captures would live in the lambda object, which
        // is gone once this handler returns.
        auto run = [](QPointer<SortDropdown> s, QPoint pos, QList<CtxItem> its) -> QCoro::Task<> {
            auto menu = showContextMenu(s, QStringLiteral("fm-sort-popup"), pos, its, 140);
            const std::optional<QString> chosen = co_await std::move(menu);
            // While the menu was open the dropdown may have been destroyed, and an empty result
            // means nothing was chosen; in both cases the mode stays as it is.
            if (!s || !chosen)
                co_return;
            // Finds the mode whose name was chosen; an id that matches none changes nothing.
            for (FmSortMode m : {FmSortMode::name, FmSortMode::date, FmSortMode::smart})
                if (enumName(m) == *chosen)
                    s->_consumer.read(fmSortModeProvider.notifier()).set(m);
        };
        async::spawn(run(self, at, items), kTag);
    });
}

// ---- search --------------------------------------------------------------------------------------

SearchField::SearchField(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setFixedHeight(30);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    auto *icon = new AppIcon(QStringLiteral("search"), 15, paletteRole(&AppPalette::textTertiary));
    icon->setFixedSize(15, 15);
    row->addWidget(icon);
    _edit = new QLineEdit;
    _edit->setObjectName(QStringLiteral("fm-search-field"));
    // Without a frame and with a transparent base the line edit shows the rounded track that
    // paintEvent draws behind it.
    _edit->setFrame(false);
    _edit->setPlaceholderText(QStringLiteral("搜索本文件夹文件名…"));
    _edit->setAccessibleName(QStringLiteral("搜索本文件夹文件名"));
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(pal);
    row->addWidget(_edit, 1);
    // The field shows the text that filters the list, so a filter never hides behind an empty field.
    _edit->setText(_consumer.read(fmSearchQueryProvider));
    // Connected after the initial setText, so filling the field does not write the same text back
    // to the provider. From here on each change of the text goes to the filter at once.
    connect(_edit, &QLineEdit::textChanged, this,
        [this](const QString &text) { _consumer.read(fmSearchQueryProvider.notifier()).set(text); });
}

void SearchField::paintEvent(QPaintEvent *)
{
    // The radius of -1 gives this track its half circle ends, unlike the fixed radius of 8 of the
    // view switch.
    paintTrack(this, &AppPalette::surface, 1.0, -1, true);
}

// ---- collect -------------------------------------------------------------------------------------

CollectButton::CollectButton(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::primary);
    look.bg = tint(&AppPalette::primary, 0.10);
    look.border = tint(&AppPalette::primary, 0.35);
    look.fontSize = 12.5;
    look.weight = 700;
    look.iconSize = 15;
    look.height = 30;
    look.padX = 12;
    auto *b = new FmPill(QStringLiteral("收录"), QStringLiteral("add"), look);
    b->setObjectName(QStringLiteral("fm-collect-btn"));
    row->addWidget(b);
    QPointer<CollectButton> self(this);
    connect(b, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        // The filter is read at the click, so the tag is the one active now and not the one from
        // when the button was built. An empty filter gives an empty tag list rather than a list
        // holding one empty string.
        const QString tag = self->_consumer.read(fmTagFilterProvider);
        // No folder: a collected file lands in the root, carrying the active tag.
        async::spawn(showCollectSheet(self, self->_consumer.container(), tag.isEmpty() ? QStringList() : QStringList {tag}, std::nullopt), kTag);
    });
}

// ---- tag chips -----------------------------------------------------------------------------------

TagChips::TagChips(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setFixedHeight(26);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fm-tag-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the line of chips stretch to the viewport when it is short; when it is longer, it
    // scrolls sideways with both bars hidden.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _line = new QWidget;
    _line->setAutoFillBackground(false);
    _row = new QHBoxLayout(_line);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    scroll->setWidget(_line);
    outer->addWidget(scroll);
    // Both watches store their value and rebuild the whole row, since a chip depends on the tag
    // list and on the filter together. While no list is available an empty one stands in, leaving
    // just the first chip and the add chip.
    _consumer.watch(cabinetTagsProvider, [this](const state::AsyncValue<QList<CabinetTag>> &v) {
        _tags = v.valueOr({});
        rebuild();
    });
    _consumer.watch(fmTagFilterProvider, [this](const QString &tag) {
        _filter = tag;
        rebuild();
    });
}

void TagChips::rebuild()
{
    // takeAt hands over the layout item but not its widget, so the item is deleted here and the
    // chip goes to retire. A chip's own click can lead here through the filter, so the chip may
    // still be inside its signal at this point. The closing stretch has no widget, so retire gets
    // null for it.
    while (QLayoutItem *item = _row->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    auto chip = [this](const QString &label, bool selected, bool isAdd) {
        FmPill::Look look;
        look.fg = paletteRole(selected ? &AppPalette::primary : &AppPalette::textSecondary);
        look.bg = selected ? tint(&AppPalette::primary, 0.14) : paletteRole(&AppPalette::surface);
        look.border = selected ? tint(&AppPalette::primary, 0.45)
                               : PaletteColor([](const AppPalette &p) { return withOpacity(Qt::white, p.isDark() ? 0.12 : 0.8); });
        look.fontSize = 11;
        look.weight = 700;
        look.height = 24;
        look.padX = 10;
        auto *c = new TagChip(label, {}, look);
        c->setObjectName(QStringLiteral("fm-tag-chip-") + label);
        c->setSelectedMark(selected);
        // The label is captured by value because the handler outlives this call.
        connect(c, &QAbstractButton::clicked, this, [this, label, isAdd] { onChip(label, isAdd); });
        return c;
    };
    // Selected when the filter is empty, which stands for no tag filter at all.
    _row->addWidget(chip(QStringLiteral("全部"), _filter.isEmpty(), false));
    for (const CabinetTag &t : _tags) {
        TagChip *c = chip(t.name, _filter == t.name, false);
        const QString name = t.name;
        // Only chips of real tags get a removal handler; the name is copied because the loop
        // variable refers into _tags, which the next list replaces.
        c->onSecondary = [this, name] { onRemove(name); };
        _row->addWidget(c);
    }
    _row->addWidget(chip(QStringLiteral("＋ 标签"), false, true));
    // The stretch takes up spare width so that the chips keep to the left.
    _row->addStretch(1);
}

void TagChips::onChip(const QString &label, bool isAdd)
{
    // The add chip is recognised by its flag and not by its label, so a tag that happens to have
    // the same text still works as a filter.
    if (isAdd) {
        async::spawn(addNewCabinetTag(this), kTag);
        return;
    }
    // A tag literally named "全部" clears the filter like the first chip.
    auto &filter = _consumer.read(fmTagFilterProvider.notifier());
    // A second click on the active chip switches it off: with "A" active, clicking "A" empties the
    // filter and clicking "B" moves it to "B". The chips are redrawn by the filter watch, not
    // here.
    if (label == u"全部" || _filter == label)
        filter.set(QString());
    else
        filter.set(label);
}

void TagChips::onRemove(const QString &name)
{
    QPointer<TagChips> self(this);
    // As in the sort menu, the widget pointer and the tag are passed as parameters so they live in
    // the coroutine's frame during the waits.
    auto run = [](QPointer<TagChips> s, QString tag) -> QCoro::Task<> {
        auto asked = confirmRemoveCabinetTag(s, tag);
        const bool yes = co_await std::move(asked);
        // Stops when the user declines or when the chips were destroyed while the dialog was open;
        // nothing has been changed up to here.
        if (!yes || !s)
            co_return;
        state::ProviderContainer &scope = s->_consumer.container();
        // The filter is cleared before the tag is removed, so the list is not left filtered by a
        // tag that no longer has a chip to switch it off. A filter on another tag is kept.
        if (scope.read(fmTagFilterProvider) == tag)
            scope.read(fmTagFilterProvider.notifier()).set(QString());
        // There is no rebuild after the removal: the chip disappears when cabinetTagsProvider
        // delivers a list without the tag.
        auto removed = scope.read(dbProvider)->taskDao().removeCabinetTag(tag);
        co_await std::move(removed);
    };
    async::spawn(run(self, name), kTag);
}

} // namespace fm
