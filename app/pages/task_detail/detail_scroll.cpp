#include "pages/task_detail/detail_scroll.h"

#include "pages/widgets/page_column.h"

#include <QScrollArea>
#include <QScrollBar>

QScrollArea *seeThroughScroll(QWidget *content, const QString &name)
{
    QScrollArea *scroll = pagecolumn::newScrollArea(name);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    return scroll;
}

QScrollArea *detailColumnScroll(QWidget *content, const QString &name)
{
    // The least height of the sections is what their texts take wrapped at a few characters, far
    // taller than at any width the column has: held to it, the column scrolled into empty space.
    // Without it the scroll area sizes the content by its height for the viewport's width.
    content->setSizePolicy(content->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QScrollArea *scroll = seeThroughScroll(content, name);
    // The bar's place is always taken out of the viewport, so the content's width is one and the
    // same with and without the bar; the bar itself shows only while there is something to scroll.
    // A bar that took its place only when needed would narrow the content each time a section made
    // it taller than the pane (and widen it when one made it shorter): every card laid out again.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->hide();
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setVisible(max > min); });
    return scroll;
}
