// The file cabinet's data access on a real database file: folder moves and deletes with their
// refusals, the subtree delete with its deletion records and files, the file marks, and the root
// folder's list of stray files.

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/files/owned_folders.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <QFile>

#include <gtest/gtest.h>

using sql::Connection;
using testsupport::await;

namespace {

// Id of the root folder. No test inserts this row, yet it appears in folder lists, so opening the
// database must provide it. One test also spells the id out in its SQL, and the two have to agree.
const QString kRoot = QStringLiteral("cabinet-root");

// Member order matters here: the manual clock is installed before the database opens, and
// destruction runs in reverse, so the database goes before the clock. The tests compare whole
// folder lists, so each one relies on starting with nothing but the root.
class CabinetDaoTest : public ::testing::Test
{
protected:
    // Stands still until a test advances it, which is why times can be compared for exact equality
    // with clock.nowMs().
    async::ManualClock clock {at(2024, 5, 6, 9, 0)};
    async::ScopedClock scoped {&clock};
    AppDatabase db {openAppDatabaseConnectionAt(testsupport::testDir() + QStringLiteral("/cabinet.sqlite3"))};
    // A reference into db, so it must stay declared after it.
    CabinetDao &dao = db.cabinetDao();

    // A folder row written as given, so a test can build any shape of tree, loops included.
    void putFolder(const QString &id, std::optional<QString> parent, qint64 createdAt = 1000)
    {
        // createdAt fills both time columns. The row goes straight into the table rather than
        // through the dao, so none of the dao's refusals apply.
        FoldersCompanion row = FoldersCompanion::insert(id, QStringLiteral("夹") + id, createdAt, createdAt);
        row.parentId = parent;
        await(db.run([row](Connection &c) { foldersTable.insert(c, row); }));
    }

    // A cabinet file in folder with a real local copy in the attachments folder.
    qint64 putFile(
        std::optional<QString> folder, std::optional<qint64> taskId = std::nullopt, QString *pathOut = nullptr)
    {
        // The sequence number is raised here and used again below for the creation time, so this
        // call has to come first.
        const QString path = ownedfs::createUniqueFile(
            ownedfs::attachmentsDir(), QStringLiteral("a"), QString::number(++_fileSeq), QStringLiteral(".pdf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 cabinet");
        f.close();
        AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("文件.pdf"), path);
        row.folderId = folder;
        row.taskId = taskId;
        // Each file is one second younger than the one before: the first gets 08:00:01, the second
        // 08:00:02. Lists sorted by age therefore have one possible order, while updated_at is the
        // same for all of them.
        row.createdAt = at(2024, 5, 1, 8, 0).addSecs(_fileSeq);
        row.updatedAt = at(2024, 5, 1, 8, 0);
        if (pathOut)
            *pathOut = path;
        return await(db.run([row](Connection &c) { return attachmentsTable.insert(c, row); }));
    }

    // Sorted as text so that expectations don't depend on the order the dao returns: "a" comes
    // before "cabinet-root", which comes before "keep".
    QStringList folderIds()
    {
        QStringList ids;
        for (const Folder &f : await(dao.getFolders()))
            ids << f.id;
        ids.sort();
        return ids;
    }
    // Dereferences the result unchecked, so the id must name an existing row.
    Attachment file(qint64 id)
    {
        return *await(db.run(
            [id](Connection &c) { return attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); }));
    }
    // Ordered by id, that is in the order the records were written, so a test can compare the log
    // with a list of file ids.
    QList<DeletedRecord> deletionLog()
    {
        return await(
            db.run([](Connection &c) { return deletedRecordsTable.select(c, QStringLiteral("ORDER BY id")); }));
    }
    // Counts every attachment row, those of tasks included.
    int attachmentCount()
    {
        return await(db.run([](Connection &c) { return int(attachmentsTable.select(c).size()); }));
    }

