/*
 * Decides which folder moves and deletions are allowed and gathers subtrees, working on folder
 * rows already in memory. Ancestry is found by climbing parent links from child to parent, and
 * both climbs stop at a folder already met, so looping rows cannot hang them. The move check
 * relies on a map as foldersById builds it, while collectSubtreeIds builds its own.
 */
#include "core/db/folder_rules.h"

#include <QRandomGenerator>
#include <QSet>

bool isCabinetRoot(const QString &folderId)
{
    return folderId == kCabinetRootId;
}

QHash<QString, Folder> foldersById(const QList<Folder> &folders)
{
    QHash<QString, Folder> byId;
    byId.reserve(folders.size());
    // When an id occurs twice, the later row replaces the earlier one.
    for (const Folder &f : folders)
        byId.insert(f.id, f);
    return byId;
}

bool isDescendant(const QString &ancestorId, const QHash<QString, Folder> &byId, const std::optional<QString> &folderId)
{
    if (!folderId || folderId->isEmpty())
        return false;
    // At most one step more than there are folders, and never through the same folder twice.
    const qsizetype limit = byId.size() + 1;
    QSet<QString> seen;
    QString current = *folderId;
    for (qsizetype steps = 0;; ++steps) {
        // Compared before any lookup, so a folder counts as its own descendant, even if it has no
        // row.
        if (current == ancestorId)
            return true;
        if (steps >= limit || seen.contains(current))
            return false;
        const auto it = byId.constFind(current);
        if (it == byId.constEnd() || !it->parentId)
            return false;
        seen.insert(current);
        current = *it->parentId;
    }
}

QStringList collectSubtreeIds(const QString &rootId, const QList<Folder> &folders)
{
    const QHash<QString, Folder> byId = foldersById(folders);
    // Whether an id's chain reaches the root, remembered for every id on a walk, so a long list of
    // deep folders is walked once.
    QHash<QString, bool> reaches;
    QStringList out;
    QSet<QString> collected;
    for (const Folder &f : folders) {
        QStringList path;
        QSet<QString> onPath;
        QString current = f.id;
        bool inside = false;
        for (;;) {
            // Tested first, so the root's own parent link is never followed.
            if (current == rootId) {
                inside = true;
                break;
            }
            const auto known = reaches.constFind(current);
            if (known != reaches.constEnd()) {
                inside = *known;
                break;
            }
            const auto it = byId.constFind(current);
            if (it == byId.constEnd() || onPath.contains(current))
                break;
            path << current;
            onPath.insert(current);
            if (!it->parentId)
                break;
            current = *it->parentId;
        }
        // The whole path shares one verdict: with c under b under the root, walking c stores true
        // for both, and b's own turn ends at the lookup.
        for (const QString &id : std::as_const(path))
            reaches.insert(id, inside);
        if (inside && !collected.contains(f.id)) {
            collected.insert(f.id);
            out << f.id;
        }
    }
    return out;
}

QString newFolderId(const QDateTime &now)
{
    // The suffix runs from 0 to 16777215, at most five base-36 digits, and is not padded: 35 gives
    // "z".
    const quint32 suffix = QRandomGenerator::global()->bounded(1u << 24);
    return QStringLiteral("fl-") + QString::number(now.toMSecsSinceEpoch(), 36) + QLatin1Char('-')
        + QString::number(suffix, 36);
}

bool folderMoveAllowed(const QString &folderId, const QString &newParentId, const QHash<QString, Folder> &byId)
{
    if (folderId == newParentId || isCabinetRoot(folderId))
        return false;
    if (!byId.contains(folderId) || !byId.contains(newParentId))
        return false;
    // The climb starts at the new parent: moving a under its child b meets a and is refused, since
    // it would close a loop.
    return !isDescendant(folderId, byId, newParentId);
}

bool folderDeleteAllowed(const QString &folderId)
{
    return !isCabinetRoot(folderId);
}
