// A large pull: each key's records reach the database in one transaction, so the screens' watched
// lists re-run a handful of times and nothing goes back to the server; a pull cut short (a failing
// write, the engine stopped between keys, a dropped connection) keeps what it committed and the
// next pull completes the rest without doubling anything.
#include "core/local_time.h"
#include "core/db/remote_time.h"
#include "core/sync/sync_pull_batches.h"
#include "core/utils/time_util.h"
#include "support/loopback_server.h"
#include "sync_device.h"
#include "sync_server_clock.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using synctest::Device;
using testsupport::waitUntil;

namespace {

const QString kAlice = QStringLiteral("alice");
constexpr int kTasks = 2000;

// Tasks 1..n as another copy sent them: whole-second times, deadlines ahead of the clock.
QString serverTasks(int n)
{
    QStringList records;
    for (int id = 1; id <= n; ++id) {
        records.append(QStringLiteral(R"({"id":%1,"name":"第%1项","category":"任务","source":"document",)"
                                      R"("assignDate":"2025-05-01T09:00:00.000","deadline":"2025-06-%2T18:00:00.000",)"
                                      R"("status":"progress","priority":"mid","progress":0,)"
                                      R"("createdAt":"2025-05-01T09:00:00.000","updatedAt":"2025-05-02T10:00:00.000"})")
                           .arg(id)
                           .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
    }
    return QLatin1Char('[') + records.join(QLatin1Char(',')) + QLatin1Char(']');
}

struct SyncPullBatchesTest : synctest::ServerClock
{
    Device a {QStringLiteral("a")};

    SyncPullBatchesTest()
        : ServerClock(at(2025, 5, 9, 9))
    {
        server.createAccount(kAlice, QStringLiteral("secret1"));
        server.setData(kAlice, QStringLiteral("work_tasks_data"), serverTasks(kTasks));
    }

    bool settled() { return a.status().phase == SyncPhase::synced && !a.engine().isBusy(); }
    int pushes() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "POST" && r.path == QLatin1String("/api/data");
        return n;
    }
    // Every task id once, 1..n, each under its server name.
    void expectExactlyTheServersTasks(int n)
    {
        const QList<Task> rows = a.tasks();
        ASSERT_EQ(rows.size(), n);
        QSet<qint64> ids;
        for (const Task &t : rows) {
            ids.insert(t.id);
            EXPECT_EQ(t.name, QStringLiteral("第%1项").arg(t.id));
        }
        EXPECT_EQ(ids.size(), n);
        EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), n);
    }
};

} // namespace

TEST_F(SyncPullBatchesTest, AFirstPullOfThousandsReachesTheWatchersAHandfulOfTimesAndPushesNothing)
{
    int emissions = 0;
    qsizetype lastSize = 0;
    auto sub = a.dao().watchAll().listen([&](const QList<Task> &rows) {
        ++emissions;
        lastSize = rows.size();
    });
    ASSERT_TRUE(waitUntil([&] { return emissions == 1; }));

    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled() && lastSize == kTasks; }, 5000));
    // The push that a pull schedules comes 500 ms later and must find nothing to send.
    pump([] { return false; }, 1500);
    EXPECT_TRUE(settled());

    expectExactlyTheServersTasks(kTasks);
    EXPECT_EQ(lastSize, kTasks);
    EXPECT_GE(emissions, 2);
    EXPECT_LE(emissions, 4) << "once for the key (and the overdue scan), not once per record";
    EXPECT_TRUE(a.engine().dirtyKeys().isEmpty());
    EXPECT_EQ(pushes(), 0);
}

TEST_F(SyncPullBatchesTest, AWriteThatFailsKeepsWhatCameBeforeAndTheNextPullCompletesTheRest)
{
    // A record the database refuses in the middle of a batch.
    testsupport::await(a.db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse_1100 BEFORE INSERT ON tasks WHEN NEW.id = 1100 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        return 0;
    }));
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled(); }, 5000));
    const QList<Task> partial = a.tasks();
    EXPECT_EQ(partial.size(), 1099) << "every record before the refused one is kept, none after it";

    testsupport::await(a.db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("DROP TRIGGER refuse_1100"));
        return 0;
    }));
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && a.tasks().size() == kTasks; }, 5000));
    expectExactlyTheServersTasks(kTasks);
    pump([] { return false; }, 1500);
    EXPECT_EQ(pushes(), 0);
}

// A key far longer than what is decoded ahead of its batches: the write that fails late still keeps
// every record before it, the pull ends (nothing waits for the decoding of the rest) and the next
// pull completes the key.
TEST_F(SyncPullBatchesTest, ALongKeyWhoseWriteFailsLateKeepsWhatCameBeforeAndTheNextPullCompletesIt)
{
    constexpr int kLong = 12000;
    server.setData(kAlice, QStringLiteral("work_tasks_data"), serverTasks(kLong));
    testsupport::await(a.db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse_9000 BEFORE INSERT ON tasks WHEN NEW.id = 9000 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        return 0;
    }));
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled(); }, 10000));
    EXPECT_EQ(a.tasks().size(), 8999) << "every record before the refused one is kept, none after it";

    testsupport::await(a.db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("DROP TRIGGER refuse_9000"));
        return 0;
    }));
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && a.tasks().size() == kLong; }, 10000));
    expectExactlyTheServersTasks(kLong);
    pump([] { return false; }, 1500);
    EXPECT_EQ(pushes(), 0);
}

