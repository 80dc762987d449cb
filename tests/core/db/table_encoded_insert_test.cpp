// An insert made ready on another thread (a pull prepares its rows on the pool) writes exactly what
// the ordinary insert writes, and refuses what it refuses.

#include "core/db/app_database.h"

#include "core/local_time.h"
#include "support/await_task.h"

#include "platform/sql/sql_error.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using sql::Connection;
using testsupport::await;

namespace {

// Every column of the row as SQLite stores it: its type and its bytes.
QStringList storedRow(Connection &c, qint64 id)
{
    QStringList out;
    for (const QString &column : tasksTable.columnNames()) {
        const QString q = QStringLiteral("SELECT typeof(\"%1\") || ':' || hex(\"%1\") FROM tasks WHERE id = ?").arg(column);
        out.append(column + QLatin1Char('=') + c.selectFirst(q, {id})->at(0).toText());
    }
    return out;
}

} // namespace

TEST(TableEncodedInsert, WritesTheBytesTheInsertWritesAndRefusesAlike)
{
    const QDateTime deadline = at(2026, 5, 2, 10, 15);
    TasksCompanion row
        = TasksCompanion::insert(QStringLiteral("起草通知 😀"), TaskSource::oral, deadline, deadline, TaskStatus::progress,
            TaskPriority::mid);
    row.department = QString(); // an empty text, not a null
    row.remark = QStringLiteral("第一行\n第二行\t\"引号\"") + QChar(u'\0') + QStringLiteral("之后");
    row.repeatCount = 3;
    row.completedAt = std::nullopt; // present and null

    TasksCompanion first = row;
    first.id = 1;
    TasksCompanion second = row;
    second.id = 2;
    const EncodedInsert made
        = QtConcurrent::run([second] { return tasksTable.encodeInsert(second, InsertMode::orReplace); }).result();

    AppDatabase db(openAppDatabaseConnection());
    const auto rows = await(db.run([&](Connection &c) {
        tasksTable.insert(c, first, InsertMode::orReplace);
        c.execute(made.statement, made.args);
        QStringList a = storedRow(c, 1);
        QStringList b = storedRow(c, 2);
        a.removeFirst(); // the ids differ
        b.removeFirst();
        return std::make_pair(a, b);
    }));
    EXPECT_EQ(rows.first, rows.second);
    EXPECT_TRUE(rows.second.contains(QStringLiteral("department=text:"))) << rows.second.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(rows.second.contains(QStringLiteral("completed_at=null:"))) << rows.second.join(QLatin1Char(' ')).toStdString();

    // A required column left out: both refuse before SQLite sees the row.
    TasksCompanion lacking;
    lacking.name = QStringLiteral("缺少必填列");
    EXPECT_THROW(tasksTable.encodeInsert(lacking), sql::InvalidDataError);
    EXPECT_THROW(await(db.run([&](Connection &c) { return tasksTable.insert(c, lacking); })), sql::InvalidDataError);
}
