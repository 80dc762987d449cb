// The work summary's autosave and clearing, the stage mode capsule with its refusal, the stage
// actions with their dialogs, the stage pages and their badges.
#include "core/logic/tasks/task_stage_store.h"
#include "core/logic/tasks/task_stages.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/stage_mode_capsule.h"
#include "pages/task_detail/stage_tab_bar.h"
#include "pages/task_detail/task_header_card.h"
#include "pages/task_detail/task_partners_card.h"
#include "pages/task_detail/task_detail_modules.h"
#include "pages/task_detail/task_work_summary_card.h"
#include "providers/task_stage_providers.h"

#include "detail_fixture.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace detailtest;

namespace {

struct SummaryStageTest : DetailFixture
{
    qint64 id = 0;
    // The stage store's key for the task, set by openTask. record() and makeStages() depend on it,
    // so the page has to be opened first.
    QString key;

    void openTask(const QString &summary = {})
    {
        start();
        id = addTask(QStringLiteral("小结任务"), at(2026, 3, 10, 18));
        key = taskKeyOf(id);
        // Stored before the page opens, so the card finds the summary on its first read.
        if (!summary.isEmpty())
            testsupport::await(dao().saveWorkSummary(id, summary));
        openPage(id);
    }
    TaskWorkSummaryCard *summaryCard(int index = 0) const
    {
        const auto cards = scope->findChildren<TaskWorkSummaryCard *>();
        // Null instead of a failure when there are fewer cards, so a test can check it before use.
        return index < cards.size() ? cards[index] : nullptr;
    }
    // Reads the cache and not the database: no value while the task has a single stage, and a
    // stage written to the store shows up here only after applyStageRecord or an action of the
    // page.
    std::optional<TaskStageRecord> record() { return container().read(taskStagesProvider(key)); }
    // Stages stored and in the cache: the first stage and then the names given.
    QStringList makeStages(const QStringList &more)
    {
        const TaskStageRecord first = testsupport::await(enableMultiStages(*db, key));
        // ids[0] is the stage that switching to several stages creates, and the names given follow
        // from ids[1]. An empty list therefore still gives one id.
        QStringList ids {first.list[0].id};
        std::optional<TaskStageRecord> last = first;
        for (const QString &name : more) {
            auto [r, sid] = testsupport::await(addStage(*db, key, name));
            ids << sid;
            // addStage returns the whole record with the new stage in it, so the last one is
            // complete. Applying an earlier one would hide the stages added after it.
            last = r;
        }
        applyStageRecord(container(), key, last);
        settle();
        return ids;
    }
};

TEST_F(SummaryStageTest, APauseOf900msSavesAndClosesTheEditor)
{
    openTask();
    TaskWorkSummaryCard *card = summaryCard();
    ASSERT_NE(card, nullptr);
    EXPECT_NE(find(QStringLiteral("summary-empty-guide")), nullptr);
    click(QStringLiteral("summary-edit-entry"));
    settle();
    auto *field = find<QPlainTextEdit>(QStringLiteral("detail-summary-field"));
    ASSERT_NE(field, nullptr);
    field->insertPlainText(QStringLiteral("完成初稿"));
    // The clock is moved by hand, so the test can stop 1 ms before the save without really
    // waiting.
    clock.advance(899);
    settle();
    EXPECT_TRUE(card->isEditing());
    field->insertPlainText(QStringLiteral("并送审"));
    // By now 1798 ms have passed since the first text, well over 900, but 899 since the second.
    // The editor is still open because the later change counts.
    clock.advance(899);
    settle();
    EXPECT_TRUE(card->isEditing()) << "each change starts the 900 ms again";
    clock.advance(1);
    ASSERT_TRUE(waitToast(QStringLiteral("工作小结已保存")));
    EXPECT_FALSE(card->isEditing());
    // Both pieces of typing arrive in one save; nothing was stored between them.
    EXPECT_EQ(task(id).workSummary, QStringLiteral("完成初稿并送审"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("summary-text")) != nullptr; }));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_summary_phone"));
}