TEST_F(SyncPullBatchesTest, AnEngineStoppedBetweenKeysKeepsTheCommittedOnesAndTheNextRunCompletes)
{
    // Two more keys after the tasks, each with records of its own.
    const auto records = [](const char *module, int from, int n) -> QString {
        QStringList out;
        for (int id = from; id < from + n; ++id)
            out.append(QStringLiteral(R"({"id":%1,"module":"%2","title":"第%1条","date":"2025-05-06T09:00:00.000",)"
                                      R"("updatedAt":"2025-05-06T10:00:00.000"})")
                           .arg(id)
                           .arg(QLatin1String(module)));
        return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    server.setData(kAlice, QStringLiteral("work_meetings_data"), records("meeting", kTasks + 1, 300));
    server.setData(kAlice, QStringLiteral("work_seals_data"), records("seal", kTasks + 301, 300));
    // Stopped as the tasks' transaction is told of, before the engine goes on to the next key.
    bool stopped = false;
    auto sub = a.db->executor().tableUpdates().listen([&](const QSet<QString> &tables) {
        if (!stopped && tables.contains(QStringLiteral("tasks"))) {
            stopped = true;
            a.engine().stop();
        }
    });
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return stopped && !a.engine().isRunning(); }, 5000)) << stopped << " " << a.tasks().size();
    testsupport::await(a.db->run([](sql::Connection &) { return 0; }));
    const auto moduleRecords = [&] {
        return testsupport::await(a.db->run([](sql::Connection &c) {
            return c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM module_items"))->at(0).toInteger();
        }));
    };
    EXPECT_EQ(a.tasks().size(), kTasks) << "the key committed whole";
    EXPECT_EQ(moduleRecords(), 0) << "the keys after it not begun";

    // A new run sees local rows it has no text for and pushes them first (merged with the server's,
    // so nothing is lost there); the pull after that completes the rest.
    testsupport::await(a.engine().start());
    ASSERT_TRUE(pump([&] { return settled() && a.engine().dirtyKeys().isEmpty(); }, 5000));
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && moduleRecords() == 600; }, 5000))
        << int(a.status().phase) << " " << moduleRecords();
    EXPECT_EQ(server.data(kAlice).value(QStringLiteral("work_tasks_data")).count(QStringLiteral("\"id\":")), kTasks)
        << "the server holds each task once";
    EXPECT_EQ(server.data(kAlice).value(QStringLiteral("work_seals_data")).count(QStringLiteral("\"id\":")), 300);
    expectExactlyTheServersTasks(kTasks);
}

TEST_F(SyncPullBatchesTest, ADroppedConnectionAppliesNothingAndTheNextPullEverything)
{
    testsupport::ServerFault drop;
    drop.method = "GET";
    drop.closeConnection = true;
    drop.times = 2; // the network layer tries a GET once more on a dropped connection
    server.addFault(QStringLiteral("/api/data"), drop);
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return a.status().phase == SyncPhase::offline; }, 5000))
        << int(a.status().phase) << " " << a.tasks().size() << " " << server.requestCount();
    EXPECT_TRUE(a.tasks().isEmpty());

    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && a.tasks().size() == kTasks; }, 5000));
    expectExactlyTheServersTasks(kTasks);
}

// Batches of a long list begin before all of it is read; an element late in it that is no JSON
// still makes the whole list none, with nothing of it written.
TEST_F(SyncPullBatchesTest, AListDamagedNearItsEndWritesNoneOfIt)
{
    QString damaged = serverTasks(kTasks);
    damaged.replace(QStringLiteral(R"({"id":1900,"name")"), QStringLiteral(R"({"id":1900,"name":)"));
    server.setData(kAlice, QStringLiteral("work_tasks_data"), damaged);
    int emissions = 0;
    auto sub = a.dao().watchAll().listen([&](const QList<Task> &) { ++emissions; });
    ASSERT_TRUE(waitUntil([&] { return emissions == 1; }));
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled(); }, 5000));
    pump([] { return false; }, 1500);
    EXPECT_TRUE(a.tasks().isEmpty());
    EXPECT_EQ(emissions, 1) << "nothing was committed";

    server.setData(kAlice, QStringLiteral("work_tasks_data"), serverTasks(kTasks));
    server.notify(kAlice, QStringLiteral("changed"));
    ASSERT_TRUE(pump([&] { return settled() && a.tasks().size() == kTasks; }, 5000));
    expectExactlyTheServersTasks(kTasks);
}

