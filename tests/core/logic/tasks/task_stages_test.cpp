/*
 * Checks the stage logic of a task without a database: reading and writing the stored text, making
 * ids, changing one record, and working out what a stage shows. A record holds an ordered list of
 * stages, plus summaries, remarks and notices keyed by stage id and attachments mapped to a stage
 * id. The change functions take a record and return a new one, so results can be chained, and
 * "nothing" stands for no record. The readers fall back to the task's own values for the first
 * stage only. The last test times decoding and encoding on large texts.
 */
#include "core/logic/tasks/task_stages.h"

#include "core/local_time.h"

#include "platform/async/clock.h"
#include "support/growth.h"

#include <gtest/gtest.h>

namespace {

PartnerUnit unit(const char *name, const char *contact = "")
{
    PartnerUnit u;
    u.name = QString::fromUtf8(name);
    u.contact = QString::fromUtf8(contact);
    return u;
}

// The id serves as the text too. Leaving out the stage gives an unassigned row, which the readers
// count under the first stage.
ChecklistItem row(const char *id, bool done, std::optional<QString> stage = std::nullopt)
{
    ChecklistItem item;
    item.id = QString::fromUtf8(id);
    item.text = item.id;
    item.done = done;
    item.stage = std::move(stage);
    return item;
}

// Three stages with no content at all; each test adds just the summaries, notices or bindings it
// needs.
TaskStageRecord threeStages()
{
    TaskStageRecord r;
    r.list = {{QStringLiteral("s1"), QStringLiteral("调研")}, {QStringLiteral("s2"), QStringLiteral("起草")},
        {QStringLiteral("s3"), QStringLiteral("报送")}};
    return r;
}

} // namespace

TEST(TaskStages, StoredTextReadsTolerantlyAndRoundTrips)
{
    // Empty, blank and unparsable texts, an array at the top and an array in place of the tasks
    // object all read as no stages, without an error.
    for (const char *bad : {"", "  ", "nope", "[]", R"({"tasks":[]})"})
        EXPECT_TRUE(decodeTaskStagesKv(QString::fromUtf8(bad)).isEmpty()) << bad;

    // Task 007 mixes good entries with faulty ones: a padded id, an empty id, a blank name, a bare
    // number, and wrong types inside the maps. Tasks 8, 9 and 10 end up with no usable stage, so
    // they vanish.
    const QString text = QStringLiteral(
        R"({"v":1,"tasks":{)"
        R"("007":{"list":[{"id":" s1 ","name":"调研"},{"id":"","name":"x"},{"id":"s2","name":"  "},5,{"id":"s3","name":"报送"}],)"
        R"("sum":{"s1":" 走访 ","s3":"  ","":"x"},"notices":{" s1 ":[{"name":"财务处"},{"name":"  "},"x"],"s3":[],"s4":"x"},)"
        R"("att":{"11":"s3"},"remark":[1]},)"
        R"("8":{"list":[{"id":" ","name":"x"}]},"9":{"list":"x"},"10":"x"}})");
    const TaskStagesMap map = decodeTaskStagesKv(text);
    ASSERT_EQ(map.keys(), QStringList {QStringLiteral("007")}); // the key as stored; stage-less tasks dropped
    const TaskStageRecord &r = *map.find(QStringLiteral("007"));
    // The id " s1 " is trimmed. The entries with an empty id, a blank name or no object are
    // skipped one by one, so s3 after them still gets through.
    EXPECT_EQ(r.list,
        (QList<TaskStage> {
            {QStringLiteral("s1"), QStringLiteral("调研")}, {QStringLiteral("s3"), QStringLiteral("报送")}}));
    // The text is trimmed to 走访, while the blank one under s3 and the one under an empty id are
    // dropped.
    EXPECT_EQ(r.sum, (OrderedMap<QString> {{QStringLiteral("s1"), QStringLiteral("走访")}}));
    // The key " s1 " is trimmed like the stage id, so the two still match. An empty list under s3
    // and a plain string under s4 leave no entry.
    ASSERT_EQ(r.notices.keys(), QStringList {QStringLiteral("s1")});
    // Of the three units only 财务处 has a name; the blank one and the plain string are skipped.
    EXPECT_EQ(r.notices.find(QStringLiteral("s1"))->size(), 1);
    EXPECT_EQ(r.att, (OrderedMap<QString> {{QStringLiteral("11"), QStringLiteral("s3")}}));
    // An array where an object belongs reads as an empty map and does not spoil the rest of the
    // task.
    EXPECT_TRUE(r.remark.isEmpty());

    const QString encoded = encodeTaskStagesKv(map);
    EXPECT_TRUE(encoded.startsWith(QStringLiteral(R"({"v":1,"tasks":{"007":{"list":[{"id":"s1","name":"调研"},)")));
    // Empty maps are written out as {}, so a stored record has its remark key even without
    // remarks.
    EXPECT_TRUE(encoded.contains(QStringLiteral(R"("att":{"11":"s3"},"remark":{}})")));
    EXPECT_EQ(decodeTaskStagesKv(encoded), map);
}

