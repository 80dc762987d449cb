// The file cabinet's folder rows as a sorted forest (the folder rows' own rules are core/db/folder_rules.h)
// and the overdue and due-soon groups of cabinet files.
//
// Folder rows only name their parent, and rows arrive from other devices and from backups, so the
// parent links may form a loop: every walk here stops on a folder it has already seen. The root
// folder "cabinet-root" holds the whole cabinet; the move and delete rules never let it go.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folder_rules.h"
#include "core/db/folders.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>


struct FolderNode
{
    Folder folder;
    QList<FolderNode> children; // in sibling order
};

// Sibling order: sortOrder, then createdAt, then id.
bool folderSiblingLess(const Folder &a, const Folder &b);
// Top-level order: the root before every other folder, the rest in sibling order.
bool folderRootFirstLess(const Folder &a, const Folder &b);

// The top level holds the folders without a parent and, after them, those whose parent is not in the
// list; it is sorted root first. Folders on a loop of parent links are reached from nowhere and left
// out.
QList<FolderNode> buildFolderForest(const QList<Folder> &folders);



enum class CabinetDueBucket { overdue, soon };

struct CabinetDueGroups
{
    QList<Attachment> overdue; // by due date, earliest first
    QList<Attachment> soon;

    bool isEmpty() const { return overdue.isEmpty() && soon.isEmpty(); }
};

// Overdue before today; soon from today's midnight up to the midnight four days on (today and the
// next three days). None without a due date, or when the file is marked done or ignored.
std::optional<CabinetDueBucket> cabinetDueBucketOf(const Attachment &document, const QDateTime &now);
// The documents in their buckets, each list by due date; equal dates keep the given order.
CabinetDueGroups buildCabinetDueGroups(const QList<Attachment> &documents, const QDateTime &now);
