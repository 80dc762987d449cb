/*
 * Builds the widgets shared by the profile pages. buildFrame fills a page from the outside in:
 * background, scroll area, content widget, then a centred column whose layout it hands back, so
 * that the caller appends its own sections below the bar. The other helpers return parentless
 * widgets, which the caller must place in a layout or container.
 */
#include "pages/profile/profile_parts.h"

#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"

#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace profileparts {

AppText *text(const QString &t, TextStyleSpec style, PaletteColor color, const QString &key)
{
    auto *w = new AppText(t, style, std::move(color));
    // Set once, from the text at creation: whoever changes the text later must set the accessible
    // name too.
    w->setAccessibleName(t);
    if (!key.isEmpty())
        w->setObjectName(key);
    return w;
}

GlassContainer *card(GlassLevel level, QWidget *child, const QString &key, QMargins padding)
{
    auto *c = new GlassContainer(level, 18, padding, false);
    if (!key.isEmpty())
        c->setObjectName(key);
    c->setChild(child);
    return c;
}

QWidget *column(QVBoxLayout **layout, int spacing)
{
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

Frame buildFrame(QWidget *page, const QString &scrollKey, const QString &title, const QString &subtitle, int maxWidth)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(scrollKey);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *outerColumn = new QVBoxLayout(content);
    outerColumn->setContentsMargins(16, 8, 16, 24);
    auto *centreRow = new QHBoxLayout;
    centreRow->addStretch(1);
    QVBoxLayout *main = nullptr;
    QWidget *mainBox = column(&main, 12);
    mainBox->setMaximumWidth(maxWidth);
    // The 1:100:1 stretches give the column nearly the whole width until maxWidth stops it; beyond
    // that the side stretches share the rest equally.
    centreRow->addWidget(mainBox, 100);
    centreRow->addStretch(1);
    outerColumn->addLayout(centreRow);
    outerColumn->addStretch(1);

    CompactTopBarOptions options;
    options.title = title;
    options.subtitle = subtitle;
    options.onBack = [page] {
        if (auto *nav = ui::Navigator::of(page); nav && nav->canPop())
            nav->pop();
    };
    auto *bar = new CompactTopBar(options);
    main->addWidget(bar);

    scroll->setWidget(content);
    // Must follow setWidget, which turns the widget's background filling on; set earlier, it would
    // be undone and the page background covered.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(scroll));
    return {main, bar};
}

} // namespace profileparts