TEST(TaskStages, IdsAndDefaultNames)
{
    // The clock is frozen, so the two ids below are made at the same reading and cannot differ by
    // time alone.
    async::ManualClock clock(at(2026, 3, 12, 9, 0));
    async::ScopedClock scoped(&clock);
    const QString a = newStageId();
    const QString b = newStageId(); // the same clock reading
    EXPECT_TRUE(a.startsWith(QStringLiteral("st")));
    EXPECT_EQ(a.mid(2), a.mid(2).toLower());
    // the time in microseconds; an id made earlier in the run from a later clock is never repeated
    EXPECT_GE(a.mid(2).toLongLong(nullptr, 36), at(2026, 3, 12, 9, 0).toMSecsSinceEpoch() * 1000);
    // Strictly greater: a repeated reading still moves the number on, so ids made in one run do
    // not collide.
    EXPECT_GT(b.mid(2).toLongLong(nullptr, 36), a.mid(2).toLongLong(nullptr, 36));
    EXPECT_EQ(defaultStageName(0), QStringLiteral("阶段1"));
    EXPECT_EQ(defaultStageName(2), QStringLiteral("阶段3"));
}

TEST(TaskStages, DeletingTheFirstOfThreeMovesEverythingToTheSecond)
{
    TaskStageRecord r = threeStages();
    r.sum = {{QStringLiteral("s1"), QStringLiteral("A")}, {QStringLiteral("s2"), QStringLiteral("B")}};
    r.remark = {{QStringLiteral("s1"), QStringLiteral("旧备注")}};
    r.att = {{QStringLiteral("5"), QStringLiteral("s1")}, {QStringLiteral("6"), QStringLiteral("s3")},
        {QStringLiteral("7"), QStringLiteral("s1")}};
    // 财务处 appears in both stages with different contacts, to show which of the two survives the
    // merge.
    r.notices = {
        {QStringLiteral("s1"), {unit("财务处", "李"), unit("人事处")}}, {QStringLiteral("s2"), {unit("财务处", "张")}}};

    // The first stage hands its content to the next one. The input record is left as it was, which
    // is why it can be used again below for another deletion.
    const auto result = stagechange::deleted(r, QStringLiteral("s1"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->targetId, QStringLiteral("s2"));
    const TaskStageRecord &after = result->record;
    EXPECT_EQ(after.list,
        (QList<TaskStage> {
            {QStringLiteral("s2"), QStringLiteral("起草")}, {QStringLiteral("s3"), QStringLiteral("报送")}}));
    // Both stages have a summary, so the target's own comes first and the other follows on a new
    // line. The remark has no counterpart in s2 and moves without a newline.
    EXPECT_EQ(after.sum, (OrderedMap<QString> {{QStringLiteral("s2"), QStringLiteral("B\nA")}}));
    EXPECT_EQ(after.remark, (OrderedMap<QString> {{QStringLiteral("s2"), QStringLiteral("旧备注")}}));
    // Attachments 5 and 7 follow the deleted stage's content to s2, while 6 was bound to s3 and
    // stays there.
    EXPECT_EQ(after.att,
        (OrderedMap<QString> {{QStringLiteral("5"), QStringLiteral("s2")}, {QStringLiteral("6"), QStringLiteral("s3")},
            {QStringLiteral("7"), QStringLiteral("s2")}}));
    // the target keeps its own 财务处 and gains only the unit it lacked
    const QList<PartnerUnit> units = after.notices.value(QStringLiteral("s2"));
    // Units are matched by name: s2 had 财务处 already, so of the two units in s1 only 人事处 is added.
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].contact, QStringLiteral("张"));
    EXPECT_EQ(units[1].name, QStringLiteral("人事处"));
    EXPECT_FALSE(after.notices.contains(QStringLiteral("s1")));

    // a later stage hands its content to the stage before it
    const auto middle = stagechange::deleted(r, QStringLiteral("s3"));
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->targetId, QStringLiteral("s2"));

    const QList<ChecklistItem> rows {
        row("a", false, QStringLiteral("s1")), row("b", true), row("c", false, QStringLiteral("s3"))};
    // The checklist is not part of the record, so its rows are rebound in a separate step with the
    // target id the deletion returned.
    const auto rebound = stagechange::rebound(rows, QStringLiteral("s1"), QStringLiteral("s2"));
    ASSERT_TRUE(rebound);
    EXPECT_EQ((*rebound)[0].stage, QStringLiteral("s2"));
    // An unassigned row stays unassigned. It is read as belonging to the first stage, whichever
    // stage that is after the deletion.
    EXPECT_EQ((*rebound)[1].stage, std::nullopt);
    EXPECT_EQ((*rebound)[2].stage, QStringLiteral("s3"));
    // No row is bound to s9, so the result is empty and a caller can tell there is nothing to
    // save.
    EXPECT_FALSE(stagechange::rebound(rows, QStringLiteral("s9"), QStringLiteral("s2")));
}

