/*
 * Follows weekly report data from tasks and module records to finished document blocks.
 * collectWeeklyMaterial filters by day and chosen category and groups what is left by category and
 * by department; buildWeeklyDoc then fills a template's sections from those groups. The fixture
 * fixes the time at Wednesday 11 March 2026, 10:00, and the range at that week's Monday to Friday.
 * Small builders make the inputs, and titlesOf and namesOf cut results down to strings so that
 * order can be compared. The label and week-range tests pass their dates in and need no fixture.
 */
#include "core/logic/documents/weekly_material.h"

#include "core/db/module_items.h"
#include "core/db/tasks.h"
#include "core/local_time.h"
#include "core/logic/documents/weekly_template.h"
#include "core/models/partner_unit.h"
#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Both a task category and the label of the meeting module, so tasks and meeting records with this
// name land in one group.
const QString kMeeting = QStringLiteral("会议");

// The defaults explain the expected lines further down: an unchanged task reads as in progress and
// as coming from a meeting. The deadline falls three days after assignment, which matters once a
// status depends on it.
Task task(const QString &name, const QString &category, const QDateTime &assigned,
    TaskStatus status = TaskStatus::progress, TaskSource source = TaskSource::meeting)
{
    Task t;
    t.name = name;
    t.category = category;
    t.assignDate = assigned;
    t.deadline = assigned.addDays(3);
    t.status = status;
    t.source = source;
    return t;
}

// The default detail is an empty JSON object, so a record made without one shows just what its
// date and its module's defaults supply.
ModuleItem record(WorkModule module, const QString &title, const QDateTime &date, const QString &detail = "{}")
{
    ModuleItem m;
    m.module = module;
    m.title = title;
    m.date = date;
    m.detail = detail;
    return m;
}

// Keeps the entries' order, so a comparison checks sorting as well as membership.
QStringList titlesOf(const QList<MaterialEntry> &entries)
{
    QStringList out;
    for (const MaterialEntry &e : entries)
        out << e.title;
    return out;
}

QStringList namesOf(const QList<MaterialGroup> &groups)
{
    QStringList out;
    for (const MaterialGroup &g : groups)
        out << g.name;
    return out;
}

// The week of 9 March 2026, read on the Wednesday.
struct WeeklyMaterialTest : ::testing::Test
{
    async::ManualClock clock {at(2026, 3, 11, 10, 0)};
    // Declared after the clock it points to, so it is destroyed first and never outlives it.
    async::ScopedClock scoped {&clock};
    QDateTime start = at(2026, 3, 9);
    // Midnight at the start of Friday, yet the range covers all of that day because collecting
    // goes by calendar day.
    QDateTime end = at(2026, 3, 13);
};

} // namespace

TEST_F(WeeklyMaterialTest, TheWorkedExampleGivesExactlyTheseBlocks)
{
    const QList<Task> tasks {
        task(QStringLiteral("筹备季度工作会议"), kMeeting, at(2026, 3, 9, 9, 0)),
        [] {
            Task t = task(QStringLiteral("印发会议纪要"), QStringLiteral("会议"), at(2026, 3, 10, 15, 0),
                TaskStatus::done, TaskSource::document);
            // The blanks around the remark must be gone from the last expected block.
            t.remark = QStringLiteral("  已分送各科室 ");
            return t;
        }(),
    };
    const WeeklyMaterial material = collectWeeklyMaterial(tasks, {}, start, end, {kMeeting});
    WeeklyTemplate tpl;
    tpl.name = QStringLiteral("示例");
    // The headings jump from 一 to 三 and come out unchanged: section titles are copied, not
    // renumbered.
    tpl.sections = {
        {QStringLiteral("一、本周工作概述"), WeeklySectionSource::summary, QString()},
        {QStringLiteral("三、会议与协调"), WeeklySectionSource::meeting, QString()},
    };

    // The document title is fixed and does not come from the template's name, 示例. The summary
    // counts both entries and the single done one, giving 共 2 项（已办结 1 项）. The meeting section
    // numbers its entries from 1 and writes each as title, state, then details.
    const QList<GovBlock> expected {
        {GovBlockKind::title, QStringLiteral("工作梳理汇总")},
        {GovBlockKind::dateLine, QStringLiteral("（2026年03月09日 — 2026年03月13日）")},
        {GovBlockKind::h1, QStringLiteral("一、本周工作概述")},
        {GovBlockKind::body, QStringLiteral("本期工作涉及会议 共 2 项（已办结 1 项），具体情况如下。")},
        {GovBlockKind::h1, QStringLiteral("三、会议与协调")},
        {GovBlockKind::body, QStringLiteral("1、筹备季度工作会议（推进中）〔来源：会议〕")},
        {GovBlockKind::body, QStringLiteral("2、印发会议纪要（已办结）〔来源：收发文〕〔备注：已分送各科室〕")},
    };
    EXPECT_EQ(buildWeeklyDoc(material, tpl), expected);
}