// The keys' long texts are read only when they are needed, yet a reply damaged in any of them is
// still refused whole, before anything of it is applied: the deletion log, the tasks and the rest.
TEST_F(SyncPullBatchesTest, AReplyDamagedInALongTextAppliesNothingOfIt)
{
    a.signIn(kAlice);
    ASSERT_TRUE(pump([&] { return settled() && a.tasks().size() == kTasks; }, 5000));

    const qint64 deletedAt = at(2025, 5, 8, 12).toMSecsSinceEpoch();
    QString renamed = serverTasks(kTasks);
    renamed.replace(QStringLiteral(R"("name":"第1项")"), QStringLiteral(R"("name":"改过的")"));
    renamed.replace(QStringLiteral("2025-05-02T10:00:00.000"), QStringLiteral("2025-05-08T10:00:00.000"));
    QStringList meetings;
    for (int id = kTasks + 1; meetings.size() < 800; ++id)
        meetings.append(QStringLiteral(R"({"id":%1,"module":"meeting","title":"第%1次会议 DAMAGE",)"
                                       R"("date":"2025-05-06T09:00:00.000","updatedAt":"2025-05-06T10:00:00.000"})")
                            .arg(id));
    Json data = Json::object();
    data["deleted_log_v1"] = QStringLiteral(R"([{"kind":"task","id":5,"at":%1}])").arg(deletedAt).toStdString();
    data["work_tasks_data"] = renamed.toStdString();
    data["work_meetings_data"]
        = QString(QLatin1Char('[') + meetings.join(QLatin1Char(',')) + QLatin1Char(']')).toStdString();
    Json reply = Json::object();
    reply["ok"] = true;
    reply["data"] = std::move(data);
    const QByteArray whole = QByteArray::fromStdString(reply.dump());
    ASSERT_GT(whole.size(), 256 * 1024);
    for (const char *damage : {"\\x1", "\x01", "\\ud800"}) {
        QByteArray body = whole;
        // Once, in the last of the long texts.
        body.replace(body.lastIndexOf("DAMAGE"), 6, damage);
        ASSERT_FALSE(jsonutil::parse(body).has_value()) << damage;
        testsupport::ServerFault f;
        f.method = "GET";
        f.body = body;
        f.status = 200;
        f.times = 1;
        server.addFault(QStringLiteral("/api/data"), f);
        server.notify(kAlice, QStringLiteral("changed"));
        ASSERT_TRUE(pump([&] { return a.status().phase == SyncPhase::offline && !a.engine().isBusy(); }, 5000))
            << damage;
        EXPECT_TRUE(a.task(5).has_value()) << "the deletion log was not applied";
        EXPECT_EQ(a.task(1)->name, QStringLiteral("第1项")) << "nor the tasks";
        EXPECT_EQ(a.tasks().size(), kTasks);
        // The undamaged reply is applied as before.
        server.clearFaults();
        server.notify(kAlice, QStringLiteral("changed"));
        ASSERT_TRUE(pump([&] { return settled(); }, 61000, 1000)) << damage;
    }
}

namespace {

// A key's records from the server's text, prepared as a pull prepares them.
std::shared_ptr<syncpull::KeyRecords> keyRecords(syncpull::RecordKind kind, const QString &notJson, const QString &text)
{
    auto records = std::make_shared<syncpull::KeyRecords>();
    records->kind = kind;
    records->notJson = notJson;
    records->prepared = syncpull::prepare(kind, text, at(2025, 5, 9, 9));
    return records;
}

std::shared_ptr<syncpull::KeyRecords> taskRecords(const QString &text)
{
    return keyRecords(syncpull::RecordKind::task, QStringLiteral("任务数据不是 JSON"), text);
}

// A task stored here with the id and name, last changed at `updated`.
void insertLocalTask(AppDatabase &db, qint64 id, const QString &name, const QDateTime &updated)
{
    testsupport::await(db.transaction([id, name, updated](sql::Connection &c) {
        TasksCompanion t = TasksCompanion::insert(
            name, TaskSource::oral, at(2025, 5, 1), at(2025, 6, 30), TaskStatus::progress, TaskPriority::mid);
        t.id = id;
        t.updatedAt = updated;
        tasksTable.insert(c, t);
    }));
}

// One task as the server sends it, changed there at `updatedAt`.
QString serverTask(int id, const QString &name, const QString &updatedAt)
{
    return QStringLiteral(R"({"id":%1,"name":"%2","category":"任务","source":"document",)"
                          R"("assignDate":"2025-05-01T09:00:00.000","deadline":"2025-06-20T18:00:00.000",)"
                          R"("status":"progress","priority":"mid","progress":0,)"
                          R"("createdAt":"2025-05-01T09:00:00.000","updatedAt":"%3"})")
        .arg(id)
        .arg(name, updatedAt);
}

} // namespace

