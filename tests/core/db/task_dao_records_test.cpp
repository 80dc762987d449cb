// TaskDao on attachments, work-module records, cabinet tags and the deletion log, and the entries
// through which synchronisation writes remote records: last writer wins, the attachment merge, and
// remote deletions.

#include "core/db/task_dao.h"
#include "core/files/owned_folders.h"
#include "core/files/platform_fs_native.h"

#include "core/db/collected.h"
#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using sql::Connection;
using testsupport::await;

namespace {

// Creates the parent folders first, because opening a QFile for writing does not create them. The
// path is handed back so that a caller can write the file and store its path in one expression.
QString writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("bytes");
    return path;
}

// Members are built in the order they are declared and destroyed in reverse: the manual clock is
// installed before the database opens and outlives it. Time stands at 10:00 on 9 March 2026 until
// a test moves it, so stamps taken from the clock can be compared exactly.
class TaskDaoRecords : public ::testing::Test
{
protected:
    async::ManualClock clock {at(2026, 3, 9, 10, 0)};
    async::ScopedClock scoped {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    // Refers to an object reached through db, so it has to be declared after db.
    TaskDao &dao = db.taskDao();

    // Writes straight to the table with an explicit updatedAt, which gives the tests an exact
    // local stamp to set a remote time against. Returns the id under which the row can be looked
    // up.
    qint64 addTask(const QString &name, const QDateTime &updatedAt)
    {
        TasksCompanion row = TasksCompanion::insert(
            name, TaskSource::oral, at(2026, 3, 1), at(2026, 3, 20), TaskStatus::progress, TaskPriority::mid);
        row.updatedAt = updatedAt;
        return await(db.run([row](Connection &c) { return tasksTable.insert(c, row); }));
    }
    // createdAt gets the same value as updatedAt, so items added with equal stamps do not differ
    // in their creation time either.
    qint64 addModuleItem(WorkModule module, const QString &title, const QDateTime &date, const QDateTime &updatedAt)
    {
        ModuleItemsCompanion row = ModuleItemsCompanion::insert(module, title, date, TaskStatus::progress);
        row.updatedAt = updatedAt;
        row.createdAt = updatedAt;
        return await(dao.insertModuleItem(row));
    }
    qint64 addAttachment(AttachmentsCompanion row) { return await(dao.insertAttachment(row)); }
    // Keeps the order in which the DAO returns the log, so a comparison with this list checks the
    // order of the deletions as well as their content.
    QList<std::pair<QString, qint64>> pending()
    {
        QList<std::pair<QString, qint64>> out;
        for (const DeletedRecord &r : await(dao.pendingDeletes()))
            out.append({r.kind, r.remoteId});
        return out;
    }
};

// QDateTime resolves only milliseconds, so the offset is added to the integer count of
// microseconds. An offset of 1 yields a remote time that no QDateTime could express.
RemoteTime micros(const QDateTime &t, qint64 offset)
{
    return RemoteTime::fromMicros(timeutil::epochMicros(t) + offset);
}

} // namespace

// ---- last writer wins ------------------------------------------------------------------------------

TEST_F(TaskDaoRecords, TheNewerSideWinsToTheMicrosecond)
{
    const QDateTime localStamp = at(2026, 3, 9, 8, 0);
    // Each case runs against a task, a module record and an attachment, so the three upsert
    // entries are held to the same rule.
    struct Case
    {
        const char *what;
        bool local;
        qint64 offsetMicros; // remote time minus the local updated_at
        bool written;
    };
    // A tie goes to the local row: the remote time must be strictly later to win. The last offset
    // is 365 days before the local stamp, and the LL suffix keeps that product out of 32-bit
    // arithmetic.
    const Case cases[] = {
        {"equal updatedAt changes nothing", true, 0, false},
        {"one microsecond later wins", true, 1, true},
        {"one microsecond earlier loses", true, -1, false},
        {"one second later wins", true, 1000000, true},
        {"no local row: inserted whatever its time", false, -86400LL * 1000000 * 365, true},
    };
    // Far above the ids the few inserted rows receive, so these ids have no local row. The first
    // four cases use up 5000 to 5003 on attachments alone; the last then takes 5004 for the task,
    // 5005 for the record and 5006 for the attachment.
    qint64 nextFreshId = 5000;
    for (const Case &c : cases) {
        const RemoteTime remote = micros(localStamp, c.offsetMicros);

        const qint64 taskId = c.local ? addTask(QStringLiteral("本地"), localStamp) : nextFreshId++;
        TasksCompanion task = TasksCompanion::insert(QStringLiteral("远端"), TaskSource::oral, at(2026, 3, 1),
            at(2026, 3, 20), TaskStatus::progress, TaskPriority::mid);
        // Later than the local stamp in every case, even those that must lose. The decision
        // therefore has to come from the remote time passed beside the row, not from the row's own
        // updatedAt column.
        task.updatedAt = at(2026, 3, 9, 9, 0);
        EXPECT_EQ(await(dao.upsertTaskFromSync(task, taskId, remote)), c.written) << c.what;
        const auto storedTask = await(db.run([taskId](Connection &conn) {
            return tasksTable.selectOne(conn, QStringLiteral("WHERE id = ?"), {taskId});
        }));
        ASSERT_TRUE(storedTask) << c.what;
        // The two sides differ in name, so the stored name tells which one survived, independently
        // of the returned flag.
        EXPECT_EQ(storedTask->name, c.written ? QStringLiteral("远端") : QStringLiteral("本地")) << c.what;

        const qint64 itemId = c.local
            ? addModuleItem(WorkModule::meeting, QStringLiteral("本地"), at(2026, 3, 9), localStamp)
            : nextFreshId++;
        // The incoming record carries no updatedAt of its own; the remote time argument is all the
        // DAO has to compare.
        ModuleItemsCompanion item = ModuleItemsCompanion::insert(
            WorkModule::meeting, QStringLiteral("远端"), at(2026, 3, 9), TaskStatus::done);
        EXPECT_EQ(await(dao.upsertModuleItemFromSync(item, itemId, remote)), c.written) << c.what;
        EXPECT_EQ(await(dao.getModuleItem(itemId))->title, c.written ? QStringLiteral("远端") : QStringLiteral("本地"))
            << c.what;

        // A fresh id is taken even when a local row exists, and is then replaced by the id of that
        // row. The skipped numbers do no harm.
        qint64 attachmentId = nextFreshId++;
        if (c.local) {
            AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("本地"), QString());
            a.updatedAt = localStamp;
            attachmentId = addAttachment(a);
        }
        EXPECT_EQ(await(dao.upsertAttachmentFromSync(
                      AttachmentsCompanion::insert(QStringLiteral("远端"), QString()), attachmentId, remote)),
            c.written)
            << c.what;
        EXPECT_EQ(
            await(dao.getAttachment(attachmentId))->name, c.written ? QStringLiteral("远端") : QStringLiteral("本地"))
            << c.what;
    }
}