TEST_F(WeeklyMaterialTest, CollectsFromStartDayToEndDayBothIncluded)
{
    struct Case
    {
        QDateTime assigned;
        bool collected;
    };
    // The rows sit on both edges of the range: one second before Monday is out, Monday 00:00 is
    // in, Friday 23:59 is in and Saturday 00:00 is out.
    const Case cases[] = {
        {at(2026, 3, 8, 23, 59, 59), false},
        {at(2026, 3, 9, 0, 0), true},
        {at(2026, 3, 13, 23, 59), true},
        {at(2026, 3, 14, 0, 0), false},
    };
    for (const Case &c : cases) {
        const auto m = collectWeeklyMaterial({task("t", kMeeting, c.assigned)}, {}, start, end, {kMeeting});
        // Asking for a category that has no group gives an empty list, so the rows that expect
        // nothing need no separate check.
        EXPECT_EQ(m.entriesOfCategory(kMeeting).size(), c.collected ? 1 : 0) << c.assigned.toString().toStdString();
    }
    // A range that runs backwards holds nothing.
    const auto backwards = collectWeeklyMaterial({task("t", kMeeting, at(2026, 3, 10))}, {}, end, start, {kMeeting});
    EXPECT_TRUE(backwards.byCategory.isEmpty());
    // The ends are kept as given and not swapped into order.
    EXPECT_EQ(backwards.start, end);
    EXPECT_EQ(backwards.end, start);
}

TEST_F(WeeklyMaterialTest, OnlyChosenCategoriesAndNeverSchedules)
{
    // The second task has a blank category, which is filed under 未分类.
    const QList<Task> tasks {task(QStringLiteral("开会"), kMeeting, at(2026, 3, 10)),
        task(QStringLiteral("无类"), QStringLiteral("  "), at(2026, 3, 10))};
    const QList<ModuleItem> records {
        record(WorkModule::meeting, QStringLiteral("周例会"), at(2026, 3, 10, 9, 0)),
        record(WorkModule::schedule, QStringLiteral("日程"), at(2026, 3, 10)),
        record(WorkModule::duty, QStringLiteral("值班"), at(2026, 3, 11)),
    };

    struct Case
    {
        QStringList categories;
        QStringList groups;
        QStringList firstGroupTitles;
    };
    // Groups follow the order of the chosen names, and a chosen name without entries makes no
    // group. Choosing 值班 and 日程 therefore gives one group: the duty record is collected, but the
    // schedule record stays out even when its label is asked for.
    const Case cases[] = {
        // The meeting task is left out with its category, though its records are in range.
        {{QStringLiteral("公文")}, {}, {}},
        {{kMeeting}, {kMeeting}, {QStringLiteral("开会"), QStringLiteral("周例会")}},
        {{QStringLiteral("值班"), QStringLiteral("日程")}, {QStringLiteral("值班")}, {QStringLiteral("值班")}},
        {{QStringLiteral("未分类")}, {QStringLiteral("未分类")}, {QStringLiteral("无类")}},
        // A name given twice keeps its first place, once.
        {{kMeeting, QStringLiteral("值班"), kMeeting}, {kMeeting, QStringLiteral("值班")},
            {QStringLiteral("开会"), QStringLiteral("周例会")}},
    };
    for (const Case &c : cases) {
        const auto m = collectWeeklyMaterial(tasks, records, start, end, c.categories);
        EXPECT_EQ(namesOf(m.byCategory), c.groups) << c.categories.join(',').toStdString();
        // first() needs a non-empty list, and the first row expects no groups.
        if (!c.groups.isEmpty()) {
            EXPECT_EQ(titlesOf(m.byCategory.first().entries), c.firstGroupTitles);
        }
    }
    // Tasks without a category can be collected by that name, but the name is not offered as an
    // option.
    EXPECT_FALSE(weeklyCategoryOptions(tasks).contains(QStringLiteral("未分类")));
}