TEST(SyncPullBatch, ARecordOlderThanTheLocalRowIsPassedOverButABadProgressStillEndsTheKey)
{
    auto db = synctest::openDb(QStringLiteral("batch"));
    // Task 2 is newer here than the server's, whose progress is no number.
    insertLocalTask(*db, 2, QStringLiteral("本机较新的二号"), at(2025, 5, 8));
    QString text = serverTasks(3);
    text.replace(QStringLiteral(R"("2025-06-03T18:00:00.000","status":"progress","priority":"mid","progress":0)"),
        QStringLiteral(R"("2025-06-03T18:00:00.000","status":"progress","priority":"mid","progress":"五十")"));
    auto records = taskRecords(text);
    const syncpull::BatchResult r = testsupport::await(
        db->transaction([records](sql::Connection &c) { return syncpull::applyBatch(c, *records); }));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.stoppedBy.isEmpty());
    EXPECT_EQ(r.count, 1) << "the record before the bad one";
    const QList<Task> rows = testsupport::await(db->taskDao().getAllTasks());
    ASSERT_EQ(rows.size(), 2) << "no task 3: the key ends at the bad progress, as decoding it would";
    EXPECT_EQ(rows[1].name, QStringLiteral("本机较新的二号"));
    ASSERT_TRUE(records->serverTimes.has_value());
    EXPECT_EQ(records->serverTimes->size(), 3) << "every server id is still noted for the local-ahead check";
}

namespace {

// The records of text applied to db whole, batch after batch, as a pull applies them.
std::shared_ptr<syncpull::KeyRecords> applyWhole(AppDatabase &db, const QString &text)
{
    auto records = taskRecords(text);
    while (!records->finished)
        testsupport::await(db.transaction([records](sql::Connection &c) { return syncpull::applyBatch(c, *records); }));
    return records;
}

} // namespace

TEST(SyncPullBatch, ALongListReadInPartsIsTakenOrRefusedAsAWholeRead)
{
    // Long enough to be read and decoded a part at a time on several threads, and for a batch to
    // write many records before the last parts are done.
    const QString good = serverTasks(3000);
    QString damaged = good;
    damaged.replace(QStringLiteral(R"({"id":2900,"name")"), QStringLiteral(R"({"id":2900,"name":)"));
    QString badId = good;
    badId.replace(QStringLiteral(R"({"id":600,)"), QStringLiteral(R"({"id":"六百",)"));
    // Nested deeper than the scan for the elements goes: read whole from there, after the batch may
    // have written the records before it.
    QString deep = good;
    deep.replace(QStringLiteral(R"({"id":1500,)"),
        QStringLiteral(R"({"id":1500,"extra":%1%2,)")
            .arg(QString(80, QLatin1Char('[')), QString(80, QLatin1Char(']'))));
    struct Case
    {
        const char *what;
        QString text;
        int stored;
        bool stopped;
    };
    const Case cases[] = {
        {"a whole list", good, 3000, false},
        {"an element late in the list is no JSON: nothing is written", damaged, 0, true},
        {"a late record's id is no number: the records before it are", badId, 599, true},
        {"a record nested deeply in the middle: the list is still read whole", deep, 3000, false},
    };
    for (const Case &k : cases) {
        // Prepared before the batch, or while the batch already waits on the worker for each part
        // (as a pull does): the same outcome, and nothing told of when nothing is stored.
        for (const bool underWay : {false, true}) {
            SCOPED_TRACE(k.what);
            SCOPED_TRACE(underWay ? "prepared while written" : "prepared first");
            auto db = synctest::openDb(QStringLiteral("parts%1_%2").arg(&k - cases).arg(underWay));
            int told = 0;
            auto sub = db->executor().tableUpdates().listen(
                [&told](const QSet<QString> &tables) { told += tables.contains(QStringLiteral("tasks")); });
            QString stoppedBy;
            if (underWay) {
                auto records = std::make_shared<syncpull::KeyRecords>();
                records->notJson = QStringLiteral("任务数据不是 JSON");
                const std::shared_ptr<syncpull::Prepared> prepared = syncpull::beginPreparing();
                records->prepared = prepared;
                testsupport::await(db->run([](sql::Connection &) { return 0; })); // the worker's connection open
                auto writing
                    = db->run([records](sql::Connection &c) { return syncpull::applyBatchAlone(c, *records, true); });
                QThread::msleep(20); // the batch waits for the first part
                syncpull::prepareInto(*prepared, syncpull::RecordKind::task, k.text.toStdString(), at(2025, 5, 9, 9));
                const syncpull::BatchResult r = testsupport::await(std::move(writing));
                EXPECT_TRUE(r.finished);
                stoppedBy = r.stoppedBy;
            } else {
                auto records = taskRecords(k.text);
                while (!records->finished) {
                    const syncpull::BatchResult r = testsupport::await(
                        db->transaction([records](sql::Connection &c) { return syncpull::applyBatch(c, *records); }));
                    stoppedBy += r.stoppedBy;
                }
            }
            EXPECT_EQ(!stoppedBy.isEmpty(), k.stopped) << stoppedBy.toStdString();
            const QList<Task> rows = testsupport::await(db->taskDao().getAllTasks());
            ASSERT_EQ(rows.size(), k.stored);
            EXPECT_EQ(told, k.stored > 0 ? 1 : 0);
            if (rows.isEmpty())
                continue;
            // The stored instants are those of the local wall times the server wrote.
            const Task &first = rows.first();
            EXPECT_EQ(first.deadline, at(2025, 6, 2, 18));
            EXPECT_EQ(first.deadline.time(), QTime(18, 0)) << "read back as a local time";
            EXPECT_EQ(first.updatedAt, at(2025, 5, 2, 10));
            EXPECT_EQ(rows.last().name, QStringLiteral("第%1项").arg(k.stored));
        }
    }
}

