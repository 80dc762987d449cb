// The sheet's rules without a widget: the default and quick deadlines, which cap a deadline lights,
// byte sizes, the toast after a drop and the toast after a save.
#include "pages/widgets/task_edit/task_edit_rules.h"

#include "core/logic/attachments/external_file_filter.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Fills in just the name and the size; the default of 10 bytes keeps size out of the question when
// a case is about the name.
ExternalDroppedFile named(const char *name, qint64 size = 10)
{
    ExternalDroppedFile f;
    f.name = QString::fromUtf8(name);
    f.size = size;
    return f;
}

} // namespace

TEST(TaskEditRules, TheDefaultDeadlineIsTheEndOfTheDayAfterTomorrow)
{
    // Monday 2026-10-05: at ten in the morning and late at night alike, Wednesday 23:59:59.
    EXPECT_EQ(defaultDeadlineForNewTask(at(2026, 10, 5, 10, 0)), at(2026, 10, 7, 23, 59, 59));
    EXPECT_EQ(defaultDeadlineForNewTask(at(2026, 10, 5, 23, 30)), at(2026, 10, 7, 23, 59, 59));
    // The day is added on the calendar, so one day after 31 October is 1 November.
    EXPECT_EQ(quickDateDeadline(at(2026, 10, 31, 10, 0), 1), at(2026, 11, 1, 23, 59, 59));
}

TEST(TaskEditRules, AQuickDateIsLitOnlyForTheEndOfOneOfTheNextThreeDays)
{
    const QDateTime now = at(2026, 10, 7, 10, 0);
    // A match needs both the day and the time 23:59:59. 9 October at 18:00 is therefore custom
    // although its day has a cap, as are 12 October, which lies beyond the three days, and 6
    // October, which is past.
    struct Case
    {
        QDateTime deadline;
        QuickDate expected;
    } cases[] = {
        {at(2026, 10, 7, 23, 59, 59), QuickDate::today},
        {at(2026, 10, 8, 23, 59, 59), QuickDate::tomorrow},
        {at(2026, 10, 9, 23, 59, 59), QuickDate::dayAfter},
        {at(2026, 10, 9, 18, 0), QuickDate::custom},
        {at(2026, 10, 12, 23, 59, 59), QuickDate::custom},
        {at(2026, 10, 6, 23, 59, 59), QuickDate::custom},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quickDateOf(c.deadline, now), c.expected) << c.deadline.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(capDayText(at(2026, 10, 12)), QStringLiteral("10.12"));
    EXPECT_EQ(capDayText(at(2026, 3, 5)), QStringLiteral("3.5"));
}

TEST(TaskEditRules, FormatAttachmentBytes)
{
    // The values sit on both sides of each step: 1023 is still plain bytes, 1536 / 1024 gives 1.5
    // KB. One byte below 1 MiB stays in KB and rounds to 1024.0 KB rather than changing unit
    // early.
    const std::pair<qint64, const char *> cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {20971520, "20.0 MB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatAttachmentBytes(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(TaskEditRules, TheDropToastCountsWhatWasTakenAndWhy)
{
    struct Case
    {
        const char *label;
        QList<ExternalDroppedFile> files;
        const char *text;
        bool success;
    };
    // Twelve files with one and the same name still count as twelve, so the batch limit goes by
    // number: 10 taken, 2 over it.
    QList<ExternalDroppedFile> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << named("a.txt");
    const Case cases[] = {
        {"over the batch limit", twelve, "已添加 10 个待挂附件 · 跳过：超单批上限 2 个", true},
        {"nothing taken", {named("setup.exe"), named("大.pdf", 25 * 1024 * 1024)},
            "未添加附件 · 类型不支持 1 个、超 20MB 1 个", false},
        {"exactly 20 MiB", {named("x.pdf", kExternalFileMaxBytes)}, "已添加 1 个待挂附件", true},
        {"no extension", {named("README")}, "已添加 1 个待挂附件", true},
        {"some refused", {named("a.pdf"), named("run.sh")}, "已添加 1 个待挂附件 · 跳过：类型不支持 1 个", true},
    };
    for (const Case &c : cases) {
        // The toast is built from the real triage result, so a change to the filter's limits or
        // types shows up here too.
        const DropToast toast = dropToast(triageExternalFiles(c.files));
        EXPECT_EQ(toast.text, QString::fromUtf8(c.text)) << c.label;
        EXPECT_EQ(toast.success, c.success) << c.label;
    }
}

TEST(TaskEditRules, TheSaveToastIsBuiltPartByPart)
{
    // The report lists, in order, whether an existing task was edited, the category a rule chose,
    // the photo count, the file count and the filing note. A count of 0 drops its part, and the
    // note follows each part that remains: absent in the first two rows, twice in the last.
    struct Case
    {
        SaveReport report;
        const char *text;
    } cases[] = {
        {{false, std::nullopt, 0, 0, QStringLiteral("已归集知识库")}, "任务已创建"},
        {{false, QStringLiteral("公文"), 0, 0, QStringLiteral("已归集知识库")}, "任务已创建 · 按规则归入「公文」"},
        {{true, std::nullopt, 0, 3, QStringLiteral("已归集知识库")}, "任务已更新 · 已存 3 个附件 · 已归集知识库"},
        {{false, std::nullopt, 2, 1, QStringLiteral("已归集知识库")},
            "任务已创建 · 已存 2 张现场照片 · 已归集知识库 · 已存 1 个附件 · 已归集知识库"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(saveToastText(c.report), QString::fromUtf8(c.text));
}

TEST(TaskEditRules, RepeatTextsNameTheRuleAndKeepAnUnknownName)
{
    EXPECT_EQ(repeatChipText(std::nullopt), QStringLiteral("循环"));
    EXPECT_EQ(repeatChipText(QStringLiteral("weekly")), QStringLiteral("🔁 每周"));
    EXPECT_EQ(repeatChipText(QStringLiteral("fortnightly")), QStringLiteral("🔁 fortnightly"));
    EXPECT_EQ(
        repeatChosenToast(QStringLiteral("workdays")), QStringLiteral("已设工作日循环：到期提醒，完成自动滚下一期"));
    EXPECT_EQ(repeatChosenToast(std::nullopt), QStringLiteral("已取消循环"));
    EXPECT_EQ(registeredAtText(std::nullopt), QStringLiteral("登记时间：刚刚（保存时自动记录）"));
    // 6 October 2026 is a Tuesday. Here month, day, hour and minute are padded to two digits,
    // unlike the 3.5 style of the caps.
    EXPECT_EQ(registeredAtText(at(2026, 10, 6, 9, 5)), QStringLiteral("登记时间 10-06 周二 09:05"));
}
