/*
 * Checks how rows turn into column maps and back, and how partial rows for inserts and updates are
 * built, without opening a database. A record goes out through toColumns, as name and value pairs
 * in table order, and comes back through fromColumns, which converts each value and throws on most
 * bad ones. Companions hold fields that may be absent, and only the present ones reach the column
 * map. The tests share no state: the task tests start from a fresh sample, and the small helpers
 * look up, list or swap columns by name.
 */
#include "core/db/app_settings.h"
#include "core/db/attachments.h"
#include "core/db/cabinet_tags.h"
#include "core/db/deleted_records.h"
#include "core/db/folders.h"
#include "core/db/module_items.h"
#include "core/db/task_logs.h"
#include "core/db/tasks.h"

#include "core/local_time.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// completedAt is the only optional field left unset, which the column counts further down depend
// on. All times are whole seconds, so the task survives a round trip unchanged.
Task sampleTask()
{
    Task t;
    t.id = 42;
    t.name = QStringLiteral("报送材料");
    t.category = QStringLiteral("任务");
    t.source = TaskSource::wechat;
    t.assignDate = at(2026, 3, 2);
    t.deadline = at(2026, 3, 9, 18, 0);
    t.partners = QStringLiteral("[]");
    t.stages = QStringLiteral("[]");
    t.checklist = QStringLiteral("[]");
    t.status = TaskStatus::overdue;
    t.priority = TaskPriority::high;
    t.progress = 40;
    t.department = QStringLiteral("办公室");
    t.deletedAt = at(2026, 3, 5, 8, 0);
    t.createdAt = at(2026, 3, 2, 9, 0);
    t.updatedAt = at(2026, 3, 4, 9, 0);
    t.repeatRule = QStringLiteral("weekly");
    t.repeatCount = 2;
    return t;
}

// Keeps the map's order, so comparing the result checks order as well as content.
QStringList namesOf(const ColumnMap &map)
{
    QStringList out;
    for (const ColumnEntry &e : map)
        out << QLatin1String(e.name);
    return out;
}

// Null means the column isn't in the map, which is different from a column present with a NULL
// value. The pointer leads into the map, so with a temporary map it may be used only within the
// same expression.
const ColumnValue *find(const ColumnMap &map, const char *name)
{
    for (const ColumnEntry &e : map) {
        if (QLatin1String(e.name) == QLatin1String(name))
            return &e.value;
    }
    return nullptr;
}

// Works on its own copy, so one good row can serve for many bad variants. A name that matches no
// column returns the map unchanged.
ColumnMap replaced(ColumnMap map, const char *name, ColumnValue v)
{
    for (ColumnEntry &e : map) {
        if (QLatin1String(e.name) == QLatin1String(name))
            e.value = v;
    }
    return map;
}

} // namespace

TEST(CompanionValue, AbsentPresentAndNull)
{
    Value<QString> absent;
    EXPECT_FALSE(absent.present());
    EXPECT_EQ(absent, Value<QString>::absent());
    Value<QString> name = QStringLiteral("x");
    EXPECT_TRUE(name.present());
    EXPECT_EQ(name.value(), QStringLiteral("x"));
    EXPECT_EQ(name, Value<QString>::of(QStringLiteral("x")));
    EXPECT_NE(name, absent);
    // The two layers differ: a present value holding nullopt means "write NULL", while an absent
    // one means "leave the column alone". The last check keeps them from comparing equal.
    Value<std::optional<QString>> cleared = std::nullopt;
    EXPECT_TRUE(cleared.present());
    EXPECT_FALSE(cleared.value().has_value());
    EXPECT_NE(cleared, Value<std::optional<QString>>());
}

