// The Records tab reached through the phone shell's second tab: category chips with their counts,
// the chosen category's timeline with field summaries, the empty view, a row opening the detail
// page, the new-record button, the chosen index and its clamping, and the page's two sides with the
// recording button.
#include "records_fixture.h"

#include "core/logic/tasks/task_fields.h"
#include "design_system/components/segmented_chips.h"
#include "pages/records/records_page.h"
#include "pages/records/records_providers.h"
#include "pages/records/records_view.h"
#include "pages/tasks/timeline_view.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "design_system/components/app_text.h"
#include "core/logic/settings/settings_rows.h"

using namespace recordstest;
using testsupport::waitUntil;
using Kind = ui::ScriptedDialogService::Kind;

namespace {

// Clicks through the running app and checks what the records widgets and providers hold
// afterwards. Data a test needs from the start is written to the database first; the tab is opened
// after that, since opening it also starts the app and enters as a guest. Widgets are looked up
// afresh by key on each call, because they do not exist before the tab is shown. Results that
// depend on a database read arrive later and are waited for, while the effect of a tap is mostly
// checked directly. Dialog answers have to be queued before the tap that asks for them.
struct RecordsViewTest : RecordsFixture
{
    RecordsPage *page() const { return find<RecordsPage>(QStringLiteral("records-page")); }
    // Null until the page exists, so code that uses the result directly must run after openTab().
    RecordsView *view() const { return page() ? page()->recordsView() : nullptr; }

    // A failed ASSERT in here returns from this helper only; the test that called it carries on.
    void openTab()
    {
        startGuest();
        tap(QStringLiteral("home-tab-1"));
        ASSERT_TRUE(waitUntil([&] { return page() && page()->isVisible(); }));
        settle();
    }
    QList<ChipItem> chips() const { return view()->chips()->items(); }
    // A missing widget gives a marker text, so the comparison fails with a readable message
    // instead of a null access.
    QString text(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<none>");
    }
    // The texts come in child order, which the tests rely on: the title first, then the hint.
    // Without the empty view the list is empty.
    QStringList emptyTexts() const
    {
        QStringList out;
        if (QWidget *empty = find(QStringLiteral("records-empty")))
            for (AppText *t : empty->findChildren<AppText *>())
                out << t->text();
        return out;
    }
};

} // namespace

