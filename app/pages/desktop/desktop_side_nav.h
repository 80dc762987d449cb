// The left pane of the desktop shell: the brand header, the grouped entries that choose the section
// (the six module entries only while the records group is open), and the footer with the update
// pill, the sync badge with the version and the account card with its menu.
#pragma once

#include "core/sync/sync_status.h"
#include "core/update/predownload_state.h"
#include "providers/controllers/update_check.h"
#include "providers/desktop_providers.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class SideEntry;
class QVariantAnimation;

// The name trimmed at both ends, or "游客" when nothing is left.
QString accountDisplayName(const QString &name);

// The text of the update pill from the update check and the pre-download.
QString desktopUpdateButtonLabel(const UpdateCheckState &checkState, const PredownloadState &predownloadState);

class DesktopSideNav : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPillBreathMs = 1200;

    explicit DesktopSideNav(QWidget *parent = nullptr);
    ~DesktopSideNav() override;

    // Opens the account menu above the card and carries out the chosen row.
    QCoro::Task<> _showAccountMenu();
    // The breathing dot's opacity now (0.45 … 1) while the pill is shown.
    double pillDotOpacity() const { return _dotOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void bind();
    void rebuildEntries();
    void updateFooter();
    void updateBadge(int count);
    QList<SideEntry *> entries() const;

    state::Consumer _consumer {this};
    QVBoxLayout *_entries;
    QWidget *_footer;
    QWidget *_pillSlot;
    QPointer<QWidget> _pill;
    QVariantAnimation *_breath;
    double _dotOpacity = 1;
    class SyncBadge *_sync;
    class AppText *_version;
    class AccountCard *_account;
    QList<QPointer<QWidget>> _entryWidgets;
    QPointer<QWidget> _toggle;
    DesktopSection _section = DesktopSection::workbench;
    bool _recordsExpanded = true;
    int _openTasks = 0;
    UpdateCheckState _check;
    PredownloadState _predownload;
    bool _menuOpen = false;
};
