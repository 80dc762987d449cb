// The plain rules behind the recycle bin, the template sheets and the share-in page: days left in
// calendar days, the row's meta line, the preview counts, the size texts, the picker's offer and the
// Word export's error line and toast cut.
#include "core/logic/documents/docx_error_log.h"
#include "pages/doc_templates/doc_template_sheets.h"
#include "pages/recycle/recycle_rules.h"
#include "pages/share_in/share_in_rules.h"

#include <gtest/gtest.h>

namespace {

// Local wall-clock times, since the rules under test count calendar days and print local dates.
QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Builds a task with fixed registration and update dates, 20 January and 1 February, which the
// meta line tests expect to read back.
Task binned(QDateTime deletedAt, QString category = QStringLiteral("任务"))
{
    Task t;
    t.id = 1;
    t.name = QStringLiteral("旧任务");
    t.category = std::move(category);
    t.createdAt = at(2026, 1, 20);
    t.updatedAt = at(2026, 2, 1);
    // An invalid time leaves deletedAt without a value, which is how the tables below express a
    // task with no deletion time.
    if (deletedAt.isValid())
        t.deletedAt = deletedAt;
    return t;
}

} // namespace

TEST(RecycleRules, DaysLeftCountCalendarDaysNotHours)
{
    // The count is 30 minus the calendar days between the two dates. From 23:50 to 00:10 is twenty
    // minutes but one day, so 29; from 00:10 to 23:50 the next day is nearly 48 hours and still
    // 29. The result stays within 0 and 30: 40 days ago would give -10 and becomes 0, a deletion
    // two days ahead would give 32 and becomes 30.
    struct Case
    {
        const char *what;
        QDateTime deleted;
        QDateTime now;
        int left;
    } cases[] = {
        {"deleted today", at(2026, 3, 5, 0, 5), at(2026, 3, 5, 23, 50), 30},
        {"23:50 yesterday at 00:10 today", at(2026, 3, 4, 23, 50), at(2026, 3, 5, 0, 10), 29},
        {"00:10 yesterday at 23:50 today", at(2026, 3, 4, 0, 10), at(2026, 3, 5, 23, 50), 29},
        {"26 days ago", at(2026, 2, 7, 12), at(2026, 3, 5, 9), 4},
        {"27 days ago: three left, red", at(2026, 2, 6, 12), at(2026, 3, 5, 9), 3},
        {"28 days ago", at(2026, 2, 5, 12), at(2026, 3, 5, 9), 2},
        {"30 calendar days ago", at(2026, 2, 3, 23, 59), at(2026, 3, 5, 0, 1), 0},
        {"40 days ago", at(2026, 1, 24), at(2026, 3, 5), 0},
        {"a deletion time after now", at(2026, 3, 7), at(2026, 3, 5), 30},
        {"no deletion time", QDateTime(), at(2026, 3, 5), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recycleDaysLeft(binned(c.deleted), c.now), c.left);
    }
}

