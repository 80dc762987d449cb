/*
 * Turns a sync status into the short Chinese label for the badge, picked by phase; the stored
 * error text plays no part in it.
 */
#include "core/sync/sync_status.h"

QString SyncStatus::badgeText() const
{
    switch (phase) {
    case SyncPhase::idle:
        return QStringLiteral("本地模式");
    case SyncPhase::pulling:
    case SyncPhase::pushing:
        return QStringLiteral("正在同步…");
    case SyncPhase::synced:
        if (!lastSyncAt)
            return QStringLiteral("已同步");
        // The stored moment is converted first, so 01:05 UTC reads 09:05 at UTC+8.
        return QStringLiteral("已同步 ") + lastSyncAt->toLocalTime().toString(QStringLiteral("HH:mm"));
    case SyncPhase::offline:
        return QStringLiteral("离线待同步 ") + QString::number(pendingCount) + QStringLiteral(" 条");
    }
    return QString();
}
