// The stored stage routines on a real database file: the row they write, what deleting a stage
// hands to its neighbour (checklist rows in the task row included), switching stages off, and the
// cache that follows them.
#include "core/logic/tasks/task_stage_store.h"

#include "core/db/task_dao.h"
#include "providers/core_providers.h"
#include "providers/task_stage_providers.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// The fixed time at which each test starts, so stamps and stage ids do not depend on when the
// tests run.
const QDateTime kNow = at(2026, 3, 12, 10, 0);

// The text doubles as the id, so each row in a test needs its own text. A missing stage means the
// row was never assigned to one.
ChecklistItem row(const char *text, std::optional<QString> stage)
{
    ChecklistItem item;
    item.id = QString::fromUtf8(text);
    item.text = QString::fromUtf8(text);
    item.stage = std::move(stage);
    return item;
}

// Gives each test its own database connection and a clock it moves by hand. The order of the
// members matters: the scoped clock points at the manual one and the DAO reference comes from the
// database, so each must be declared after what it uses and goes away before it.
class TaskStageStoreTest : public ::testing::Test
{
protected:
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    AppDatabase db {openAppDatabaseConnection()};
    TaskDao &dao = db.taskDao();

    qint64 newTask()
    {
        TasksCompanion c = TasksCompanion::insert(QStringLiteral("起草年度报告"), TaskSource::oral, kNow,
            at(2026, 3, 30), TaskStatus::progress, TaskPriority::mid);
        // The blanks around the summary are deliberate: they let a test tell whether switching
        // stages off rewrote the text or left it as it was.
        c.workSummary = QStringLiteral("  已完成调研 ");
        c.remark = QStringLiteral("任务备注");
        c.partners = QStringLiteral(R"([{"name":"办公室"}])");
        c.updatedAt = at(2026, 3, 1, 8, 0);
        return await(dao.insertTask(c));
    }
    // The result is dereferenced unchecked, so the id must belong to a stored task.
    Task task(qint64 id) { return *await(dao.getById(id)); }
    std::optional<QString> storedRow() { return await(dao.getSetting(QString::fromLatin1(taskStagesRowKey))); }
};

} // namespace

TEST_F(TaskStageStoreTest, DeletingTheFirstOfThreeStagesHandsEverythingToTheSecond)
{
    const qint64 id = newTask();
    const QString key = QString::number(id);
    const TaskStageRecord enabled = await(enableMultiStages(db, key));
    const QString s1 = enabled.firstStageId();
    clock.advance(1);
    // Adding a stage returns both the new record and the new stage's id. The index passed to the
    // name counts from zero, so 1 gives the second stage's name.
    const auto [withTwo, s2] = await(addStage(db, key, defaultStageName(1)));
    clock.advance(1);
    const auto [withThree, s3] = await(addStage(db, key, defaultStageName(2)));
    ASSERT_EQ(withThree.list.size(), 3);
    EXPECT_EQ(withThree.list[2].name, QStringLiteral("阶段3"));

    // Both first stages get a summary but only the first gets a remark, so the deletion below has
    // to join one pair of texts and simply move the other.
    await(setStageSummary(db, key, s1, QStringLiteral(" A ")));
    await(setStageSummary(db, key, s2, QStringLiteral("B")));
    await(setStageRemark(db, key, s1, QStringLiteral("第一阶段备注")));
    PartnerUnit finance;
    finance.name = QStringLiteral("财务处");
    await(setStageNotices(db, key, s1, {finance}));
    await(setAttachmentStage(db, key, 41, s1));
    await(setAttachmentStage(db, key, 42, s3));
    // One row per situation: bound to the stage that goes, bound to none, and bound to a stage
    // that stays.
    await(dao.saveChecklist(id, {row("拟稿", s1), row("核稿", std::nullopt), row("印发", s3)}));

    // The first stage has none before it, so its content goes to the second. The target's summary
    // comes first, then the trimmed one it receives: "B" and " A " become "B\nA".
    const std::optional<TaskStageRecord> after = await(deleteStage(db, key, s1));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->list.size(), 2);
    EXPECT_EQ(after->firstStageId(), s2);
    EXPECT_EQ(after->sum.value(s2), QStringLiteral("B\nA"));
    EXPECT_EQ(after->remark.value(s2), QStringLiteral("第一阶段备注"));
    EXPECT_EQ(after->notices.value(s2).size(), 1);
    EXPECT_EQ(after->att.value(QStringLiteral("41")), s2);
    EXPECT_EQ(after->att.value(QStringLiteral("42")), s3);

    // what was stored is what was returned, and the task row's checklist followed
    EXPECT_EQ(await(getTaskStagesOnce(db)).value(key), *after);
    // Checklist rows live in the task's own row and not with the stages, so deleting a stage has
    // to change two places. Only the row bound to the deleted stage is rebound.
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(task(id).checklist);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].stage, s2);
    EXPECT_EQ(rows[1].stage, std::nullopt);
    EXPECT_EQ(rows[2].stage, s3);

    // an unknown id writes nothing, and the last stage never goes
    const std::optional<QString> before = storedRow();
    // The call hands back the current record, and comparing the raw stored text shows that nothing
    // was rewritten.
    EXPECT_EQ(await(deleteStage(db, key, QStringLiteral("st-none"))), after);
    EXPECT_EQ(storedRow(), before);
    const auto once = await(deleteStage(db, key, s3));
    ASSERT_TRUE(once);
    const std::optional<QString> single = storedRow();
    // With one stage left the deletion is refused: the same record comes back and the stored text
    // stays as it was.
    EXPECT_EQ(await(deleteStage(db, key, s2)), once);
    EXPECT_EQ(storedRow(), single);
    EXPECT_EQ(await(getTaskStagesOnce(db)).value(key).list.size(), 1);
}