TEST(SyncPullBatch, AKeyMetAgainUnchangedIsRecognisedOnlyWhileItsRecordsWouldWriteNothing)
{
    struct Case
    {
        const char *what;
        std::function<void(sql::Connection &)> localChange;
        bool otherText;
        bool unchanged;
        bool ahead;
    };
    const auto sql = [](const char *statement) {
        return [statement](sql::Connection &c) { c.execute(QString::fromLatin1(statement)); };
    };
    const Case cases[] = {
        {"nothing changed", {}, false, true, false},
        {"the server's text changed", {}, true, false, false},
        {"a row gone here", sql("DELETE FROM tasks WHERE id = 7"), false, false, false},
        {"a row older here", sql("UPDATE tasks SET updated_at = updated_at - 60 WHERE id = 7"), false, false, false},
        {"a row newer here", sql("UPDATE tasks SET updated_at = updated_at + 60 WHERE id = 7"), false, true, true},
        {"a row only here",
            [](sql::Connection &c) {
                TasksCompanion t = TasksCompanion::insert(QStringLiteral("只在本机"), TaskSource::oral, at(2025, 5, 1),
                    at(2025, 6, 30), TaskStatus::progress, TaskPriority::mid);
                t.id = 9000;
                tasksTable.insert(c, t);
            },
            false, true, true},
    };
    const QString text = serverTasks(600);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto db = synctest::openDb(QStringLiteral("seen"));
        const auto records = applyWhole(*db, text);
        const std::optional<syncpull::SeenKey> seen = syncpull::seenKeyOf(*records, syncpull::fingerprint(text));
        ASSERT_TRUE(seen.has_value());
        if (k.localChange)
            testsupport::await(db->run([&k](sql::Connection &c) {
                k.localChange(c);
                return 0;
            }));
        const QString again = k.otherText ? serverTasks(601) : QString(text);
        const syncpull::UnchangedKey found = testsupport::await(db->run([&](sql::Connection &c) {
            return syncpull::checkUnchanged(
                c, syncpull::RecordKind::task, std::nullopt, *seen, syncpull::fingerprint(again));
        }));
        EXPECT_EQ(found.unchanged, k.unchanged);
        EXPECT_EQ(found.ahead, k.ahead);
    }
}

TEST(SyncPullBatch, RecordsNotGoneThroughWholeAreNeverTakenAsSeen)
{
    QString badProgress = serverTasks(3);
    badProgress.replace(
        QStringLiteral(R"("2025-06-03T18:00:00.000","status":"progress","priority":"mid","progress":0)"),
        QStringLiteral(R"("2025-06-03T18:00:00.000","status":"progress","priority":"mid","progress":"五十")"));
    QString twice = serverTasks(3);
    twice.insert(
        twice.size() - 1, QStringLiteral(R"(,{"id":2,"name":"又一个二号","deadline":"2025-06-30T18:00:00.000"})"));
    const QString texts[] = {badProgress, twice, QStringLiteral("不是 JSON"), QStringLiteral(R"({"id":1})")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(60).toStdString());
        auto db = synctest::openDb(QStringLiteral("unseen"));
        const auto records = applyWhole(*db, text);
        EXPECT_FALSE(syncpull::seenKeyOf(*records, syncpull::fingerprint(text)).has_value());
    }
}

// A batch reads the local rows of its ids at once; an id that comes again in the same batch sees
// what the record before wrote, and local rows on either side of the server's time are treated as
// one at a time would treat them.
TEST(SyncPullBatch, TheLocalRowsOfABatchAreReadTogetherAndARepeatedIdSeesTheWriteBeforeIt)
{
    auto db = synctest::openDb(QStringLiteral("batch-rows"));
    insertLocalTask(*db, 2, QStringLiteral("本机2"), at(2025, 5, 8));
    insertLocalTask(*db, 3, QStringLiteral("本机3"), at(2025, 5, 1));
    const QStringList list = {
        serverTask(1, QStringLiteral("一号"), QStringLiteral("2025-05-02T10:00:00.000")),
        serverTask(2, QStringLiteral("服务器二号"), QStringLiteral("2025-05-02T10:00:00.000")), // older than here
        serverTask(3, QStringLiteral("服务器三号"), QStringLiteral("2025-05-02T10:00:00.000")), // newer than here
        serverTask(1, QStringLiteral("一号改"), QStringLiteral("2025-05-03T10:00:00.000")), // newer than the first
        serverTask(
            3, QStringLiteral("三号旧"), QStringLiteral("2025-05-02T09:00:00.000")), // older than the one written
    };
    const auto records = applyWhole(*db, QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']'));
    EXPECT_FALSE(records->stopped);
    QStringList names;
    for (const Task &t : testsupport::await(db->taskDao().getAllTasks()))
        names.append(QString::number(t.id) + t.name);
    names.sort();
    EXPECT_EQ(
        names, (QStringList {QStringLiteral("1一号改"), QStringLiteral("2本机2"), QStringLiteral("3服务器三号")}));
}