TEST_F(WeeklyMaterialTest, EntriesSortByDateAndEqualDatesKeepTheirOrder)
{
    // 甲 is a day earlier and moves to the front. 乙, 丙 and the record share one time, so they keep
    // their input order, with tasks ahead of records. An unstable sort could break this.
    const QList<Task> tasks {
        task(QStringLiteral("乙"), kMeeting, at(2026, 3, 11, 9, 0)),
        task(QStringLiteral("甲"), kMeeting, at(2026, 3, 10, 9, 0)),
        task(QStringLiteral("丙"), kMeeting, at(2026, 3, 11, 9, 0)),
    };
    const QList<ModuleItem> records {record(WorkModule::meeting, QStringLiteral("会"), at(2026, 3, 11, 9, 0))};
    const auto m = collectWeeklyMaterial(tasks, records, start, end, {kMeeting});
    EXPECT_EQ(titlesOf(m.entriesOfCategory(kMeeting)),
        (QStringList {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("会")}));
}

TEST_F(WeeklyMaterialTest, DepartmentsOrderByTheirEarliestEntry)
{
    auto inDept = [](const QString &name, const QDateTime &d, const QString &dept) {
        Task t = task(name, QStringLiteral("任务"), d);
        t.department = dept;
        return t;
    };
    // 办公室 has entries on the 12th and the 9th, so its earliest date puts it first, although 综合科
    // and 财务科 both begin before a1. Those two tie on the 10th and keep their input order. Names
    // are trimmed before grouping, which joins a1 and a2, and a blank or unset department makes no
    // group.
    const QList<Task> tasks {
        inDept(QStringLiteral("a1"), at(2026, 3, 12), QStringLiteral("  办公室 ")),
        inDept(QStringLiteral("b1"), at(2026, 3, 10), QStringLiteral("综合科")),
        inDept(QStringLiteral("c1"), at(2026, 3, 10), QStringLiteral("财务科")),
        inDept(QStringLiteral("a2"), at(2026, 3, 9), QStringLiteral("办公室")),
        inDept(QStringLiteral("x"), at(2026, 3, 9), QStringLiteral("   ")),
        task(QStringLiteral("y"), QStringLiteral("任务"), at(2026, 3, 9)),
    };
    const auto m = collectWeeklyMaterial(tasks, {}, start, end, {QStringLiteral("任务")});
    EXPECT_EQ(namesOf(m.byDepartment),
        (QStringList {QStringLiteral("办公室"), QStringLiteral("综合科"), QStringLiteral("财务科")}));
    // Inside a department the entries are again sorted by date, so a2 comes before a1.
    EXPECT_EQ(titlesOf(m.byDepartment.first().entries), (QStringList {QStringLiteral("a2"), QStringLiteral("a1")}));
}

