#include "pages/home/home_shell.h"

#include "design_system/components/app_page_background.h"
#include "design_system/components/compact_top_bar.h"

#include <QVBoxLayout>

#include <algorithm>

HomeShell::HomeShell(int initialTab, QWidget *parent)
    : QWidget(parent)
    , _initialTab(std::clamp(initialTab, 0, kTabCount - 1))
{
    setObjectName(QStringLiteral("homeShell"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 12, 16, 0);
    rows->setSpacing(0);
    CompactTopBarOptions bar;
    bar.title = tabLabel(_initialTab);
    _topBar = new CompactTopBar(std::move(bar));
    _topBar->setObjectName(QStringLiteral("home-top-bar"));
    rows->addWidget(_topBar);
    rows->addStretch(1);

    box->addWidget(new AppPageBackground(column));
}

QString HomeShell::tabLabel(int tab)
{
    static const QString labels[kTabCount] = {
        QStringLiteral("首页"),
        QStringLiteral("记录"),
        QStringLiteral("日历"),
        QStringLiteral("统计"),
        QStringLiteral("我的"),
    };
    return labels[std::clamp(tab, 0, kTabCount - 1)];
}
