// The orderly quit on the system's requests: a child process (this test program again) holds a
// work summary typed moments before, its 900 ms autosave not yet due, over a database in a real
// file. SIGTERM, SIGINT or SIGHUP makes it close its window as the user would: the summary is
// written, the database closed (its write-ahead log folded back and gone) and the process ends
// normally.
#include "quit_signals.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "pages/task_detail/detail_inline_text_editor.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr auto kChildDir = "TOLVANE_ORDERLY_QUIT_DIR";
const QString kTyped = QStringLiteral("下午已与办公室核对完毕");

QString dbPathIn(const QString &dir)
{
    return dir + QStringLiteral("/veldo.sqlite3");
}

// The summary as SQLite itself reads it once the child is gone.
QString storedSummary(const QString &path)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("<unreadable>");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT work_summary FROM tasks", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

// Runs only as the child of the test below, which names its folder.
TEST(OrderlyQuitChild, HoldsAPendingAutosaveUntilTheSystemAsksItToQuit)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        return;
    {
        AppDatabase db(openAppDatabaseConnectionAt(dbPathIn(dir)));
        const QDateTime now = async::Clock::current().now();
        TasksCompanion c = TasksCompanion::insert(
            QStringLiteral("核对材料"), TaskSource::oral, now, now.addDays(3), TaskStatus::progress, TaskPriority::mid);
        c.createdAt = now;
        c.updatedAt = now;
        const qint64 id
            = testsupport::await(db.transaction([c](sql::Connection &conn) { return tasksTable.insert(conn, c); }));

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        DetailInlineTextEditor *editor = nullptr;
        editor = new DetailInlineTextEditor({QStringLiteral("detail-summary-inline"),
                                                QStringLiteral("detail-summary-field"),
                                                QStringLiteral("detail-summary-save"), QStringLiteral("工作小结"), {}},
            QString(), [&db, &editor, id](bool) {
                const QString text = editor->trimmedText();
                editor->finish();
                async::spawn(db.taskDao().saveWorkSummary(id, text), QStringLiteral("[test]"));
            });
        column->addWidget(editor);
        window.show();
        editor->field()->insertPlainText(kTyped);

        QuitSignals quitSignals([&window](int) { window.close(); });
        std::printf("READY\n");
        std::fflush(stdout);
        QApplication::exec();
    } // the database closes here, after the write it was handed
    std::printf("CLOSED\n");
    std::fflush(stdout);
}

TEST(OrderlyQuit, EachQuitSignalWritesThePendingAutosaveAndClosesTheDatabase)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString dir = testsupport::testDir() + QStringLiteral("/child-%1").arg(signal);
        ASSERT_TRUE(QDir().mkpath(dir));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDir), dir);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=OrderlyQuitChild.HoldsAPendingAutosaveUntilTheSystemAsksItToQuit")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("READY") && child.waitForReadyRead(20000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("READY")) << out.constData();
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(20000));
        out += child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        EXPECT_TRUE(out.contains("CLOSED")) << out.constData();
        EXPECT_FALSE(QFile::exists(dbPathIn(dir) + QStringLiteral("-wal"))) << "closed, not abandoned";
        EXPECT_EQ(storedSummary(dbPathIn(dir)), kTyped);
    }
}