    // Keeps the first value and ignores later ones. If none arrives in time, the expectation fails
    // and a default T is returned, so the test goes on instead of reading an empty optional.
    template<class T> T firstOf(async::Stream<T> stream)
    {
        std::optional<T> got;
        // Declared after got, and so destroyed before the variable its callback writes to.
        auto sub = stream.listen([&](const T &v) {
            if (!got)
                got = v;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
        return got.value_or(T {});
    }

private:
    int _fileSeq = 0;
};

} // namespace

TEST_F(CabinetDaoTest, CreatingAFolderWritesItsRowAndTheTreeIsOrdered)
{
    // The spaces around the name are deliberate: the row check below expects them to be stored
    // untrimmed.
    const QString id = await(dao.createFolder(QStringLiteral("  合同  "), kRoot));
    // The id starts with the clock's milliseconds in base 36 between "fl-" and a dash. What
    // follows the dash is left open.
    EXPECT_TRUE(id.startsWith(QStringLiteral("fl-") + QString::number(clock.nowMs(), 36) + QLatin1Char('-')))
        << id.toStdString();
    const Folder row = *await(dao.getFolder(id));
    EXPECT_EQ(row, (Folder {id, kRoot, QStringLiteral("  合同  "), 0, false, clock.nowMs(), clock.nowMs()}));

    // b goes in first with the same creation time as a, so only the id can put a ahead of it. The
    // folder made through the dao carries the clock's time in 2024 and comes after both.
    putFolder(QStringLiteral("b"), kRoot, 5);
    putFolder(QStringLiteral("a"), kRoot, 5);
    QStringList order;
    for (const Folder &f : firstOf(dao.watchFolders()))
        order << f.id;
    EXPECT_EQ(order, (QStringList {QStringLiteral("a"), QStringLiteral("b"), kRoot, id}))
        << "sort order, then creation time, then id";

    // A second row with an existing id must fail rather than replace the first.
    EXPECT_THROW(await(db.run([id](Connection &c) {
        foldersTable.insert(c, FoldersCompanion::insert(id, QStringLiteral("x"), 1, 1));
    })),
        sql::SqlError);
}

TEST_F(CabinetDaoTest, RenameAndRedFlagChangeTheRowAndRefuseAnUnknownFolder)
{
    putFolder(QStringLiteral("a"), kRoot);
    clock.advance(5000);
    EXPECT_TRUE(await(dao.renameFolder(QStringLiteral("a"), QStringLiteral(" 新名 "))));
    EXPECT_TRUE(await(dao.toggleFolderRed(QStringLiteral("a"))));
    const Folder a = *await(dao.getFolder(QStringLiteral("a")));
    EXPECT_EQ(a.name, QStringLiteral(" 新名 "));
    EXPECT_TRUE(a.redFlag);
    // putFolder wrote 1000 into both times, so this and the next check show that an edit moves
    // updated_at to the clock and leaves created_at alone.
    EXPECT_EQ(a.updatedAt, clock.nowMs());
    EXPECT_EQ(a.createdAt, 1000);

    // An unknown id is reported by the return value, not by an exception.
    EXPECT_FALSE(await(dao.renameFolder(QStringLiteral("nope"), QStringLiteral("x"))));
    EXPECT_FALSE(await(dao.toggleFolderRed(QStringLiteral("nope"))));
    EXPECT_FALSE(await(dao.getFolder(QStringLiteral("nope"))).has_value());
}

TEST_F(CabinetDaoTest, FolderMovesAreRefusedWhereTheyWouldBreakTheTree)
{
    // root ─ a ─ b ─ c,  root ─ d,  orphan (its parent exists only elsewhere),  x ⇄ y (a loop)
    putFolder(QStringLiteral("a"), kRoot);
    putFolder(QStringLiteral("b"), QStringLiteral("a"));
    putFolder(QStringLiteral("c"), QStringLiteral("b"));
    putFolder(QStringLiteral("d"), kRoot);
    putFolder(QStringLiteral("orphan"), QStringLiteral("gone"));
    putFolder(QStringLiteral("x"), QStringLiteral("y"));
    putFolder(QStringLiteral("y"), QStringLiteral("x"));
    // Whole rows are kept for the comparison, so a refused move that only touched updated_at would
    // show up too.
    const QList<Folder> before = await(dao.getFolders());

    struct Case
    {
        const char *what;
        QString folder;
        std::optional<QString> parent;
    };
    // The parents of c run b, a, so hanging a under c would close a loop. The orphan's chain ends
    // at a missing folder and never meets the root, so looking for the root among the target's
    // ancestors wouldn't refuse that case: the root may not move at all.
    const Case refused[] = {
        {"onto itself", QStringLiteral("a"), QStringLiteral("a")},
        {"under its grandchild", QStringLiteral("a"), QStringLiteral("c")},
        {"under its child", QStringLiteral("b"), QStringLiteral("c")},
        {"under a folder id that names no folder", QStringLiteral("a"), QStringLiteral("gone")},
        {"to no parent", QStringLiteral("a"), std::nullopt},
        {"a folder that does not exist", QStringLiteral("gone"), QStringLiteral("d")},
        {"the root under a folder inside it", kRoot, QStringLiteral("c")},
        {"the root under a folder outside it", kRoot, QStringLiteral("orphan")},
        {"the root under a loop", kRoot, QStringLiteral("x")},
        {"into a loop that contains it", QStringLiteral("x"), QStringLiteral("y")},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(await(dao.moveFolder(c.folder, c.parent))) << c.what;
    EXPECT_EQ(await(dao.getFolders()), before) << "no refused move changed a row";

    clock.advance(60'000);
    EXPECT_TRUE(await(dao.moveFolder(QStringLiteral("c"), QStringLiteral("d"))));
    // A missing parent doesn't hold a folder back; only the new parent has to exist.
    EXPECT_TRUE(await(dao.moveFolder(QStringLiteral("orphan"), QStringLiteral("a"))));
    // a lies outside the loop, so the move is allowed. Afterwards y still hangs under x, and x
    // under a.
    EXPECT_TRUE(await(dao.moveFolder(QStringLiteral("x"), QStringLiteral("a")))) << "a loop can be broken by a move";
    const Folder c = *await(dao.getFolder(QStringLiteral("c")));
    EXPECT_EQ(c.parentId, QStringLiteral("d"));
    EXPECT_EQ(c.updatedAt, clock.nowMs());
}

TEST_F(CabinetDaoTest, DeletingTheRootChangesNothingWhateverTheRows)
{
    putFolder(QStringLiteral("a"), kRoot);
    putFile(kRoot);
    putFile(QStringLiteral("a"));
    // The result counts deleted files, so 0 here means that neither the root's file nor the one in
    // a was taken.
    EXPECT_EQ(await(dao.deleteFolder(kRoot)), 0);
    EXPECT_EQ(folderIds(), (QStringList {QStringLiteral("a"), kRoot}));
    EXPECT_EQ(attachmentCount(), 2);
    EXPECT_TRUE(deletionLog().isEmpty());

    // A root row that arrived with a parent link into its own tree must not be swept away with it:
    // deleting "a" takes "a" and nothing above it.
    await(db.run([](Connection &c) {
        // Written in SQL because moveFolder refuses to move the root. The rows now form a loop, a
        // under the root and the root under a.
        c.execute(QStringLiteral("UPDATE folders SET parent_id = 'a' WHERE id = 'cabinet-root'"));
    }));
    // The pair is folders, then files. A walk down from a that followed the new link would count
    // the root and its file as well and give 2 and 2.
    EXPECT_EQ(await(dao.subtreeStats(QStringLiteral("a"))), (std::pair<int, int>(1, 1)));
    EXPECT_EQ(await(dao.deleteFolder(QStringLiteral("a"))), 1);
    EXPECT_EQ(folderIds(), QStringList {kRoot});
    EXPECT_EQ(attachmentCount(), 1);
}

TEST_F(CabinetDaoTest, DeletingASubtreeRemovesRowsLeavesDeletionRecordsAndThenTheFiles)
{
    putFolder(QStringLiteral("top"), kRoot);
    putFolder(QStringLiteral("s1"), QStringLiteral("top"));
    putFolder(QStringLiteral("s2"), QStringLiteral("top"));
    putFolder(QStringLiteral("keep"), kRoot);
    QStringList paths;
    QList<qint64> ids;
    // Two files in top, one in s1, two in s2. Their ids rise in this order, which the check of the
    // deletion log relies on.
    for (const char *folder : {"top", "top", "s1", "s2", "s2"}) {
        QString path;
        ids << putFile(QString::fromLatin1(folder), std::nullopt, &path);
        paths << path;
    }
    QString keptPath;
    const qint64 kept = putFile(QStringLiteral("keep"), std::nullopt, &keptPath);
    QString taskPath;
    const qint64 taskFile = putFile(QStringLiteral("s1"), 7, &taskPath); // a task's attachment pointing into the tree
    // Three folders and five files: the task's attachment in s1 is left out of the count.
    EXPECT_EQ(await(dao.subtreeStats(QStringLiteral("top"))), (std::pair<int, int>(3, 5)));

    EXPECT_EQ(await(dao.deleteFolder(QStringLiteral("top"))), 5);

    EXPECT_EQ(folderIds(), (QStringList {kRoot, QStringLiteral("keep")}));
    QList<qint64> logged;
    for (const DeletedRecord &r : deletionLog()) {
        // Every record is of this kind, so the three deleted folders leave none of their own.
        EXPECT_EQ(r.kind, QStringLiteral("attachment"));
        EXPECT_TRUE(r.deletedAt.isValid());
        logged << r.remoteId;
    }
    // Equal lists mean one record per cabinet file, in order, and none for the task's attachment.
    EXPECT_EQ(logged, ids);
    for (const QString &p : paths)
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
    EXPECT_EQ(file(kept).folderId, QStringLiteral("keep"));
    // The attachment keeps its folder id even though s1 is gone, so a folder id may name no row.
    EXPECT_EQ(file(taskFile).folderId, QStringLiteral("s1")) << "attachments of tasks are never touched";
    EXPECT_TRUE(QFile::exists(keptPath));
    EXPECT_TRUE(QFile::exists(taskPath));
    EXPECT_EQ(await(dao.subtreeStats(QStringLiteral("top"))), (std::pair<int, int>(0, 0)));
}

TEST_F(CabinetDaoTest, AFailedSubtreeDeleteRollsBackEveryRowAndKeepsEveryFile)
{
    putFolder(QStringLiteral("top"), kRoot);
    putFolder(QStringLiteral("sub"), QStringLiteral("top"));
    QStringList paths;
    for (const char *folder : {"top", "sub"}) {
        QString path;
        putFile(QString::fromLatin1(folder), std::nullopt, &path);
        paths << path;
    }
    // The last step of the delete fails, after the deletion records and the files' rows are written.
    await(db.run([](Connection &c) {
        // In SQLite, RAISE(ABORT) undoes only the statement it stops. The earlier writes disappear
        // only if the whole delete runs in one transaction that is rolled back.
        c.executeScript(QStringLiteral("CREATE TRIGGER no_folder_delete BEFORE DELETE ON folders "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));

    EXPECT_THROW(await(dao.deleteFolder(QStringLiteral("top"))), sql::SqlError);

    EXPECT_EQ(folderIds(), (QStringList {kRoot, QStringLiteral("sub"), QStringLiteral("top")}));
    EXPECT_EQ(attachmentCount(), 2);
    EXPECT_TRUE(deletionLog().isEmpty());
    // A rollback can't bring back a removed file, so files may be removed only once the rows are
    // committed.
    for (const QString &p : paths)
        EXPECT_TRUE(QFile::exists(p)) << "a rolled-back delete removed " << p.toStdString();
}

TEST_F(CabinetDaoTest, WalksOverLoopedFoldersEnd)
{
    putFolder(QStringLiteral("x"), QStringLiteral("y"));
    putFolder(QStringLiteral("y"), QStringLiteral("x"));
    putFile(QStringLiteral("x"));
    // Each folder is counted once although x and y are each other's parent: two folders, one file.
    EXPECT_EQ(await(dao.subtreeStats(QStringLiteral("x"))), (std::pair<int, int>(2, 1)));
    EXPECT_EQ(await(dao.subtreeStats(QStringLiteral("nowhere"))), (std::pair<int, int>(0, 0)));
    // Starting from y, the walk reaches x as its child, so x's file is the one counted and both
    // folders go.
    EXPECT_EQ(await(dao.deleteFolder(QStringLiteral("y"))), 1);
    EXPECT_EQ(folderIds(), QStringList {kRoot});
}

TEST_F(CabinetDaoTest, FileMarksAndDueDates)
{
    const qint64 id = putFile(kRoot);
    // Holds updated_at, which putFile set to May 1, five days before the clock's start.
    const QDateTime created = file(id).updatedAt;

    await(dao.setDueDate(id, at(2024, 5, 10, 17, 0)));
    await(dao.setFileDone(id, true));
    clock.advance(2000);
    await(dao.clearDueDate(id));
    Attachment f = file(id);
    EXPECT_EQ(f.dueDate, std::nullopt);
    // The done mark set just before is dropped together with the due date, while due_source reads
    // as manual.
    EXPECT_FALSE(f.doneFlag);
    EXPECT_FALSE(f.ignoreFlag);
    EXPECT_EQ(f.dueSource, QStringLiteral("manual"));
    // The column keeps whole seconds, so the clock's milliseconds are taken off before comparing.
    EXPECT_EQ(f.updatedAt, clock.now().addMSecs(-clock.now().time().msec()));

    // Two opens before, one now: three, and the open leaves updated_at alone.
    const QDateTime lastEdit = f.updatedAt;
    // Moves on a minute so that an open which did touch updated_at couldn't go unnoticed.
    clock.advance(60'000);
    for (int i = 0; i < 3; ++i)
        await(dao.recordOpen(id));
    f = file(id);
    EXPECT_EQ(f.opens, 3);
    EXPECT_EQ(f.lastOpenAt->toSecsSinceEpoch(), clock.now().toSecsSinceEpoch());
    EXPECT_EQ(f.updatedAt, lastEdit);

    await(dao.toggleStar(id));
    EXPECT_TRUE(file(id).starFlag);
    await(dao.toggleStar(id));
    await(dao.toggleRed(id));
    f = file(id);
    EXPECT_FALSE(f.starFlag);
    EXPECT_TRUE(f.redFlag);
    EXPECT_GT(f.updatedAt, created);
    EXPECT_EQ(f.updatedAt.toSecsSinceEpoch(), clock.now().toSecsSinceEpoch());

    // A file may lose its folder, whereas moveFolder refuses an empty parent.
    EXPECT_TRUE(await(dao.moveFile(id, std::nullopt)));
    EXPECT_EQ(file(id).folderId, std::nullopt);
    EXPECT_FALSE(await(dao.moveFile(9999, kRoot)));
    await(dao.toggleStar(9999)); // nothing to toggle, nothing fails
    await(dao.recordOpen(9999));
}

TEST_F(CabinetDaoTest, TheRootListsStrayFilesAndNoOtherFolderDoes)
{
    putFolder(QStringLiteral("a"), kRoot);
    // Creation times follow the order of these calls, from 08:00:01 for inRoot to 08:00:04 for
    // unset, so the newest-first lists below start with unset.
    const qint64 inRoot = putFile(kRoot);
    const qint64 inA = putFile(QStringLiteral("a"));
    // This folder id names no row yet; the last step of the test adds it.
    const qint64 elsewhere = putFile(QStringLiteral("only-on-another-device"));
    const qint64 unset = putFile(std::nullopt);
    putFile(QStringLiteral("a"), 3); // a task's attachment is no cabinet file

    const auto ids = [](const QList<Attachment> &files) {
        QList<qint64> out;
        for (const Attachment &f : files)
            out << f.id;
        return out;
    };
    EXPECT_EQ(ids(firstOf(dao.watchFolderFiles(kRoot))), (QList<qint64> {unset, elsewhere, inRoot})) << "newest first";
    EXPECT_EQ(ids(firstOf(dao.watchFolderFiles(QStringLiteral("a")))), QList<qint64> {inA});
    EXPECT_EQ(ids(firstOf(dao.watchCabinetFiles())), (QList<qint64> {unset, elsewhere, inA, inRoot}));

    // The root's list follows the folders too: once the missing folder arrives, its file leaves the root.
    std::optional<QList<qint64>> latest;
    auto sub = dao.watchFolderFiles(kRoot).listen([&](const QList<Attachment> &files) { latest = ids(files); });
    // Waits for the first list before changing anything, so the next one can only come from the
    // new folder.
    ASSERT_TRUE(testsupport::waitUntil([&] { return latest.has_value(); }));
    putFolder(QStringLiteral("only-on-another-device"), kRoot);
    EXPECT_TRUE(testsupport::waitUntil([&] { return latest == QList<qint64> {unset, inRoot}; }));
}
