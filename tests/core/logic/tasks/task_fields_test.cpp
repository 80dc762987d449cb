/*
 * Checks the custom fields a task gets from its category: which ones a category offers, in what
 * order values are shown, and how the values of many tasks share one stored JSON text. The
 * decoding and ordering checks work on literals, while the saving test writes to an SQLite file
 * and reads it back. The last test times decoding and encoding at two sizes.
 */
#include "core/logic/tasks/task_fields.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"

#include "core/local_time.h"
#include "support/await_task.h"
#include "support/growth.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<CategoryFieldSpec> &specs)
{
    QStringList names;
    for (const auto &s : specs)
        names.append(s.name);
    return names;
}

} // namespace

TEST(TaskFields, FieldsOfACategory)
{
    // Blanks around the name do not hide the category, so the lookup works on the trimmed name.
    EXPECT_EQ(namesOf(taskFieldSpecsFor(QStringLiteral("  会议 "))),
        (QStringList {QStringLiteral("参会人员"), QStringLiteral("会议地点")}));
    EXPECT_TRUE(taskFieldSpecsFor(QStringLiteral("任务")).isEmpty());
    EXPECT_TRUE(taskFieldSpecsFor(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(taskFieldSpecsFor(QStringLiteral("用章"))[1],
        (CategoryFieldSpec {QStringLiteral("份数"), CategoryFieldType::number}));
    EXPECT_EQ(taskFieldKeysFor(QStringLiteral("文件收发")),
        (QStringList {QStringLiteral("文号"), QStringLiteral("来文单位")}));
}

TEST(TaskFields, DisplayOrderIsTheCategorysFieldsThenTheRestAsStored)
{
    // 文号 is stored second but comes first in the category, so it moves to the front; 备用 is no
    // field of 公文 and goes last. 空 holds only blanks and gets no entry.
    const TaskFieldValues values {{QStringLiteral("收文日期"), QStringLiteral("2026-03-01")},
        {QStringLiteral("文号"), QStringLiteral(" 办〔2026〕3号 ")}, {QStringLiteral("备用"), QStringLiteral("甲")},
        {QStringLiteral("空"), QStringLiteral("  ")}};
    EXPECT_EQ(orderedTaskFieldEntries(QStringLiteral("公文"), values),
        (QList<TaskFieldEntry> {{QStringLiteral("文号"), QStringLiteral("办〔2026〕3号")},
            {QStringLiteral("收文日期"), QStringLiteral("2026-03-01")},
            {QStringLiteral("备用"), QStringLiteral("甲")}}));
    EXPECT_TRUE(orderedTaskFieldEntries(QStringLiteral("公文"), {}).isEmpty());
}

TEST(TaskFields, StoredTextReadsTolerantly)
{
    EXPECT_TRUE(decodeTaskFieldsKv(QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(decodeTaskFieldsKv(QStringLiteral("not json")).isEmpty());
    EXPECT_TRUE(decodeTaskFieldsKv(QStringLiteral("[1]")).isEmpty());
    EXPECT_TRUE(decodeTaskFieldsKv(QStringLiteral(R"({"v":1,"tasks":[]})")).isEmpty());

    // Numbers become text, 3 as "3" and 2.5 as "2.5", while null and blank values are dropped.
    // Task 2 is not an object and task 3 has only a blank value, so neither gets an entry. Blanks
    // around 急 survive, because decoding does not trim.
    const auto map = decodeTaskFieldsKv(QStringLiteral(
        R"({"tasks":{"1":{"份数":3,"用印类型":null,"备注":" 急 "},"2":"bad","3":{"x":"  "},"4":{"数量":2.5}}})"));
    EXPECT_EQ(map,
        (TaskFieldsMap {
            {QStringLiteral("1"),
                {{QStringLiteral("份数"), QStringLiteral("3")}, {QStringLiteral("备注"), QStringLiteral(" 急 ")}}},
            {QStringLiteral("4"), {{QStringLiteral("数量"), QStringLiteral("2.5")}}}}));
    EXPECT_EQ(encodeTaskFieldsKv(map),
        QStringLiteral(R"({"v":1,"tasks":{"1":{"份数":"3","备注":" 急 "},"4":{"数量":"2.5"}}})"));
    EXPECT_EQ(decodeTaskFieldsKv(encodeTaskFieldsKv(map)), map);
}

TEST(TaskFields, SavingTrimsDropsBlanksAndRemovesAnEmptyEntry)
{
    AppDatabase db(openAppDatabaseConnectionAt(testsupport::testDir() + QStringLiteral("/fields.sqlite3")));
    const TaskFieldValues other {{QStringLiteral("文号"), QStringLiteral("7")}};
    // Task 9 goes in first so that later checks can show that saving task 42 leaves the rest of
    // the shared row alone.
    testsupport::await(saveTaskCustomFields(db, QStringLiteral("9"), other));

    const auto cleaned = testsupport::await(saveTaskCustomFields(db, QStringLiteral("42"),
        {{QStringLiteral("份数"), QStringLiteral("  3 ")}, {QStringLiteral("用印类型"), QStringLiteral(" ")}}));
    EXPECT_EQ(cleaned, (TaskFieldValues {{QStringLiteral("份数"), QStringLiteral("3")}}));
    EXPECT_EQ(testsupport::await(getTaskFieldsOnce(db)),
        (TaskFieldsMap {{QStringLiteral("9"), other}, {QStringLiteral("42"), cleaned}}));

    // With its only value blank, task 42 loses its whole entry instead of keeping an empty object;
    // the raw row text below confirms it.
    const auto none = testsupport::await(
        saveTaskCustomFields(db, QStringLiteral("42"), {{QStringLiteral("份数"), QStringLiteral("  ")}}));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(testsupport::await(getTaskFieldsOnce(db)), (TaskFieldsMap {{QStringLiteral("9"), other}}));
    EXPECT_EQ(testsupport::await(db.taskDao().getSetting(QString::fromLatin1(taskFieldsRowKey))),
        QStringLiteral(R"({"v":1,"tasks":{"9":{"文号":"7"}}})"));
}

// All tasks' values live in one row: reading and writing it is linear in the tasks, up to as many
// as the parser takes in one object.
TEST(TaskFields, ManyTasksDecodeAndEncodeInLinearTime)
{
    const auto text = [](int n) -> QString {
        QString out = QStringLiteral(R"({"v":1,"tasks":{)");
        for (int i = 0; i < n; ++i)
            out += QStringLiteral(R"(%1"%2":{"文号":"第%2号","份数":"2"})")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i);
        return out + QStringLiteral("}}");
    };
    constexpr int kMost = 50'000;
    const QString small = text(kMost / 4);
    const QString large = text(kMost);
    const TaskFieldsMap decoded = decodeTaskFieldsKv(large);
    ASSERT_EQ(decoded.size(), kMost);
    EXPECT_EQ(decoded.value(QStringLiteral("49999")).value(QStringLiteral("文号")), QStringLiteral("第49999号"));
    EXPECT_EQ(encodeTaskFieldsKv(decoded), text(kMost));
    // Both texts are built beforehand, so only decoding and encoding are timed. Linear work grows
    // about 4 times from 12,500 to 50,000 tasks and quadratic work about 16 times; the limit of 8
    // lies between.
    const double growth = testsupport::fourfoldGrowth(
        [&](int k) { encodeTaskFieldsKv(decodeTaskFieldsKv(k == kMost / 4 ? small : large)); }, kMost / 4);
    EXPECT_LT(growth, 8.0) << "four times the tasks took " << growth << " times as long";
}