TEST(TaskStages, DeletionThatChangesNothing)
{
    TaskStageRecord one;
    one.list = {{QStringLiteral("s1"), QStringLiteral("阶段1")}};
    // Three reasons for an empty result: there is no record, only one stage is left, or the id is
    // not in the list.
    EXPECT_FALSE(stagechange::deleted(std::nullopt, QStringLiteral("s1")));
    EXPECT_FALSE(stagechange::deleted(one, QStringLiteral("s1")));
    EXPECT_FALSE(stagechange::deleted(threeStages(), QStringLiteral("s9")));
}

TEST(TaskStages, ChangesOfOneRecord)
{
    // Enabling without a record creates one stage with the given id and the default name. If a
    // record exists it is returned as it is and the id goes unused.
    const auto enabled = stagechange::enabled(std::nullopt, QStringLiteral("st1"));
    EXPECT_EQ(enabled.list, (QList<TaskStage> {{QStringLiteral("st1"), QStringLiteral("阶段1")}}));
    EXPECT_EQ(stagechange::enabled(threeStages(), QStringLiteral("st1")), threeStages());
    // Adding also works without a record and starts one. Unlike renaming, it keeps the blanks
    // around the name.
    EXPECT_EQ(stagechange::added(std::nullopt, {QStringLiteral("n"), QStringLiteral(" 新 ")}).list,
        (QList<TaskStage> {{QStringLiteral("n"), QStringLiteral(" 新 ")}}));

    // A blank name is ignored and the record comes back unchanged, so a stage cannot lose its name
    // this way; other names are trimmed.
    EXPECT_EQ(stagechange::renamed(threeStages(), QStringLiteral("s2"), QStringLiteral("  ")), threeStages());
    EXPECT_EQ(stagechange::renamed(threeStages(), QStringLiteral("s2"), QStringLiteral(" 定稿 "))->list[1].name,
        QStringLiteral("定稿"));
    EXPECT_FALSE(stagechange::renamed(std::nullopt, QStringLiteral("s2"), QStringLiteral("x")));

    auto r = stagechange::withSummary(threeStages(), QStringLiteral("s9"), QStringLiteral(" 记 "));
    EXPECT_EQ(r->sum, (OrderedMap<QString> {{QStringLiteral("s9"), QStringLiteral("记")}})); // the id is not checked
    // A blank summary removes the entry instead of storing an empty text, so the stage counts as
    // having no summary of its own.
    r = stagechange::withSummary(r, QStringLiteral("s9"), QStringLiteral("  "));
    EXPECT_TRUE(r->sum.isEmpty());
    EXPECT_FALSE(stagechange::withRemark(std::nullopt, QStringLiteral("s1"), QStringLiteral("x")));
    r = stagechange::withNotices(r, QStringLiteral("s2"), {unit("甲")});
    EXPECT_TRUE(r->notices.contains(QStringLiteral("s2")));
    // An empty list of units removes the entry in the same way.
    r = stagechange::withNotices(r, QStringLiteral("s2"), {});
    EXPECT_TRUE(r->notices.isEmpty());
    r = stagechange::withAttachmentStage(r, 4, QStringLiteral("s2"));
    // An attachment belongs to one stage at a time: binding 4 again replaces s2 with s3 and adds
    // no second entry.
    r = stagechange::withAttachmentStage(r, 4, QStringLiteral("s3"));
    EXPECT_EQ(r->att, (OrderedMap<QString> {{QStringLiteral("4"), QStringLiteral("s3")}}));
    EXPECT_TRUE(stagechange::withoutAttachmentBinding(r, 4)->att.isEmpty());
}

