/*
 * Turns flat folder rows into a nested, sorted forest and picks out the cabinet files that are
 * overdue or due soon. The forest is made in three passes over row indices: rows are split into
 * top level and children, walked breadth first to fix parents and order, then assembled from the
 * last visited row back to the first. The due groups rest on one rule that places a single file by
 * whole local days.
 */
#include "core/logic/cabinet/cabinet_tree.h"

#include "core/utils/date_util.h"

#include <QSet>

#include <algorithm>
#include <vector>

bool folderSiblingLess(const Folder &a, const Folder &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt;
    return a.id < b.id;
}

bool folderRootFirstLess(const Folder &a, const Folder &b)
{
    const bool aRoot = isCabinetRoot(a.id);
    const bool bRoot = isCabinetRoot(b.id);
    // The root test decides only when exactly one side is the root; two rows that both carry the
    // root id fall through to sibling order, which keeps the comparison consistent for sorting.
    if (aRoot != bRoot)
        return aRoot;
    return folderSiblingLess(a, b);
}

QList<FolderNode> buildFolderForest(const QList<Folder> &folders)
{
    QSet<QString> known;
    for (const Folder &f : folders)
        known.insert(f.id);

    // Indices into folders: the top level, then each parent id's children in the given order.
    std::vector<qsizetype> top;
    QHash<QString, std::vector<qsizetype>> childrenOf;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (!folders[i].parentId)
            top.push_back(i);
        else
            childrenOf[*folders[i].parentId].push_back(i);
    }
    // A row with an unknown parent was also filed in childrenOf, but under an id no row has, so
    // the walk below meets it only through top.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (folders[i].parentId && !known.contains(*folders[i].parentId))
            top.push_back(i);
    }
    const auto rootFirst = [&folders](qsizetype a, qsizetype b) { return folderRootFirstLess(folders[a], folders[b]); };
    const auto siblingOrder
        = [&folders](qsizetype a, qsizetype b) { return folderSiblingLess(folders[a], folders[b]); };
    std::stable_sort(top.begin(), top.end(), rootFirst);

    // Breadth first from the top level, each id taken once: a loop of parent links, or an id that
    // appears twice, cannot make the walk go round. Every child comes after its parent in order.
    QSet<QString> visited;
    std::vector<qsizetype> order;
    // Indexed by position in folders, not by id, so rows that share an id keep separate slots.
    std::vector<std::vector<qsizetype>> kids(static_cast<std::size_t>(folders.size()));
    std::vector<qsizetype> roots;
    for (qsizetype i : top) {
        if (visited.contains(folders[i].id))
            continue;
        visited.insert(folders[i].id);
        roots.push_back(i);
        order.push_back(i);
    }
    // order is both the queue and the result: it grows while it is read, so the loop uses an
    // index, which stays valid when push_back reallocates.
    for (std::size_t next = 0; next < order.size(); ++next) {
        const qsizetype parent = order[next];
        auto it = childrenOf.constFind(folders[parent].id);
        if (it == childrenOf.constEnd())
            continue;
        std::vector<qsizetype> children = *it;
        std::stable_sort(children.begin(), children.end(), siblingOrder);
        for (qsizetype c : children) {
            if (visited.contains(folders[c].id))
                continue;
            visited.insert(folders[c].id);
            kids[static_cast<std::size_t>(parent)].push_back(c);
            order.push_back(c);
        }
    }

    // Built from the deepest end, so each node's children are complete when it is made; no
    // recursion, however deep the tree.
    std::vector<FolderNode> nodes(static_cast<std::size_t>(folders.size()));
    // With A over B over C, order is A, B, C; going backwards makes C, moves it into B, then B
    // into A. Each index sits in at most one child list, so no node is moved twice.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        FolderNode &node = nodes[static_cast<std::size_t>(*it)];
        node.folder = folders[*it];
        for (qsizetype c : kids[static_cast<std::size_t>(*it)])
            node.children << std::move(nodes[static_cast<std::size_t>(c)]);
    }
    QList<FolderNode> forest;
    for (qsizetype i : roots)
        forest << std::move(nodes[static_cast<std::size_t>(i)]);
    return forest;
}

std::optional<CabinetDueBucket> cabinetDueBucketOf(const Attachment &document, const QDateTime &now)
{
    if (!document.dueDate || document.doneFlag || document.ignoreFlag)
        return std::nullopt;
    const QDate today = localDate(now);
    const QDateTime due = *document.dueDate;
    // With now at 10 May 15:00, a file due 9 May 23:59 is overdue, one due 10 May 08:00 is still
    // soon, and one due 14 May 00:00 has no bucket.
    if (due < today.startOfDay())
        return CabinetDueBucket::overdue;
    if (due < today.addDays(4).startOfDay())
        return CabinetDueBucket::soon;
    return std::nullopt;
}

CabinetDueGroups buildCabinetDueGroups(const QList<Attachment> &documents, const QDateTime &now)
{
    CabinetDueGroups groups;
    for (const Attachment &d : documents) {
        const auto bucket = cabinetDueBucketOf(d, now);
        // An empty optional equals neither bucket, so files without one are dropped here.
        if (bucket == CabinetDueBucket::overdue)
            groups.overdue << d;
        else if (bucket == CabinetDueBucket::soon)
            groups.soon << d;
    }
    // Dereferencing is allowed because a file only gets a bucket when it has a due date.
    const auto byDue = [](const Attachment &a, const Attachment &b) { return *a.dueDate < *b.dueDate; };
    std::stable_sort(groups.overdue.begin(), groups.overdue.end(), byDue);
    std::stable_sort(groups.soon.begin(), groups.soon.end(), byDue);
    return groups;
}