TEST(SyncPullBatch, RecordsAboveEveryLocalIdAreWrittenAsNewAndALaterOneRepeatingAnIdMergesWithIt)
{
    // The table holds id 5 only. The first runs of records (ids above it) have no local rows to
    // read; later runs repeat ids written by earlier ones (one older, one newer), and the last holds
    // id 5, older than the local row.
    auto db = synctest::openDb(QStringLiteral("batch-ceiling"));
    insertLocalTask(*db, 5, QStringLiteral("本机5"), at(2025, 5, 8));
    QStringList list;
    for (int id = 10; id < 500; ++id)
        list.append(serverTask(id, QStringLiteral("第%1项").arg(id), QStringLiteral("2025-05-02T10:00:00.000")));
    list.insert(100, serverTask(12, QStringLiteral("第12项旧"), QStringLiteral("2025-05-01T10:00:00.000")));
    list.insert(200, serverTask(13, QStringLiteral("第13项改"), QStringLiteral("2025-05-03T10:00:00.000")));
    list.append(serverTask(5, QStringLiteral("服务器5"), QStringLiteral("2025-05-02T10:00:00.000")));
    const auto records = applyWhole(*db, QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']'));
    EXPECT_FALSE(records->stopped);
    const QList<Task> rows = testsupport::await(db->taskDao().getAllTasks());
    ASSERT_EQ(rows.size(), 491);
    QHash<qint64, QString> names;
    for (const Task &t : rows)
        names.insert(t.id, t.name);
    EXPECT_EQ(names.value(5), QStringLiteral("本机5"));
    EXPECT_EQ(names.value(12), QStringLiteral("第12项")) << "the repeat is older than the record written before";
    EXPECT_EQ(names.value(13), QStringLiteral("第13项改"));
    EXPECT_EQ(names.value(499), QStringLiteral("第499项"));
}

namespace {

// A module's records as the server sends them: id, title and change time.
QString moduleText(WorkModule module, const QList<std::tuple<int, const char *, const char *>> &list)
{
    QStringList out;
    for (const auto &[id, title, updatedAt] : list)
        out.append(QStringLiteral(R"({"id":%1,"module":"%2","title":"%3","date":"2025-05-06T09:00:00.000",)"
                                  R"("updatedAt":"%4"})")
                       .arg(id)
                       .arg(enumName(module), QString::fromUtf8(title), QLatin1String(updatedAt)));
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

std::shared_ptr<syncpull::KeyRecords> moduleRecords(const QString &text)
{
    return keyRecords(syncpull::RecordKind::moduleItem, QStringLiteral("模块数据不是 JSON"), text);
}

std::shared_ptr<syncpull::KeyRecords> moduleRecords(
    WorkModule module, const QList<std::tuple<int, const char *, const char *>> &list)
{
    return moduleRecords(moduleText(module, list));
}

// The records applied together, as a pull applies the modules' keys.
std::vector<syncpull::BatchResult> applyTogether(AppDatabase &db, const std::vector<std::shared_ptr<syncpull::KeyRecords>> &keys)
{
    return testsupport::await(db.run([keys](sql::Connection &c) {
        std::vector<syncpull::KeyRecords *> each;
        for (const auto &k : keys)
            each.push_back(k.get());
        return syncpull::applyTogether(c, each, true);
    }));
}

} // namespace

TEST(SyncPullBatch, ModuleKeysWrittenTogetherMergeWithTheRowsEachOtherWroteAndAKeyThatIsNoJsonWritesNothing)
{
    // Record 4 is here, older than the server's. The keys' ids interleave: the third repeats an id
    // the first wrote (newer there), the last one the second wrote (older); the fourth is no JSON.
    auto db = synctest::openDb(QStringLiteral("batch-together"));
    testsupport::await(db->transaction([](sql::Connection &c) {
        ModuleItemsCompanion row = ModuleItemsCompanion::insert(
            WorkModule::seal, QStringLiteral("本机4"), at(2025, 5, 6), TaskStatus::progress);
        row.id = 4;
        row.updatedAt = at(2025, 5, 1);
        moduleItemsTable.insert(c, row);
    }));
    const char *const t = "2025-05-06T10:00:00.000";
    std::vector<std::shared_ptr<syncpull::KeyRecords>> keys {
        moduleRecords(WorkModule::meeting, {{5, "甲5", t}, {7, "甲7", t}, {9, "甲9", t}}),
        moduleRecords(WorkModule::seal, {{4, "乙4", t}, {6, "乙6", t}, {8, "乙8", t}}),
        moduleRecords(WorkModule::duty, {{11, "丙11", t}, {7, "丙7", "2025-05-07T10:00:00.000"}, {13, "丙13", t}}),
        moduleRecords(QStringLiteral("[{\"id\":")),
        moduleRecords(WorkModule::supply, {{6, "戊6", "2025-05-05T10:00:00.000"}, {14, "戊14", t}}),
    };
    const std::vector<syncpull::BatchResult> results = applyTogether(*db, keys);
    ASSERT_EQ(results.size(), keys.size());
    const int counts[] = {3, 3, 3, 0, 1};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(results[i].count, counts[i]) << i;
        EXPECT_TRUE(results[i].finished) << i;
        EXPECT_FALSE(keys[i]->stopped) << i;
    }
    EXPECT_EQ(results[3].stoppedBy, QStringLiteral("模块数据不是 JSON"));
    QStringList rows;
    for (const ModuleItem &m : testsupport::await(db->taskDao().getAllModuleItems()))
        rows.append(QString::number(m.id) + m.title);
    rows.sort();
    EXPECT_EQ(rows,
        (QStringList {QStringLiteral("11丙11"), QStringLiteral("13丙13"), QStringLiteral("14戊14"),
            QStringLiteral("4乙4"), QStringLiteral("5甲5"), QStringLiteral("6乙6"), QStringLiteral("7丙7"),
            QStringLiteral("8乙8"), QStringLiteral("9甲9")}));
}

