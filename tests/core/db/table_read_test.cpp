// Reading rows in place from the query cursor: the same records, and the same refusals, as reading
// a copied result row; texts shared between rows never get mixed up.

#include "core/db/app_database.h"

#include "core/local_time.h"
#include "support/await_task.h"

#include "platform/sql/sql_error.h"

#include <gtest/gtest.h>

#include <typeinfo>

using sql::Connection;
using testsupport::await;

namespace {

// The one moment goes into both date columns. The reset in the first test depends on that: it
// restores deadline by copying assign_date back over it.
TasksCompanion newTask(const QString &name, const QDateTime &deadline)
{
    return TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, TaskStatus::progress, TaskPriority::mid);
}

// The record, or the name of the error type the read threw.
struct Outcome
{
    // Filled when the read succeeded, and then error stays empty; after a refusal it is nullopt,
    // so comparing both fields compares the whole result.
    std::optional<Task> task;
    QString error;
};

// Turns a throw into a value so that two reads can be compared with EXPECT_EQ. The column name is
// part of the text, so two reads that fail on different columns do not count as equal. Other
// exception types pass through and fail the test.
Outcome outcomeOf(const std::function<Task()> &read)
{
    try {
        return {read(), {}};
    } catch (const NoSuchElementError &) {
        return {std::nullopt, QStringLiteral("NoSuchElementError")};
    } catch (const ColumnReadError &e) {
        return {std::nullopt, QStringLiteral("ColumnReadError ") + e.column()};
    }
}

} // namespace

TEST(TableRead, TheCursorReadsWhatACopiedRowReads)
{
    struct Case
    {
        const char *change; // an UPDATE of the one row
        const char *error; // what both reads throw, or nullptr
    };
    // An unrecognised status still reads, while an unrecognised priority or source is refused.
    // 'hig' and 'highh' sit one letter either side of a valid word, so a comparison by prefix or
    // by length alone would show up here.
    const Case cases[] = {
        {"UPDATE tasks SET status = 'done'", nullptr},
        {"UPDATE tasks SET status = 'overdue'", nullptr},
        {"UPDATE tasks SET status = 'Done'", nullptr}, // progress
        {"UPDATE tasks SET status = ''", nullptr},
        {"UPDATE tasks SET priority = 'urgent'", "NoSuchElementError"},
        {"UPDATE tasks SET priority = 'hig'", "NoSuchElementError"},
        {"UPDATE tasks SET priority = 'highh'", "NoSuchElementError"},
        {"UPDATE tasks SET source = '会议'", "NoSuchElementError"},
        {"UPDATE tasks SET source = 'wechat', priority = 'low'", nullptr},
        {"UPDATE tasks SET deadline = 'tomorrow'", "ColumnReadError deadline"},
        {"UPDATE tasks SET deadline = 1.5", "ColumnReadError deadline"},
        {"UPDATE tasks SET progress = x'00'", "ColumnReadError progress"},
        {"UPDATE tasks SET name = x'e4bbbbe58aa1'", nullptr}, // a blob of UTF-8 reads as its text
        {"UPDATE tasks SET name = 2.5", nullptr},
        {"UPDATE tasks SET checklist = '', department = '办公室', repeat_count = 3", nullptr},
        {"UPDATE tasks SET completed_at = 1780000000, deleted_at = 1780000001", nullptr},
        {"UPDATE tasks SET repeat_count = 'three'", "ColumnReadError repeat_count"},
    };
    AppDatabase db(openAppDatabaseConnection());
    await(db.run(
        [](Connection &c) { return tasksTable.insert(c, newTask(QStringLiteral("原样"), at(2026, 5, 2, 10, 15))); }));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.change);
        // The change, both reads and the reset run in one call, so both reads see the same stored
        // row.
        const auto both = await(db.run([&k](Connection &c) {
            c.execute(QString::fromUtf8(k.change));
            const Outcome inPlace = outcomeOf([&c] { return tasksTable.select(c).value(0); });
            const Outcome copied
                = outcomeOf([&c] { return tasksTable.read(c.select(QStringLiteral("SELECT * FROM tasks")).value(0)); });
            // Puts back each column that a case above can make unreadable; otherwise the next case
            // would fail on the previous one's damage. checklist, department, completed_at and
            // deleted_at keep their changed values, which still read without error.
            c.execute(QStringLiteral(
                "UPDATE tasks SET name = '原样', status = 'progress', priority = 'mid', source = 'oral', "
                "deadline = assign_date, progress = 0, repeat_count = NULL"));
            return std::make_pair(inPlace, copied);
        }));
        EXPECT_EQ(both.first.error, both.second.error);
        // Agreement alone would also hold if both reads were wrong in the same way, so the
        // expected error is pinned as well.
        EXPECT_EQ(both.first.error, k.error ? QString::fromUtf8(k.error) : QString());
        EXPECT_EQ(both.first.task, both.second.task);
    }
}

TEST(TableRead, RepeatedTextsAndTimesAreSharedWithoutMixingRows)
{
    AppDatabase db(openAppDatabaseConnection());
    const QString longText(80, QChar(u'长'));
    const auto rows = await(db.run([&longText](Connection &c) {
        // The columns repeat with different periods, so a text taken from the wrong row shows. Row
        // 13 has category 1, deadline 2 May, a remark ending in 1, a department and checklist
        // "[]".
        for (int i = 0; i < 40; ++i) {
            TasksCompanion t = newTask(QStringLiteral("任务%1").arg(i), at(2026, 5, 1 + i % 3, 9, 0));
            t.category = QStringLiteral("类别%1").arg(i % 12); // more categories than are kept
            // Odd rows end in 1 or 3, which gives two long texts that differ only in their last
            // character.
            t.remark = i % 2 ? longText + QString::number(i % 4) : QString();
            t.department = i % 5 ? std::optional<QString>(QStringLiteral("办公室")) : std::nullopt;
            t.checklist = i % 7 ? std::optional<QString>(QStringLiteral("[]")) : std::optional<QString>(QString());
            tasksTable.insert(c, t);
        }
        return tasksTable.select(c, QStringLiteral("ORDER BY id"));
    }));
    ASSERT_EQ(rows.size(), 40);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const Task &t = rows[i];
        EXPECT_EQ(t.name, QStringLiteral("任务%1").arg(i));
        EXPECT_EQ(t.category, QStringLiteral("类别%1").arg(i % 12));
        EXPECT_EQ(t.remark, i % 2 ? longText + QString::number(i % 4) : QString());
        EXPECT_EQ(t.department, i % 5 ? std::optional<QString>(QStringLiteral("办公室")) : std::nullopt);
        EXPECT_EQ(t.checklist, i % 7 ? QStringLiteral("[]") : QString());
        EXPECT_EQ(t.deadline, at(2026, 5, 1 + i % 3, 9, 0));
        EXPECT_EQ(t.deadline.date(), QDate(2026, 5, 1 + i % 3));
        EXPECT_EQ(t.deadline.time(), QTime(9, 0));
    }
    // A shared text detaches when one copy is changed; the others stay as read.
    QList<Task> copy = rows;
    // Row 1 has a department because 1 % 5 is not 0, so the dereference is valid. Row 2 was read
    // with the same text and must not see the appended character.
    copy[1].department->append(QStringLiteral("二"));
    copy[1].deadline = copy[1].deadline.addDays(1);
    EXPECT_EQ(rows[2].department, QStringLiteral("办公室"));
    // Row 4 was read with the same deadline as row 1, since 1 % 3 and 4 % 3 are both 1.
    EXPECT_EQ(rows[4].deadline, at(2026, 5, 2, 9, 0));
}