// Two upserts hit the same row. The first leaves the repetition fields absent and must preserve
// the local ones, the second has them present and null and must clear them.
TEST_F(TaskDaoRecords, ATaskFromSyncReplacesTheRowButKeepsItsLocalRepetition)
{
    TasksCompanion local = TasksCompanion::insert(QStringLiteral("周报"), TaskSource::oral, at(2026, 3, 1),
        at(2026, 3, 20), TaskStatus::progress, TaskPriority::mid);
    local.updatedAt = at(2026, 3, 9, 8, 0);
    local.remark = QStringLiteral("本地备注");
    local.repeatRule = QStringLiteral("weekly");
    local.repeatCount = 3;
    const qint64 id = await(db.run([local](Connection &c) { return tasksTable.insert(c, local); }));

    // remark, repeatRule and repeatCount are never assigned here, so all three are absent. The
    // checks below show that absence means two things: remark falls back to its default, while the
    // repetition columns keep their local values.
    TasksCompanion incoming = TasksCompanion::insert(QStringLiteral("周报（改）"), TaskSource::oral, at(2026, 3, 1),
        at(2026, 3, 27), TaskStatus::progress, TaskPriority::high);
    incoming.updatedAt = at(2026, 3, 9, 9, 0);
    ASSERT_TRUE(await(dao.upsertTaskFromSync(incoming, id, RemoteTime::fromDateTime(at(2026, 3, 9, 9, 0)))));
    auto stored
        = await(db.run([id](Connection &c) { return *tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); }));
    EXPECT_EQ(stored.name, QStringLiteral("周报（改）"));
    EXPECT_EQ(stored.deadline, at(2026, 3, 27));
    EXPECT_EQ(stored.updatedAt, at(2026, 3, 9, 9, 0));
    EXPECT_EQ(stored.remark, QString()) << "a column the record leaves out takes its default, not the local value";
    EXPECT_EQ(stored.repeatRule, QStringLiteral("weekly"));
    EXPECT_EQ(stored.repeatCount, 3);

    // A record that carries repetition (a backup) is written as it comes.
    incoming.repeatRule = std::optional<QString>();
    // Assigning an empty optional makes the field present with a null value, which is not the same
    // as leaving it unassigned. Here it overwrites the stored count of 3.
    incoming.repeatCount = std::optional<int>();
    // The row now carries the 9:00 stamp of the first upsert. A remote time of 9:00 would tie and
    // be refused, hence 9:30.
    ASSERT_TRUE(await(dao.upsertTaskFromSync(incoming, id, RemoteTime::fromDateTime(at(2026, 3, 9, 9, 30)))));
    stored
        = await(db.run([id](Connection &c) { return *tasksTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); }));
    EXPECT_EQ(stored.repeatRule, std::nullopt);
    EXPECT_EQ(stored.repeatCount, std::nullopt);
}

// ---- the attachment merge ------------------------------------------------------------------------

