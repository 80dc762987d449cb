// The "me" page (the fifth phone tab) and its top card. ProfileUserCard shows who works with the
// application: the avatar (tap: the profile view; long press: the avatar change), the name with the
// guest tag, the subtitle, the chip "个人档案" and, when the host gives a settings action, a gear.
// ProfilePage puts it above three fixed pills, the data-service rows, the backup section and the
// recycle-bin and settings rows.
#pragma once

#include "platform/state/consumer.h"

#include <QWidget>

#include <functional>

class AppText;
class AvatarBubble;
class ModuleTagPill;
struct AuthState;

namespace ui {
class LongPressRecognizer;
}

// An avatar with a camera badge at its lower right: a tap and a long press, each to its handler.
class ProfileAvatarEntry : public QWidget
{
    Q_OBJECT
public:
    ProfileAvatarEntry(int diameter, int badge, bool ring, QString key, QWidget *parent = nullptr);
    void setUser(const QString &name, const QString &avatar);
    AvatarBubble *bubble() const { return _bubble; }
    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _diameter;
    int _badge;
    bool _ring;
    AvatarBubble *_bubble;
    ui::LongPressRecognizer *_longPress;
};

class ProfileUserCard : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileUserCard(std::function<void()> settingsAction = {}, QWidget *parent = nullptr);
    bool hasSettingsButton() const { return static_cast<bool>(_settingsAction); }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void show(const AuthState &state);

    std::function<void()> _settingsAction;
    ProfileAvatarEntry *_avatar;
    AppText *_name;
    ModuleTagPill *_guestTag;
    AppText *_subtitle;
    bool _bound = false;
    state::Consumer _consumer {this};
};

class ProfilePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBottomRoom = 84;
    explicit ProfilePage(QWidget *parent = nullptr);
};