TEST_F(SummaryStageTest, OnlyTheSaveButtonClearsASummary)
{
    openTask(QStringLiteral("原小结"));
    TaskWorkSummaryCard *card = summaryCard();
    // The card has to show the stored summary before editing starts. Otherwise the field could
    // open empty and clearing it would be no change.
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->shownSummary() == QStringLiteral("原小结"); }));
    struct Case
    {
        const char *what;
        bool viaSave;
        QString stored;
    };
    // The order matters: the first case leaves the summary as it was, which gives the second one
    // something to clear.
    const Case cases[] = {
        {"cleared and left", false, QStringLiteral("原小结")},
        {"cleared and saved", true, QString()},
    };
    for (const Case &c : cases) {
        toasts.clear();
        card->enterEdit();
        settle();
        auto *field = find<QPlainTextEdit>(QStringLiteral("detail-summary-field"));
        ASSERT_NE(field, nullptr);
        field->clear();
        // Moving the focus to another field is the other way out of the editor. It closes the
        // editor too, but it does not store an empty text.
        if (c.viaSave)
            click(QStringLiteral("detail-summary-save"));
        else
            find(QStringLiteral("ck-input-field"))->setFocus();
        settle();
        // Its result is not used. For the first case it is true at once, since the summary should
        // not change; for the second it gives the write up to a second.
        testsupport::waitUntil([&] { return task(id).workSummary == c.stored; }, 1000);
        EXPECT_EQ(task(id).workSummary, c.stored) << c.what << toasts.messages().join("|").toStdString();
        // Clearing is not announced as a save in either case.
        EXPECT_FALSE(toastShown(QStringLiteral("工作小结已保存"))) << c.what;
        EXPECT_FALSE(card->isEditing());
    }
}

TEST_F(SummaryStageTest, StageCardsShowTheirOwnSummaryAndWriteToTheirStage)
{
    openTask(QStringLiteral("任务自己的"));
    const QStringList ids = makeStages({QStringLiteral("阶段2")});
    testsupport::waitUntil([this] { return scope->findChildren<TaskWorkSummaryCard *>().size() == 2; });
    ASSERT_EQ(scope->findChildren<TaskWorkSummaryCard *>().size(), 2);
    TaskWorkSummaryCard *second = nullptr;
    TaskWorkSummaryCard *first = nullptr;
    // Both cards have the same type, and their order among the children is no sure sign of their
    // stage. The name of the parent widget ends in the stage id and tells them apart.
    for (auto *c : scope->findChildren<TaskWorkSummaryCard *>()) {
        if (c->parentWidget() && c->parentWidget()->objectName() == QStringLiteral("detail-module-summary-") + ids[1])
            second = c;
        if (c->parentWidget() && c->parentWidget()->objectName() == QStringLiteral("detail-module-summary-") + ids[0])
            first = c;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first stage shows the summary the task had before; a later stage starts empty and does
    // not borrow it.
    EXPECT_EQ(first->shownSummary(), QStringLiteral("任务自己的"));
    EXPECT_EQ(second->shownSummary(), QString());
    second->enterEdit();
    settle();
    second->findChild<QPlainTextEdit *>(QStringLiteral("detail-summary-field"))->setPlainText(QStringLiteral("二阶段"));
    // Commits at once instead of moving the clock through the 900 ms pause.
    second->commit(true);
    ASSERT_TRUE(waitToast(QStringLiteral("工作小结已保存")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return record() && record()->sum.value(ids[1]) == QStringLiteral("二阶段"); }));
    // A later stage's summary goes into the stage record. The task's own field must keep its text,
    // or the first stage would show the wrong one.
    EXPECT_EQ(task(id).workSummary, QStringLiteral("任务自己的"));
    const TaskStagesMap stored = testsupport::await(getTaskStagesOnce(*db));
    // The check above looked at the cache; this one makes sure that the text reached the database
    // as well.
    EXPECT_EQ(stored.find(key)->sum.value(ids[1]), QStringLiteral("二阶段"));
}