TEST_F(TaskStageStoreTest, SwitchingOffGivesTheFirstStagesOwnValuesBackToTheTask)
{
    const qint64 id = newTask();
    const QString key = QString::number(id);
    const QString s1 = await(enableMultiStages(db, key)).firstStageId();
    await(setStageSummary(db, key, s1, QStringLiteral("已完成调研"))); // the task's own, trimmed
    await(setStageRemark(db, key, s1, QStringLiteral("阶段备注")));
    await(dao.saveChecklist(id, {row("拟稿", s1), row("核稿", QStringLiteral("st-gone"))}));
    // Read before the clock moves, so the later check passes only if switching off stamps the task
    // with a newer time.
    const QDateTime stamped = task(id).updatedAt;
    clock.advance(5000);

    await(disableMultiStages(db, key));
    EXPECT_FALSE(await(getTaskStagesOnce(db)).contains(key));
    const Task t = task(id);
    EXPECT_EQ(t.workSummary, QStringLiteral("  已完成调研 ")); // equal after trimming: not written
    // The stage's remark differs from the task's 任务备注, so it replaces it.
    EXPECT_EQ(t.remark, QStringLiteral("阶段备注"));
    EXPECT_EQ(PartnerUnit::listFromJson(t.partners).size(), 1); // no notices of its own: partners stay
    const QList<ChecklistItem> rows = ChecklistItem::listFromJson(t.checklist);
    // Rows of the first stage become unassigned once stages are off, while a row naming a stage
    // the record never had keeps its id.
    EXPECT_EQ(rows[0].stage, std::nullopt);
    EXPECT_EQ(rows[1].stage, QStringLiteral("st-gone"));
    EXPECT_GT(t.updatedAt, stamped);
}

TEST_F(TaskStageStoreTest, SettersWithoutARecordAndBindingsThatDoNotExist)
{
    const qint64 id = newTask();
    const QString key = QString::number(id);
    // A setter needs an existing record: without one it returns nothing and does not create one,
    // as the empty map below shows.
    EXPECT_EQ(await(setStageSummary(db, key, QStringLiteral("st1"), QStringLiteral("x"))), std::nullopt);
    EXPECT_EQ(await(renameStage(db, key, QStringLiteral("st1"), QStringLiteral("x"))), std::nullopt);
    EXPECT_TRUE(await(getTaskStagesOnce(db)).isEmpty());

    const TaskStageRecord r = await(enableMultiStages(db, key));
    EXPECT_EQ(await(enableMultiStages(db, key)), r); // a second enable changes nothing
    // Attachment 9 was never bound, so removing its binding returns the record unchanged.
    EXPECT_EQ(await(removeAttachmentBinding(db, key, 9)), r);
    await(setAttachmentStage(db, key, 9, r.firstStageId()));
    EXPECT_TRUE(await(removeAttachmentBinding(db, key, 9))->att.isEmpty());
    EXPECT_EQ(
        await(renameStage(db, key, r.firstStageId(), QStringLiteral(" 调研 ")))->list[0].name, QStringLiteral("调研"));

    // a key is kept exactly as written; "0042" reads back as task 42, which has no row to touch
    EXPECT_EQ(await(enableMultiStages(db, QStringLiteral("0042"))).list.size(), 1);
    await(disableMultiStages(db, QStringLiteral("0042")));
    EXPECT_FALSE(await(getTaskStagesOnce(db)).contains(QStringLiteral("0042")));
}

TEST_F(TaskStageStoreTest, TheCacheFollowsSingleChangesAndALoadNeverOverwritesANewerOne)
{
    const qint64 id = newTask();
    const QString key = QString::number(id);
    const TaskStageRecord stored = await(enableMultiStages(db, key));

    state::ProviderContainer scope({dbProvider.overrideWithValue(&db)});
    auto &cache = scope.read(taskStagesCacheProvider.notifier());
    // The record is already in the database, but the cache stays empty until it is loaded.
    EXPECT_EQ(scope.read(taskStagesProvider(key)), std::nullopt);
    await(cache.ensureLoaded(&db));
    EXPECT_EQ(scope.read(taskStagesProvider(key)), stored);

    // a change made while a load is reading wins
    auto load = cache.ensureLoaded(&db);
    cache.setTask(key, std::nullopt);
    await(std::move(load));
    EXPECT_EQ(scope.read(taskStagesProvider(key)), std::nullopt);

    // Replacing the whole map makes its entries readable at once, without another load.
    cache.replaceAll(TaskStagesMap {{QStringLiteral("7"), stored}});
    EXPECT_EQ(scope.read(taskStagesProvider(QStringLiteral("7"))), stored);
}
