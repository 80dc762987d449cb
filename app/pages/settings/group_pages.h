// The second level of the settings: the frame of a group page, the dialog frame it takes on a wide
// window, and the four group pages (account and security, data, general, version and update).
// The pages keep no state: each follows the holders it watches.
#pragma once

#include "design_system/components/app_page_background.h"

#include "platform/state/consumer.h"

#include <QWidget>

class CompactTopBar;
class QScrollArea;
class QVBoxLayout;

// A compact top bar with the back button over the page's rows and sections in one vertical list.
// In the dialog frame the list is as tall as its content on the page gradient; as a page it fills
// the page on the page background.
class GroupPageScaffold : public QWidget
{
    Q_OBJECT
public:
    GroupPageScaffold(QString title, QString subtitle, QWidget *parent = nullptr);

    // Appends a row or section to the list.
    void addChild(QWidget *child);
    QVBoxLayout *column() const { return _column; }
    // The height the list needs at this width, top bar included.
    int contentHeightFor(int width) const;
    QWidget *contentWidget() const { return _content; }

protected:
    bool event(QEvent *event) override;

private:
    void placeInFrame();

    QVBoxLayout *_column;
    QWidget *_content;
    QScrollArea *_scroll;
    QWidget *_background = nullptr;
    bool _placed = false;
};

// The dialog around a group page: transparent, at most 620 wide, between 420 and 86 % of the
// window high, with rounded corners (key "settings-page-dialog-clip").
class SettingsGroupPageDialog : public AppPageBackgroundScope
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kMinHeight = 420;
    static constexpr double kMaxHeightFactor = 0.86;

    explicit SettingsGroupPageDialog(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_child;
};


class AccountSecurityPage : public GroupPageScaffold
{
    Q_OBJECT
public:
    explicit AccountSecurityPage(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void renderPhone(const std::optional<QString> &phone);

    class SettingRow *_phoneRow = nullptr;
    QVBoxLayout *_securityRows = nullptr;
    bool _bound = false;
    std::optional<std::optional<QString>> _shownPhone;
    state::Consumer _consumer {this};
};

class DataManagementPage : public GroupPageScaffold
{
    Q_OBJECT
public:
    DataManagementPage(bool showRecycleBin, bool showDesktopImport, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void renderSync();

    QVBoxLayout *_syncRows;
    bool _bound = false;
    bool _guest = false;
    int _phase = 0;
    QString _badge;
    QString _shownKey;
    state::Consumer _consumer {this};
};

class GeneralPage : public GroupPageScaffold
{
    Q_OBJECT
public:
    explicit GeneralPage(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void renderPrefs();
    void renderAgent(bool guest);

    QVBoxLayout *_prefRows;
    QVBoxLayout *_agentSlot;
    bool _bound = false;
    int _mode = -1;
    int _accent = -1;
    std::optional<bool> _shownGuest;
    state::Consumer _consumer {this};
};

class UpdatePage : public GroupPageScaffold
{
    Q_OBJECT
public:
    explicit UpdatePage(QWidget *parent = nullptr);
};

// The theme mode's name on the theme row: "浅色", "深色", "跟随系统".
QString themeModeLabel(int mode);
