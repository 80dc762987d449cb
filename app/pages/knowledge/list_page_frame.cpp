#include "pages/knowledge/list_page_frame.h"

#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"

#include <QScrollArea>
#include <QVBoxLayout>

ListPageFrame::ListPageFrame(const QString &title, const QString &subtitle, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , _body(body)
{
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("list-page-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 84);
    column->setSpacing(0);
    CompactTopBarOptions options;
    options.title = title;
    options.subtitle = subtitle;
    _bar = new CompactTopBar(options);
    _bar->setObjectName(QStringLiteral("list-page-bar"));
    column->addWidget(_bar);
    column->addSpacing(6);
    column->addWidget(body);
    column->addStretch(1);
    _scroll->setWidget(content);
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(_scroll));
}