TEST_F(TaskDaoRecords, AnIncomingAttachmentIsMergedWithTheLocalRow)
{
    // t0 stamps the local row and t2 the incoming one, so the incoming side is newer in every case
    // and only the merge of single columns is under test. t1 lies between them for the dates that
    // are compared with each other.
    const QDateTime t0 = at(2026, 3, 1, 9, 0);
    const QDateTime t1 = at(2026, 3, 5, 9, 0);
    const QDateTime t2 = at(2026, 3, 8, 9, 0);
    using Edit = std::function<void(AttachmentsCompanion &)>;
    using Check = std::function<void(const Attachment &)>;
    // The edits run on top of common default rows, so a case states only the column it is about.
    // When local is false, editLocal is never called.
    struct Case
    {
        const char *what;
        bool local;
        Edit editLocal;
        Edit editIncoming;
        Check check;
    };
    // Assigning one of these marks a field as present and null. The merge tells that apart from a
    // field never assigned: for the folder, absent keeps the local value and null clears it.
    const std::optional<QString> noText;
    const std::optional<qint64> noId;
    const std::optional<QDateTime> noTime;
    // The columns follow different rules. A non-empty local path stays. The server name and module
    // link treat null like absent and keep the local value. Folder and due date obey a present
    // null. Flags change only when present. The count of openings takes the larger side and the
    // last opening the later one. Name and tags come from the incoming record.
    const Case cases[] = {
        {"an empty incoming path keeps the non-empty local path", true,
            [](auto &l) { l.path = QStringLiteral("/own/a.pdf"); }, [](auto &i) { i.path = QString(); },
            [](const Attachment &a) { EXPECT_EQ(a.path, QStringLiteral("/own/a.pdf")); }},
        {"another incoming path still keeps the local one", true,
            [](auto &l) { l.path = QStringLiteral("/own/a.pdf"); },
            [](auto &i) { i.path = QStringLiteral("/other/a.pdf"); },
            [](const Attachment &a) { EXPECT_EQ(a.path, QStringLiteral("/own/a.pdf")); }},
        {"an empty local path takes the incoming one", true, [](auto &l) { l.path = QString(); },
            [](auto &i) { i.path = QStringLiteral("/other/a.pdf"); },
            [](const Attachment &a) { EXPECT_EQ(a.path, QStringLiteral("/other/a.pdf")); }},
        {"a NULL server name keeps the local one", true, [](auto &l) { l.remoteUrl = QStringLiteral("srv-1"); },
            [&](auto &i) { i.remoteUrl = noText; },
            [](const Attachment &a) { EXPECT_EQ(a.remoteUrl, QStringLiteral("srv-1")); }},
        {"an absent server name keeps the local one", true, [](auto &l) { l.remoteUrl = QStringLiteral("srv-1"); },
            [](auto &) {}, [](const Attachment &a) { EXPECT_EQ(a.remoteUrl, QStringLiteral("srv-1")); }},
        {"a new server name wins", true, [](auto &l) { l.remoteUrl = QStringLiteral("srv-1"); },
            [](auto &i) { i.remoteUrl = QStringLiteral("srv-2"); },
            [](const Attachment &a) { EXPECT_EQ(a.remoteUrl, QStringLiteral("srv-2")); }},
        {"a NULL module link keeps the local one", true, [](auto &l) { l.moduleItemId = qint64(7); },
            [&](auto &i) { i.moduleItemId = noId; }, [](const Attachment &a) { EXPECT_EQ(a.moduleItemId, 7); }},
        {"a new module link wins", true, [](auto &l) { l.moduleItemId = qint64(7); },
            [](auto &i) { i.moduleItemId = qint64(9); }, [](const Attachment &a) { EXPECT_EQ(a.moduleItemId, 9); }},
        {"an absent folder keeps the local folder", true, [](auto &l) { l.folderId = QStringLiteral("fl-1"); },
            [](auto &) {}, [](const Attachment &a) { EXPECT_EQ(a.folderId, QStringLiteral("fl-1")); }},
        {"a present NULL folder clears it", true, [](auto &l) { l.folderId = QStringLiteral("fl-1"); },
            [&](auto &i) { i.folderId = noText; }, [](const Attachment &a) { EXPECT_EQ(a.folderId, std::nullopt); }},
        {"a present folder moves it", true, [](auto &l) { l.folderId = QStringLiteral("fl-1"); },
            [](auto &i) { i.folderId = QStringLiteral("fl-2"); },
            [](const Attachment &a) { EXPECT_EQ(a.folderId, QStringLiteral("fl-2")); }},
        {"an absent due date keeps the local one", true, [&](auto &l) { l.dueDate = t1; }, [](auto &) {},
            [&](const Attachment &a) { EXPECT_EQ(a.dueDate, t1); }},
        {"a present NULL due date clears it", true, [&](auto &l) { l.dueDate = t1; },
            [&](auto &i) { i.dueDate = noTime; }, [](const Attachment &a) { EXPECT_EQ(a.dueDate, std::nullopt); }},
        {"absent flags keep the local flags", true,
            [](auto &l) {
                // All four flags are raised because each has its own column; a merge that forgot
                // one would reset it to false and fail the combined check.
                l.starFlag = true;
                l.redFlag = true;
                l.doneFlag = true;
                l.ignoreFlag = true;
            },
            [](auto &) {},
            [](const Attachment &a) { EXPECT_TRUE(a.starFlag && a.redFlag && a.doneFlag && a.ignoreFlag); }},
        {"present flags win", true, [](auto &l) { l.starFlag = true; },
            [](auto &i) {
                // One flag goes from true to false and the other from its default false to true,
                // so neither "keep the local one" nor "true on either side wins" would satisfy
                // both checks.
                i.starFlag = false;
                i.redFlag = true;
            },
            [](const Attachment &a) {
                EXPECT_FALSE(a.starFlag);
                EXPECT_TRUE(a.redFlag);
            }},
        {"the larger local count of openings is kept", true, [](auto &l) { l.opens = 5; }, [](auto &i) { i.opens = 2; },
            [](const Attachment &a) { EXPECT_EQ(a.opens, 5); }},
        {"the larger incoming count of openings is kept", true, [](auto &l) { l.opens = 2; },
            [](auto &i) { i.opens = 5; }, [](const Attachment &a) { EXPECT_EQ(a.opens, 5); }},
        {"an absent count keeps the local one", true, [](auto &l) { l.opens = 5; }, [](auto &) {},
            [](const Attachment &a) { EXPECT_EQ(a.opens, 5); }},
        {"an incoming NULL last opening keeps the local time", true, [&](auto &l) { l.lastOpenAt = t1; },
            [&](auto &i) { i.lastOpenAt = noTime; }, [&](const Attachment &a) { EXPECT_EQ(a.lastOpenAt, t1); }},
        {"a later incoming last opening wins", true, [&](auto &l) { l.lastOpenAt = t1; },
            [&](auto &i) { i.lastOpenAt = t2; }, [&](const Attachment &a) { EXPECT_EQ(a.lastOpenAt, t2); }},
        {"an earlier incoming last opening loses", true, [&](auto &l) { l.lastOpenAt = t1; },
            [&](auto &i) { i.lastOpenAt = t0; }, [&](const Attachment &a) { EXPECT_EQ(a.lastOpenAt, t1); }},
        {"a local NULL last opening yields", true, [&](auto &l) { l.lastOpenAt = noTime; },
            [&](auto &i) { i.lastOpenAt = t2; }, [&](const Attachment &a) { EXPECT_EQ(a.lastOpenAt, t2); }},
        {"names and tags follow the newer side; absent tags take the default", true,
            [](auto &l) { l.tags = QStringLiteral(R"(["本地"])"); },
            [](auto &i) { i.name = QStringLiteral("新名.pdf"); },
            [](const Attachment &a) {
                EXPECT_EQ(a.name, QStringLiteral("新名.pdf"));
                // Unlike the folder or the due date, tags missing from the incoming record do not
                // fall back to the local ones: the local tag is gone and the column holds its
                // default, an empty JSON array.
                EXPECT_EQ(a.tags, QStringLiteral("[]"));
                EXPECT_EQ(a.dueSource, QStringLiteral("manual"));
            }},
        {"without a local row the incoming values stand and missing ones default", false, [](auto &) {},
            [&](auto &i) {
                i.path = QStringLiteral("/other/a.pdf");
                i.opens = 3;
                i.remoteUrl = QStringLiteral("srv-3");
            },
            [](const Attachment &a) {
                EXPECT_EQ(a.path, QStringLiteral("/other/a.pdf"));
                EXPECT_EQ(a.opens, 3);
                EXPECT_EQ(a.remoteUrl, QStringLiteral("srv-3"));
                // None of these columns was assigned and there is no local row to take them from,
                // so the insert has to supply the defaults itself.
                EXPECT_FALSE(a.starFlag || a.redFlag || a.doneFlag || a.ignoreFlag);
                EXPECT_EQ(a.folderId, std::nullopt);
                EXPECT_EQ(a.lastOpenAt, std::nullopt);
            }},
    };
    qint64 freshId = 9000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Serves only the case without a local row; otherwise it is overwritten by the id of the
        // inserted row.
        qint64 id = freshId++;
        if (c.local) {
            // A non-empty path is the starting point, so cases about an empty local path have to
            // clear it themselves. The edit runs last and can override any of these values.
            AttachmentsCompanion l
                = AttachmentsCompanion::insert(QStringLiteral("旧名.pdf"), QStringLiteral("/own/x.pdf"));
            l.updatedAt = t0;
            c.editLocal(l);
            id = addAttachment(l);
        }
        // The path starts out empty and the name equals the local one. Fields beyond those set
        // here stay absent unless the case assigns them.
        AttachmentsCompanion in = AttachmentsCompanion::insert(QStringLiteral("旧名.pdf"), QString());
        in.updatedAt = t2;
        c.editIncoming(in);
        ASSERT_TRUE(await(dao.upsertAttachmentFromSync(in, id, RemoteTime::fromDateTime(t2))));
        const std::optional<Attachment> stored = await(dao.getAttachment(id));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->id, id);
        // The merged row takes the incoming stamp even when some of its columns were kept from the
        // local side.
        EXPECT_EQ(stored->updatedAt, t2);
        c.check(*stored);
    }
}

