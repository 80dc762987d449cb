/*
 * Checks the rules of the folder tree and of grouping files by due date, all on lists built in
 * memory. Folders arrive as flat rows linked by parentId; buildFolderForest turns them into nested
 * nodes, the descendant and move checks work on a map from foldersById, and collectSubtreeIds
 * takes the flat list. The rows may have missing parents, repeated ids or loops, and the cases fix
 * the answer expected for each. The due cases pass in the current time, so their results do not
 * depend on the clock.
 */
#include "core/logic/cabinet/cabinet_tree.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

// folderDeleteAllowed gets nothing but an id, so the tested code knows this exact string as the
// root by itself.
const QString root = QStringLiteral("cabinet-root");

Folder folder(QString id, std::optional<QString> parent, int sortOrder = 0, qint64 createdAt = 1000)
{
    Folder f;
    f.id = std::move(id);
    f.parentId = std::move(parent);
    // The parameter id has been moved from by now, so the name is built from f.id.
    f.name = QStringLiteral("夹") + f.id;
    f.sortOrder = sortOrder;
    f.createdAt = createdAt;
    f.updatedAt = createdAt;
    return f;
}

QStringList ids(const QList<FolderNode> &nodes)
{
    QStringList out;
    for (const FolderNode &n : nodes)
        out << n.folder.id;
    return out;
}

// Every id of the forest, depth first, "id(child,child)".
QString shape(const QList<FolderNode> &nodes)
{
    QStringList parts;
    // The explicit QString gives both branches of the conditional one type, even where Qt joins
    // strings through an expression type.
    for (const FolderNode &n : nodes)
        parts << (n.children.isEmpty() ? n.folder.id : QString(n.folder.id + u'(' + shape(n.children) + u')'));
    return parts.join(u',');
}

// root ─ a ─ a1 ─ a11
//      │    └ a2
//      └ b
QList<Folder> cabinet()
{
    return {
        folder(root, std::nullopt),
        folder("a", root, 0, 1),
        folder("a1", QStringLiteral("a"), 0, 1),
        folder("a11", QStringLiteral("a1"), 0, 1),
        folder("a2", QStringLiteral("a"), 1, 1),
        folder("b", root, 1, 1),
    };
}

Attachment dueFile(qint64 id, std::optional<QDateTime> due, bool done = false, bool ignored = false)
{
    Attachment a;
    a.id = id;
    a.name = QStringLiteral("文件%1").arg(id);
    a.dueDate = std::move(due);
    a.doneFlag = done;
    a.ignoreFlag = ignored;
    return a;
}

QList<qint64> fileIds(const QList<Attachment> &files)
{
    QList<qint64> out;
    for (const Attachment &a : files)
        out << a.id;
    return out;
}

} // namespace

TEST(FolderForest, SiblingsGoBySortOrderThenCreationThenId)
{
    // y and z tie on sort order 1, and z is older (499 against 500). w1 and w2 tie on both, so the
    // id decides; w2 is listed first to show that list order does not.
    const QList<Folder> folders {
        folder(root, std::nullopt),
        folder("x", root, 2, 500),
        folder("y", root, 1, 500),
        folder("z", root, 1, 499),
        folder("w2", root, 3, 700),
        folder("w1", root, 3, 700),
    };
    const QList<FolderNode> forest = buildFolderForest(folders);
    ASSERT_EQ(forest.size(), 1);
    EXPECT_EQ(ids(forest.first().children), (QStringList {"z", "y", "x", "w1", "w2"}));
}

TEST(FolderForest, RootComesFirstAndOrphansJoinTheTopLevel)
{
    const QList<Folder> folders {
        folder("orphan", QStringLiteral("deleted-folder"), -5, 1),
        folder("loose", std::nullopt, -1, 1),
        folder(root, std::nullopt, 10, 9999),
        folder("kid", QStringLiteral("orphan"), 0, 1),
    };
    const QList<FolderNode> forest = buildFolderForest(folders);
    // The root leads in spite of its sort order of 10, while the other top folders go by theirs,
    // -5 before -1. A parent id with no row counts as no parent, and the orphan keeps its own
    // child.
    EXPECT_EQ(shape(forest), QStringLiteral("cabinet-root,orphan(kid),loose"));
    EXPECT_TRUE(buildFolderForest({}).isEmpty());
    EXPECT_EQ(shape(buildFolderForest(cabinet())), QStringLiteral("cabinet-root(a(a1(a11),a2),b)"));
}

