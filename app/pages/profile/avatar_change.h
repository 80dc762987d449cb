// The one flow that changes the user's avatar, and the full-screen page that shows it. The flow asks
// for a source in a bottom sheet, picks and encodes the picture, stores it through the account
// controller (and, for a signed-in user who is not a guest, as the synchronised profile) and says
// so. It is started by a long press on the avatar of the profile card and of the profile view, by
// the editor's "更换头像" and by the viewer's action. A change takes effect at once.
#pragma once

#include <QVariant>
#include <QWidget>

#include "platform/state/consumer.h"

#include <qcoro/qcorotask.h>

#include <optional>

class AvatarBubble;
class AppText;
class QStackedLayout;
struct AuthState;
struct UserProfileKv;

namespace state {
class ProviderContainer;
}

// The sources of the pick sheet: only the file picker.
struct AvatarSource
{
    QString id;
    QString icon;
    QString label;
};
QList<AvatarSource> avatarSources();

// The sheet: one row per source ("avatar-pick-" + id), a divider and "取消" ("avatar-pick-cancel").
class AvatarPickSheet : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarPickSheet(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The chosen source id, or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showAvatarPickSheet(QWidget *context);
QCoro::Task<> changeAvatarWithMenu(QWidget *context);
QCoro::Task<> runAvatarChange(QWidget *context, QString source);

// For a user who was signed in and not a guest before the change: the row "sync_kv_user_profile"
// and a push of "user_profile". Nothing otherwise.
QCoro::Task<> storeSyncedProfile(state::ProviderContainer *container, AuthState before, std::optional<UserProfileKv> profile);

// The picture fitted into 300 × 300 and clipped to a circle; a wheel zooms it up to five times.
class AvatarZoomImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMaxScale = 5.0;
    explicit AvatarZoomImage(QWidget *parent = nullptr);
    void setImage(QImage image);
    double scale() const { return _scale; }
    void setScale(double scale);
    QSize sizeHint() const override { return {300, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QImage _image;
    double _scale = 1.0;
};

// "avatar-viewer-page": the avatar on a near-black ground with "头像" and "更换头像"; a tap on the
// body closes it. It follows the account state while it is open.
class AvatarViewerPage : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarViewerPage(QWidget *parent = nullptr);
    bool showsPicture() const;
    // The whole window: the viewer is a full-screen route.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void bind();
    void show(const AuthState &state);

    QStackedLayout *_stack;
    AvatarZoomImage *_image;
    AvatarBubble *_bubble;
    bool _bound = false;
    state::Consumer _consumer {this};
};

QCoro::Task<QVariant> openAvatarViewer(QWidget *context);
