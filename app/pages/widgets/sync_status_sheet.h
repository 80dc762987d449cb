// The sync status sheet: the account, the last synchronisation, the real-time channel and the
// attachment uploads, with one button that synchronises at once or, for a guest or a signed-out
// user, leads to the sign-in page. Opened from the data settings' sync row.
#pragma once

#include "core/auth/auth_state.h"
#include "core/sync/sync_status.h"
#include "core/upload/attachment_upload.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class QAbstractButton;
class SyncInfoRow;

// Shows the sheet ("sync-status-sheet") as a bottom sheet; completes when it closes.
QCoro::Task<> showSyncStatusSheet(QWidget *context);

class SyncStatusSheet : public QWidget
{
    Q_OBJECT
public:
    explicit SyncStatusSheet(QWidget *parent = nullptr);

    // "尚未同步"; today "HH:mm"; this year "M月D日 HH:mm"; earlier "YYYY-MM-DD HH:mm" (local time).
    static QString fmtLast(const std::optional<QDateTime> &last, const QDateTime &now);
    // The pill's text of a phase: "离线待同步", "本地模式", "正在同步…", "已同步".
    static QString phaseText(SyncPhase phase);
    // The realtime row: "已连接" only once the notice socket is open, "连接中…" while it is opening
    // (a failing handshake is retried in that state), else the timed fallback.
    static QString realtimeText(bool signedIn, bool connecting, bool open);

    std::optional<QDateTime> lastSync() const { return _last; }
    bool busy() const { return _busy; }
    QCoro::Task<> refresh();
    QCoro::Task<> syncNow();
    void goLogin();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool signedIn() const { return _auth.loggedIn && !_auth.guest; }
    bool onScreen() const;
    void render();

    state::Consumer _consumer {this};
    AuthState _auth;
    SyncStatus _status;
    AttachmentUploadProgress _upload;
    std::optional<QDateTime> _last;
    bool _connected = false; // open or opening
    bool _open = false;
    bool _recheckQueued = false;
    bool _busy = false;
    bool _started = false;

    QWidget *_pill = nullptr;
    SyncInfoRow *_account = nullptr;
    SyncInfoRow *_lastRow = nullptr;
    SyncInfoRow *_realtime = nullptr;
    SyncInfoRow *_uploadRow = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_note = nullptr;
    QAbstractButton *_action = nullptr;
};
