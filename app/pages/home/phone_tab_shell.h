// The phone layout of the home shell: the share-in banner at the top, the page of the current tab
// (built afresh on every change of tab, crossing over 200 ms) extending behind the frosted tab bar
// of five cells, and on the first tab the new-task button.
#pragma once

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace ui {
class Navigator;
}

// The banner of files shared in from outside; it takes no space while the inbox is empty.
class ShareInBanner : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShareInBanner(QWidget *parent = nullptr);
    QString text() const { return _text; }
    // Starts following the inbox once the banner is inside a state scope (built inside out, it
    // learns of its place only from its holder).
    void bindWhenInScope();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    state::Consumer _consumer {this};
    QString _text;
    bool _bound = false;
};

class GlassTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    explicit GlassTabBar(QWidget *parent = nullptr);
    void setCurrent(int index);
    int current() const { return _current; }

Q_SIGNALS:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _current = 0;
};

class PhoneTabShell : public QWidget
{
    Q_OBJECT
public:
    // The bottom space the pages keep free for the tab bar: 64 plus 12.
    static constexpr int kPageBottomInset = 76;
    static constexpr int kTabChangeMs = 200;

    explicit PhoneTabShell(QWidget *parent = nullptr);

    int shownTab() const { return _tab; }
    QWidget *currentPage() const { return _page; }
    GlassTabBar *tabBar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTab(int index, bool animate);
    void relayout();
    // The tab bar and the add button give way to a dialog or sheet over the shell: a see-through
    // sheet would show them through its own controls.
    void updateChrome();

    state::Consumer _consumer {this};
    QWidget *_pages;
    ShareInBanner *_banner;
    GlassTabBar *_bar;
    QWidget *_fab;
    QPointer<QWidget> _page;
    QPointer<QWidget> _leaving;
    QVariantAnimation *_cross;
    int _tab = -1;
    QPointer<ui::Navigator> _navigator;
};