TEST_F(SummaryStageTest, TheCapsuleGoesMultiAndRefusesToGoBackWhileLaterStagesHoldContent)
{
    openTask(QStringLiteral("单阶段小结"));
    auto *capsule = find<StageModeCapsule>(QStringLiteral("stage-mode-capsule"));
    ASSERT_NE(capsule, nullptr);
    click(QStringLiteral("stage-seg-多"));
    // The record has no value until the switch to several stages is done, so its presence is the
    // sign to wait for.
    ASSERT_TRUE(testsupport::waitUntil([this] { return record().has_value(); }));
    EXPECT_EQ(record()->list.size(), 1);
    EXPECT_EQ(record()->list[0].name, QStringLiteral("阶段1"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("stage-tab-bar")) != nullptr; }));
    toasts.clear();
    click(QStringLiteral("stage-seg-多"));
    settle();
    EXPECT_EQ(record()->list.size(), 1) << "again does nothing";

    // A checklist row in stage 2: refused with the shake.
    auto [withTwo, s2] = testsupport::await(addStage(*db, key, QStringLiteral("阶段2")));
    applyStageRecord(container(), key, withTwo);
    // The last argument ties the row to stage 2. This is the content that would lose its place if
    // the task went back to one stage.
    setRows(id, {row("c1", "二阶段的行", s2)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return ChecklistItem::listFromJson(task(id).checklist).size() == 1; }));
    settle();
    // Looked up again, because the header may have built a new capsule since the switch and the
    // earlier pointer would then be stale.
    capsule = find<StageModeCapsule>(QStringLiteral("stage-mode-capsule"));
    // The refusal depends on the task's checklist, so the capsule is given the task as it is now,
    // with the new row in it.
    capsule->setTask(task(id));
    testsupport::await(capsule->pick(false));
    EXPECT_TRUE(toastShown(QStringLiteral("多阶段已有内容，清空后方可切回单阶段")));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("block"));
    EXPECT_TRUE(capsule->isShaking());
    // A refusal leaves the stages as they were, the toast and the shake being its only effects.
    EXPECT_TRUE(record().has_value());

    // Stage 2 emptied: back to one stage, the first stage's summary goes back to the task.
    setRows(id, {});
    // Stage 2 itself still exists. It is content in a later stage that blocks the way back, not
    // the number of stages.
    testsupport::await(setStageSummary(*db, key, withTwo.list[0].id, QStringLiteral("第一阶段小结")));
    // setStageSummary changes the database alone, so the record is read back and put in the cache
    // before the capsule looks at it.
    applyStageRecord(container(), key, testsupport::await(getTaskStagesOnce(*db)).value(key));
    capsule->setTask(task(id));
    testsupport::await(capsule->pick(false));
    EXPECT_TRUE(toastShown(QStringLiteral("已切回单阶段")));
    EXPECT_FALSE(record().has_value());
    // The task now has the first stage's text in place of 单阶段小结, which it had before the stages.
    EXPECT_EQ(task(id).workSummary, QStringLiteral("第一阶段小结"));
}

TEST_F(SummaryStageTest, AddRenameAndDeleteStagesThroughTheirDialogs)
{
    openTask(QStringLiteral("一"));
    const QStringList ids = makeStages({QStringLiteral("阶段2"), QStringLiteral("阶段3")});
    auto *modules = page()->modules();
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("stage-tab-") + ids[2]) != nullptr; }));

    // Add: the proposed name counts the stages; the new one becomes current.
    dialogs->answerText(QStringLiteral("  收尾  "));
    // The answer is queued before the call, because the dialog asks for it as soon as it opens.
    // The spaces around the name are cut before it is stored.
    testsupport::await(modules->onAddStage());
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("新增阶段"));
    EXPECT_EQ(dialogs->requests().last().confirmText, QStringLiteral("添加"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return record() && record()->list.size() == 4; }));
    EXPECT_EQ(record()->list[3].name, QStringLiteral("收尾"));
    // Counted from 0, so this is the fourth stage.
    EXPECT_EQ(modules->currentStageIndex(), 3);

    // Rename: unchanged or blank changes nothing.
    dialogs->answerText(QStringLiteral("阶段2"));
    // The missing toast is the sign that nothing was renamed. The toasts are not cleared in
    // between, so both of these cases have to come before the one that succeeds.
    testsupport::await(modules->onRenameStage(record()->list[1]));
    EXPECT_FALSE(toastShown(QStringLiteral("阶段已重命名")));
    dialogs->answerText(QStringLiteral("   "));
    testsupport::await(modules->onRenameStage(record()->list[1]));
    EXPECT_FALSE(toastShown(QStringLiteral("阶段已重命名")));
    dialogs->answerText(QStringLiteral("筹备"));
    testsupport::await(modules->onRenameStage(record()->list[1]));
    EXPECT_TRUE(toastShown(QStringLiteral("阶段已重命名")));
    EXPECT_EQ(record()->list[1].name, QStringLiteral("筹备"));

    // Delete the first: its content moves to the second, which becomes first and current.
    testsupport::await(setStageSummary(*db, key, ids[0], QStringLiteral("甲")));
    // Both stages get a summary, so the test can see how two texts are joined when one stage takes
    // over from the other.
    testsupport::await(setStageSummary(*db, key, ids[1], QStringLiteral("乙")));
    applyStageRecord(container(), key, testsupport::await(getTaskStagesOnce(*db)).value(key));
    dialogs->answerConfirm(false);
    testsupport::await(modules->onDeleteStage(record()->list[0]));
    // Cancelling leaves all four stages, so list[0] is still the same stage for the second try.
    // The message already names the next stage, 筹备, as the one that takes the content.
    EXPECT_EQ(record()->list.size(), 4);
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除「阶段1」"));
    EXPECT_EQ(dialogs->requests().last().message,
        QStringLiteral("该阶段的子任务、附件、通知清单与工作小结将迁移到「筹备」，不会丢失。确定删除？"));
    dialogs->answerConfirm(true);
    testsupport::await(modules->onDeleteStage(record()->list[0]));
    EXPECT_TRUE(toastShown(QStringLiteral("已删除「阶段1」，内容已迁移到「筹备」")));
    EXPECT_EQ(record()->list.size(), 3);
    EXPECT_EQ(record()->list[0].id, ids[1]);
    // The receiving stage's own text comes first and the moved one follows on a new line: 乙, then
    // 甲.
    EXPECT_EQ(record()->sum.value(ids[1]), QStringLiteral("乙\n甲"));
    // The added fourth stage was current until now; after the deletion the stage that took the
    // content is.
    EXPECT_EQ(modules->currentStageIndex(), 0);
}

