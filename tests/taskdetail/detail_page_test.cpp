// The route page over a real database: what it shows while the task loads, when it is gone and
// when it is there; the header's chips, copy button and title editor; the action bar's writes,
// toasts and busy rule; how far its list scrolls.
#include "pages/task_detail/detail_section_order.h"
#include "pages/task_detail/detail_title_text.h"
#include "pages/task_detail/task_action_bar.h"
#include "pages/task_detail/task_header_card.h"

#include "detail_fixture.h"
#include "support/gestures.h"
#include "support/scroll_reach.h"

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace detailtest;

namespace {

// Adds nothing to DetailFixture; it only gives these tests a suite name of their own. The
// database, navigator, dialogs, toasts and test clock used below all come from the base, and each
// test calls start() before touching them.
struct DetailPageTest : DetailFixture
{
};

TEST_F(DetailPageTest, TheRouteShowsTheTaskOrTellsItIsMissing)
{
    start();
    const qint64 id = addTask(QStringLiteral("整理季度材料"), at(2026, 3, 10, 18));
    TaskDetailPage *page = openPage(id);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->metaObject()->className(), "TaskDetailPage");
    EXPECT_NE(find(QStringLiteral("bar-edit")), nullptr);
    EXPECT_NE(find(QStringLiteral("bar-done")), nullptr);
    EXPECT_EQ(find(QStringLiteral("elevated-detail-header")), nullptr) << "no key on the phone page";
    EXPECT_EQ(find<HeaderTimeLine>(QStringLiteral("header-time-line"))->text(),
        QStringLiteral("登记 03-03 · 截止 03-10 · 剩 2 天"));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_phone_page"));

    // Purged elsewhere while open: the page says so.
    testsupport::await(dao().deleteTask(id));
    // The purge goes straight to the database, so the page learns of it in a later turn and the
    // test has to poll. Once the placeholder stands, header() gives null, so code that asks the
    // page for its header must allow for that.
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("detail-missing")) != nullptr; }));
    EXPECT_EQ(page->header(), nullptr);

    // No task was added under 9999. The first page is still in the stack and by now also holds a
    // detail-missing widget, so a plain search would match the old one; the check waits for two
    // pages and looks only inside the last.
    nav->pushNamed(QStringLiteral("/task-detail"), QVariant::fromValue<qint64>(9999));
    ASSERT_TRUE(testsupport::waitUntil([this] {
        const auto pages = scope->findChildren<TaskDetailPage *>();
        return pages.size() == 2 && pages.last()->findChild<QWidget *>(QStringLiteral("detail-missing"));
    }));
}

TEST_F(DetailPageTest, HeaderChipsForBlankAndFilledCategoryAndDepartment)
{
    start();
    struct Case
    {
        QString category;
        std::optional<QString> department;
        QString chip;
        bool departmentShown;
    };
    // A blank category falls back to the chip text 任务, and a padded one is trimmed. For the
    // department, two spaces count the same as no value at all: both hide the chip, while " 办公室 "
    // shows as 办公室.
    const Case cases[] = {
        {QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("任务"), false},
        {QStringLiteral(" 会议 "), QStringLiteral(" 办公室 "), QStringLiteral("会议"), true},
        {QStringLiteral("公文"), std::nullopt, QStringLiteral("公文"), false},
    };
    for (const Case &c : cases) {
        Task t;
        t.id = 1;
        t.name = QStringLiteral("任务");
        t.category = c.category;
        t.department = c.department;
        t.createdAt = at(2026, 3, 3);
        t.deadline = at(2026, 3, 9);
        TaskHeaderCard card(t, true);
        // The elevated key sits on a child of the card, not on the card itself, so a lookup by
        // that name has to search below the card.
        EXPECT_EQ(card.objectName(), QString());
        EXPECT_NE(card.findChild<QWidget *>(QStringLiteral("elevated-detail-header")), nullptr);
        auto *chip = card.findChild<CategoryBadgeChip *>(QStringLiteral("header-category-chip"));
        EXPECT_EQ(chip->text(), c.chip);
        auto *dept = card.findChild<DepartmentBadgeChip *>(QStringLiteral("header-department-chip"));
        // The card is never shown, so isVisible() would be false for its chips in every case.
        // isHidden() tells whether the chip itself was hidden, which is the state the card sets.
        EXPECT_EQ(!dept->isHidden(), c.departmentShown) << c.chip.toStdString();
        if (c.departmentShown) {
            EXPECT_EQ(dept->text(), QStringLiteral("办公室"));
        }
    }
}

