/*
 * Builds the parts a scrolling page is put together from and keeps no state between calls. The
 * scroll area, the top bar and the empty state come back without a parent, so the caller has to
 * place them; addCentredColumn instead installs its layouts on the content widget it is given and
 * returns the inner column to fill.
 */
#include "pages/widgets/page_column.h"

#include "design_system/app_palette.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"

#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pagecolumn {

namespace {

AppText *centredLabel(const QString &text, TextStyleSpec style, PaletteColor color)
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}

} // namespace

QScrollArea *newScrollArea(const QString &key)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what addCentredColumn's stretches divide
    // up.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout *addCentredColumn(QWidget *content, int spacing)
{
    content->setAutoFillBackground(false);
    auto *box = new QWidget;
    box->setMaximumWidth(760);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    // The factor 1000 against 1 and 1 gives the box nearly the whole width until its maximum stops
    // it; at 1000 wide it takes 760 and each side gets 120.
    centre->addWidget(box, 1000);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 10, 16, 24);
    column->setSpacing(spacing);
    return column;
}

CompactTopBar *newBackTopBar(QWidget *page, const QString &title, const QString &subtitle)
{
    CompactTopBarOptions bar;
    bar.title = title;
    bar.subtitle = subtitle;
    // The bar keeps this callback, so the page is held weakly and a click after its end does
    // nothing.
    QPointer<QWidget> self(page);
    bar.onBack = [self] {
        if (!self)
            return;
        if (auto *nav = ui::Navigator::of(self); nav && nav->canPop())
            nav->pop();
    };
    return new CompactTopBar(bar);
}

QWidget *newEmptyState(const QString &key, const QString &icon, const QString &title, const QString &note,
    QMargins margins, int spacing)
{
    auto *empty = new QWidget;
    empty->setObjectName(key);
    empty->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(empty);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    col->addWidget(new AppIcon(icon, 44, paletteRole(&AppPalette::textTertiary)), 0, Qt::AlignHCenter);
    col->addWidget(centredLabel(title, {15, 700}, paletteRole(&AppPalette::textSecondary)));
    auto *noteText = centredLabel(note, {12, 400}, paletteRole(&AppPalette::textTertiary));
    noteText->setOverflow(AppText::Overflow::Wrap);
    col->addWidget(noteText);
    return empty;
}

} // namespace pagecolumn