TEST_F(WeeklyMaterialTest, TaskEntryStatesAndDetails)
{
    auto unit = [](const QString &name) {
        PartnerUnit u;
        u.name = name;
        return u;
    };
    const QList<PartnerUnit> threeUnits {
        unit(QStringLiteral("甲局")), unit(QStringLiteral("乙局")), unit(QStringLiteral("丙局"))};
    // QList shares its data until written to, so marking units here leaves threeUnits untouched.
    QList<PartnerUnit> twoReceived = threeUnits;
    twoReceived[0].received = true;
    twoReceived[1].received = true;

    Task base = task(
        QStringLiteral("报送材料"), QStringLiteral("任务"), at(2026, 3, 9), TaskStatus::progress, TaskSource::wechat);

    // Each row changes its own copy of the base task, so no change leaks into the next row.
    struct Case
    {
        const char *what;
        std::function<void(Task &)> change;
        QString line;
    };
    // The partner detail gives the number of units and adds names only for those that have
    // answered. Text that cannot be read as a partner list drops the detail and leaves the rest of
    // the line intact.
    const Case cases[] = {
        {"plain", [](Task &) {}, QStringLiteral("报送材料（推进中）〔来源：微信〕")},
        {"remark and summary trimmed",
            [](Task &t) {
                t.remark = QStringLiteral("\u3000催办 ");
                t.workSummary = QStringLiteral(" 已报 ");
                t.status = TaskStatus::done;
            },
            QStringLiteral("报送材料（已办结）〔来源：微信〕〔备注：催办〕〔小结：已报〕")},
        {"blank remark left out", [](Task &t) { t.remark = QStringLiteral("  \u3000"); },
            QStringLiteral("报送材料（推进中）〔来源：微信〕")},
        {"overdue since yesterday",
            [](Task &t) {
                t.status = TaskStatus::overdue;
                // From 18:00 on the 10th to the fixture's 10:00 on the 11th is just 16 hours, yet
                // it counts as 1 day: overdue time goes by dates, not by full 24-hour spans.
                t.deadline = at(2026, 3, 10, 18, 0);
            },
            QStringLiteral("报送材料（已超期（超期 1 天））〔来源：微信〕")},
        {"three partners none received", [&](Task &t) { t.partners = PartnerUnit::listToJson(threeUnits); },
            QStringLiteral("报送材料（推进中）〔来源：微信〕〔配合单位 3 家〕")},
        {"two received", [&](Task &t) { t.partners = PartnerUnit::listToJson(twoReceived); },
            QStringLiteral("报送材料（推进中）〔来源：微信〕〔配合单位 3 家，甲局、乙局已反馈〕")},
        {"unreadable partners", [](Task &t) { t.partners = QStringLiteral("{oops"); },
            QStringLiteral("报送材料（推进中）〔来源：微信〕")},
    };
    for (const Case &c : cases) {
        Task t = base;
        c.change(t);
        // The time is passed in, so the overdue count depends on the argument given here.
        const MaterialEntry e = taskToEntry(t, clock.now());
        EXPECT_EQ(e.line(), c.line) << c.what;
        EXPECT_EQ(e.kind, QStringLiteral("task"));
        // The line joins details with no separator, so each one must bring its own pair of
        // brackets.
        for (const QString &d : e.details)
            EXPECT_TRUE(d.startsWith(u'〔') && d.endsWith(u'〕')) << c.what;
    }
}

TEST_F(WeeklyMaterialTest, ModuleEntryDetails)
{
    // Meeting and seal entries print this time, which comes from the record's date and not from
    // its detail JSON. That is why the meeting row with unreadable detail still shows it.
    const QDateTime when = at(2026, 3, 9, 14, 30);
    struct Case
    {
        WorkModule module;
        QString detail;
        QString line;
    };
    // Text fields that are empty, null or absent leave no detail, and a number such as 12 prints
    // as text. The car tag needs exactly 是, so a leading blank suppresses it. For supplies, 入库 and
    // 1 stand in only for absent keys: a kind that is present but empty stays empty, and a
    // quantity keeps its blanks. Duty records show the title alone.
    const Case cases[] = {
        {WorkModule::meeting, R"({"place":" 三楼会议室 ","receiver":"","remark":"带材料"})",
            QStringLiteral("周例会〔会议时间：03-09 14:30〕〔地点：三楼会议室〕〔备注：带材料〕")},
        {WorkModule::meeting, "not json", QStringLiteral("周例会〔会议时间：03-09 14:30〕")},
        {WorkModule::document, R"({"no":12,"direction":"收文","sourceUnit":"市局","docKind":"通知","remark":null})",
            QStringLiteral("周例会〔编号：12〕〔类型：收文〕〔来源单位：市局〕〔文种：通知〕")},
        {WorkModule::trip, R"({"type":"调研","place":"县里","members":"张三","summary":"走访","useCar":"是"})",
            QStringLiteral("周例会〔类型：调研〕〔地点：县里〕〔参与人员：张三〕〔摘要：走访〕〔用车〕")},
        {WorkModule::trip, R"({"useCar":" 是","remark":"当天返回"})", QStringLiteral("周例会〔备注：当天返回〕")},
        {WorkModule::seal, R"({"user":"李四","approver":"王五"})",
            QStringLiteral("周例会〔用章人：李四〕〔审批人：王五〕〔时间：03-09 14:30〕")},
        {WorkModule::supply, "{}", QStringLiteral("周例会〔入库 × 1〕")},
        {WorkModule::supply, R"({"kind":"","spec":"A4","qty":" 5 ","handler":"赵六"})",
            QStringLiteral("周例会〔规格：A4〕〔 ×  5 〕〔经手人：赵六〕")},
        {WorkModule::duty, R"({"person":"张三"})", QStringLiteral("周例会")},
    };
    for (const Case &c : cases) {
        const MaterialEntry e = moduleToEntry(record(c.module, QStringLiteral("周例会"), when, c.detail));
        EXPECT_EQ(e.line(), c.line) << c.detail.toStdString();
        EXPECT_EQ(e.kind, enumName(c.module));
        // The category is the module's label, the same text a caller passes to choose these
        // records.
        EXPECT_EQ(e.category, enumLabel(c.module));
        EXPECT_FALSE(e.department);
        // With no state, the line goes straight from the title to the details.
        EXPECT_TRUE(e.state.isEmpty());
    }
}