TEST(RowRecords, ColumnsOfEveryTableInOrder)
{
    struct Case
    {
        QStringList names;
        const char *expected;
    };
    // The literals of a long list are joined by the compiler, so each piece but the last needs its
    // trailing space.
    const Case cases[] = {
        {columns::columnNames(tasksColumns),
            "id name category source assign_date deadline assigner partners stages checklist status priority remark "
            "work_summary progress code department deleted_at created_at updated_at completed_at repeat_rule "
            "repeat_count"},
        {columns::columnNames(taskLogsColumns), "id task_id timestamp type content"},
        {columns::columnNames(attachmentsColumns),
            "id task_id name path tags is_image created_at remote_url updated_at module_item_id folder_id due_date "
            "star_flag red_flag opens last_open_at done_flag ignore_flag due_source"},
        {columns::columnNames(cabinetTagsColumns), "name created_at"},
        {columns::columnNames(moduleItemsColumns), "id module title date status detail created_at updated_at"},
        {columns::columnNames(deletedRecordsColumns), "id kind remote_id deleted_at"},
        {columns::columnNames(appSettingsColumns), "key value"},
        {columns::columnNames(foldersColumns), "id parent_id name sort_order red_flag created_at updated_at"},
    };
    // Joining the names into one text compares their number, spelling and order at once.
    for (const Case &c : cases)
        EXPECT_EQ(c.names.join(QLatin1Char(' ')), QLatin1String(c.expected));
}

TEST(RowRecords, EqualWhenEveryFieldIsEqual)
{
    const Task a = sampleTask();
    Task b = sampleTask();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // A single second in a single field is enough to make the rows differ.
    b.updatedAt = b.updatedAt.addSecs(1);
    EXPECT_NE(a, b);
    // The first and third tasks are equal and fall together, and b stays apart, which leaves two.
    // This needs equality and hash to agree.
    QSet<Task> set {a, b, sampleTask()};
    EXPECT_EQ(set.size(), 2);
}

TEST(RowRecords, CopyWithCanClearOptionalFields)
{
    const Task t = sampleTask();
    // Naming the field with nullopt clears it; a field that isn't named keeps its value, as the
    // second copy shows.
    const Task restored = t.copyWith({.deletedAt = std::nullopt});
    EXPECT_FALSE(restored.deletedAt);
    EXPECT_EQ(restored.name, t.name);
    const Task renamed = t.copyWith({.name = QStringLiteral("新名"), .status = TaskStatus::done});
    EXPECT_EQ(renamed.name, QStringLiteral("新名"));
    EXPECT_EQ(renamed.status, TaskStatus::done);
    EXPECT_EQ(renamed.deletedAt, t.deletedAt); // not mentioned, kept
    EXPECT_EQ(renamed.department, t.department);
    // With no field named, the copy equals the original.
    EXPECT_EQ(t.copyWith({}), t);

    ModuleItem m;
    m.module = WorkModule::trip;
    m.title = QStringLiteral("出差");
    const ModuleItem m2 = m.copyWith({.title = QStringLiteral("外出调研"), .detail = QStringLiteral("{\"a\":1}")});
    EXPECT_EQ(m2.title, QStringLiteral("外出调研"));
    EXPECT_EQ(m2.module, WorkModule::trip);
    EXPECT_EQ(m2.detail, QStringLiteral("{\"a\":1}"));
}

TEST(RowRecords, ToColumnsLeavesOutOrNullsMissingOptionals)
{
    Task t = sampleTask();
    t.completedAt.reset();
    // The flag decides what happens to an empty optional: true leaves the column out, false writes
    // it as NULL.
    const ColumnMap absent = t.toColumns(true);
    const ColumnMap nulls = t.toColumns(false);
    EXPECT_EQ(find(absent, "completed_at"), nullptr);
    ASSERT_NE(find(nulls, "completed_at"), nullptr);
    // std::monostate is how a column map holds NULL.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*find(nulls, "completed_at")));
    // The table has 23 columns, and completed_at is the one missing from the shorter map.
    EXPECT_EQ(nulls.size(), 23);
    EXPECT_EQ(absent.size(), 22);
    EXPECT_EQ(namesOf(nulls), columns::columnNames(tasksColumns));
    // Enumerations are stored by name, dates as seconds since the epoch and counts as 64-bit
    // integers. The expected values are built with those exact types because a variant compares
    // its type as well as its content.
    EXPECT_EQ(*find(nulls, "status"), ColumnValue(QStringLiteral("overdue")));
    EXPECT_EQ(*find(nulls, "source"), ColumnValue(QStringLiteral("wechat")));
    EXPECT_EQ(*find(nulls, "deadline"), ColumnValue(at(2026, 3, 9, 18, 0).toSecsSinceEpoch()));
    EXPECT_EQ(*find(nulls, "repeat_count"), ColumnValue(qint64(2)));
}

