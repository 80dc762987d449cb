// What the sync engine publishes for the shell's badge and the sync status sheet: its phase, how
// many sync keys wait to be pushed, when the last successful sync ended and the last error text.
#pragma once

#include "platform/state/notifier_provider.h"

#include <QDateTime>
#include <QString>

#include <optional>

enum class SyncPhase { idle, pulling, pushing, synced, offline };

struct SyncStatus
{
    SyncPhase phase = SyncPhase::idle;
    int pendingCount = 0;
    std::optional<QDateTime> lastSyncAt; // only in a synced status: the moment it was made
    std::optional<QString> lastError;

    bool operator==(const SyncStatus &) const = default;

    // "本地模式", "正在同步…", "已同步 09:05" (or "已同步" without a time), "离线待同步 N 条".
    QString badgeText() const;
};

// Holds the current status; only the sync engine writes it.
class SyncStatusNotifier : public state::Notifier<SyncStatus>
{
public:
    SyncStatus build() { return SyncStatus(); }
    void set(SyncStatus status) { state = std::move(status); }
};
