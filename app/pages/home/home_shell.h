// The home screen of everyone signed in, a guest included: the auth gate shows it at "/", and the
// routes "/tasks", "/calendar" and "/profile" show it at tabs 0, 2 and 4. For now it is the frame
// only: the page background and the compact top bar named after the tab it was opened at.
#pragma once

#include <QWidget>

class CompactTopBar;

class HomeShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;

    // tab: 0 to 4; other values are held to that range.
    explicit HomeShell(int initialTab = 0, QWidget *parent = nullptr);

    int initialTab() const { return _initialTab; }
    // The tab labels in order: "首页", "记录", "日历", "统计", "我的".
    static QString tabLabel(int tab);

private:
    int _initialTab;
    CompactTopBar *_topBar;
};
