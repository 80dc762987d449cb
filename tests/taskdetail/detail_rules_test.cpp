// The pure rules of the task detail: the header's time line, the stored section order, the import
// toasts, the pager's height and current page, the stage badges and the floating tip's place.
#include "pages/task_detail/detail_import.h"
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_mode_capsule.h"
#include "pages/task_detail/stage_tab_bar.h"
#include "pages/task_detail/task_custom_fields_card.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"

#include "core/utils/json_util.h"
#include "support/growth.h"

#include "detail_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using detailtest::at;

namespace {

// Puts the pieces together with nothing between them, so the " · " separators have to come from
// the pieces themselves. Where one piece ends and the next begins is not checked, apart from the
// tone of the last one.
QString joined(const QList<TimeLinePiece> &pieces)
{
    QString s;
    for (const auto &p : pieces)
        s += p.text;
    return s;
}

TEST(HeaderTimeLine, TellsRegistrationDeadlineAndDaysLeftOrTheCompletion)
{
    using Tone = TimeLinePiece::Tone;
    struct Case
    {
        // Printed when a row fails, because the loop runs through all rows inside one test.
        const char *what;
        QDateTime deadline;
        TaskStatus status;
        std::optional<QDateTime> completed;
        QString text;
        Tone lastTone;
    };
    // A fixed moment in the middle of a morning shows that whole dates are compared, not hours. A
    // deadline of 03-10 18:00 is 56.5 hours away and gives 2 days; 03-07 23:00 is 10.5 hours ago
    // and already gives 1 day over.
    const QDateTime now = at(2026, 3, 8, 9, 30);
    // The date decides between days left, today and days over, not the status: the row due at
    // 23:59 today is marked overdue and still reads 今天. A done task drops the deadline from the
    // line, and without a completion time it shows a dash.
    const Case cases[] = {
        {"two days left", at(2026, 3, 10, 18), TaskStatus::progress, {}, "登记 03-03 · 截止 03-10 · 剩 2 天", Tone::success},
        {"due at 00:00 today", at(2026, 3, 8, 0, 0), TaskStatus::progress, {}, "登记 03-03 · 截止 03-08 · 今天", Tone::primary},
        {"due at 23:59 today", at(2026, 3, 8, 23, 59, 59), TaskStatus::overdue, {}, "登记 03-03 · 截止 03-08 · 今天",
            Tone::primary},
        {"due yesterday", at(2026, 3, 7, 23, 0), TaskStatus::overdue, {}, "登记 03-03 · 截止 03-07 · 逾 1 天", Tone::danger},
        {"done with a time", at(2026, 3, 7), TaskStatus::done, at(2026, 3, 6, 15), "登记 03-03 · 办结 03-06", Tone::success},
        {"done without one", at(2026, 3, 7), TaskStatus::done, {}, "登记 03-03 · 办结 —", Tone::success},
    };
    for (const Case &c : cases) {
        Task t;
        t.createdAt = at(2026, 3, 3, 10);
        t.deadline = c.deadline;
        t.status = c.status;
        t.completedAt = c.completed;
        const auto pieces = headerTimeLinePieces(t, now);
        EXPECT_EQ(joined(pieces), c.text) << c.what;
        // The tone under test belongs to the last piece, which tells the days or the completion.
        EXPECT_EQ(pieces.last().tone, c.lastTone) << c.what;
    }
}

TEST(DetailSectionOrder, DecodesOnlyAPermutationOfTheFourIds)
{
    const QStringList def = defaultDetailSectionOrder();
    const QStringList reversed {"summary", "partners", "checklist", "evidence"};
    struct Case
    {
        std::optional<QString> stored;
        QStringList expected;
    };
    // A bare list and an object with an "order" list are both read, the object with or without
    // "v". A list with a repeated id, a missing id, a number or an unknown id is not repaired: the
    // whole default order takes its place.
    const Case cases[] = {
        {std::nullopt, def},
        {QString(), def},
        {QStringLiteral("{bad"), def},
        {QStringLiteral(R"(["summary","partners","checklist","evidence"])"), reversed},
        {QStringLiteral(R"({"v":1,"order":["summary","partners","checklist","evidence"]})"), reversed},
        {QStringLiteral(R"({"order":["summary","partners","checklist","evidence"]})"), reversed},
        {QStringLiteral(R"(["summary","summary","checklist","evidence"])"), def},
        {QStringLiteral(R"(["summary","checklist","evidence"])"), def},
        {QStringLiteral(R"(["summary",3,"checklist","evidence"])"), def},
        {QStringLiteral(R"(["summary","remark","checklist","evidence"])"), def},
        {QStringLiteral(R"({"v":1})"), def},
        {QStringLiteral(R"("summary")"), def},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeDetailSectionOrder(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
    // Writing uses the object form with "v", which is one of the forms the cases above read back,
    // so an encoded order survives the round trip.
    EXPECT_EQ(encodeDetailSectionOrder(reversed),
        QStringLiteral(R"({"v":1,"order":["summary","partners","checklist","evidence"]})"));
}

namespace {

// {"order": followed by n nested lists}: the row that a pull or a restored backup may bring.
QString deepOrderRow(int n)
{
    // deepOrderRow(2) gives {"order":[[]]}. The brackets balance, so the depth is what makes the
    // row unusual; with the object around them, n lists are n + 1 levels.
    return QStringLiteral(R"({"order":)") + QString(QLatin1Char('[')).repeated(n)
        + QString(QLatin1Char(']')).repeated(n) + QLatin1Char('}');
}

// n other keys before the order.
QString orderAfterKeys(int n)
{
    // orderAfterKeys(2) gives {"k0":0,"k1":1,"order":[...]}. The comma after each key is valid
    // because the order always follows, and arg() fills both places marked %1.
    QString text = QStringLiteral("{");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral(R"("k%1":%1,)").arg(i);
    return text + QStringLiteral(R"("order":["summary","partners","checklist","evidence"]})");
}

} // namespace

TEST(DetailSectionOrder, HostileRowsGiveTheDefaultOrderAndManyKeysReadInLinearTime)
{
    const QStringList def = defaultDetailSectionOrder();
    EXPECT_EQ(decodeDetailSectionOrder(deepOrderRow(100'000)), def);
    // This many lists fit the bound by themselves, and the object around them adds one more level.
    // Even when read, the nested lists hold no section ids, so the default is the answer either
    // way.
    EXPECT_EQ(decodeDetailSectionOrder(deepOrderRow(jsonutil::kMaxParseDepth)), def);
    // The order at the end of this row is a good one, so the default here shows that the number of
    // keys alone made the decoder give up.
    EXPECT_EQ(decodeDetailSectionOrder(orderAfterKeys(200'000)), def) << "more keys than the parser takes";

    const QStringList reversed {"summary", "partners", "checklist", "evidence"};
    // Must stay below the number of keys the parser takes. Above it both timings would measure an
    // early refusal, which is why the large text is first checked to decode to its real order.
    constexpr int kKeys = 40'000;
    // Both texts are built before the timing, 10,000 and 40,000 keys, so building them does not
    // count towards the growth.
    const QString small = orderAfterKeys(kKeys / 4);
    const QString large = orderAfterKeys(kKeys);
    EXPECT_EQ(decodeDetailSectionOrder(large), reversed);
    const double growth = testsupport::fourfoldGrowth(
        [&](int n) { decodeDetailSectionOrder(n == kKeys / 4 ? small : large); }, kKeys / 4);
    // Four times the keys take about 4 times as long when the work is linear and about 16 times
    // when it is quadratic. The limit of 8 lies between them and leaves room for noisy timing.
    EXPECT_LT(growth, 8.0) << "four times the keys took " << growth << " times as long";
}

TEST(DetailSectionOrder, AMoveToItsOwnPlaceIsNoMove)
{
    const QStringList order = defaultDetailSectionOrder();
    // No value means that there is nothing to store, which is different from an unchanged list.
    // The index moved from must name one of the four sections, so -1 and 4 give no value as well.
    EXPECT_EQ(movedSectionOrder(order, 1, 1), std::nullopt);
    EXPECT_EQ(movedSectionOrder(order, -1, 2), std::nullopt);
    EXPECT_EQ(movedSectionOrder(order, 4, 0), std::nullopt);
    // The index moved to is treated more loosely: 9 lies past the end and puts the section in the
    // last place.
    EXPECT_EQ(movedSectionOrder(order, 0, 9), (QStringList {"checklist", "partners", "summary", "evidence"}));
    EXPECT_EQ(movedSectionOrder(order, 3, 0), (QStringList {"summary", "evidence", "checklist", "partners"}));
}

TEST(ImportToasts, EveryRowOfTheTable)
{
    struct Case
    {
        // In the order the texts use them: files added, files over 20MB, files of an unsupported
        // type, files over the limit of one import.
        ImportCounts counts;
        const char *source;
        bool withRow;
        const char *text;
    };
    // The number after 跳过 is not the sum of the files: {10, 0, 0, 2} skips two files for one
    // reason and says 1. With nothing added and no reason counted, the text falls back to an
    // unreadable file.
    const Case cases[] = {
        {{1, 0, 0, 0}, "paste", true, "已添加子任务图片（粘贴）"},
        {{3, 0, 0, 0}, "paste", true, "已添加 3 张子任务图片（粘贴）"},
        {{1, 0, 0, 0}, "drop", false, "已添加附件（拖入）"},
        {{1, 0, 0, 0}, "paste", false, "已添加附件（粘贴）"},
        {{10, 0, 0, 2}, "drop", false, "已添加 10 个附件（拖入） · 跳过 1 项（2 个超出单次上限）"},
        {{2, 1, 1, 0}, "paste", false, "已添加 2 个附件（粘贴） · 跳过 2 项（1 个超 20MB、1 个类型不支持）"},
        {{0, 0, 1, 0}, "drop", false, "未导入附件 · 1 个类型不支持"},
        {{0, 0, 0, 0}, "drop", false, "未导入附件 · 文件不可读"},
        {{0, 2, 0, 3}, "paste", true, "未导入附件 · 2 个超 20MB、3 个超出单次上限"},
    };
    // The expected texts are UTF-8 bytes in plain char pointers, so they need fromUtf8; the source
    // names are ASCII.
    for (const Case &c : cases)
        EXPECT_EQ(importToastText(c.counts, QString::fromLatin1(c.source), c.withRow), QString::fromUtf8(c.text))
            << c.text;
    // The toast for new rows takes no source and no row flag: it speaks of pasting and of
    // pictures, also when nothing was added.
    EXPECT_EQ(newRowPasteToastText({2, 0, 1, 0}), QStringLiteral("已添加 2 张子任务图片（粘贴） · 跳过 1 项（1 个类型不支持）"));
    EXPECT_EQ(newRowPasteToastText({0, 0, 0, 0}), QStringLiteral("未导入图片 · 文件不可读"));
    EXPECT_EQ(newRowPasteToastText({0, 1, 0, 0}), QStringLiteral("未导入图片 · 1 个超 20MB"));
}

TEST(ImportToasts, RowsMadeForPastedFilesAreNamedAfterThem)
{
    // Spaces around the name go first, then the last extension: " a.b.jpg " becomes "a.b". A name
    // that is nothing but an extension is kept whole, since cutting it would leave the row without
    // text, and a blank or missing name gets a fixed one.
    EXPECT_EQ(pastedRowText(QStringLiteral("截图_0315_142530.png")), QStringLiteral("截图_0315_142530"));
    EXPECT_EQ(pastedRowText(QStringLiteral(".png")), QStringLiteral(".png"));
    EXPECT_EQ(pastedRowText(QStringLiteral(" a.b.jpg ")), QStringLiteral("a.b"));
    EXPECT_EQ(pastedRowText(QStringLiteral("  ")), QStringLiteral("粘贴截图"));
    EXPECT_EQ(pastedRowText(std::nullopt), QStringLiteral("粘贴截图"));
}

TEST(StagePager, HeightAndCurrentPage)
{
    // 640 is the least height. Infinity gives 640 too and not some larger height, so a value that
    // is not finite counts as no height at all.
    EXPECT_EQ(stagePagerHeight(900.0), 680);
    EXPECT_EQ(stagePagerHeight(400.0), 640);
    EXPECT_EQ(stagePagerHeight(std::nullopt), 640);
    EXPECT_EQ(stagePagerHeight(std::numeric_limits<double>::infinity()), 640);
    EXPECT_EQ(stagePagerHeight(std::numeric_limits<double>::quiet_NaN()), 640);
    // The index turns from 0 to 1 between 198 and 199. Offsets before the first page or far past
    // the last are held to the range 0 to 2.
    EXPECT_EQ(stageIndexForOffset(600, 3), 2);
    EXPECT_EQ(stageIndexForOffset(1000, 3), 2);
    EXPECT_EQ(stageIndexForOffset(198, 3), 0);
    EXPECT_EQ(stageIndexForOffset(199, 3), 1);
    EXPECT_EQ(stageIndexForOffset(-50, 3), 0);
}

TEST(StageCardShell, BadgesFollowTheSelectedStage)
{
    struct Case
    {
        int page, selected, progress;
        QString text;
    };
    // The position is looked at before the progress: a page before the selected one has ended and
    // a page after it has not started. The progress matters on the selected page alone, where 99
    // is still running and 100 is finished.
    const Case cases[] = {
        {1, 1, 0, QStringLiteral("进行中")},
        {1, 1, 99, QStringLiteral("进行中")},
        {1, 1, 100, QStringLiteral("已完成")},
        {0, 1, 100, QStringLiteral("已结束")},
        {2, 1, 0, QStringLiteral("未开始")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stageBadgeText(stageBadgeOf(c.page, c.selected, c.progress)), c.text) << c.page << c.selected;
    EXPECT_EQ(stageCountLine(2, 5, 1), QStringLiteral("2 附件 · 5 子任务 · 1 通知单位"));
}

TEST(SectionChrome, TheTipStaysInsideTheWindow)
{
    const QSize window(800, 600);
    // The tip sits 12 right of and 34 above the pointer, then is held inside the window. {780, 10}
    // would give (792, -24) and becomes (690, 0); {5, 620} would give (17, 586) and becomes (17,
    // 560).
    EXPECT_EQ(SectionDragHandle::tipPosition({100, 100}, window), QPoint(112, 66));
    EXPECT_EQ(SectionDragHandle::tipPosition({780, 10}, window), QPoint(690, 0));
    EXPECT_EQ(SectionDragHandle::tipPosition({5, 620}, window), QPoint(17, 560));
}

TEST(StageModeCapsule, TheShakeGoesLeftRightAndBack)
{
    // The shake has to start and end in place. EXPECT_DOUBLE_EQ allows next to nothing around
    // zero, so a bare sine, which leaves about 1e-16 at the half and the full turn, would not
    // pass.
    EXPECT_DOUBLE_EQ(StageModeCapsule::shakeOffsetAt(0), 0);
    EXPECT_DOUBLE_EQ(StageModeCapsule::shakeOffsetAt(0.25), -5);
    EXPECT_DOUBLE_EQ(StageModeCapsule::shakeOffsetAt(0.5), 0);
    EXPECT_DOUBLE_EQ(StageModeCapsule::shakeOffsetAt(0.75), 5);
    EXPECT_DOUBLE_EQ(StageModeCapsule::shakeOffsetAt(1), 0);
}

TEST(TaskCustomFieldsCard, CategoryFieldsComeFirstThenTheRestInStoredOrder)
{
    // The values keep the order in which they were inserted, and the second expectation below
    // depends on it: 任务 claims none of these names, so they come out as stored. 会议 puts its two
    // known fields first, in its own order, and 备用 after them.
    TaskFieldValues values;
    values.insert(QStringLiteral("会议地点"), QStringLiteral("三楼"));
    values.insert(QStringLiteral("参会人员"), QStringLiteral("全体"));
    values.insert(QStringLiteral("备用"), QStringLiteral("x"));
    EXPECT_EQ(customFieldDisplayOrder(QStringLiteral("会议"), values),
        (QStringList {QStringLiteral("参会人员"), QStringLiteral("会议地点"), QStringLiteral("备用")}));
    EXPECT_EQ(customFieldDisplayOrder(QStringLiteral("任务"), values),
        (QStringList {QStringLiteral("会议地点"), QStringLiteral("参会人员"), QStringLiteral("备用")}));
}

} // namespace
