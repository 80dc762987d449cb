// The folder rows' own rules, which the cabinet's data access applies inside its transactions: the
// root that never goes, which folders lie inside another, the ids of a subtree, new folder ids. Parent
// links may form a loop (rows arrive from other devices and backups), so every walk stops on a
// folder it has already seen.
#pragma once

#include "core/db/folders.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

inline constexpr QStringView kCabinetRootId = u"cabinet-root";
bool isCabinetRoot(const QString &folderId);

// True when folderId is ancestorId or lies anywhere below it, walking up the parent links. No folder
// id (or an empty one) is inside nothing.
bool isDescendant(
    const QString &ancestorId, const QHash<QString, Folder> &byId, const std::optional<QString> &folderId);
QHash<QString, Folder> foldersById(const QList<Folder> &folders);

// The root id itself when it is a folder of the list, and every folder whose parent chain reaches it,
// each once, in the order of the list.
QStringList collectSubtreeIds(const QString &rootId, const QList<Folder> &folders);

// "fl-", now in epoch milliseconds in base 36, "-", a random number below 2^24 in base 36.
QString newFolderId(const QDateTime &now);

// Whether a folder may be put under a new parent: both must be folders of the map, the root never
// moves, and the new parent must not lie in the folder's own subtree (itself included).
bool folderMoveAllowed(const QString &folderId, const QString &newParentId, const QHash<QString, Folder> &byId);
// Every folder but the root may be deleted with its subtree.
bool folderDeleteAllowed(const QString &folderId);
