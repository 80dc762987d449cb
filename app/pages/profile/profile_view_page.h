// The read-only page of the user's profile ("/profile-view"): the header with the avatar, the name
// and the subtitle (following the account state), then the résumé in up to three cards, or an
// empty card that invites the user to create it, and a footer. The résumé is read from the
// preferences when the page opens and again each time the editor it opens returns.
#pragma once

#include "core/logic/profile/user_profile_kv.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class CompactTopBar;
class ProfileAvatarEntry;
class QVBoxLayout;
struct AuthState;

// Whether any of the six details is non-empty after trimming.
bool profileHasBaseInfo(const ProfileResume &resume);
// "2019-07 — 至今": an empty start reads "—", an empty end "至今".
QString workPeriodText(const WorkRecord &record);

class ProfileViewPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    explicit ProfileViewPage(QWidget *parent = nullptr);
    const std::optional<ProfileResume> &resume() const { return _resume; }

    void reload();
    QCoro::Task<> openEdit();

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void showHeader(const AuthState &state);
    void renderResume();

    std::optional<ProfileResume> _resume;
    CompactTopBar *_bar;
    ProfileAvatarEntry *_avatar;
    AppText *_name;
    AppText *_subtitle;
    QVBoxLayout *_blocks;
    bool _bound = false;
    state::Consumer _consumer {this};
};
