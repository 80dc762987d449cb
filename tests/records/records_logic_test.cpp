// The pure rules of the Records tab and the knowledge base: record categories from the options,
// the category at an index, the field summaries and the timeline they enrich, the join of the
// one-off field load with the cache, and what the knowledge base lists under a filter and a query.
#include "core/logic/records/module_schemas.h"
#include "core/logic/tasks/timeline.h"
#include "pages/knowledge/knowledge_logic.h"
#include "pages/records/records_logic.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built values to plain functions and compares what comes back, with no database,
// window or event loop involved. Small builders turn short literals into the option lists, tasks,
// field values, attachments and module records that the functions take. Dates are set relative to
// kNow, which is also passed as the current time, so the timeline buckets do not move with the
// real clock. Most rules are laid out as tables of cases run through one loop, with the failing
// input added to the message.
QStringList list(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

// The other dates follow from the deadline: assigned, created and updated two days before it and,
// when done, completed one day before it. A deadline of 10 March 12:00 gives 8 March and 9 March
// at the same hour. The completion time stays unset for any other status.
Task task(qint64 id, const QString &category, const QDateTime &deadline, TaskStatus status = TaskStatus::progress)
{
    Task t;
    t.id = id;
    t.name = QStringLiteral("任务%1").arg(id);
    t.category = category;
    t.assignDate = deadline.addDays(-2);
    t.deadline = deadline;
    t.createdAt = t.assignDate;
    t.updatedAt = t.assignDate;
    t.status = status;
    if (status == TaskStatus::done)
        t.completedAt = deadline.addDays(-1);
    return t;
}

TaskFieldValues values(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    TaskFieldValues v;
    for (const auto &[k, val] : pairs)
        v.insert(QString::fromUtf8(k), QString::fromUtf8(val));
    return v;
}

const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));

} // namespace

