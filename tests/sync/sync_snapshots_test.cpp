// The texts the engine compares, made on the database's worker with each unchanged row's encoding
// kept: after every kind of write they are byte for byte the codecs' texts of a fresh read.
#include "core/sync/sync_snapshots.h"

#include "core/db/task_dao.h"
#include "core/local_time.h"
#include "core/sync/sync_codecs.h"
#include "support/await_task.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// n tasks and n meeting records in one transaction, as a first pull brings them.
void insertInOneTransaction(AppDatabase &db, int n)
{
    await(db.transaction([n](sql::Connection &c) {
        for (int i = 0; i < n; ++i) {
            tasksTable.insert(c,
                TasksCompanion::insert(QStringLiteral("批量%1").arg(i), TaskSource::document, at(2026, 3, 1),
                    at(2026, 3, 1 + i % 28, 9, i % 60), TaskStatus::progress, TaskPriority::mid));
            moduleItemsTable.insert(c,
                ModuleItemsCompanion::insert(
                    WorkModule::meeting, QStringLiteral("会议%1").arg(i), at(2026, 3, 5), TaskStatus::done));
        }
        return 0;
    }));
}

} // namespace

TEST(SyncSnapshots, TheTextsAreTheCodecsTextsOfAFreshReadAfterEveryWrite)
{
    auto db = synctest::openDb(QStringLiteral("snapshots"));
    TaskDao &dao = db->taskDao();
    QString tasksText;
    QMap<QString, QString> moduleTexts;
    QString attachmentsText;
    int seen = 0;
    auto cache = std::make_shared<syncsnapshots::SyncTexts>();
    auto s1 = syncsnapshots::watchTasksText(*db, cache).listen([&](const QString &t) { tasksText = t, ++seen; });
    auto s2 = syncsnapshots::watchModuleTexts(*db, cache).listen([&](const QMap<QString, QString> &t) { moduleTexts = t, ++seen; });
    auto s3 = syncsnapshots::watchAttachmentsText(*db, cache).listen([&](const QString &t) { attachmentsText = t, ++seen; });
    const auto settle = [&] {
        await(db->run([](sql::Connection &) { return 0; }));
        await(db->run([](sql::Connection &) { return 0; }));
    };
    const auto check = [&](const char *label) {
        SCOPED_TRACE(label);
        settle();
        EXPECT_EQ(tasksText, encodeTasks(await(dao.getAllTasks())));
        EXPECT_EQ(moduleTexts, encodeModuleItems(await(dao.getAllModuleItems())));
        EXPECT_EQ(attachmentsText, encodeAttachments(await(dao.getAllAttachments())));
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen >= 3; }));
    check("empty tables");
    EXPECT_EQ(tasksText, QStringLiteral("[]"));

    for (int i = 0; i < 30; ++i) {
        TasksCompanion t = TasksCompanion::insert(QStringLiteral("任务 \"%1\"\n").arg(i), TaskSource::meeting,
            at(2026, 3, 1), at(2026, 3, 2 + i % 9, 17, 30), TaskStatus::progress, TaskPriority::high);
        t.department = std::optional<QString>(QStringLiteral("办公室"));
        await(dao.insertTask(t));
        await(dao.insertModuleItem(ModuleItemsCompanion::insert(
            i % 2 ? WorkModule::meeting : WorkModule::duty, QStringLiteral("记录%1").arg(i), at(2026, 3, 5), TaskStatus::done)));
    }
    await(dao.insertAttachment(AttachmentsCompanion::insert(QStringLiteral("甲.pdf"), QString())));
    check("inserts");
    // Enough new rows at once to be encoded and joined into the text on several threads, as after a
    // first pull.
    insertInOneTransaction(*db, 1300);
    check("a thousand rows in one transaction");
    await(dao.saveName(7, QStringLiteral("改名")));
    await(dao.postponeTask(3, at(2026, 4, 1)));
    await(dao.softDeleteTask(4));
    await(dao.deleteTask(5));
    await(db->scanOverdue());
    check("edits, a soft and a hard delete");
    await(dao.updateAttachmentTags(1, {QStringLiteral("标签")}));
    await(db->run([](sql::Connection &c) { return c.execute(QStringLiteral("UPDATE module_items SET title = '同秒改'")); }));
    check("module records and an attachment");
    // Rows told unchanged by a digest of their bytes: a change that keeps every length and the stamp.
    await(db->run([](sql::Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET remark = '甲乙' WHERE id = 8")); }));
    check("a remark set with the stamp kept");
    await(db->run([](sql::Connection &c) { return c.execute(QStringLiteral("UPDATE tasks SET remark = '丙丁' WHERE id = 8")); }));
    check("a remark of the same length, with the stamp kept");
}

// A read made on the thread pool through connections of its own gives the same text, and the next
// read of the table on the worker, sent before the pool has done, waits for it instead of reading a
// memo half made: at first, when every row is new, and after edits, when all but a few are shared.
// Thousands of tasks are read in ranges of ids on several connections at once.
TEST(SyncSnapshots, AReadFinishedOnThePoolGivesTheSameTextAndTheNextReadWaitsForIt)
{
    auto db = synctest::openDb(QStringLiteral("snapshots-later"));
    TaskDao &dao = db->taskDao();
    constexpr int kRows = 7600;
    insertInOneTransaction(*db, kRows);
    auto cache = std::make_shared<syncsnapshots::SyncTexts>();
    const QString path = db->executor().path();
    struct Read
    {
        QFuture<syncsnapshots::TableText> tasks, meetings;
        QString tasksAgain;
        QMap<QString, QString> modulesAgain;
    };
    Read r = await(db->run([cache, path](sql::Connection &c) {
        Read out;
        out.tasks = cache->tasksApart(path);
        out.meetings = cache->moduleApart(path, WorkModule::meeting);
        out.tasksAgain = cache->tasksText(c);
        out.modulesAgain = cache->moduleTexts(c);
        return out;
    }));
    const QString tasks = encodeTasks(await(dao.getAllTasks()));
    const QMap<QString, QString> modules = encodeModuleItems(await(dao.getAllModuleItems()));
    EXPECT_EQ(r.tasks.result().text, tasks);
    EXPECT_EQ(r.tasks.result().times.size(), kRows);
    EXPECT_EQ(r.meetings.result().text, modules.value(QStringLiteral("work_meetings_data")));
    EXPECT_EQ(r.tasksAgain, tasks);
    EXPECT_EQ(r.modulesAgain, modules);

    // One edit in the first range, one in the last, and a gap near where the ranges meet.
    await(dao.saveName(7, QStringLiteral("改名")));
    await(dao.saveName(kRows - 3, QStringLiteral("也改名")));
    for (int id = kRows / 2 - 20; id < kRows / 2 + 20; ++id)
        await(dao.deleteTask(id));
    Read apart = await(db->run([cache, path](sql::Connection &c) {
        Read out;
        out.tasks = cache->tasksApart(path);
        out.meetings = cache->moduleApart(path, WorkModule::meeting);
        out.tasksAgain = cache->tasksText(c);
        return out;
    }));
    const QString edited = encodeTasks(await(dao.getAllTasks()));
    EXPECT_NE(edited, tasks);
    EXPECT_EQ(apart.tasks.result().text, edited);
    EXPECT_EQ(apart.meetings.result().text, modules.value(QStringLiteral("work_meetings_data")));
    EXPECT_EQ(apart.tasksAgain, edited);
}

// A read that finds every row as the read before left it gives that text again, not a copy of it
// (the text of a hundred thousand tasks is a hundred megabytes); a read after a change makes the
// codecs' text anew.
TEST(SyncSnapshots, AReadThatFindsNothingChangedGivesTheLastTextItself)
{
    auto db = synctest::openDb(QStringLiteral("snapshots-same"));
    insertInOneTransaction(*db, 5000);
    auto cache = std::make_shared<syncsnapshots::SyncTexts>();
    const QString path = db->executor().path();
    const syncsnapshots::TableText first = await(db->run([cache, path](sql::Connection &) {
        return cache->tasksApart(path);
    })).result();
    const QString again = await(db->run([cache](sql::Connection &c) { return cache->tasksText(c); }));
    EXPECT_EQ(again, first.text);
    EXPECT_EQ(again.constData(), first.text.constData()) << "the same text, not a copy";
    const syncsnapshots::TableText apart = await(db->run([cache, path](sql::Connection &) {
        return cache->tasksApart(path);
    })).result();
    EXPECT_EQ(apart.text.constData(), first.text.constData());
    EXPECT_EQ(apart.times, first.times);

    await(db->taskDao().saveName(4321, QStringLiteral("改名")));
    const QString changed = await(db->run([cache](sql::Connection &c) { return cache->tasksText(c); }));
    EXPECT_EQ(changed, encodeTasks(await(db->taskDao().getAllTasks())));
    EXPECT_NE(changed, first.text);
}