// ---- remote deletions ------------------------------------------------------------------------------

TEST_F(TaskDaoRecords, ARemoteDeletionLosesOnlyToALaterLocalEdit)
{
    const QDateTime stamp = at(2026, 3, 9, 8, 0);
    // The kinds lead to three different tables, and the expected result covers both the returned
    // flag and whether the row is still there.
    struct Case
    {
        const char *what;
        QString kind;
        // Tasks and attachments leave this value-initialised, since their branches below never
        // read it.
        WorkModule module; // of the local module record
        qint64 localOffsetSecs; // local updated_at minus the deletion time
        bool deleted;
    };
    // At equal times the deletion wins, whereas an upsert at equal times changes nothing. With a
    // deletion at 8:00:00, a local edit at 8:00:00 is deleted and one at 8:00:01 survives. Duty
    // records and unknown kinds stay even at equal times, because the kind itself is not accepted.
    const Case cases[] = {
        {"task edited at the deletion time", QStringLiteral("task"), {}, 0, true},
        {"task edited one second later", QStringLiteral("task"), {}, 1, false},
        {"task edited before", QStringLiteral("task"), {}, -60, true},
        {"attachment edited at the deletion time", QStringLiteral("attachment"), {}, 0, true},
        {"attachment edited one second later", QStringLiteral("attachment"), {}, 1, false},
        {"meeting", QStringLiteral("meeting"), WorkModule::meeting, 0, true},
        {"a meeting kind deletes the record of that id whatever its module", QStringLiteral("meeting"),
            WorkModule::seal, 0, true},
        {"module record edited one second later", QStringLiteral("document"), WorkModule::document, 1, false},
        {"duty has no key", QStringLiteral("duty"), WorkModule::duty, 0, false},
        {"an unknown kind", QStringLiteral("folder"), WorkModule::meeting, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime local = stamp.addSecs(c.localOffsetSecs);
        qint64 id = 0;
        // Set by the branch that creates the row, so the check after the deletion looks in the
        // right table without repeating the choice of kind.
        std::function<bool()> exists;
        if (c.kind == QLatin1String("task")) {
            id = addTask(QStringLiteral("t"), local);
            exists = [&, id] {
                return await(db.run([id](Connection &conn) {
                    return tasksTable.selectOne(conn, QStringLiteral("WHERE id = ?"), {id}).has_value();
                }));
            };
        } else if (c.kind == QLatin1String("attachment")) {
            AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("a"), QString());
            a.updatedAt = local;
            id = addAttachment(a);
            exists = [&, id] { return await(dao.getAttachment(id)).has_value(); };
        } else {
            // Also reached by the unknown kind "folder". A real module record with that id then
            // exists, and the last check shows that it was not deleted by its id alone.
            id = addModuleItem(c.module, QStringLiteral("m"), at(2026, 3, 9), local);
            exists = [&, id] { return await(dao.getModuleItem(id)).has_value(); };
        }
        EXPECT_EQ(await(dao.applyDeletedTombstone(c.kind, id, RemoteTime::fromDateTime(stamp))), c.deleted);
        EXPECT_EQ(exists(), !c.deleted);
    }
    EXPECT_FALSE(await(dao.applyDeletedTombstone(QStringLiteral("task"), 777, RemoteTime::fromDateTime(stamp))))
        << "no local row, nothing to delete";
}