TEST(TaskStages, EffectiveReadersAndProgress)
{
    // The task has a summary, a remark and one partner of its own, so a fallback to it can be told
    // from an empty result.
    Task task;
    task.workSummary = QStringLiteral("任务小结");
    task.remark = QStringLiteral("任务备注");
    task.partners = QStringLiteral(R"([{"name":"办公室"}])");
    TaskStageRecord r = threeStages();
    r.sum = {{QStringLiteral("s2"), QStringLiteral("起草小结")}};

    struct Case
    {
        const char *what;
        std::optional<TaskStageRecord> record;
        std::optional<QString> stage;
        QString summary;
        int notices;
    };
    // Only s2 has a summary and no stage has notices. So s2 shows its own text but 0 notices, s1
    // falls back to the task for both, and s3 gets nothing. Without a record or a stage id the
    // task's values are used.
    const Case cases[] = {
        {"no record", std::nullopt, QStringLiteral("s1"), QStringLiteral("任务小结"), 1},
        {"no stage", r, std::nullopt, QStringLiteral("任务小结"), 1},
        {"stored value", r, QStringLiteral("s2"), QStringLiteral("起草小结"), 0},
        {"first stage without one", r, QStringLiteral("s1"), QStringLiteral("任务小结"), 1},
        {"later stage without one", r, QStringLiteral("s3"), QString(), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(effectiveStageSummary(c.record, task, c.stage), c.summary) << c.what;
        EXPECT_EQ(effectiveStageNotices(c.record, task, c.stage).size(), c.notices) << c.what;
    }
    EXPECT_EQ(effectiveStageRemark(r, task, QStringLiteral("s1")), QStringLiteral("任务备注"));
    EXPECT_EQ(effectiveStageRemark(r, task, QStringLiteral("s2")), QString());

    // Row a names a stage that does not exist and row b names none, so both count under s1; the
    // other three belong to s2.
    const QList<ChecklistItem> rows {row("a", true, QStringLiteral("gone")), row("b", false),
        row("c", true, QStringLiteral("s2")), row("d", false, QStringLiteral("s2")),
        row("e", false, QStringLiteral("s2"))};
    EXPECT_EQ(effectiveChecklistStageId(rows[0], r.list), QStringLiteral("s1"));
    // Without stages there is no first stage to fall back to, so the result is empty.
    EXPECT_EQ(effectiveChecklistStageId(rows[0], {}), std::nullopt);
    // Rows a and b make 1 done of 2, which is 50.
    EXPECT_EQ(stageProgressPercent(rows, r.list, QStringLiteral("s1")), 50);
    // One of three is 33.3 and rounds down to 33.
    EXPECT_EQ(stageProgressPercent(rows, r.list, QStringLiteral("s2")), 33);
    // A stage without rows gives 0, so there is no division by zero.
    EXPECT_EQ(stageProgressPercent(rows, r.list, QStringLiteral("s3")), 0);
    EXPECT_EQ(stageProgressPercent(rows, {}, QStringLiteral("s1")), 0);
    QList<ChecklistItem> eight;
    for (int i = 0; i < 8; ++i)
        eight.append(row("x", i == 0));
    // One of eight is 12.5, and the half rounds up to 13.
    EXPECT_EQ(stageProgressPercent(eight, r.list, QStringLiteral("s1")), 13);
    // Rows c and d plus a done row f make 2 of 3, or 66.7. Cutting off the fraction would give 66,
    // so this case proves the rounding.
    EXPECT_EQ(stageProgressPercent(rows.mid(2, 2) + QList<ChecklistItem> {row("f", true, QStringLiteral("s2"))}, r.list,
                  QStringLiteral("s2")),
        67);

    // Attachment 8 is bound to a real stage, 9 to one that is not in the list, and 10 is not bound
    // at all; the last two fall back to the first stage.
    r.att = {{QStringLiteral("8"), QStringLiteral("s3")}, {QStringLiteral("9"), QStringLiteral("old")}};
    EXPECT_EQ(effectiveAttachmentStageId(r, 8), QStringLiteral("s3"));
    EXPECT_EQ(effectiveAttachmentStageId(r, 9), QStringLiteral("s1"));
    EXPECT_EQ(effectiveAttachmentStageId(r, 10), QStringLiteral("s1"));
    EXPECT_EQ(effectiveAttachmentStageId(TaskStageRecord(), 8), std::nullopt);
}

TEST(TaskStages, ContentBeyondTheFirstStage)
{
    TaskStageRecord r = threeStages();
    // Rows of the first stage and unassigned rows both count as first-stage content, so neither
    // makes the answer true.
    EXPECT_FALSE(hasContentBeyondFirstStage(r, {row("a", false, QStringLiteral("s1")), row("b", false)}, {}));
    EXPECT_TRUE(hasContentBeyondFirstStage(r, {row("a", false, QStringLiteral("s3"))}, {}));

    r.att = {{QStringLiteral("8"), QStringLiteral("s2")}};
    EXPECT_TRUE(hasContentBeyondFirstStage(r, {}, {})); // an empty set counts every binding
    // A set that is not empty limits the check to the attachments it names: the binding of 8 is
    // ignored for {5} but counts for {8}.
    EXPECT_FALSE(hasContentBeyondFirstStage(r, {}, {QStringLiteral("5")}));
    EXPECT_TRUE(hasContentBeyondFirstStage(r, {}, {QStringLiteral("8")}));

    // Bindings are cleared so that the remark alone decides, and below the remark is cleared so
    // that the notices alone decide.
    r.att = {};
    r.remark = {{QStringLiteral("s2"), QStringLiteral("x")}};
    EXPECT_TRUE(hasContentBeyondFirstStage(r, {}, {}));
    r.remark = {};
    r.notices = {{QStringLiteral("s3"), {unit("甲")}}};
    EXPECT_TRUE(hasContentBeyondFirstStage(r, {}, {}));

    // With one stage there is nothing beyond the first, even when a summary and a row name some
    // other id.
    TaskStageRecord one;
    one.list = {{QStringLiteral("s1"), QStringLiteral("阶段1")}};
    one.sum = {{QStringLiteral("s9"), QStringLiteral("x")}};
    EXPECT_FALSE(hasContentBeyondFirstStage(one, {row("a", false, QStringLiteral("s9"))}, {}));
}

namespace {

// n tasks of one stage each, or one task binding n attachments.
QString manyTasks(int n)
{
    // The pieces are joined by hand, with a comma before each entry but the first; task 0 for
    // example becomes "0":{...} with the summary 记0.
    QString text = QStringLiteral(R"({"v":1,"tasks":{)");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral(R"(%1"%2":{"list":[{"id":"s1","name":"阶段1"}],"sum":{"s1":"记%2"}})")
                    .arg(i ? QStringLiteral(",") : QString())
                    .arg(i);
    return text + QStringLiteral("}}");
}

// The counterpart with a single task: the size lies in one attachment map, so a slow insert into
// that map would show even though there is just one task.
QString manyBindings(int n)
{
    QString text = QStringLiteral(R"({"v":1,"tasks":{"7":{"list":[{"id":"s1","name":"阶段1"}],"att":{)");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral(R"(%1"%2":"s1")").arg(i ? QStringLiteral(",") : QString()).arg(i);
    return text + QStringLiteral("}}}}");
}

} // namespace

// The row of every task, and a peer's attachment list, can hold as many entries as the parser
// lets through: reading and writing them is linear in the entries.
TEST(TaskStages, ManyEntriesDecodeAndEncodeInLinearTime)
{
    struct Case
    {
        const char *what;
        // Plain function pointers are enough, since the two generators and the lambdas in the
        // table capture nothing.
        QString (*text)(int);
        int entries; // of the larger text: the most the parser takes in one object
        // Tells how many entries got through, measured where the case puts them: tasks in the map,
        // or bindings inside the first task. The check for an empty map keeps it from asking for a
        // first entry that is not there.
        qsizetype (*count)(const TaskStagesMap &);
    };
    const Case cases[] = {
        {"tasks", manyTasks, 50'000, [](const TaskStagesMap &m) { return m.size(); }},
        {"attachment bindings", manyBindings, 50'000,
            [](const TaskStagesMap &m) { return m.isEmpty() ? 0 : m.entries().first().second.att.size(); }},
    };
    for (const Case &c : cases) {
        const int n = c.entries / 4;
        const QString small = c.text(n);
        const QString large = c.text(c.entries);
        const TaskStagesMap decoded = decodeTaskStagesKv(large);
        // Stops the test if the large text was not read in full, since timing a shortened result
        // would prove nothing.
        ASSERT_EQ(c.count(decoded), c.entries) << c.what;
        EXPECT_EQ(decodeTaskStagesKv(encodeTaskStagesKv(decoded)), decoded) << c.what;
        // Both texts are ready before the timing, so building them is not measured. A quarter of
        // 50,000 is 12,500 entries; that size picks the small text and any other size the large
        // one.
        const double growth = testsupport::fourfoldGrowth(
            [&](int k) { encodeTaskStagesKv(decodeTaskStagesKv(k == n ? small : large)); }, n);
        // Linear work takes about 4 times as long and quadratic work about 16 times, so 8 tells
        // them apart and leaves room for uneven timing.
        EXPECT_LT(growth, 8.0) << c.what << ": four times the entries took " << growth << " times as long";
    }
}