TEST(FolderForest, FoldersOnALoopAreLeftOutAndTheBuildEnds)
{
    struct Case
    {
        const char *name;
        QList<Folder> folders;
        QString shape;
    };
    // On a loop each parent has a row, so no member moves to the top level as an orphan does.
    // "under" hangs below a loop and is left out with it. When the root itself is on the loop, the
    // forest is empty.
    const Case cases[] = {
        {"two folders each other's parent",
            {folder(root, std::nullopt), folder("p", QStringLiteral("q")), folder("q", QStringLiteral("p")),
                folder("under", QStringLiteral("p"))},
            "cabinet-root"},
        {"a folder its own parent", {folder(root, std::nullopt), folder("self", QStringLiteral("self"))},
            "cabinet-root"},
        // One id twice (rows from two sources): the second row points into the first one's subtree.
        {"a repeated id closing a loop",
            {folder(root, std::nullopt), folder("m", root), folder("n", QStringLiteral("m")),
                folder("m", QStringLiteral("n"))},
            "cabinet-root(m(n))"},
        {"the root on a loop", {folder(root, QStringLiteral("r2")), folder("r2", root)}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shape(buildFolderForest(c.folders)), c.shape) << c.name;
}

TEST(FolderForest, AVeryDeepChainIsBuiltWhole)
{
    QList<Folder> folders {folder(root, std::nullopt)};
    for (int i = 1; i <= 3000; ++i)
        folders << folder(QString::number(i), i == 1 ? root : QString::number(i - 1));
    const QList<FolderNode> forest = buildFolderForest(folders);
    int depth = 0;
    const FolderNode *n = &forest.first();
    // Each node has one child, so following the first child counts the links below the root; a
    // chain cut short would end the walk early.
    while (!n->children.isEmpty()) {
        n = &n->children.first();
        ++depth;
    }
    EXPECT_EQ(depth, 3000);
    EXPECT_EQ(n->folder.id, QStringLiteral("3000"));
}

TEST(FolderTree, IsDescendantWalksUpTheParentLinks)
{
    const QHash<QString, Folder> byId = foldersById(cabinet());
    QList<Folder> loop {folder("p", QStringLiteral("q")), folder("q", QStringLiteral("p")), folder("third", root)};
    const QHash<QString, Folder> loopById = foldersById(loop);
    struct Case
    {
        QString ancestor;
        std::optional<QString> folder;
        const QHash<QString, Folder> *map;
        bool inside;
    };
    // An id matches itself even without a row, as "nowhere" shows. A null folder id matches
    // nothing, although Qt treats it as equal to the empty ancestor. From p the walk meets q at
    // its first step, before the loop repeats.
    const Case cases[] = {
        {"a", QStringLiteral("a"), &byId, true}, // a folder is inside itself
        {"a", QStringLiteral("a11"), &byId, true},
        {root, QStringLiteral("a11"), &byId, true},
        {"a1", QStringLiteral("a"), &byId, false},
        {"b", QStringLiteral("a11"), &byId, false},
        {"a", QStringLiteral("nowhere"), &byId, false},
        {"nowhere", QStringLiteral("nowhere"), &byId, true},
        {"a", std::nullopt, &byId, false},
        {"", QString(), &byId, false},
        {"third", QStringLiteral("p"), &loopById, false}, // the loop ends the walk
        {"q", QStringLiteral("p"), &loopById, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDescendant(c.ancestor, *c.map, c.folder), c.inside)
            << c.ancestor.toStdString() << " / " << c.folder.value_or("none").toStdString();
}

TEST(FolderTree, MovesIntoTheOwnSubtreeOrOfTheRootAreRefused)
{
    QList<Folder> folders = cabinet();
    folders << folder("p", QStringLiteral("q")) << folder("q", QStringLiteral("p"));
    const QHash<QString, Folder> byId = foldersById(folders);
    struct Case
    {
        QString folder;
        QString target;
        bool allowed;
    };
    // Both folders need a row. Moving a under a11 would close a loop, so targets below the folder
    // are refused. The root is refused even for p, which is not below it, so that is a rule of its
    // own. b may go under p because the way up from p meets just p and q.
    const Case cases[] = {
        {"a", "a", false}, // onto itself
        {"a", "a1", false}, // under its child
        {"a", "a11", false}, // under its grandchild
        {"a", "nowhere", false},
        {"nowhere", "b", false},
        {root, "b", false}, // the root never moves
        {root, "p", false},
        {"a1", "b", true},
        {"a11", root, true},
        {"b", "a11", true},
        {"p", "b", true}, // a folder of a loop may be put back into the tree
        {"b", "p", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(folderMoveAllowed(c.folder, c.target, byId), c.allowed)
            << c.folder.toStdString() << " -> " << c.target.toStdString();

    // The root is recognised by exact comparison: the same text with a trailing blank is an
    // ordinary id.
    EXPECT_FALSE(folderDeleteAllowed(root));
    EXPECT_TRUE(folderDeleteAllowed(QStringLiteral("a")));
    EXPECT_TRUE(folderDeleteAllowed(QStringLiteral("cabinet-root ")));
}

TEST(FolderTree, SubtreeIdsFollowTheListOrder)
{
    QList<Folder> folders = cabinet();
    folders << folder("ghost-child", QStringLiteral("ghost"))
            << folder("ghost-grandchild", QStringLiteral("ghost-child")) << folder("p", QStringLiteral("q"))
            << folder("q", QStringLiteral("p"))
            << folder("a2", QStringLiteral("a")); // the same id listed twice is collected once
    struct Case
    {
        QString root;
        QStringList ids;
    };
    // An asked id is part of the result only if it has a row: "ghost" brings its child and
    // grandchild but not itself. The root's result leaves out the ghost and loop rows, which are
    // not below it.
    const Case cases[] = {
        {root, {root, "a", "a1", "a11", "a2", "b"}}, {"a", {"a", "a1", "a11", "a2"}}, {"a11", {"a11"}}, // a leaf
        {"ghost", {"ghost-child", "ghost-grandchild"}}, // no row, but the parent of rows
        {"nowhere", {}}, {"p", {"p", "q"}}, // a loop through the asked folder
    };
    for (const Case &c : cases)
        EXPECT_EQ(collectSubtreeIds(c.root, folders), c.ids) << c.root.toStdString();
    EXPECT_EQ(collectSubtreeIds(root, {}), QStringList());
}

TEST(FolderTree, NewFolderIdIsTimeAndRandomInBase36)
{
    // In base 36 this time is "loyw3v28", so with "fl-" and the second dash the prefix is 12
    // characters long, which is where the suffix is cut.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    for (int i = 0; i < 50; ++i) {
        const QString id = newFolderId(now);
        ASSERT_TRUE(id.startsWith(QStringLiteral("fl-loyw3v28-"))) << id.toStdString();
        const QString suffix = id.mid(12);
        bool ok = false;
        const qint64 value = suffix.toLongLong(&ok, 36);
        EXPECT_TRUE(ok) << id.toStdString();
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 1 << 24);
        // toLongLong also accepts capitals, so lower case needs a check of its own.
        EXPECT_EQ(suffix, suffix.toLower());
    }
}

TEST(CabinetDue, BucketsByTheMidnightsOfTodayAndFourDaysOn)
{
    const QDateTime now = at(2026, 3, 11, 10, 0);
    struct Case
    {
        const char *name;
        Attachment file;
        std::optional<CabinetDueBucket> bucket;
    };
    // The limits are midnights: with now at 11 March 10:00, overdue ends at 11 March 00:00 and
    // soon runs up to, but not including, 15 March 00:00. The done and ignored files have dates
    // that would otherwise put them in a bucket.
    const Case cases[] = {
        {"yesterday 23:59", dueFile(1, at(2026, 3, 10, 23, 59)), CabinetDueBucket::overdue},
        {"a month ago", dueFile(1, at(2026, 2, 11, 9, 0)), CabinetDueBucket::overdue},
        {"today 00:00", dueFile(1, at(2026, 3, 11, 0, 0)), CabinetDueBucket::soon},
        {"today, already past", dueFile(1, at(2026, 3, 11, 8, 0)), CabinetDueBucket::soon},
        {"third day on, last second", dueFile(1, at(2026, 3, 14, 23, 59, 59)), CabinetDueBucket::soon},
        {"fourth day on 00:00", dueFile(1, at(2026, 3, 15, 0, 0)), std::nullopt},
        {"no due date", dueFile(1, std::nullopt), std::nullopt},
        {"done", dueFile(1, at(2026, 3, 1, 0, 0), true), std::nullopt},
        {"ignored", dueFile(1, at(2026, 3, 12, 0, 0), false, true), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cabinetDueBucketOf(c.file, now), c.bucket) << c.name;
}

TEST(CabinetDue, GroupsAreSortedByDueDateKeepingTheOrderOfEqualDates)
{
    const QDateTime now = at(2026, 3, 11, 10, 0);
    const QList<Attachment> files {
        dueFile(1, at(2026, 3, 13, 9, 0)),
        dueFile(2, at(2026, 3, 9, 9, 0)),
        dueFile(3, at(2026, 3, 12, 9, 0)),
        dueFile(4, at(2026, 3, 13, 9, 0)),
        dueFile(5, at(2026, 3, 1, 9, 0)),
        dueFile(6, at(2026, 3, 20, 9, 0)),
        dueFile(7, at(2026, 3, 9, 9, 0), true),
        dueFile(8, std::nullopt),
        dueFile(9, at(2026, 3, 9, 9, 0)),
    };
    const CabinetDueGroups groups = buildCabinetDueGroups(files, now);
    // File 5 is due on 1 March; 2 and 9 share 9 March and stay in list order. 6 is too far off, 7
    // is done and 8 has no date, so they are in neither group.
    EXPECT_EQ(fileIds(groups.overdue), (QList<qint64> {5, 2, 9}));
    EXPECT_EQ(fileIds(groups.soon), (QList<qint64> {3, 1, 4}));
    EXPECT_FALSE(groups.isEmpty());
    EXPECT_TRUE(buildCabinetDueGroups({dueFile(1, at(2026, 4, 1)), dueFile(2, std::nullopt)}, now).isEmpty());
}
