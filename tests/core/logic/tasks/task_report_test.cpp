/*
 * Checks the plain text report of a task, sending it, and the short texts and counts shown around
 * the task list. The report is compared line by line, first for a nearly empty task and then for
 * one with every section filled, so both the wording and the order of sections are fixed. Sending
 * runs against a recording share sheet, which lets the test see the clipboard and the shared
 * content.
 */
#include "core/logic/tasks/task_report.h"

#include "core/local_time.h"
#include "support/await_task.h"

#include "platform/plugins/testing/recording_plugins.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The smallest task the report tests need; each test sets just the fields it is about. The
// deadline of 23:59:59 marks a whole day, so the report prints the date without a time.
Task bareTask()
{
    Task t;
    t.id = 3;
    t.name = QStringLiteral("报送季度材料");
    t.category = QStringLiteral("任务");
    t.status = TaskStatus::progress;
    t.createdAt = at(2026, 3, 2, 9, 5, 30);
    t.deadline = at(2026, 3, 20, 23, 59, 59);
    t.partners = QStringLiteral("[]");
    return t;
}

} // namespace

TEST(TaskReport, ATaskWithOnlyANameAndAWholeDayDeadlineGivesEightLines)
{
    const QString text = buildTaskPlainText(bareTask(), {}, {});
    EXPECT_EQ(text.split(QLatin1Char('\n')),
        (QStringList {QStringLiteral("【任务】报送季度材料"), QStringLiteral("【状态】进行中"),
            QStringLiteral("【登记】2026-03-02 09:05"), QStringLiteral("【截止】2026-03-20"),
            QStringLiteral("【子任务】无"), QStringLiteral("【附件】无"), QStringLiteral("【通知清单】无"),
            QStringLiteral("【工作小结】无")}));
    // The report ends with its last section, with no newline after it.
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

TEST(TaskReport, EveryLabelledSectionInItsPlace)
{
    Task t = bareTask();
    t.status = TaskStatus::done;
    t.category = QStringLiteral("用章");
    t.code = QStringLiteral("  YZ-7 ");
    t.deadline = at(2026, 3, 20, 17, 30);
    // The report drops the empty first and last lines and the trailing blanks, but the indent
    // before 第二行 stays, so the remark is not trimmed line by line.
    t.remark = QStringLiteral("\n第一行\n  第二行  \n");
    t.workSummary = QStringLiteral("  已盖章归档 ");
    t.checklist = QStringLiteral(R"([{"id":"a","text":"填单","done":true},{"id":"b","text":"审批","done":true},)"
                                 R"({"id":"c","text":"盖章","done":false}])");
    // A contact of blanks counts as none: 财务处 is printed alone, while 办公室 gets " · 王芳" after it.
    t.partners = QStringLiteral(R"([{"name":"财务处","contact":"  ","received":true},)"
                                R"({"name":"办公室","contact":" 王芳 ","received":false}])");
    Attachment a;
    a.name = QStringLiteral("申请表.pdf");
    // Given here as 份数 then 用印类型, the fields come out the other way round, in the order of the
    // category 用章.
    const TaskFieldValues fields {
        {QStringLiteral("份数"), QStringLiteral("2")}, {QStringLiteral("用印类型"), QStringLiteral("公章")}};

    EXPECT_EQ(buildTaskPlainText(t, {a}, fields).split(QLatin1Char('\n')),
        (QStringList {QStringLiteral("【任务】报送季度材料"), QStringLiteral("【状态】已完成"),
            QStringLiteral("【登记】2026-03-02 09:05"), QStringLiteral("【截止】2026-03-20 17:30"),
            QStringLiteral("【编号】YZ-7"), QStringLiteral("用印类型：公章"), QStringLiteral("份数：2"),
            QStringLiteral("【备注】"), QStringLiteral("第一行"), QStringLiteral("  第二行"),
            QStringLiteral("【子任务】2/3"), QStringLiteral("1. ☑ 填单"), QStringLiteral("2. ☑ 审批"),
            QStringLiteral("3. ☐ 盖章"), QStringLiteral("【附件】共 1 个"), QStringLiteral("- 申请表.pdf"),
            QStringLiteral("【通知清单】已收到 1/2"), QStringLiteral("☑ 财务处"), QStringLiteral("☐ 办公室 · 王芳"),
            QStringLiteral("【工作小结】"), QStringLiteral("已盖章归档")}));

    // A blank remark drops its section altogether, unlike subtasks or attachments, which print 无
    // when there are none.
    t.remark = QStringLiteral("   ");
    EXPECT_FALSE(buildTaskPlainText(t, {}, {}).contains(QStringLiteral("【备注】")));
    EXPECT_EQ(checklistOrdinal(0), QStringLiteral("1."));
}

TEST(TaskReport, SendingCopiesThenOpensTheShareSheet)
{
    plugins::RecordingShareSheet sheet;
    EXPECT_EQ(testsupport::await(sendTaskReport(sheet, {}, QStringLiteral("【任务】甲"))), TaskShareSend::systemShared);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("【任务】甲"));
    // With a file to send, the result changes to systemSharedFiles and the file's path and type
    // reach the sheet along with the text.
    const QList<ShareableFile> files {{QStringLiteral("/tmp/a.jpg"), QStringLiteral("image/jpeg")}};
    EXPECT_EQ(testsupport::await(sendTaskReport(sheet, files, QStringLiteral("【任务】乙"))),
        TaskShareSend::systemSharedFiles);
    ASSERT_EQ(sheet.shared.size(), 2);
    EXPECT_EQ(sheet.shared[1].text, QStringLiteral("【任务】乙"));
    EXPECT_EQ(sheet.shared[1].files,
        (QList<plugins::ShareFile> {{QStringLiteral("/tmp/a.jpg"), QStringLiteral("image/jpeg")}}));
}

TEST(TaskReport, TodayBarAndCollectionToasts)
{
    EXPECT_EQ(todayBarDateText(at(2026, 3, 5, 8, 0)), QStringLiteral("今天 · 3月5日 星期四"));

    Task overdue = bareTask();
    overdue.deadline = at(2026, 3, 4, 12, 0);
    Task today = bareTask();
    today.deadline = at(2026, 3, 5, 18, 0);
    Task done = bareTask();
    done.status = TaskStatus::done;
    done.deadline = at(2026, 3, 1);
    // The done task is past its deadline but not overdue, so the overdue count is 1. The second
    // count is 2 although a single deadline falls on 5 March, so it covers more than that day's
    // deadlines.
    const QList<Task> tasks {overdue, today, done, bareTask()};
    EXPECT_EQ(overdueTaskCount(tasks, at(2026, 3, 5, 8, 0)), 1);
    EXPECT_EQ(todayTodoCount(tasks, at(2026, 3, 5, 8, 0)), 2);

    EXPECT_EQ(attachmentCollectionToastText(std::nullopt), QStringLiteral("已存文件柜 · 已归集知识库"));
    EXPECT_EQ(attachmentCollectionToastText(12), QStringLiteral("已归集知识库"));
    EXPECT_EQ(collectionToastText({QStringLiteral("别处")}), QStringLiteral("已保存"));
}