TEST(SyncPullBatch, ModuleKeysMetAgainAreCheckedTogetherEachAgainstTheWholeTableAndItsOwnRows)
{
    auto db = synctest::openDb(QStringLiteral("batch-unchanged-together"));
    const char *const t = "2025-05-06T10:00:00.000";
    const QString meetings = moduleText(WorkModule::meeting, {{1, "甲1", t}, {3, "甲3", t}});
    const QString seals = moduleText(WorkModule::seal, {{2, "乙2", t}, {4, "乙4", t}});
    const std::vector<std::shared_ptr<syncpull::KeyRecords>> keys {moduleRecords(meetings), moduleRecords(seals)};
    applyTogether(*db, keys);
    const syncpull::SeenKey seenMeetings = *syncpull::seenKeyOf(*keys[0], syncpull::fingerprint(meetings));
    const syncpull::SeenKey seenSeals = *syncpull::seenKeyOf(*keys[1], syncpull::fingerprint(seals));
    const auto check = [&](const QString &meetingsNow) {
        return testsupport::await(db->run([&](sql::Connection &c) {
            const syncpull::KeyToCheck both[] {{WorkModule::meeting, &seenMeetings, syncpull::fingerprint(meetingsNow)},
                {WorkModule::seal, &seenSeals, syncpull::fingerprint(seals)}};
            return syncpull::checkUnchanged(c, syncpull::RecordKind::moduleItem, both);
        }));
    };
    std::vector<syncpull::UnchangedKey> found = check(meetings);
    EXPECT_TRUE(found[0].unchanged && found[1].unchanged);
    EXPECT_FALSE(found[0].ahead || found[1].ahead);

    // A seal edited here is ahead for the seals' key alone; a meeting removed here makes the
    // meetings' key write again; another meetings text is never taken as the one seen.
    testsupport::await(db->run([](sql::Connection &c) {
        c.execute(QStringLiteral("UPDATE module_items SET updated_at = updated_at + 60 WHERE id = 4"));
        return 0;
    }));
    found = check(meetings);
    EXPECT_TRUE(found[0].unchanged && found[1].unchanged);
    EXPECT_FALSE(found[0].ahead);
    EXPECT_TRUE(found[1].ahead);
    found = check(moduleText(WorkModule::meeting, {{1, "甲1", t}}));
    EXPECT_FALSE(found[0].unchanged);
    EXPECT_TRUE(found[1].unchanged);
    testsupport::await(db->run([](sql::Connection &c) {
        c.execute(QStringLiteral("DELETE FROM module_items WHERE id = 3"));
        return 0;
    }));
    found = check(meetings);
    EXPECT_FALSE(found[0].unchanged);
    EXPECT_TRUE(found[1].unchanged);
}