// The cases fix three rules. 任务 and 日程 are dropped, the five standard names come first in a fixed
// order wherever the options put them, and other names follow in option order. If nothing is left,
// as with 任务 and 日程 alone, the five standard names are returned; a single remaining 接待 is enough
// to stop that.
TEST(RecordCategories, FromTheOptions)
{
    struct Case
    {
        QStringList options;
        QStringList expected;
    } cases[] = {
        {list({"任务", "会议", "公文", "外出", "用章", "物资", "日程", "接待", "培训"}),
            list({"会议", "外出", "用章", "物资", "公文", "接待", "培训"})},
        {list({"任务", "日程"}), list({"会议", "外出", "用章", "物资", "公文"})},
        {{}, list({"会议", "外出", "用章", "物资", "公文"})},
        {list({"任务", "接待"}), list({"接待"})},
        {list({"物资", "培训", "会议", "调研"}), list({"会议", "物资", "培训", "调研"})},
        {list({"公文", "任务"}), list({"公文"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordCategoriesOf(c.options), c.expected) << c.options.join(',').toStdString();
}

// With no list, or an empty one, the five standard categories stand in before the index is
// clamped. So 9 without a list becomes 4, which is 公文, and 7 in a list of two becomes 1, which is
// 培训.
TEST(RecordCategories, AtAnIndexClampsIntoTheList)
{
    struct Case
    {
        int index;
        std::optional<QStringList> list;
        const char *expected;
    } cases[] = {
        {0, std::nullopt, "会议"},
        {4, std::nullopt, "公文"},
        {9, std::nullopt, "公文"},
        {-3, std::nullopt, "会议"},
        {1, list({"接待", "培训"}), "培训"},
        {7, list({"接待", "培训"}), "培训"},
        {0, QStringList(), "会议"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordCategoryAt(c.index, c.list), QString::fromUtf8(c.expected)) << c.index;
}

// A pair counts only if its value still has text after trimming, so a blank first field lets the
// next one move up. At most two pairs are shown: 接待 has three values and 地点 is left out.
TEST(RecordFieldSummary, FirstTwoShownPairs)
{
    struct Case
    {
        const char *category;
        TaskFieldValues values;
        const char *expected;
    } cases[] = {
        {"会议", values({{"参会人员", "各科室负责人"}, {"会议地点", "三楼会议室"}}), "参会人员：各科室负责人 · 会议地点：三楼会议室"},
        // The category's own fields come first, in table order, whatever order they were stored in.
        {"会议", values({{"备注", "带材料"}, {"会议地点", "三楼"}, {"参会人员", "全体"}}), "参会人员：全体 · 会议地点：三楼"},
        {"会议", values({{"参会人员", "  "}, {"会议地点", " 三楼 "}}), "会议地点：三楼"},
        {"接待", values({{"来宾", "省厅"}, {"人数", "5"}, {"地点", "一楼"}}), "来宾：省厅 · 人数：5"},
        {"会议", {}, ""},
        {"会议", values({{"参会人员", ""}}), ""},
    };
    for (const Case &c : cases) {
        const QString category = QString::fromUtf8(c.category);
        EXPECT_EQ(taskFieldSummary(category, c.values), QString::fromUtf8(c.expected)) << c.expected;
        // The timeline's rows end with the same summary, or with nothing when it is empty.
        TaskFieldsMap fields;
        // The map is keyed by the task id written as text, so this entry belongs to task 1 below.
        fields.insert(QStringLiteral("1"), c.values);
        // One unfinished task due tomorrow must give exactly one group, which lets the row be read
        // at a fixed position.
        const QList<TimelineGroupData> groups
            = recordTimelineGroups({task(1, category, kNow.addDays(1))}, category, kNow, {}, {}, fields);
        ASSERT_EQ(groups.size(), 1);
        const QList<SubPart> parts = groups[0].items[0].subParts.toList();
        // Emphasis and the leading separator are both required, so that an ordinary last part of
        // the row is not taken for a summary.
        const bool summarised = !parts.isEmpty() && parts.last().emphasis && parts.last().text.startsWith(QStringLiteral(" · "));
        // The separator is a space, a dot and a space; mid(3) drops it and leaves the bare
        // summary.
        EXPECT_EQ(summarised ? parts.last().text.mid(3) : QString(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

// The plain grouping is checked first and then serves as the reference: the enriched result is
// compared with it row by row, so a change to any other part of a row fails the test.
TEST(RecordTimeline, TakesTheTrimmedCategoryAndAddsSummaries)
{
    // Tasks 1, 3 and 4 are 会议 once trimmed. Task 5 is 会议室, which must not match merely because it
    // begins with the same characters.
    const QList<Task> tasks = {task(1, QStringLiteral(" 会议 "), kNow.addDays(2)), task(2, QStringLiteral("外出"), kNow.addDays(1)),
        task(3, QStringLiteral("会议"), kNow.addDays(-1)), task(4, QStringLiteral("会议"), kNow, TaskStatus::done),
        task(5, QStringLiteral("会议室"), kNow.addDays(3))};
    // With task 3 in this set, the comparison with the plain grouping also shows that the
    // attachment ids are passed on.
    const QSet<qint64> attachments = {3};

    // Without field values the rows are those of the plain grouping of the category's tasks.
    const QList<TimelineGroupData> plain = recordTimelineGroups(tasks, QStringLiteral("会议 "), kNow, attachments, {}, {});
    // The category asked for above ends in a space and task 1 has spaces around its own, so both
    // sides of the match are trimmed. The tasks themselves go into the grouping unchanged.
    const QList<Task> meetings = {tasks[0], tasks[2], tasks[3]};
    EXPECT_EQ(plain, buildTimelineGroups(meetings, kNow, attachments, QSet<qint64>()));
    // Due in two days, a day overdue and done fall into three different buckets, one row each.
    ASSERT_EQ(plain.size(), 3);

    TaskFieldsMap fields;
    fields.insert(QStringLiteral("1"), values({{"参会人员", "全体"}, {"会议地点", "三楼"}, {"会议类型", "例会"}}));
    // Task 2 is filed under 外出, so its values must leave no trace in a 会议 timeline.
    fields.insert(QStringLiteral("2"), values({{"目的地", "省城"}}));
    // A single space counts as no value, so row 3 has to stay as it was.
    fields.insert(QStringLiteral("3"), values({{"参会人员", " "}}));
    const QList<TimelineGroupData> rich = recordTimelineGroups(tasks, QStringLiteral("会议"), kNow, attachments, {}, fields);
    // The loop uses positions in one result to index the other, so the sizes have to agree before
    // it starts.
    ASSERT_EQ(rich.size(), plain.size());
    for (qsizetype g = 0; g < rich.size(); ++g) {
        EXPECT_EQ(rich[g].bucket, plain[g].bucket);
        EXPECT_EQ(rich[g].title, plain[g].title);
        for (qsizetype i = 0; i < rich[g].items.size(); ++i) {
            const TaskLineItem &before = plain[g].items[i];
            const TaskLineItem &after = rich[g].items[i];
            if (after.id == 1) {
                // Three values, two shown; every other field of the row as it was.
                EXPECT_EQ(after, withFieldSummary(before, QStringLiteral("参会人员：全体 · 会议地点：三楼")));
                EXPECT_EQ(after.subParts.size(), before.subParts.size() + 1);
                // The summary is one part added at the end, with the separator inside its text and
                // the emphasis flag set.
                EXPECT_EQ(after.subParts.last(), SubPart(QStringLiteral(" · 参会人员：全体 · 会议地点：三楼"), true, std::nullopt));
            } else {
                // Row 3 has only a blank value and row 4 has no entry at all; both must equal the
                // plain row in full.
                EXPECT_EQ(after, before) << "no summary to show for " << after.id;
            }
        }
    }
}

// Counts come back in the order of the categories asked for. 会议 gets 2, because the leading space
// is trimmed and a done task counts too, and 会议室 adds nothing to it. A category without tasks
// yields 0 and keeps its place, so counts and chips line up by position.
TEST(RecordTimeline, CountsPerCategoryOnTrimmedNames)
{
    const QList<Task> tasks = {task(1, QStringLiteral(" 会议"), kNow), task(2, QStringLiteral("会议"), kNow, TaskStatus::done),
        task(3, QStringLiteral("外出"), kNow), task(4, QStringLiteral("会议室"), kNow)};
    EXPECT_EQ(recordCategoryCounts(list({"会议", "外出", "用章"}), tasks), (QList<int> {2, 1, 0}));
}

// The merge compares the cache at the start of the read with the cache now. An entry that differs,
// whether edited or removed, keeps its present state, and the others take the loaded value. So key
// 2 stays edited2, while key 3 goes from old3 to stored3.
TEST(RecordFieldLoad, NeverOverwritesWhatTheCacheGotMeanwhile)
{
    TaskFieldsMap loaded;
    loaded.insert(QStringLiteral("1"), values({{"a", "stored1"}}));
    loaded.insert(QStringLiteral("2"), values({{"a", "stored2"}}));
    loaded.insert(QStringLiteral("3"), values({{"a", "stored3"}}));
    TaskFieldsMap atStart;
    atStart.insert(QStringLiteral("3"), values({{"a", "old3"}}));
    atStart.insert(QStringLiteral("4"), values({{"a", "old4"}}));
    TaskFieldsMap now = atStart;
    now.insert(QStringLiteral("2"), values({{"a", "edited2"}})); // saved by an editor during the read
    now.remove(QStringLiteral("4")); // cleared during the read

    const TaskFieldsMap merged = mergeLoadedTaskFields(loaded, atStart, now);
    EXPECT_EQ(merged.value(QStringLiteral("1")), values({{"a", "stored1"}}));
    EXPECT_EQ(merged.value(QStringLiteral("2")), values({{"a", "edited2"}}));
    EXPECT_EQ(merged.value(QStringLiteral("3")), values({{"a", "stored3"}})) << "unchanged in the cache: the store wins";
    // Key 4 is left only in the starting snapshot, and the merge must not bring it back from
    // there.
    EXPECT_FALSE(merged.contains(QStringLiteral("4")));
    // With the cache empty before and after, nothing has changed in between and the loaded map
    // comes back whole.
    EXPECT_EQ(mergeLoadedTaskFields(loaded, {}, {}), loaded);
}

// ---- the knowledge base ------------------------------------------------------------------------

namespace {

// The tags are the raw JSON text as stored, which may also be malformed. Without a task or module
// id the file belongs to the cabinet. Creation times run backwards by id, one minute each: file 1
// is from 11:59 and file 9 from 11:51.
Attachment file(qint64 id, const QString &name, const QString &tags, std::optional<qint64> taskId = std::nullopt,
    std::optional<qint64> moduleId = std::nullopt)
{
    Attachment a;
    a.id = id;
    a.name = name;
    a.tags = tags;
    a.taskId = taskId;
    a.moduleItemId = moduleId;
    a.createdAt = kNow.addSecs(-id * 60);
    return a;
}

ModuleItem record(qint64 id, WorkModule module, const QString &title)
{
    ModuleItem m;
    m.id = id;
    m.module = module;
    m.title = title;
    return m;
}

// The ids keep the order of the list, so comparing them checks the order as well as the
// membership.
QList<qint64> idsOf(const KnowledgeList &l)
{
    QList<qint64> ids;
    for (const KnowledgeRow &r : l.shown)
        ids << r.attachment.id;
    return ids;
}

} // namespace

// Nine files go through each filter and query. Unfiltered, the list holds the files tied to a task
// or a record, plus cabinet files with the exact tag 依据. The chips are gathered before the query
// narrows the rows: a query of one bracket shows no file, yet all four chips remain.
TEST(KnowledgeList, ScopeFilterQueryChipsAndSubtitles)
{
    const QList<Attachment> attachments = {
        file(1, QStringLiteral("通知.pdf"), QStringLiteral("[\"依据\",\"通知\"]")),
        file(2, QStringLiteral("草稿.docx"), QStringLiteral("[\"通知\"]")),
        file(3, QStringLiteral("政策.pdf"), QStringLiteral("[\"政策依据\"]")),
        file(4, QStringLiteral("纪要.docx"), QStringLiteral("[\"会议\"]"), 10),
        file(5, QStringLiteral("旧件.pdf"), QStringLiteral("[]"), 99),
        file(6, QStringLiteral("签到.xlsx"), QStringLiteral("[\"签到\",\"会议\"]"), std::nullopt, 20),
        file(7, QStringLiteral("出差单.pdf"), QStringLiteral("not json"), std::nullopt, 77),
        file(8, QStringLiteral("转义.pdf"), QStringLiteral("[\"\\u4f9d\\u636e\"]")),
        file(9, QStringLiteral("[方括号].txt"), QStringLiteral("[]")),
    };
    // Task 10 and record 20 are the only owners passed in. Files 5 and 7 point at ids 99 and 77,
    // so they stay listed while their owner cannot be found.
    QList<Task> tasks = {task(10, QStringLiteral("会议"), kNow)};
    tasks[0].name = QStringLiteral("周例会筹备");
    const QList<ModuleItem> records = {record(20, WorkModule::meeting, QStringLiteral("周例会"))};

    struct Case
    {
        const char *label;
        // Empty means no filter, the two constants select the files of tasks or of modules, and
        // other text is taken as a tag name.
        QString filter;
        // The query can match through the file name or through a tag: 会议 finds files 4 and 6,
        // whose names do not contain it.
        QString query;
        QList<qint64> shown;
        // Chips appear once each, in order of first appearance. Over the whole list file 4 puts 会议
        // before 签到; among module files, file 6 comes first and the two swap.
        QStringList chips;
    } cases[] = {
        // 2 has no 依据; 3 only a longer tag holding it; 9 is a cabinet file without tags. A 依据
        // written with escapes is the same tag.
        {"all", QString(), QString(), {1, 4, 5, 6, 7, 8}, list({"依据", "通知", "会议", "签到"})},
        {"tasks", knowledgeTaskFilter, QString(), {4, 5}, list({"会议"})},
        {"modules", knowledgeModuleFilter, QString(), {6, 7}, list({"签到", "会议"})},
        {"tag 通知", QStringLiteral("通知"), QString(), {1}, list({"依据", "通知"})},
        {"tag 会议", QStringLiteral("会议"), QString(), {4, 6}, list({"会议", "签到"})},
        {"query trimmed, any case", QString(), QStringLiteral("  PDF "), {1, 5, 7, 8}, list({"依据", "通知", "会议", "签到"})},
        {"query equal to a tag", QString(), QStringLiteral("会议"), {4, 6}, list({"依据", "通知", "会议", "签到"})},
        {"blank query", QString(), QStringLiteral("   "), {1, 4, 5, 6, 7, 8}, list({"依据", "通知", "会议", "签到"})},
        {"a bracket matches no JSON text", QString(), QStringLiteral("["), {}, list({"依据", "通知", "会议", "签到"})},
        {"a quote neither", QString(), QStringLiteral("\""), {}, list({"依据", "通知", "会议", "签到"})},
        {"filter and query", knowledgeModuleFilter, QStringLiteral("xlsx"), {6}, list({"签到", "会议"})},
    };
    for (const Case &c : cases) {
        const KnowledgeList l = buildKnowledgeList(attachments, tasks, records, c.filter, c.query);
        EXPECT_EQ(idsOf(l), c.shown) << c.label;
        EXPECT_EQ(l.tagChips, c.chips) << c.label;
    }

    const KnowledgeList all = buildKnowledgeList(attachments, tasks, records, QString(), QString());
    QHash<qint64, QString> subtitles;
    for (const KnowledgeRow &r : all.shown)
        subtitles.insert(r.attachment.id, r.subtitle);
    // File 1 is also tagged 通知, but only 依据 follows the cabinet label.
    EXPECT_EQ(subtitles.value(1), QStringLiteral("文件柜 · 依据"));
    EXPECT_EQ(subtitles.value(4), QStringLiteral("来自任务 · 周例会筹备"));
    EXPECT_EQ(subtitles.value(5), QStringLiteral("来自任务")) << "a task in the recycle bin or gone";
    EXPECT_EQ(subtitles.value(6), QStringLiteral("来自会议 · 周例会"));
    // The module is known only through the record, so without it the general word replaces a label
    // such as 会议.
    EXPECT_EQ(subtitles.value(7), QStringLiteral("来自模块")) << "a record that is gone";
}

// The loop takes its modules from the schema table, so a module added there is covered without
// touching this test. The label's wording is left open; the text before and after it is what gets
// compared.
TEST(KnowledgeList, EveryModuleShowsItsLabel)
{
    for (WorkModule m : kModuleSchemas().keys()) {
        const QList<Attachment> attachments = {file(1, QStringLiteral("a.pdf"), QStringLiteral("[]"), std::nullopt, 5)};
        const KnowledgeList l = buildKnowledgeList(attachments, {}, {record(5, m, QStringLiteral("标题"))}, QString(), QString());
        ASSERT_EQ(l.shown.size(), 1);
        EXPECT_TRUE(l.shown[0].subtitle.startsWith(QStringLiteral("来自")));
        EXPECT_TRUE(l.shown[0].subtitle.endsWith(QStringLiteral(" · 标题"))) << l.shown[0].subtitle.toStdString();
    }
}
