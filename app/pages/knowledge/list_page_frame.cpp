/*
 * Wraps a given view in a scrolling column under a title bar, all built once in the constructor
 * that takes options; the other constructor forwards to it with the remaining options at their
 * defaults. The backButton option decides both which bar is made and whether keyPressEvent()
 * reacts to Escape.
 */
#include "pages/knowledge/list_page_frame.h"

#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"
#include "pages/widgets/page_column.h"

#include "platform/ui/navigator.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

ListPageFrame::ListPageFrame(const QString &title, const QString &subtitle, QWidget *body, QWidget *parent)
    : ListPageFrame(ListPageFrameOptions {.title = title, .subtitle = subtitle}, body, parent)
{
}

ListPageFrame::ListPageFrame(const ListPageFrameOptions &options, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , _body(body)
    , _back(options.backButton)
{
    _scroll = pagecolumn::newScrollArea(options.scrollKey);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 84);
    column->setSpacing(0);
    if (options.backButton) {
        _bar = pagecolumn::newBackTopBar(this, options.title, options.subtitle);
    } else {
        CompactTopBarOptions bar;
        bar.title = options.title;
        bar.subtitle = options.subtitle;
        _bar = new CompactTopBar(bar);
    }
    _bar->setObjectName(options.barKey);
    column->addWidget(_bar);
    column->addSpacing(6);
    // The layout reparents the view into the page, so it is deleted with the frame; _body only
    // points to it.
    column->addWidget(body);
    if (options.stretchBelowBody)
        column->addStretch(1);
    _scroll->setWidget(content);
    // Must follow setWidget(), which turns the background fill on and would hide the page
    // background.
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(_scroll));
}

void ListPageFrame::keyPressEvent(QKeyEvent *event)
{
    if (_back && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (auto *nav = ui::Navigator::of(this); nav && nav->canPop())
            nav->pop();
        // Accepted even when there is nothing to pop, so Escape does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