TEST_F(TaskDaoRecords, ARemoteDeletionOfARecordGoesThroughTheOrdinaryDeletion)
{
    // One attachment stored by the app, one whose path arrived by synchronisation and points elsewhere.
    const QString own = writeFile(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("a1.pdf")));
    // Lies outside the attachments folder, which makes it a file the deletion must leave on disk.
    const QString outside = writeFile(testsupport::testDir() + QStringLiteral("/elsewhere/keep.txt"));
    const qint64 itemId
        = addModuleItem(WorkModule::document, QStringLiteral("来文"), at(2026, 3, 9), at(2026, 3, 9, 8, 0));
    AttachmentsCompanion mine = AttachmentsCompanion::insert(QStringLiteral("a1.pdf"), own);
    mine.moduleItemId = itemId;
    const qint64 mineId = addAttachment(mine);
    AttachmentsCompanion synced = AttachmentsCompanion::insert(QStringLiteral("keep.txt"), outside);
    synced.moduleItemId = itemId;
    // Id 4242 has no local row, so the incoming path is stored as it came. This is how a row can
    // come to point at a file outside the app's own folder.
    ASSERT_TRUE(await(dao.upsertAttachmentFromSync(synced, 4242, RemoteTime::fromDateTime(at(2026, 3, 9, 8, 0)))));

    const qint64 taskId = addTask(QStringLiteral("任务"), at(2026, 3, 9, 8, 0));
    const QString taskFile = writeFile(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("a2.pdf")));
    AttachmentsCompanion ofTask = AttachmentsCompanion::insert(QStringLiteral("a2.pdf"), taskFile);
    ofTask.taskId = taskId;
    const qint64 taskAttachmentId = addAttachment(ofTask);
    // Gives the task a dependent row in another table, so the test can tell whether deleting the
    // task clears its log too.
    await(db.run([taskId](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO task_logs (task_id, type, content) VALUES (?, 'did', 'x')"), {taskId});
    }));

    // One hour after the 8:00 stamps of the task and the record, so neither deletion loses to a
    // local edit.
    const RemoteTime later = RemoteTime::fromDateTime(at(2026, 3, 9, 9, 0));
    ASSERT_TRUE(await(dao.applyDeletedTombstone(QStringLiteral("document"), itemId, later)));
    ASSERT_TRUE(await(dao.applyDeletedTombstone(QStringLiteral("task"), taskId, later)));

    EXPECT_FALSE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(taskFile));
    EXPECT_TRUE(QFile::exists(outside)) << "a path that came from elsewhere never deletes a file the app does not own";
    // The row of the outside file is removed with its record; only the file itself is spared.
    EXPECT_TRUE(await(dao.getAllAttachments()).isEmpty());
    const int logs = await(db.run([](Connection &c) { return int(taskLogsTable.select(c).size()); }));
    EXPECT_EQ(logs, 0);
    // Attachments are logged before the record or task that owned them, and the document's group
    // comes first because it was deleted first. Deletions that came from the remote side are
    // logged here like local ones.
    EXPECT_EQ(pending(),
        (QList<std::pair<QString, qint64>> {{QStringLiteral("attachment"), mineId},
            {QStringLiteral("attachment"), 4242}, {QStringLiteral("document"), itemId},
            {QStringLiteral("attachment"), taskAttachmentId}, {QStringLiteral("task"), taskId}}));
}