TEST_F(DetailPageTest, CopyPutsThePlainTextOnTheClipboardAndToastsOnlyWhileShown)
{
    start();
    const qint64 id = addTask(QStringLiteral("报送材料"), at(2026, 3, 10, 18));
    openPage(id);
    // Emptied first, so that text left by an earlier copy can't satisfy the check below.
    QApplication::clipboard()->clear();
    click(QStringLiteral("header-copy-btn"));
    ASSERT_TRUE(waitToast(QStringLiteral("已复制")));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("【任务】报送材料\n【状态】进行中")));
    EXPECT_EQ(lastToast()->icon, QStringLiteral("content_copy"));

    // Closed before the copy finished: no toast.
    toasts.clear();
    auto *button = find<HeaderCopyTextButton>(QStringLiteral("header-copy-btn"));
    // copy() is called directly to get hold of the running operation. It is kept in a local, so it
    // stays alive while the page and its button are deleted under it, and the rest of the copy has
    // to cope with the button being gone.
    auto copying = button->copy();
    delete page();
    // The condition is never true, so this just runs the event loop for the full 200 ms. A late
    // toast gets its chance to appear before its absence is checked.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(toastShown(QStringLiteral("已复制")));
}

TEST_F(DetailPageTest, TheTitleIsEditedOnlyInThePaneAndSavedTrimmedWhenChanged)
{
    start(QSize(1280, 800));
    const qint64 id = addTask(QStringLiteral("原标题"), at(2026, 3, 10, 18));
    TaskDetailPage *page = openPage(id);
    // The phone page: a double tap does nothing.
    QWidget *text = find(QStringLiteral("detail-title-text"));
    testsupport::doubleTap(text, text->rect().center(), &clock);
    settle();
    EXPECT_EQ(find(QStringLiteral("detail-title-field")), nullptr);
    EXPECT_EQ(find(QStringLiteral("detail-title-dbl")), nullptr);

    // In the pane (elevated) it opens the editor.
    auto *pane = new TaskHeaderCard(task(id), true, page);
    pane->setGeometry(0, 0, 600, 120);
    pane->show();
    settle();
    struct Case
    {
        QString typed;
        QString stored;
        bool toast;
    };
    // The rows build on each other and must stay in this order. The first turns 原标题 into 新标题 after
    // trimming; the second types what is then already stored, so nothing is announced; the third
    // is blank after trimming and leaves the stored title alone.
    const Case cases[] = {
        {QStringLiteral("  新标题  "), QStringLiteral("新标题"), true},
        {QStringLiteral("新标题"), QStringLiteral("新标题"), false},
        {QStringLiteral("   "), QStringLiteral("新标题"), false},
    };
    for (const Case &c : cases) {
        toasts.clear();
        QWidget *dbl = pane->findChild<QWidget *>(QStringLiteral("detail-title-dbl"));
        ASSERT_NE(dbl, nullptr);
        testsupport::doubleTap(dbl, dbl->rect().center(), &clock);
        auto *field = pane->findChild<QLineEdit *>(QStringLiteral("detail-title-field"));
        ASSERT_NE(field, nullptr);
        field->setText(c.typed);
        QTest::mouseClick(pane->findChild<QWidget *>(QStringLiteral("detail-title-save")), Qt::LeftButton);
        // The result is dropped on purpose: on a timeout the two expectations below report which
        // half failed, the stored name or the toast.
        testsupport::waitUntil([&] { return task(id).name == c.stored && (!c.toast || toastShown("标题已保存")); }, 2000);
        EXPECT_EQ(task(id).name, c.stored);
        EXPECT_EQ(toastShown(QStringLiteral("标题已保存")), c.toast) << c.typed.toStdString();
        // Hands the pane the row as stored, so the next round compares the typed text with the
        // title just saved and not with the one the pane was built with.
        pane->setTask(task(id));
        settle();
    }
}

