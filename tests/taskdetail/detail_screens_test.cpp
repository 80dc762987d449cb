// Pictures of the detail for review: the three blocks as the desktop pane places them (elevated,
// 1280 × 800 and 1440 × 900, light and dark, a single-stage and a multi-stage task), the phone page
// at 390 × 844 in both themes, and the stage dialogs as the real dialog service draws them.
#include "core/logic/tasks/task_fields.h"
#include "core/logic/tasks/task_stage_store.h"
#include "design_system/app_theme.h"
#include "design_system/components/app_page_background.h"
#include "pages/task_detail/detail_scroll.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_header_card.h"
#include "providers/task_field_providers.h"
#include "providers/task_stage_providers.h"

#include "detail_fixture.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace detailtest;

namespace {

struct DetailScreensTest : DetailFixture
{
    qint64 seedTask()
    {
        // The category 会议 goes with the two custom fields stored below, which fill the card that
        // showPane waits for.
        const qint64 id = addTask(QStringLiteral("组织季度安全检查并形成通报"), at(2026, 3, 10, 18), QStringLiteral("会议"));
        Task t = task(id);
        t.department = QStringLiteral("办公室");
        t.workSummary = QStringLiteral("已完成三个科室的现场检查，问题清单待汇总。");
        testsupport::await(dao().updateTask(t));
        // The rows are set after updateTask, which is given a whole Task read before there were
        // any rows and could put the empty checklist back.
        setRows(id, {row("c1", "拟定检查方案", std::nullopt, true), row("c2", "通知各科室准备材料"),
                        row("c3", "现场检查并拍照留存")});
        TaskFieldValues fields;
        fields.insert(QStringLiteral("会议地点"), QStringLiteral("三楼会议室"));
        fields.insert(QStringLiteral("参会人员"), QStringLiteral("各科室负责人"));
        testsupport::await(saveTaskCustomFields(*db, taskKeyOf(id), fields));
        return id;
    }

    // The pane as the desktop shell lays it out: header and sections scrolling over the bar.
    void showPane(qint64 id, AppThemeMode mode, const QString &name)
    {
        // The theme is set before the push, so the widgets are built in the theme of the picture.
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        // The picture's name is part of the route, so each call registers a route of its own. The
        // builder runs when the route is pushed and not here, so it takes the id by value.
        nav->addRoute(QStringLiteral("/pane-") + name, [this, id](const ui::RouteSettings &) -> QWidget * {
            auto *pane = new QWidget;
            auto *column = new QVBoxLayout(pane);
            column->setContentsMargins(0, 0, 0, 0);
            auto *list = new QWidget;
            auto *inner = new QVBoxLayout(list);
            // The side margins stand in for the rest of the desktop window: of 1280 they leave
            // about 620 for the cards, of 1440 about 780.
            inner->setContentsMargins(330, 16, 330, 16);
            inner->addWidget(new TaskHeaderCard(task(id), true));
            inner->addWidget(new TaskDetailModules(task(id), true));
            inner->addStretch(1);
            // The scroll area takes all the spare height, so the action bar below it keeps its own
            // height at the bottom edge and does not scroll away.
            column->addWidget(detailColumnScroll(list, QStringLiteral("detail-scroll")), 1);
            column->addWidget(new TaskActionBar(task(id), true, [] {}));
            return new AppPageBackground(pane, false);
        });
        nav->pushNamed(QStringLiteral("/pane-") + name);
        // The custom fields appear some time after the push, and a picture taken earlier would
        // lack their card. A failed wait is noted without leaving the function, so the route is
        // still popped.
        EXPECT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("detail-custom-fields")) != nullptr; }));
        EXPECT_NE(find(QStringLiteral("elevated-detail-header")), nullptr);
        settle(20);
        testsupport::saveScreenshot(scope.get(), name);
        // The pane has to go before the next call, because find() looks for object names that two
        // open panes would share.
        nav->pop();
        settle();
    }
};

TEST_F(DetailScreensTest, ElevatedBlocksLightAndDark)
{
    start(QSize(1280, 800));
    const qint64 id = seedTask();
    showPane(id, AppThemeMode::light, QStringLiteral("taskdetail_elevated_light"));
    showPane(id, AppThemeMode::dark, QStringLiteral("taskdetail_elevated_dark"));

    const QString key = taskKeyOf(id);
    // The store calls are given the database alone and cannot reach the provider's cache.
    // applyStageRecord puts the newest record there, so the pane built next shows both stages.
    testsupport::await(enableMultiStages(*db, key));
    auto [record, s2] = testsupport::await(addStage(*db, key, QStringLiteral("整改跟踪")));
    applyStageRecord(container(), key, record);
    showPane(id, AppThemeMode::light, QStringLiteral("taskdetail_elevated_stages"));
}

TEST_F(DetailScreensTest, ThePaneAtTheDesktopSizeAndThePageAtThePhoneSizeLightAndDark)
{
    start(QSize(1440, 900));
    const qint64 id = seedTask();
    showPane(id, AppThemeMode::light, QStringLiteral("taskdetail_pane_1440x900_light"));
    showPane(id, AppThemeMode::dark, QStringLiteral("taskdetail_pane_1440x900_dark"));
    // The same window is made phone-sized after the panes are popped; the pages opened below are
    // laid out at the new size from the start.
    scope->resize(390, 844);
    settle();
    const std::pair<AppThemeMode, QString> pages[] = {
        {AppThemeMode::light, QStringLiteral("taskdetail_page_390x844_light")},
        {AppThemeMode::dark, QStringLiteral("taskdetail_page_390x844_dark")},
    };
    for (const auto &[mode, name] : pages) {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        openPage(id);
        ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("detail-module-summary")) != nullptr; }));
        settle(20);
        testsupport::saveScreenshot(scope.get(), name);
        nav->pop();
        settle();
    }
}

TEST_F(DetailScreensTest, StageDialogsAsDrawn)
{
    start(QSize(390, 844));
    // Replaces the fixture's dialog service with one that opens dialogs as routes on nav, so they
    // are really drawn and nav->pop() closes them.
    nav->setDialogService(std::make_shared<ui::NavigatorDialogService>(nav));
    const qint64 id = seedTask();
    const QString key = taskKeyOf(id);
    testsupport::await(enableMultiStages(*db, key));
    auto [record, s2] = testsupport::await(addStage(*db, key, QStringLiteral("整改跟踪")));
    applyStageRecord(container(), key, record);
    openPage(id);
    auto *modules = page()->modules();
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("stage-pageview")) != nullptr; }));

    // The call stays unfinished while its dialog is open. Awaiting it here would wait for an
    // answer that nobody gives, so the order is picture, pop, then await.
    auto adding = modules->onAddStage();
    settle(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_stage_add_dialog"));
    nav->pop();
    testsupport::await(std::move(adding));

    // The second stage is used, with the record returned by addStage, so the dialog has another
    // stage to name as the place the content moves to.
    auto deleting = modules->onDeleteStage(record.list[1]);
    settle(20);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_stage_delete_dialog"));
    nav->pop();
    testsupport::await(std::move(deleting));
    EXPECT_EQ(container().read(taskStagesProvider(key))->list.size(), 2) << "closing the dialogs changes nothing";
}

} // namespace