TEST_F(SummaryStageTest, TheStageActionsSheetOffersDeleteOnlyWithTwoStages)
{
    openTask();
    // No more names, so the task is in the mode for several stages with a single stage in it.
    const QStringList ids = makeStages({});
    auto *tabs = find<StageTabBar>(QStringLiteral("stage-tab-bar"));
    ASSERT_NE(tabs, nullptr);
    // The other dialogs here get prepared answers. This one is opened on nav instead, so its
    // entries exist as widgets that can be looked at and clicked.
    dialogs->openForReal(QStringLiteral("stage-actions"), nav);
    // Kept and not awaited yet, since it ends when the sheet closes.
    auto sheet = tabs->showStageActions(record()->list[0]);
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("stage-action-delete")) != nullptr; }));
    EXPECT_FALSE(find(QStringLiteral("stage-action-delete"))->isEnabled());
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_stage_actions_sheet"));
    click(QStringLiteral("stage-action-delete"));
    settle();
    EXPECT_NE(find(QStringLiteral("stage-action-delete")), nullptr) << "a disabled entry cannot be chosen";
    nav->pop();
    testsupport::await(std::move(sheet));
    EXPECT_EQ(record()->list.size(), 1);
}

TEST_F(SummaryStageTest, PagesTellTheirStatusCountsAndFollowThePager)
{
    openTask();
    const QStringList ids = makeStages({QStringLiteral("阶段2"), QStringLiteral("阶段3")});
    // The first stage has one row and it is done, so its progress is 100. The second has one of
    // two done, and the third has none.
    setRows(id, {row("a", "A", ids[0], true), row("b", "B", ids[1]), row("c", "C", ids[1], true)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->findChildren<StageCardShell *>().size() == 3; }));
    auto shell = [&](int i) { return find<StageCardShell>(QStringLiteral("stage-card-") + ids[i]); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return shell(0)->progress() == 100; }));
    EXPECT_EQ(shell(0)->badgeText(), QStringLiteral("已完成"));
    // One of its rows is done, but it comes after the current stage, and that is what its badge
    // tells. The count line counts both rows, done or not.
    EXPECT_EQ(shell(1)->badgeText(), QStringLiteral("未开始"));
    EXPECT_EQ(shell(1)->countLine(), QStringLiteral("0 附件 · 2 子任务 · 0 通知单位"));
    EXPECT_EQ(shell(2)->countLine(), QStringLiteral("0 附件 · 0 子任务 · 0 通知单位"));

    auto *pager = find<QScrollArea>(QStringLiteral("stage-pageview"));
    ASSERT_NE(pager, nullptr);
    // The least height that stagePagerHeight gives.
    EXPECT_EQ(pager->height(), 640);
    // Scrolls the bar directly, as a swipe would, and the current stage has to follow: an offset
    // of 600 with three pages is index 2.
    pager->horizontalScrollBar()->setValue(600);
    settle();
    EXPECT_EQ(page()->modules()->currentStageIndex(), 2);
    // The rows of this stage have not changed. It moved from finished to ended because it now lies
    // before the current one.
    EXPECT_EQ(shell(0)->badgeText(), QStringLiteral("已结束"));
    EXPECT_EQ(shell(2)->badgeText(), QStringLiteral("进行中"));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_stage_pager"));
    // Selecting a stage brings its page into view.
    page()->modules()->goToStage(0);
    // Read without letting events run first, so goToStage has to move the bar before it returns.
    EXPECT_EQ(pager->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(shell(0)->badgeText(), QStringLiteral("已完成"));
}

