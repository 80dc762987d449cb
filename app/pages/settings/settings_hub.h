// The first level of the settings: five group rows (account, data, general, version, help) and,
// where the host asks for it, the logout button. The page of the route "/settings" shows it with
// the logout button; the desktop settings pane shows it without, and with the recycle-bin row and
// the backup-import section on the data page.
#pragma once

#include "platform/state/consumer.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QVariantAnimation;

// One row of the hub, 52 high: a tinted tile with the icon, the bold title, the subtitle in the
// tertiary colour and a chevron; a hairline along the bottom unless it is the last.
class SettingGroupRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    SettingGroupRow(QColor color, QString icon, QString title, QString subtitle, bool isLast,
        std::function<void()> onTap, QString key, QWidget *parent = nullptr);

    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    bool isLast() const { return _isLast; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _color;
    QString _icon;
    QString _title;
    QString _subtitle;
    bool _isLast;
    std::function<void()> _onTap;
    QVariantAnimation *_ripple;
    QPointF _ripplePoint;
    bool _pressed = false;
};

class SettingsHub : public QWidget
{
    Q_OBJECT
public:
    SettingsHub(bool showLogout, bool showRecycleBin, bool showDesktopImport, QWidget *parent = nullptr);

    bool showLogout() const { return _showLogout; }
    bool showRecycleBin() const { return _showRecycleBin; }
    bool showDesktopImport() const { return _showDesktopImport; }

protected:
    bool event(QEvent *event) override;

private:
    void render(bool guest);

    bool _showLogout;
    bool _showRecycleBin;
    bool _showDesktopImport;
    bool _bound = false;
    std::optional<bool> _shownGuest;
    QVBoxLayout *_column;
    state::Consumer _consumer {this};
};

// The page of the route "/settings": the compact top bar and the hub with the logout button.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
};

// The full-width danger pill "退出登录": asks, signs out, and leaves for the sign-in page with every
// other route removed.
class LogoutButton : public QWidget
{
    Q_OBJECT
public:
    explicit LogoutButton(QWidget *parent = nullptr);
};

// Opens a group page: in the dialog frame when the window is wider than 420, as a pushed page
// otherwise. The result is not used.
void pushSettingsGroupPage(QWidget *context, std::function<QWidget *()> buildPage);
// The window width above which a group page opens in the dialog frame.
inline constexpr int kGroupPageDialogMinWidth = 420;