// ---- deleting ----------------------------------------------------------------------------------------

TEST_F(TaskDaoRecords, DeletingADutyRecordLeavesRecordsOnlyForItsAttachments)
{
    const qint64 duty = addModuleItem(WorkModule::duty, QStringLiteral("值班"), at(2026, 3, 9), at(2026, 3, 9));
    // The only one of the two paths with a file behind it. The other is never written, so the
    // deletion also has to cope with a file that is already missing.
    const QString f1 = writeFile(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("d1.jpg")));
    QList<qint64> ids;
    for (const QString &path : {f1, QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("missing.jpg"))}) {
        AttachmentsCompanion a = AttachmentsCompanion::insert(QStringLiteral("照片"), path);
        a.moduleItemId = duty;
        ids.append(addAttachment(a));
    }
    AttachmentsCompanion other = AttachmentsCompanion::insert(QStringLiteral("别的"), QString());
    // Linked to the neighbouring id, so this row must survive when the attachments of the duty
    // record are removed. It is the single row counted below.
    other.moduleItemId = duty + 1;
    addAttachment(other);

    await(dao.deleteModuleItem(*await(dao.getModuleItem(duty))));
    EXPECT_FALSE(await(dao.getModuleItem(duty)));
    EXPECT_FALSE(QFile::exists(f1));
    EXPECT_EQ(await(dao.getAllAttachments()).size(), 1);
    // Both attachments are logged, including the one whose file was missing, but the duty record
    // itself has no entry.
    EXPECT_EQ(pending(),
        (QList<std::pair<QString, qint64>> {
            {QStringLiteral("attachment"), ids[0]}, {QStringLiteral("attachment"), ids[1]}}));

    // The contrast to duty: a meeting without attachments is deleted the same way and does leave
    // an entry under its own kind.
    const qint64 meeting = addModuleItem(WorkModule::meeting, QStringLiteral("例会"), at(2026, 3, 9), at(2026, 3, 9));
    await(dao.deleteModuleItem(*await(dao.getModuleItem(meeting))));
    EXPECT_EQ(pending().last(), (std::pair<QString, qint64>(QStringLiteral("meeting"), meeting)));
}

TEST_F(TaskDaoRecords, DeletingAnAttachmentLeavesItsFileToTheCaller)
{
    const QString file = writeFile(QDir(ownedfs::attachmentsDir()).filePath(QStringLiteral("a.pdf")));
    const qint64 id = addAttachment(AttachmentsCompanion::insert(QStringLiteral("a.pdf"), file));
    await(dao.deleteAttachment(id));
    // No row has this id. The call must neither fail nor skip the log, as the second expected
    // entry shows.
    await(dao.deleteAttachment(31337));
    EXPECT_FALSE(await(dao.getAttachment(id)));
    // Unlike deleting a record or a task, deleting a single attachment does not touch the disk,
    // even for a file in the app's own folder.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(pending(),
        (QList<std::pair<QString, qint64>> {{QStringLiteral("attachment"), id}, {QStringLiteral("attachment"), 31337}}))
        << "a record even without a row";
}

// ---- edits -----------------------------------------------------------------------------------------------