TEST(RowRecords, RoundTripThroughColumnsKeepsWholeSeconds)
{
    Task t = sampleTask();
    EXPECT_EQ(Task::fromColumns(t.toColumns(false)), t);
    // The 750 milliseconds are dropped on the way out, not rounded: 10:15:30.750 comes back as
    // 10:15:30.
    t.deadline = at(2026, 3, 9, 10, 15, 30, 750);
    const Task back = Task::fromColumns(t.toColumns(false));
    EXPECT_EQ(back.deadline, at(2026, 3, 9, 10, 15, 30));
    // Read back in the device's own zone: the local wall time of that instant.
    EXPECT_EQ(back.deadline.date(), QDate(2026, 3, 9));
    EXPECT_EQ(back.deadline.time(), QTime(10, 15, 30));
    // Equal instants can carry different offsets, so the offset is compared separately.
    EXPECT_EQ(back.deadline.offsetFromUtc(), at(2026, 3, 9, 10, 15, 30).offsetFromUtc());

    Attachment a;
    a.id = 3;
    a.name = QStringLiteral("通知.docx");
    a.path = QString();
    a.tags = QStringLiteral("[]");
    a.isImage = true;
    a.createdAt = at(2026, 1, 1);
    a.updatedAt = at(2026, 1, 2);
    a.folderId = QStringLiteral("cabinet-root");
    a.dueDate = at(2026, 2, 1);
    a.redFlag = true;
    a.opens = 4;
    a.dueSource = QStringLiteral("manual");
    EXPECT_EQ(Attachment::fromColumns(a.toColumns(false)), a);
    // Booleans are written as the integers 1 and 0.
    EXPECT_EQ(*find(a.toColumns(false), "is_image"), ColumnValue(qint64(1)));
    EXPECT_EQ(*find(a.toColumns(false), "star_flag"), ColumnValue(qint64(0)));

    Folder f {.id = QStringLiteral("fl-1"),
        .parentId = QStringLiteral("cabinet-root"),
        .name = QStringLiteral("合同"),
        .sortOrder = 2,
        .redFlag = false,
        .createdAt = 1741483800123,
        .updatedAt = 1741483800456};
    EXPECT_EQ(Folder::fromColumns(f.toColumns(false)), f);
    // Folder times are plain millisecond numbers, not dates, so the trailing 123 survives where a
    // date column would lose it.
    EXPECT_EQ(*find(f.toColumns(false), "created_at"), ColumnValue(qint64(1741483800123)));

    const TaskLog log {.id = 1,
        .taskId = 42,
        .timestamp = at(2026, 3, 9, 9),
        .type = LogType::feedback,
        .content = QStringLiteral("已回复")};
    EXPECT_EQ(TaskLog::fromColumns(log.toColumns(false)), log);
    const DeletedRecord del {.id = 1, .kind = QStringLiteral("task"), .remoteId = 42, .deletedAt = at(2026, 3, 9)};
    // This record and the two after it set all their columns, so a map without empty optionals
    // lacks nothing when read back.
    EXPECT_EQ(DeletedRecord::fromColumns(del.toColumns(true)), del);
    const CabinetTag tag {.name = QStringLiteral("合同"), .createdAt = at(2026, 3, 9)};
    EXPECT_EQ(CabinetTag::fromColumns(tag.toColumns(true)), tag);
    const AppSetting setting {.key = QStringLiteral("sync_kv_reminder_snooze"), .value = QStringLiteral("{}")};
    EXPECT_EQ(AppSetting::fromColumns(setting.toColumns(true)), setting);
}