TEST_F(RecordsViewTest, ChipsCountTrimmedCategoriesAndTheTimelineCarriesFieldSummaries)
{
    // 任务 and 日程 are among the options but get no chip, so seven of the nine names are expected
    // below.
    testsupport::await(settingsrows::saveCustomCategories(dao(), 
        {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"), QStringLiteral("外出"), QStringLiteral("用章"),
            QStringLiteral("物资"), QStringLiteral("日程"), QStringLiteral("接待"), QStringLiteral("培训")}));
    const qint64 weekly = addTask(QStringLiteral("周例会"), QStringLiteral(" 会议 "));
    // A done task in the same category: it still counts towards the chip, which makes 会议 2
    // together with the padded name above.
    const qint64 party = addTask(QStringLiteral("党组会"), QStringLiteral("会议"), at(2026, 3, 8, 17), TaskStatus::done);
    addTask(QStringLiteral("写材料"), QStringLiteral("任务"));
    addTask(QStringLiteral("接待来访"), QStringLiteral("接待"));
    // Field values are stored under the task id as text, not under the number.
    testsupport::await(saveTaskCustomFields(*db, QString::number(weekly),
        TaskFieldValues {{QStringLiteral("参会人员"), QStringLiteral("各科室负责人")},
            {QStringLiteral("会议地点"), QStringLiteral("三楼会议室")}, {QStringLiteral("会议类型"), QStringLiteral("例会")}}));
    openTab();
    EXPECT_EQ(text(QStringLiteral("records_title")), QStringLiteral("记录"));
    // The subtitle does not follow the options: 接待 and 培训 have chips but are not named in it.
    EXPECT_EQ(text(QStringLiteral("records-subtitle")), QStringLiteral("会议 · 外出 · 用章 · 物资 · 公文 · 专项事务一本账"));
    const QList<ChipItem> expected = {{QStringLiteral("会议"), 2}, {QStringLiteral("外出"), 0}, {QStringLiteral("用章"), 0},
        {QStringLiteral("物资"), 0}, {QStringLiteral("公文"), 0}, {QStringLiteral("接待"), 1}, {QStringLiteral("培训"), 0}};
    ASSERT_TRUE(waitUntil([&] { return chips() == expected; }));
    EXPECT_EQ(view()->currentCategory(), QStringLiteral("会议"));
    EXPECT_TRUE(view()->fieldsRequested());
    // The stored values arrive after the first showing; the row then ends with two of the three.
    ASSERT_TRUE(waitUntil([&] {
        // The timeline is fetched again on each poll and may still be null, which simply counts as
        // not ready.
        TimelineView *tl = view()->timeline();
        if (!tl)
            return false;
        for (const TimelineGroupData &g : tl->groups())
            for (const TaskLineItem &i : g.items)
                if (i.id == weekly && !i.subParts.isEmpty()
                    && i.subParts.last().text == QStringLiteral(" · 参会人员：各科室负责人 · 会议地点：三楼会议室"))
                    return i.subParts.last().emphasis;
        return false;
    }));
    EXPECT_TRUE(has(QStringLiteral("tl-row-") + QString::number(weekly)));
    EXPECT_FALSE(shown(QStringLiteral("records-empty")));
    EXPECT_FALSE(view()->timeline()->isGroupExpanded(TimelineBucket::done)) << "the done group starts folded";
    shot(QStringLiteral("records-tab-phone"));
    setDark(true);
    shot(QStringLiteral("records-tab-phone-dark"));
    setDark(false);

    // 外出 has nothing: the empty view names it.
    tapWidget(view()->chips()->widget()->findChild<QWidget *>(QStringLiteral("chip-1")));
    // Chip names and the provider use the same zero-based position, so chip-1 is the second
    // category and the provider holds 1.
    EXPECT_EQ(container().read(recordsCategoryProvider), 1);
    EXPECT_EQ(view()->currentCategory(), QStringLiteral("外出"));
    EXPECT_TRUE(shown(QStringLiteral("records-empty")));
    EXPECT_EQ(emptyTexts(), (QStringList {QStringLiteral("外出 · 暂无记录"), QStringLiteral("点右上「＋新建」登记第一条外出记录")}));
    shot(QStringLiteral("records-tab-empty-phone"));

    // A tap on a row of 会议 opens its detail page.
    tapWidget(view()->chips()->widget()->findChild<QWidget *>(QStringLiteral("chip-0")));
    // tap() fails at once if its widget does not exist, so the row has to be back before it is
    // clicked.
    ASSERT_TRUE(waitFor(QStringLiteral("tl-row-") + QString::number(weekly)));
    tap(QStringLiteral("tl-row-") + QString::number(weekly));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/task-detail"); }));
    nav()->pop();
    settle();
    Q_UNUSED(party);
}