TEST_F(TaskDaoRecords, RenamingKeepsTheStampWhileTagsAndServerNameSetIt)
{
    AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("a.pdf"), QString());
    // Well before the clock's 9 March, so a rename that set the stamp would be noticed.
    row.updatedAt = at(2026, 3, 1);
    const qint64 id = addAttachment(row);

    await(dao.renameAttachment(id, QStringLiteral("b.pdf")));
    auto a = *await(dao.getAttachment(id));
    EXPECT_EQ(a.name, QStringLiteral("b.pdf"));
    EXPECT_EQ(a.updatedAt, at(2026, 3, 1));

    // The clock moves before each edit that should set the stamp, so 11:00 can only come from the
    // tags and 12:00 only from the server name.
    clock.setNow(at(2026, 3, 9, 11, 0));
    // The quote inside the second tag checks that the list is stored as properly escaped JSON
    // rather than joined by hand.
    await(dao.updateAttachmentTags(id, {QStringLiteral("合同"), QStringLiteral("a\"b")}));
    a = *await(dao.getAttachment(id));
    EXPECT_EQ(a.tags, QStringLiteral(R"(["合同","a\"b"])"));
    EXPECT_EQ(a.updatedAt, at(2026, 3, 9, 11, 0));

    clock.setNow(at(2026, 3, 9, 12, 0));
    await(dao.updateAttachmentRemoteUrl(id, QStringLiteral("f-123.pdf")));
    a = *await(dao.getAttachment(id));
    EXPECT_EQ(a.remoteUrl, QStringLiteral("f-123.pdf"));
    EXPECT_EQ(a.updatedAt, at(2026, 3, 9, 12, 0));
    // Null clears the server name when set directly, while the same null arriving through
    // synchronisation keeps the local name.
    await(dao.updateAttachmentRemoteUrl(id, std::nullopt));
    EXPECT_EQ(await(dao.getAttachment(id))->remoteUrl, std::nullopt);
}

TEST_F(TaskDaoRecords, UpdatingAModuleRecordWritesTheCallersStamp)
{
    const qint64 id = addModuleItem(WorkModule::trip, QStringLiteral("调研"), at(2026, 3, 9), at(2026, 3, 1));
    ModuleItem item = *await(dao.getModuleItem(id));
    item.title = QStringLiteral("调研（改）");
    // Neither the stored stamp of 1 March nor the clock's 9 March, so finding this value proves
    // that it came from the caller.
    item.updatedAt = at(2026, 3, 2);
    EXPECT_TRUE(await(dao.updateModuleItem(item)));
    // Compares the whole record, so a column lost or altered by the update would show as well.
    EXPECT_EQ(*await(dao.getModuleItem(id)), item);
    // No row has this id. The update reports false, so it does not insert the record instead.
    item.id = 999;
    EXPECT_FALSE(await(dao.updateModuleItem(item)));
}

TEST_F(TaskDaoRecords, CabinetTagsKeepTheirPlaceAndStayOnAttachments)
{
    // Subscribed before the first write, so it collects the list as it changes through the whole
    // test.
    Collected<QList<CabinetTag>> tags(dao.watchCabinetTags());
    const qint64 a = await(dao.addCabinetTag(QStringLiteral("合同")));
    clock.setNow(at(2026, 3, 9, 11, 0));
    await(dao.addCabinetTag(QStringLiteral("发票")));
    clock.setNow(at(2026, 3, 9, 12, 0));
    // Adding a name that exists returns the id of its row and changes nothing. The clock already
    // stands at 12:00, yet the list below still shows 10:00 for this tag, so it also keeps its
    // place ahead of the one added at 11:00.
    EXPECT_EQ(await(dao.addCabinetTag(QStringLiteral("合同"))), a);
    ASSERT_TRUE(tags.waitFor([](const QList<CabinetTag> &l) { return l.size() == 2; }));
    EXPECT_EQ(tags.values.back(),
        (QList<CabinetTag> {
            {QStringLiteral("合同"), at(2026, 3, 9, 10, 0)}, {QStringLiteral("发票"), at(2026, 3, 9, 11, 0)}}));

    const qint64 file = addAttachment(AttachmentsCompanion::insert(QStringLiteral("a"), QString()));
    await(dao.updateAttachmentTags(file, {QStringLiteral("合同")}));
    // The result is the number of tags removed, so the repeated call gives 0 and is not an error.
    EXPECT_EQ(await(dao.removeCabinetTag(QStringLiteral("合同"))), 1);
    EXPECT_EQ(await(dao.removeCabinetTag(QStringLiteral("合同"))), 0);
    // Attachments hold tag names as text in their own column, so removing the tag from the cabinet
    // list leaves them as they were.
    EXPECT_EQ(await(dao.getAttachment(file))->tags, QStringLiteral(R"(["合同"])"));
    ASSERT_TRUE(tags.waitFor([](const QList<CabinetTag> &l) { return l.size() == 1; }));
}