TEST(RecycleRules, MetaLineLeavesOutTheDefaultCategoryAndSaysTodayAtZero)
{
    // The category is trimmed before it is judged, so " 会议 " prints without its blanks and a blank
    // one is left out like the default. From 3 February to 5 March is 30 days, so nothing is left
    // and the line says today instead of "剩 0 天".
    struct Case
    {
        QString category;
        QDateTime deleted;
        QString line;
    } cases[] = {
        {QStringLiteral("任务"), at(2026, 3, 4), QStringLiteral("登记 01-20 · 删除 03-04 · 剩 29 天")},
        {QStringLiteral(" 会议 "), at(2026, 3, 4), QStringLiteral("登记 01-20 · 会议 · 删除 03-04 · 剩 29 天")},
        {QStringLiteral("  "), at(2026, 2, 3), QStringLiteral("登记 01-20 · 删除 02-03 · 今日到期")},
        // Without a deletion time the update time stands in and nothing is left.
        {QStringLiteral("任务"), QDateTime(), QStringLiteral("登记 01-20 · 删除 02-01 · 今日到期")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(recycleMetaLine(binned(c.deleted, c.category), at(2026, 3, 5)), c.line);
    }
}

TEST(RecycleRules, PreviewSpansAndPartnerLines)
{
    Task t = binned(at(2026, 3, 4));
    // A task without a checklist counts as zero of zero.
    EXPECT_EQ(recycleChecklistSpan(t), QStringLiteral("0/0"));
    // The last two entries have no "done" field and count as open, so two of five are done.
    t.checklist = QStringLiteral(R"([{"id":"a","text":"一","done":true},{"id":"b","text":"二","done":false},)"
                                 R"({"id":"c","text":"三","done":true},{"id":"d","text":"四"},{"id":"e","text":"五"}])");
    EXPECT_EQ(recycleChecklistSpan(t), QStringLiteral("2/5"));
    // Unreadable text counts as an empty checklist instead of failing.
    t.checklist = QStringLiteral("not json");
    EXPECT_EQ(recycleChecklistSpan(t), QStringLiteral("0/0"));

    PartnerUnit office;
    office.name = QStringLiteral("办公室");
    // An empty contact is left out together with its separator.
    EXPECT_EQ(recyclePartnerLine(office), QStringLiteral("办公室 · 待反馈"));
    office.contact = QStringLiteral("张三 13800000000");
    office.received = true;
    EXPECT_EQ(recyclePartnerLine(office), QStringLiteral("办公室 · 张三 13800000000 · 已收到"));
}

TEST(ShareInRules, SizeTexts)
{
    // Kilobytes are rounded to the nearest whole number: 1535 bytes are just under 1.5 and give 1,
    // 1536 are exactly 1.5 and give 2. The unit is chosen by the byte count before rounding, so
    // 1048575 still reads "1024 KB", and megabytes with one decimal start one byte later.
    struct Case
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1535, "1 KB"}, {1536, "2 KB"}, {1048575, "1024 KB"},
        {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {20971520, "20.0 MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shareInSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(ShareInRules, ReceivedSuffixOnlyAboveZero)
{
    EXPECT_EQ(shareInReceivedSuffix(0), QString());
    EXPECT_EQ(shareInReceivedSuffix(-5), QString());
    // The moment is made from local time and printed in local time, so the expected text holds in
    // any time zone.
    EXPECT_EQ(shareInReceivedSuffix(at(2026, 3, 5, 8, 7).toMSecsSinceEpoch()), QStringLiteral(" · 03-05 08:07 收到"));
}

TEST(ShareInRules, PickerOffersFiftyNewestOutsideTheBinMatchingIgnoringCase)
{
    QList<Task> tasks;
    // Ids 1 to 60 with assignment dates from 1 January to 1 March, one day apart: ten more than
    // the offer holds, and a larger id means a newer task.
    for (int i = 0; i < 60; ++i) {
        Task t;
        t.id = i + 1;
        t.name = QStringLiteral("Report 周报 %1").arg(i);
        t.assignDate = at(2026, 1, 1).addDays(i);
        tasks << t;
    }
    Task binnedMatch;
    binnedMatch.id = 500;
    binnedMatch.name = QStringLiteral("report in the bin");
    // The latest date of all and a matching name: if binned tasks were not left out, this one
    // would head both lists.
    binnedMatch.assignDate = at(2026, 6, 1);
    binnedMatch.deletedAt = at(2026, 3, 1);
    tasks << binnedMatch;
    // Two of one assignment date: the larger id first.
    Task tieA;
    tieA.id = 70;
    tieA.name = QStringLiteral("同日 A");
    tieA.assignDate = at(2026, 5, 1);
    Task tieB = tieA;
    // Differs from its twin only in id and name, and is added after it, so the larger id coming
    // first cannot be the order of insertion.
    tieB.id = 71;
    tieB.name = QStringLiteral("同日 B");
    tasks << tieA << tieB;

    const QList<Task> all = taskPickerOffer(tasks, QStringLiteral("   "));
    ASSERT_EQ(all.size(), 50) << "blanks list every task, at most 50";
    EXPECT_EQ(all[0].id, 71);
    EXPECT_EQ(all[1].id, 70);
    EXPECT_EQ(all[2].id, 60) << "then the newest assignment";

    // The search text is trimmed and compared without regard to case, so " REPORT " finds
    // "Report".
    const QList<Task> reports = taskPickerOffer(tasks, QStringLiteral(" REPORT "));
    ASSERT_EQ(reports.size(), 50) << "60 match, the bin's never";
    EXPECT_EQ(reports.first().id, 60);
    // Fifty entries down from id 60 end at 11, so the ten oldest matches are the ones cut off.
    EXPECT_EQ(reports.last().id, 11);
    for (const Task &t : reports)
        EXPECT_FALSE(t.deletedAt.has_value());
    EXPECT_TRUE(taskPickerOffer(tasks, QStringLiteral("没有这个")).isEmpty());
}

TEST(DocxErrorLog, OneLineWithLocalTimeAndBreaksMadeBlanks)
{
    // 23 milliseconds must be padded to ".023". The "\r\n" pair becomes one blank, not two, and
    // the only line break left is the one that ends the entry.
    const QDateTime t = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 1, 23), Qt::LocalTime);
    EXPECT_EQ(docxErrorLogLine(t, QStringLiteral("写入失败\r\n磁盘已满\n重试")),
        QStringLiteral("2026-03-05 10:00:01.023 写入失败 磁盘已满 重试\n"));
}

TEST(DocxErrorLog, ToastCutAtOneHundredTwentyNeverSplitsAPair)
{
    const QString a120(120, QLatin1Char('a'));
    EXPECT_EQ(cutErrorText(a120), a120) << "120 stay whole";
    EXPECT_EQ(cutErrorText(a120 + QLatin1Char('b')), a120) << "121 are cut to 120";
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character of two units
    // The character fills units 120 and 121. A plain cut at 120 would keep half of it, so the
    // result ends at 119.
    const QString split = QString(119, QLatin1Char('a')) + face + QStringLiteral("zz");
    EXPECT_EQ(cutErrorText(split), QString(119, QLatin1Char('a'))) << "the pair at 120/121 goes whole";
    // Here the character fills units 119 and 120 and just fits, so only the "zz" is dropped.
    const QString whole = QString(118, QLatin1Char('a')) + face + QStringLiteral("zz");
    EXPECT_EQ(cutErrorText(whole), QString(118, QLatin1Char('a')) + face);
}

TEST(DocTemplateSheetRules, HintsAndMultiLineNames)
{
    // A known placeholder gets a longer hint; one without a hint of its own falls back to its
    // name.
    EXPECT_EQ(doctemplates::placeholderHint(QStringLiteral("编号")), QStringLiteral("发文字号（如：×政办发〔2026〕12号）"));
    EXPECT_EQ(doctemplates::placeholderHint(QStringLiteral("主持人")), QStringLiteral("主持人"));
    for (const char *name : {"内容", "要点", "议程", "参会单位"})
        EXPECT_TRUE(doctemplates::isMultiLinePlaceholder(QString::fromUtf8(name))) << name;
    for (const char *name : {"标题", "日期", "单位", "时间", "地点"})
        EXPECT_FALSE(doctemplates::isMultiLinePlaceholder(QString::fromUtf8(name))) << name;
    // Comparing whole lists fixes the order of the categories as well as their names.
    EXPECT_EQ(doctemplates::offeredCategories(),
        (QStringList {QStringLiteral("红头文件"), QStringLiteral("通知"), QStringLiteral("会议"), QStringLiteral("要点"),
            QStringLiteral("台账"), QStringLiteral("其他")}));
}