// A long list is decoded only so far ahead of the batches that write it: with none taking it, its
// decoding waits, until a batch takes the records (all are written, as from a list decoded first)
// or they are let go of; a batch that ends early lets go of the rest itself.
TEST(SyncPullBatch, ALongListIsDecodedOnlyAheadOfItsBatchesAndNeverLeftWaiting)
{
    constexpr int kLong = 20000;
    const std::string text = serverTasks(kLong).toStdString();
    enum class Then { written, letGo, refusedLate };
    struct Case
    {
        const char *what;
        Then then;
        int stored;
    };
    const Case cases[] = {
        {"a batch takes every record", Then::written, kLong},
        {"no batch comes: let go of", Then::letGo, 0},
        {"the batch ends at a write refused late", Then::refusedLate, 14999},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto db = synctest::openDb(QStringLiteral("ahead%1").arg(&k - cases));
        if (k.then == Then::refusedLate) {
            testsupport::await(db->run([](sql::Connection &c) {
                c.executeScript(QStringLiteral("CREATE TRIGGER refuse_15000 BEFORE INSERT ON tasks WHEN NEW.id = "
                                               "15000 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
                return 0;
            }));
        }
        auto records = std::make_shared<syncpull::KeyRecords>();
        records->notJson = QStringLiteral("任务数据不是 JSON");
        const std::shared_ptr<syncpull::Prepared> prepared = syncpull::beginPreparing();
        records->prepared = prepared;
        QFuture<void> decoding = QtConcurrent::run(
            [prepared, &text] { syncpull::prepareInto(*prepared, syncpull::RecordKind::task, text, at(2025, 5, 9, 9)); });
        QThread::msleep(300);
        EXPECT_FALSE(decoding.isFinished()) << "the decoding waits for the batches";
        if (k.then == Then::letGo) {
            syncpull::letGo(*prepared);
        } else {
            const syncpull::BatchResult r = testsupport::await(
                db->run([records](sql::Connection &c) { return syncpull::applyBatchAlone(c, *records, true); }));
            EXPECT_TRUE(r.finished);
            EXPECT_EQ(r.count, k.stored);
            EXPECT_EQ(r.stoppedBy.isEmpty(), k.then == Then::written) << r.stoppedBy.toStdString();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return decoding.isFinished(); }, 10000));
        const QList<Task> rows = testsupport::await(db->taskDao().getAllTasks());
        ASSERT_EQ(rows.size(), k.stored);
        if (k.stored > 0) {
            EXPECT_EQ(rows.last().name, QStringLiteral("第%1项").arg(k.stored));
        }
        if (k.then == Then::refusedLate) {
            ASSERT_TRUE(records->serverTimes.has_value());
            EXPECT_EQ(records->serverTimes->size(), kLong) << "every server id is still noted";
        }
    }
}

// Written in batches while it is decoded, a long list stores exactly the rows that writing its
// records one after another through the data-access object's merge stores: beside local rows newer
// and older than the server's.
TEST(SyncPullBatch, ALongListWrittenInBatchesStoresTheRowsOfARecordByRecordWrite)
{
    constexpr int kLong = 9000;
    const QString text = serverTasks(kLong);
    // The same local rows in both stores, every column given (none left to the clock).
    const auto withLocalRows = [](const QString &name) {
        auto db = synctest::openDb(name);
        testsupport::await(db->transaction([](sql::Connection &c) {
            for (const auto &[id, local, updated] : {std::tuple {10, "本机较新的十号", at(2025, 5, 8)},
                     std::tuple {7000, "本机较旧的七千号", at(2025, 5, 1)}}) {
                TasksCompanion t = TasksCompanion::insert(QString::fromUtf8(local), TaskSource::oral, at(2025, 5, 1),
                    at(2025, 6, 30), TaskStatus::progress, TaskPriority::mid);
                t.id = id;
                t.createdAt = at(2025, 4, 30);
                t.updatedAt = updated;
                tasksTable.insert(c, t);
            }
        }));
        return db;
    };
    auto batched = withLocalRows(QStringLiteral("batched"));
    auto records = std::make_shared<syncpull::KeyRecords>();
    records->notJson = QStringLiteral("任务数据不是 JSON");
    const std::shared_ptr<syncpull::Prepared> prepared = syncpull::beginPreparing();
    records->prepared = prepared;
    auto writing = batched->run([records](sql::Connection &c) { return syncpull::applyBatchAlone(c, *records, true); });
    syncpull::prepareInto(*prepared, syncpull::RecordKind::task, text.toStdString(), at(2025, 5, 9, 9));
    const syncpull::BatchResult r = testsupport::await(std::move(writing));
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.stoppedBy.isEmpty()) << r.stoppedBy.toStdString();
    EXPECT_EQ(r.count, kLong - 1) << "all but the record older than the local row";

    auto oneByOne = withLocalRows(QStringLiteral("one-by-one"));
    const std::optional<Json> list = jsonutil::parse(text.toUtf8());
    ASSERT_TRUE(list && list->is_array());
    // Each record decoded and merged on its own, in one transaction so that the test stays short.
    testsupport::await(oneByOne->transaction([&list](sql::Connection &c) {
        for (const Json &e : *list) {
            const std::optional<TasksCompanion> row = decodeTaskCompanion(e);
            const std::optional<qint64> micros
                = timeutil::parseIsoMicros(QString::fromStdString(e.at("updatedAt").get<std::string>()));
            if (row && micros)
                TaskDao::upsertTaskRow(c, *row, e.at("id").get<qint64>(), RemoteTime::fromMicros(*micros));
        }
        return 0;
    }));

    const QList<Task> expected = testsupport::await(oneByOne->taskDao().getAllTasks());
    const QList<Task> stored = testsupport::await(batched->taskDao().getAllTasks());
    ASSERT_EQ(stored.size(), kLong);
    ASSERT_EQ(expected.size(), kLong);
    for (qsizetype i = 0; i < kLong; ++i) {
        ASSERT_EQ(stored[i], expected[i]) << encodeTaskText(stored[i]).toStdString() << "\n"
                                          << encodeTaskText(expected[i]).toStdString();
    }
    EXPECT_EQ(stored[9].name, QStringLiteral("本机较新的十号"));
    EXPECT_EQ(stored[6999].name, QStringLiteral("第7000项"));
}