TEST_F(TaskDaoRecords, ClearingTheLogRemovesEveryRecordOfEachPair)
{
    // Written directly to the table to get a duplicate pair. The other rows share either the kind
    // or the id with a cleared pair, so matching on only one of the two would remove too much.
    await(db.run([](Connection &c) {
        for (const auto &[kind, id] : std::vector<std::pair<const char *, qint64>> {
                 {"task", 1}, {"task", 1}, {"attachment", 1}, {"task", 2}, {"meeting", 1}})
            deletedRecordsTable.insert(c, DeletedRecordsCompanion::insert(QLatin1String(kind), id));
    }));
    // An empty list must clear nothing; all five entries stay.
    await(dao.clearDeletes({}));
    EXPECT_EQ(pending().size(), 5);
    // Three rows go for two pairs, because task 1 was logged twice. Attachment 1 and task 2
    // remain.
    await(dao.clearDeletes({{QStringLiteral("task"), 1}, {QStringLiteral("meeting"), 1}}));
    EXPECT_EQ(pending(),
        (QList<std::pair<QString, qint64>> {{QStringLiteral("attachment"), 1}, {QStringLiteral("task"), 2}}));
}

// ---- watched queries ---------------------------------------------------------------------------------------

TEST_F(TaskDaoRecords, WatchedRecordsFollowEveryWrite)
{
    Collected<QList<ModuleItem>> meetings(dao.watchModuleDesc(WorkModule::meeting));
    // Waits for the initial empty result, so the later lists can only come from the writes that
    // follow.
    ASSERT_TRUE(meetings.waitFor([](const auto &l) { return l.isEmpty(); }));
    const qint64 early = addModuleItem(WorkModule::meeting, QStringLiteral("早"), at(2026, 3, 1), at(2026, 3, 1));
    const qint64 late = addModuleItem(WorkModule::meeting, QStringLiteral("晚"), at(2026, 3, 5), at(2026, 3, 1));
    // Same date and same creation time as the item before it. The expected order puts this later
    // insert first, which settles how ties fall.
    const qint64 sameDay = addModuleItem(WorkModule::meeting, QStringLiteral("同日"), at(2026, 3, 5), at(2026, 3, 1));
    // Has the latest date of all, so it would head the list if the query did not filter by module.
    addModuleItem(WorkModule::seal, QStringLiteral("用章"), at(2026, 3, 9), at(2026, 3, 1));
    ASSERT_TRUE(meetings.waitFor([&](const QList<ModuleItem> &l) {
        QList<qint64> ids;
        for (const ModuleItem &m : l)
            ids.append(m.id);
        return ids == QList<qint64> {sameDay, late, early};
    }));

    Collected<std::optional<ModuleItem>> one(dao.watchModuleItemById(late));
    ASSERT_TRUE(one.waitFor([](const auto &v) { return v.has_value(); }));

    // Three views of one table, opened before any attachment exists: by module record, all of
    // them, and by task.
    Collected<QList<Attachment>> ofItem(dao.watchModuleAttachments(late));
    Collected<QList<Attachment>> all(dao.watchAllAttachments());
    Collected<QList<Attachment>> ofTask(dao.watchTaskAttachments(1));
    AttachmentsCompanion older = AttachmentsCompanion::insert(QStringLiteral("旧"), QString());
    older.moduleItemId = late;
    older.createdAt = at(2026, 3, 1);
    // Copied after the module link is set, so both rows belong to the same record and differ in
    // name and creation time.
    AttachmentsCompanion newer = older;
    newer.name = QStringLiteral("新");
    newer.createdAt = at(2026, 3, 2);
    AttachmentsCompanion cabinet = AttachmentsCompanion::insert(QStringLiteral("柜"), QString());
    cabinet.createdAt = at(2026, 3, 3);
    AttachmentsCompanion taskFile = AttachmentsCompanion::insert(QStringLiteral("任务件"), QString());
    // No task was added in this test; the watch selects by the stored task id alone.
    taskFile.taskId = qint64(1);
    // Inserted last but created earliest. It must come at the end of the full list, which shows
    // that the order follows creation time and not insertion.
    taskFile.createdAt = at(2026, 2, 1);
    for (const auto &row : {older, newer, cabinet, taskFile})
        addAttachment(row);
    auto names = [](const QList<Attachment> &l) {
        QStringList out;
        for (const Attachment &a : l)
            out.append(a.name);
        return out;
    };
    EXPECT_TRUE(ofItem.waitFor([&](const auto &l) { return names(l) == QStringList {"新", "旧"}; }));
    EXPECT_TRUE(all.waitFor([&](const auto &l) { return names(l) == QStringList {"柜", "新", "旧", "任务件"}; }));
    EXPECT_TRUE(ofTask.waitFor([&](const auto &l) { return names(l) == QStringList {"任务件"}; }));

    // A single deletion has to reach three open queries: the record becomes nullopt, its
    // attachment list empties, and the full list keeps only the two rows not linked to it.
    await(dao.deleteModuleItem(*await(dao.getModuleItem(late))));
    EXPECT_TRUE(one.waitFor([](const auto &v) { return !v.has_value(); }));
    EXPECT_TRUE(ofItem.waitFor([](const auto &l) { return l.isEmpty(); }));
    EXPECT_TRUE(all.waitFor([&](const auto &l) { return names(l) == QStringList {"柜", "任务件"}; }));
}