TEST_F(DetailPageTest, DoneUndoAndDeleteWriteAndToast)
{
    start();
    const qint64 id = addTask(QStringLiteral("办结我"), at(2026, 3, 10, 18), QStringLiteral("任务"), TaskStatus::overdue);
    openPage(id);
    ASSERT_NE(find(QStringLiteral("bar-done")), nullptr) << "an overdue task shows 编辑 and 办结";
    click(QStringLiteral("bar-done"));
    ASSERT_TRUE(waitToast(QStringLiteral("已办结")));
    EXPECT_EQ(task(id).status, TaskStatus::done);
    EXPECT_EQ(lastToast()->actionLabel, QStringLiteral("撤销"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("bar-undo")) != nullptr; }));
    EXPECT_NE(find(QStringLiteral("bar-delete")), nullptr);

    // Runs the toast's action as a tap on 撤销 would. The task was overdue before 办结, yet it comes
    // back as progress, and its completion time is cleared.
    lastToast()->onAction();
    ASSERT_TRUE(waitToast(QStringLiteral("已撤销办结")));
    EXPECT_EQ(task(id).status, TaskStatus::progress);
    EXPECT_EQ(task(id).completedAt, std::nullopt);
    // A reopened task is held back for up to 700 ms before the page follows it.
    clock.advance(700);
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("bar-done")) != nullptr; }));

    // Delete: dismissed, then cancelled, then confirmed.
    testsupport::await(dao().updateStatus(id, TaskStatus::done));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("bar-delete")) != nullptr; }));
    // Each answer is set before the click that asks for it, as the dialog is answered when it is
    // requested. Dismissing and cancelling are separate replies, and both must leave the task
    // alone.
    dialogs->answerDismiss();
    click(QStringLiteral("bar-delete"));
    settle();
    dialogs->answerConfirm(false);
    click(QStringLiteral("bar-delete"));
    settle();
    // Two requests prove that both clicks really asked; without this, a button that did nothing
    // would also leave deletedAt empty.
    EXPECT_EQ(dialogs->requests().size(), 2);
    EXPECT_EQ(task(id).deletedAt, std::nullopt);
    const auto &asked = dialogs->requests().last();
    EXPECT_EQ(asked.title, QStringLiteral("删除任务"));
    EXPECT_EQ(asked.message, QStringLiteral("删除后进入回收站，30 天内可恢复。确定删除这项任务？"));
    EXPECT_TRUE(asked.destructive);

    dialogs->answerConfirm(true);
    click(QStringLiteral("bar-delete"));
    ASSERT_TRUE(waitToast(QStringLiteral("已移入回收站")));
    // This delete only stamps deletedAt and the row can still be read, unlike dao().deleteTask()
    // in the first test, after which the page finds no task.
    EXPECT_NE(task(id).deletedAt, std::nullopt);
}

TEST_F(DetailPageTest, DeletingInThePaneCallsBackInsteadOfPopping)
{
    start(QSize(1280, 800));
    const qint64 id = addTask(QStringLiteral("在窗格里"), at(2026, 3, 10, 18), QStringLiteral("任务"), TaskStatus::done);
    int deleted = 0;
    nav->addRoute(QStringLiteral("/pane"), [&](const ui::RouteSettings &) -> QWidget * {
        auto *holder = new QWidget;
        // The bar stands alone in a plain holder, with no detail page around it. Its callback
        // counts the deletions, so a pop of the route and a missing call can be told apart.
        auto *bar = new TaskActionBar(task(id), true, [&deleted] { ++deleted; }, holder);
        bar->setGeometry(0, 0, 400, 60);
        return holder;
    });
    nav->pushNamed(QStringLiteral("/pane"));
    settle();
    dialogs->answerConfirm(true);
    click(QStringLiteral("bar-delete"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return deleted == 1; }));
    // Still on /pane: with a callback given, the bar leaves it to the owner to decide what happens
    // to the view.
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("/pane"));
}