TEST(RowRecords, ReadingIsStrictAboutEnumerationsAndTypes)
{
    // Each check below changes one column of this valid row, so a failure can only come from that
    // column.
    const ColumnMap row = sampleTask().toColumns(false);
    // status: anything but done and overdue reads as progress
    EXPECT_EQ(Task::fromColumns(replaced(row, "status", QString())).status, TaskStatus::progress);
    // Names are matched with their case: "Done" isn't done and falls back to progress.
    EXPECT_EQ(Task::fromColumns(replaced(row, "status", QStringLiteral("Done"))).status, TaskStatus::progress);
    EXPECT_EQ(Task::fromColumns(replaced(row, "status", QStringLiteral("done"))).status, TaskStatus::done);
    // other enumerations: a name no member has fails the read
    EXPECT_THROW(Task::fromColumns(replaced(row, "priority", QStringLiteral("urgent"))), NoSuchElementError);
    // Only status has a fallback value; an unknown source or priority stops the read.
    EXPECT_THROW(Task::fromColumns(replaced(row, "source", QStringLiteral("fax"))), NoSuchElementError);
    // NULL or the wrong kind of value in a NOT NULL column
    EXPECT_THROW(Task::fromColumns(replaced(row, "name", ColumnValue())), ColumnReadError);
    // Text in a date column is refused, not parsed.
    EXPECT_THROW(Task::fromColumns(replaced(row, "deadline", QStringLiteral("tomorrow"))), ColumnReadError);
    // booleans: 0 is false, anything else true
    ModuleItem m {.id = 1,
        .module = WorkModule::duty,
        .title = QStringLiteral("值班"),
        .date = at(2026, 3, 9),
        .status = TaskStatus::progress,
        .detail = QStringLiteral("{}"),
        .createdAt = at(2026, 3, 9),
        .updatedAt = at(2026, 3, 9)};
    EXPECT_THROW(
        ModuleItem::fromColumns(replaced(m.toColumns(false), "module", QStringLiteral("Meeting"))), NoSuchElementError);
    Attachment a;
    a.name = QStringLiteral("a");
    EXPECT_TRUE(Attachment::fromColumns(replaced(a.toColumns(false), "done_flag", qint64(2))).doneFlag);
    // Catching by the base type shows that callers can handle a failed read as an AppError and
    // have a message to show. That it throws at all is checked above.
    try {
        Task::fromColumns(replaced(row, "priority", QStringLiteral("urgent")));
    } catch (const AppError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

TEST(Companions, UpdateWritesOnlyPresentColumnsInColumnOrder)
{
    TasksCompanion c;
    // Set in the opposite order to the table's, so the result shows that column order, not order
    // of assignment, decides.
    c.updatedAt = at(2026, 3, 9, 10, 0);
    c.status = TaskStatus::done;
    const ColumnMap cols = c.toColumns();
    ASSERT_EQ(cols.size(), 2);
    EXPECT_EQ(namesOf(cols), (QStringList {"status", "updated_at"}));
    EXPECT_EQ(cols[0].value, ColumnValue(QStringLiteral("done")));

    TasksCompanion clear;
    // Clearing a column still counts as writing it: the map has one entry, holding NULL.
    clear.department = std::nullopt;
    ASSERT_EQ(clear.toColumns().size(), 1);
    EXPECT_EQ(clear.toColumns()[0], (ColumnEntry {"department", ColumnValue()}));
    // An untouched companion yields no columns at all.
    EXPECT_TRUE(TasksCompanion().toColumns().isEmpty());
}

TEST(Companions, InsertGivesTheRequiredColumns)
{
    const auto c = TasksCompanion::insert(QStringLiteral("任务一"), TaskSource::oral, at(2026, 3, 9), at(2026, 3, 10),
        TaskStatus::progress, TaskPriority::mid);
    EXPECT_TRUE(c.missingRequired().isEmpty());
    // Only the six given columns appear, again in table order.
    EXPECT_EQ(
        namesOf(c.toColumns()), (QStringList {"name", "source", "assign_date", "deadline", "status", "priority"}));
    EXPECT_FALSE(c.category.present()); // left to the column default

    // An empty companion reports every column that insert asks for, in the same order.
    EXPECT_EQ(TasksCompanion().missingRequired(),
        (QStringList {"name", "source", "assign_date", "deadline", "status", "priority"}));
    EXPECT_EQ(TaskLogsCompanion().missingRequired(), (QStringList {"task_id", "type", "content"}));
    EXPECT_EQ(AttachmentsCompanion().missingRequired(), (QStringList {"name", "path"}));
    EXPECT_EQ(CabinetTagsCompanion().missingRequired(), QStringList {"name"});
    EXPECT_EQ(ModuleItemsCompanion().missingRequired(), (QStringList {"module", "title", "date", "status"}));
    EXPECT_EQ(DeletedRecordsCompanion().missingRequired(), (QStringList {"kind", "remote_id"}));
    EXPECT_EQ(AppSettingsCompanion().missingRequired(), (QStringList {"key", "value"}));
    // Folders are the one table whose id the caller must supply, along with both times; the other
    // tables with an id don't list it.
    EXPECT_EQ(FoldersCompanion().missingRequired(), (QStringList {"id", "name", "created_at", "updated_at"}));

    EXPECT_TRUE(TaskLogsCompanion::insert(1, LogType::plan, QStringLiteral("下一步")).missingRequired().isEmpty());
    // A null string passes for the path, since the check asks whether a value was given, not what
    // it holds.
    EXPECT_TRUE(AttachmentsCompanion::insert(QStringLiteral("a.png"), QString()).missingRequired().isEmpty());
    EXPECT_TRUE(ModuleItemsCompanion::insert(WorkModule::seal, QStringLiteral("用章"), at(2026, 3, 9), TaskStatus::done)
                    .missingRequired()
                    .isEmpty());
    EXPECT_TRUE(DeletedRecordsCompanion::insert(QStringLiteral("task"), 42).missingRequired().isEmpty());
    EXPECT_TRUE(AppSettingsCompanion::insert(QStringLiteral("k"), QStringLiteral("v")).missingRequired().isEmpty());
    EXPECT_TRUE(
        FoldersCompanion::insert(QStringLiteral("fl-1"), QStringLiteral("合同"), 1, 1).missingRequired().isEmpty());
}

TEST(Companions, CopyWithReplacesOnlyTheGivenFields)
{
    auto local = AttachmentsCompanion::insert(QStringLiteral("a.png"), QStringLiteral("/docs/a.png"));
    local.remoteUrl = QStringLiteral("old.png");
    local.isImage = true;
    AttachmentsCompanion incoming;
    incoming.remoteUrl = QStringLiteral("new.png");
    // Present but null, so the merge must overwrite with NULL instead of treating it as not given.
    incoming.taskId = std::nullopt;
    const auto merged = local.copyWith(incoming);
    EXPECT_EQ(merged.name, local.name);
    EXPECT_EQ(merged.path, local.path);
    EXPECT_EQ(merged.isImage, local.isImage);
    EXPECT_EQ(merged.remoteUrl.value(), QStringLiteral("new.png"));
    EXPECT_TRUE(merged.taskId.present());
    EXPECT_FALSE(merged.taskId.value().has_value());
    // Absent on both sides stays absent, so the merge adds no column that neither side set.
    EXPECT_FALSE(merged.dueDate.present());
    // An empty companion changes nothing.
    EXPECT_EQ(local.copyWith({}), local);
}
