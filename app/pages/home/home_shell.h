// The home screen of everyone signed in, a guest included: the auth gate shows it at "/", and the
// routes "/tasks", "/calendar" and "/profile" show it at tabs 0, 2 and 4. Wider than 420 it shows the
// desktop three-pane shell, otherwise the five phone tabs; both sit inside the same back guard and
// first-run guide, and only the layout inside them is swapped when the width crosses the line, so
// the tab and the guide's step survive. It starts the foreground due reminder, and on every return
// to the foreground checks it, takes files shared in and takes a pending app shortcut.
#pragma once

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DesktopShell;
class PhoneTabShell;

class HomeShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    // The desktop layout shows only above this width; exactly 420 is still the phone.
    static constexpr int kPhoneMaxWidth = 420;

    // tab: 0 to 4; other values are held to that range.
    explicit HomeShell(int initialTab = 0, QWidget *parent = nullptr);
    ~HomeShell() override;

    int initialTab() const { return _initialTab; }
    // The tab labels in order: "首页", "记录", "日历", "统计", "我的".
    static QString tabLabel(int tab);

    bool showsDesktop() const { return _desktop; }
    DesktopShell *desktopShell() const;
    PhoneTabShell *phoneShell() const;

    // The application's life cycle: only a return to the foreground does anything.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Takes the host's pending shortcut and opens its sheet, unless a shortcut sheet is open.
    QCoro::Task<> takePendingShortcut();
    // Whether a sheet opened for an app shortcut is showing (one for the whole process).
    static bool shortcutSheetOpen();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void bind();
    void chooseLayout();
    int decidingWidth() const;

    state::Consumer _consumer {this};
    int _initialTab;
    bool _bound = false;
    bool _desktop = false;
    bool _hasLayout = false;
    QWidget *_host = nullptr;
    QPointer<QWidget> _current;
};