TEST_F(SummaryStageTest, TheStagePageFollowsItsTabSoWhatIsAddedLandsInTheShownStage)
{
    openTask();
    const QStringList ids = makeStages({QStringLiteral("阶段2")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->findChildren<StageCardShell *>().size() == 2; }));
    auto *pager = find<QScrollArea>(QStringLiteral("stage-pageview"));
    ASSERT_NE(pager, nullptr);
    // The control of a stage's page that a tap in the middle of the pager reaches.
    auto stageInView = [&]() -> QString {
        // Goes by what is on screen, not by the index the page reports: the middle of the pager is
        // turned into screen coordinates and looked for in each stage's body. An empty string
        // means that no body is there.
        const QPoint middle = pager->viewport()->mapToGlobal(pager->viewport()->rect().center());
        for (const QString &sid : ids) {
            QWidget *body = find(QStringLiteral("stage-body-") + sid);
            if (body && body->rect().contains(body->mapFromGlobal(middle)))
                return sid;
        }
        return {};
    };
    EXPECT_EQ(stageInView(), ids[0]);
    click(QStringLiteral("stage-tab-") + ids[1]);
    settle();
    EXPECT_EQ(page()->modules()->currentStageIndex(), 1);
    // One page further, so exactly one stride from the start.
    EXPECT_EQ(pager->horizontalScrollBar()->value(), StageCardShell::kPageStride);
    EXPECT_EQ(stageInView(), ids[1]) << "the tab's page is the one in view";
    // The partners card in view, where a unit is added, is the shown stage's own.
    QWidget *add = nullptr;
    // The entry's name carries no stage id, so the search is kept to the body of the shown stage;
    // a search through the whole window could find another stage's entry.
    for (QWidget *w : find(QStringLiteral("stage-body-") + ids[1])->findChildren<QWidget *>(QStringLiteral("partners-add-entry")))
        add = w;
    ASSERT_NE(add, nullptr);
    // The entry's rectangle is mapped into the viewport, and it is enough that a part of it can be
    // seen.
    EXPECT_TRUE(pager->viewport()->rect().intersects(
        QRect(add->mapTo(pager->viewport(), QPoint(0, 0)), add->size())));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_stage_tab_follows"));
    // A unit added there is stored in 阶段2, and the first stage's units stay as they were.
    dialogs->answerDialog(TaskPartnersCard::addDialogName, QStringList {QStringLiteral("后勤组"), QString()});
    // The click opens the dialog, which takes the answer prepared on the line before.
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    auto namesIn = [&](const QString &stage) {
        // The stages are read from the database again on each call, so the lambda can be used
        // inside a wait. Without a record for the task the list stays empty.
        QStringList names;
        const TaskStagesMap stages = testsupport::await(getTaskStagesOnce(*db));
        if (const TaskStageRecord *stored = stages.find(key))
            for (const PartnerUnit &u : effectiveStageNotices(*stored, task(id), stage))
                names << u.name;
        return names;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return namesIn(ids[1]) == QStringList {QStringLiteral("后勤组")}; }))
        << namesIn(ids[1]).join(u',').toStdString();
    // The new unit must not show up in the first stage, nor in the task's own list of partners,
    // which is checked next.
    EXPECT_TRUE(namesIn(ids[0]).isEmpty()) << namesIn(ids[0]).join(u',').toStdString();
    EXPECT_TRUE(PartnerUnit::listFromJson(task(id).partners).isEmpty());
    settle();
    // The way back has to move the pager as well as the tab, just as picking a tab did.
    click(QStringLiteral("stage-prev"));
    settle();
    EXPECT_EQ(pager->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(stageInView(), ids[0]);
}

} // namespace