TEST_F(WeeklyMaterialTest, CategoryOptionsAppendTheFiveModules)
{
    const QList<Task> tasks {task("a", QStringLiteral(" 调研 "), at(2026, 3, 9)), task("b", "", at(2026, 3, 9)),
        task("c", kMeeting, at(2026, 3, 9)), task("d", QStringLiteral("调研"), at(2026, 3, 9))};
    // Names are trimmed, blank ones skipped and repeats dropped, in order of first appearance:
    // both spellings of 调研 become one entry.
    EXPECT_EQ(distinctTaskCategories(tasks), (QStringList {QStringLiteral("调研"), kMeeting}));
    // The module labels are appended without checking against the task categories, so 会议 appears
    // twice here. Choosing it twice is harmless, since collecting keeps a repeated name once.
    EXPECT_EQ(weeklyCategoryOptions(tasks),
        (QStringList {QStringLiteral("调研"), kMeeting, kMeeting, QStringLiteral("公文"), QStringLiteral("外出"),
            QStringLiteral("用章"), QStringLiteral("物资")}));
}

TEST(WeeklyLabels, DayAndDateLabelsAndFileName)
{
    EXPECT_EQ(weekDayLabel(at(2026, 3, 9, 18, 0)), QStringLiteral("03-09 周一"));
    EXPECT_EQ(weekDayLabel(at(2026, 3, 15)), QStringLiteral("03-15 周日"));
    EXPECT_EQ(weekDateLabel(at(2026, 3, 9), at(2026, 3, 13)), QStringLiteral("2026年03月09日 — 2026年03月13日"));
    EXPECT_EQ(weeklyDocxFileName(at(2026, 3, 9), at(2026, 3, 13)), QStringLiteral("周报_2026-03-09_03-13.docx"));
    // Only the first date carries a year, so a week across New Year ends in plain 01-01.
    EXPECT_EQ(weeklyDocxFileName(at(2026, 12, 28), at(2027, 1, 1)), QStringLiteral("周报_2026-12-28_01-01.docx"));
}

TEST(WeeklyLabels, MondayAndTheDefaultRange)
{
    struct Case
    {
        QDateTime now;
        QDateTime monday;
    };
    // Monday maps to itself and Sunday goes back six days. 1 January 2026 is a Thursday, so three
    // days back crosses into 2025.
    const Case cases[] = {
        {at(2026, 3, 9, 0, 0), at(2026, 3, 9)},
        {at(2026, 3, 11, 12, 0), at(2026, 3, 9)},
        {at(2026, 3, 15, 21, 30), at(2026, 3, 9)}, // Sunday evening: the week that ends that day
        {at(2026, 1, 1, 8, 0), at(2025, 12, 29)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mondayOf(c.now), c.monday);
        const auto [from, to] = defaultWeekRange(c.now);
        EXPECT_EQ(from, c.monday);
        // Four days after Monday is Friday, so the default range leaves out the weekend.
        EXPECT_EQ(to, c.monday.addDays(4));
        EXPECT_EQ(to.time(), QTime(0, 0));
    }
}