TEST_F(DetailPageTest, ADoubleTapOnDoneRollsARepeatingTaskOnOnce)
{
    start();
    const qint64 id = addTask(QStringLiteral("每周例会"), at(2026, 3, 9, 10));
    Task t = task(id);
    // addTask() is given no repeat rule here, so the rule is written in a second step, before the
    // page opens and reads the task.
    t.repeatRule = QStringLiteral("weekly");
    testsupport::await(dao().updateTask(t));
    openPage(id);
    auto *bar = page()->actionBar();
    // Both calls start before either is awaited, so the second meets the first still running. If
    // both went through, the deadline would roll twice, from 9 March to 23 March, and the count
    // would be 2; one week and a count of 1 show that the second changed nothing.
    auto first = bar->complete();
    auto second = bar->complete(); // the second tap while the first write runs
    testsupport::await(std::move(first));
    testsupport::await(std::move(second));
    ASSERT_TRUE(waitToast(QStringLiteral("已办结")));
    EXPECT_EQ(task(id).deadline, at(2026, 3, 16, 10));
    EXPECT_EQ(task(id).repeatCount.value_or(0), 1);
    // 撤销 keeps the rolled deadline.
    lastToast()->onAction();
    ASSERT_TRUE(waitToast(QStringLiteral("已撤销办结")));
    EXPECT_EQ(task(id).deadline, at(2026, 3, 16, 10));
    EXPECT_EQ(task(id).status, TaskStatus::progress);
}

} // namespace

namespace {

// The page's list reaches as far as its cards do at the page's width: one that fits stands still,
// a long one scrolls to the end of its last card and no further.
TEST_F(DetailPageTest, TheListScrollsAsFarAsItsCardsReach)
{
    start();
    struct Case
    {
        const char *name;
        int rows;
        bool scrolls;
    };
    for (const Case &c : {Case {"fits", 1, false}, Case {"long", 30, true}}) {
        const qint64 id = addTask(QStringLiteral("整理季度材料"), at(2026, 3, 10, 18));
        QList<ChecklistItem> items;
        for (int i = 0; i < c.rows; ++i)
            items << row(QStringLiteral("c") + QString::number(i), QStringLiteral("第%1项 核对材料").arg(i + 1));
        setRows(id, items);
        openPage(id);
        // Each case's page over the one before.
        TaskDetailPage *shown = scope->findChildren<TaskDetailPage *>().last();
        // The section that comes last in the default order. Sections arrive over several turns, so
        // measuring before this one exists would give too small a height.
        const QString last = QStringLiteral("detail-module-") + defaultDetailSectionOrder().last();
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown->findChild<QWidget *>(last) != nullptr; })) << c.name;
        settle(20);
        auto *scroll = shown->findChild<QScrollArea *>(QStringLiteral("detail-scroll"));
        ASSERT_NE(scroll, nullptr) << c.name;
        QWidget *content = scroll->widget();
        QWidget *viewport = scroll->viewport();
        QScrollBar *bar = scroll->verticalScrollBar();
        const int cardsHeight = testsupport::cardsHeight(scroll);
        EXPECT_EQ(cardsHeight > viewport->height(), c.scrolls) << c.name;
        // The content never gets shorter than the viewport, and the scroll range is just what
        // sticks out. With a viewport of 700, cards of 500 give a content height of 700 and a
        // range of 0; cards of 1500 give 1500 and 800.
        EXPECT_EQ(content->height(), std::max(cardsHeight, viewport->height())) << c.name;
        EXPECT_EQ(bar->maximum(), std::max(0, cardsHeight - viewport->height())) << c.name;
        if (c.scrolls) {
            QWidget *lastCard = shown->findChild<QWidget *>(last);
            ASSERT_NE(lastCard, nullptr) << c.name;
            // Scrolled to the end, the only space left under the last card is the layout's bottom
            // margin. More would mean the list scrolls into empty room, less that the card is cut
            // off.
            EXPECT_EQ(testsupport::roomBelowAtTheEnd(scroll, lastCard, [&] { settle(); }),
                content->layout()->contentsMargins().bottom())
                << c.name;
            testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_page_long_end_390x844_light"));
        }
    }
}

} // namespace