// Two clamps are at work. set() limits the index to the current list, so with six categories 9
// becomes 5 and -3 becomes 0. A list that shrinks later leaves the stored index alone, and the
// view limits it again when it picks what to show.
TEST_F(RecordsViewTest, TheChosenIndexIsClampedAndAShorterListShowsItsLastCategory)
{
    testsupport::await(settingsrows::saveCustomCategories(dao(), {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("接待")}));
    openTab();
    RecordsCategoryNotifier &chosen = container().read(recordsCategoryProvider.notifier());
    // set() clamps to the list of the moment, so all six categories must have arrived; with five,
    // 9 would end at 4.
    ASSERT_TRUE(waitUntil([&] { return chips().size() == 6; }));
    EXPECT_EQ(chosen.set(9), 5);
    EXPECT_EQ(container().read(recordsCategoryProvider), 5);
    EXPECT_EQ(chosen.set(-3), 0);
    // Index 5 is chosen because it is the position that disappears in the next step.
    EXPECT_EQ(chosen.set(5), 5);
    settle();
    EXPECT_EQ(view()->currentCategory(), QStringLiteral("接待"));

    // 接待 goes elsewhere: the index stays 5, the content and the highlighted chip are 公文's.
    testsupport::await(settingsrows::saveCustomCategories(dao(), {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资")}));
    // The save returns before the tab has necessarily followed, so the shorter chip row is the
    // sign that the new options have arrived.
    ASSERT_TRUE(waitUntil([&] { return chips().size() == 5; }));
    EXPECT_EQ(container().read(recordsCategoryProvider), 5);
    EXPECT_EQ(view()->currentCategory(), QStringLiteral("公文"));
    // Position 5 lies past the end of five chips, so the last one, 4, is highlighted.
    EXPECT_EQ(view()->chips()->index(), 4);
    EXPECT_EQ(emptyTexts().value(0), QStringLiteral("公文 · 暂无记录"));
}

TEST_F(RecordsViewTest, NewRecordOpensTheQuickFormPresetToTheCategory)
{
    openTab();
    tapWidget(view()->chips()->widget()->findChild<QWidget *>(QStringLiteral("chip-2")));
    // This has to precede the tap, because the scripted service builds a real sheet only for names
    // it was told to open.
    dialogs->openForReal(TaskEditSheet::sheetName, nav());
    tap(QStringLiteral("records-new"));
    ASSERT_TRUE(waitUntil([&] { return find<TaskEditSheet>(QStringLiteral("task-edit-sheet-content")) || app->findChild<TaskEditSheet *>(); }));
    auto *sheet = app->findChild<TaskEditSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isMinimal());
    EXPECT_FALSE(sheet->isEdit());
    // Chip 2 is 用章 in the standard order, and the sheet must open with that category already
    // chosen.
    EXPECT_EQ(sheet->category(), QStringLiteral("用章"));
}

// Switching sides hides a view and does not reset it, so the chosen 物资 is still there on return.
TEST_F(RecordsViewTest, ThePageSwitchesSidesAndKeepsTheCategoryAndRecordsOnBoth)
{
    addTask(QStringLiteral("申领打印纸"), QStringLiteral("物资"));
    openTab();
    tapWidget(view()->chips()->widget()->findChild<QWidget *>(QStringLiteral("chip-3")));
    ASSERT_EQ(view()->currentCategory(), QStringLiteral("物资"));

    tap(QStringLiteral("records-seg-files"));
    EXPECT_EQ(page()->mode(), RecordsMode::files);
    EXPECT_EQ(text(QStringLiteral("records-subtitle")), QStringLiteral("资料库 · 文件夹 · 到期办理 · 常用文件 · 录音仅存本机"));
    EXPECT_TRUE(shown(QStringLiteral("fm-records-view")));
    EXPECT_FALSE(view()->isVisible());
    // The pointer is kept so that the second tap can be shown to leave the same widget in place,
    // not an equal new one.
    QWidget *files = page()->filesView();
    tap(QStringLiteral("records-seg-files"));
    EXPECT_EQ(page()->filesView(), files) << "the selected half changes nothing";
    EXPECT_TRUE(files->isVisible());
    shot(QStringLiteral("records-tab-files-phone"));

    // The recording button works on this side and on the other.
    dialogs->answerDismiss();
    tap(QStringLiteral("records-record-btn"));
    // The queued dismissal is used up only when a dialog is really requested, so zero pending
    // answers shows that the button worked.
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    tap(QStringLiteral("records-seg-tasks"));
    EXPECT_EQ(page()->mode(), RecordsMode::tasks);
    EXPECT_EQ(view()->currentCategory(), QStringLiteral("物资"));
    EXPECT_TRUE(view()->isVisible());
    dialogs->answerDismiss();
    tap(QStringLiteral("records-record-btn"));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    // One tap on each side must leave exactly two bottom sheet requests, both for the recording
    // sheet.
    QStringList sheets;
    for (const auto &r : requestsOf(Kind::BottomSheet))
        sheets << r.name;
    EXPECT_EQ(sheets, (QStringList {QStringLiteral("record-memo-sheet"), QStringLiteral("record-memo-sheet")}));

    // Leaving the tab and coming back keeps the side.
    tap(QStringLiteral("records-seg-files"));
    tap(QStringLiteral("home-tab-0"));
    tap(QStringLiteral("home-tab-1"));
    EXPECT_EQ(page()->mode(), RecordsMode::files);
}

// At 1280 wide the tab bar is not used; the records open from the side entry, so this test starts
// the app itself instead of calling openTab().
TEST_F(RecordsViewTest, TheDesktopPaneShowsTheEmbeddedView)
{
    addTask(QStringLiteral("周例会"), QStringLiteral("会议"));
    startGuest(QSize(1280, 800));
    tap(QStringLiteral("side-entry-records"));
    auto *embedded = find<RecordsView>(QStringLiteral("records-view"));
    ASSERT_NE(embedded, nullptr);
    EXPECT_TRUE(embedded->embedded());
    // value(0) returns a default item while the list is empty, so polling early does no harm.
    ASSERT_TRUE(waitUntil([&] { return embedded->chips()->items().value(0) == ChipItem {QStringLiteral("会议"), 1}; }));
    EXPECT_TRUE(has(QStringLiteral("records-scroll")));
    shot(QStringLiteral("records-pane-desktop"));
    setDark(true);
    shot(QStringLiteral("records-pane-desktop-dark"));
}