TEST_F(WeeklyMaterialTest, SectionSourcesFillTheirBodies)
{
    const QList<Task> tasks {task(QStringLiteral("督办"), QStringLiteral("任务"), at(2026, 3, 9), TaskStatus::done)};
    const QList<ModuleItem> records {
        record(WorkModule::meeting, QStringLiteral("例会"), at(2026, 3, 10, 9, 0)),
        record(WorkModule::supply, QStringLiteral("领纸"), at(2026, 3, 11, 10, 0)),
    };
    // The order of the names here sets the order in the summary sentence and in the verbose
    // section below.
    const auto m
        = collectWeeklyMaterial(tasks, records, start, end, {QStringLiteral("任务"), kMeeting, QStringLiteral("物资")});
    const auto empty = collectWeeklyMaterial({}, {}, start, end, {kMeeting});

    // Builds a document with one section of the given source and returns that section's body
    // texts, so each source can be checked alone.
    auto bodies = [](const WeeklyMaterial &material, WeeklySectionSource source) {
        WeeklyTemplate tpl {QStringLiteral("t"), {{QStringLiteral("节"), source, QString()}}};
        QStringList out;
        const QList<GovBlock> blocks = buildWeeklyDoc(material, tpl);
        // The first three blocks are the title, the date line and the section heading; body text
        // begins at index 3.
        for (qsizetype i = 3; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].kind, GovBlockKind::body);
            out << blocks[i].text;
        }
        return out;
    };

    // Module records count in their categories; a category of records alone shows no done count.
    EXPECT_EQ(bodies(m, WeeklySectionSource::summary),
        QStringList {
            QStringLiteral("本期工作涉及任务 共 1 项（已办结 1 项）、会议 共 1 项、物资 共 1 项，具体情况如下。")});
    EXPECT_EQ(bodies(empty, WeeklySectionSource::summary), QStringList {QStringLiteral("（本期无相关记录）")});
    // Each category opens with a line of its own name, and numbering starts again at 1 beneath it.
    EXPECT_EQ(bodies(m, WeeklySectionSource::tasksVerbose),
        (QStringList {QStringLiteral("任务："), QStringLiteral("1、督办（已办结）〔来源：会议〕"),
            QStringLiteral("会议："), QStringLiteral("1、例会〔会议时间：03-10 09:00〕"), QStringLiteral("物资："),
            QStringLiteral("1、领纸〔入库 × 1〕")}));
    EXPECT_EQ(bodies(empty, WeeklySectionSource::tasksVerbose), QStringList {QStringLiteral("（本期无相关记录）")});
    // A section tied to one module lists its entries without a name line.
    EXPECT_EQ(bodies(m, WeeklySectionSource::supply), QStringList {QStringLiteral("1、领纸〔入库 × 1〕")});
    EXPECT_EQ(bodies(m, WeeklySectionSource::seal), QStringList {QStringLiteral("（本期无相关记录）")});
    // An empty department section has its own wording, different from the general text for no
    // records.
    EXPECT_EQ(bodies(m, WeeklySectionSource::department), QStringList {QStringLiteral("（本期无分科任务）")});
    // A manual section gets a placeholder even though there is material, because its text is not
    // drawn from the records.
    EXPECT_EQ(bodies(m, WeeklySectionSource::manual), QStringList {QStringLiteral("（待补充）")});

    // The same task with a department set now fills the section that was empty above, laid out
    // like the verbose one: name line first, then numbered entries.
    Task withDept = tasks.first();
    withDept.department = QStringLiteral("办公室");
    const auto dm = collectWeeklyMaterial({withDept}, {}, start, end, {QStringLiteral("任务")});
    EXPECT_EQ(bodies(dm, WeeklySectionSource::department),
        (QStringList {QStringLiteral("办公室："), QStringLiteral("1、督办（已办结）〔来源：会议〕")}));

    // No sections: the title and the date line only.
    EXPECT_EQ(buildWeeklyDoc(m, WeeklyTemplate {QStringLiteral("空"), {}}).size(), 2);
}
