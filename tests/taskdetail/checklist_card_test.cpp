// The checklist card on the phone page over a real database: adding (Enter, the button, the text
// left in the field), ticking, the in-place editor and its double click, reordering within a stage,
// images from the row menu, both delete questions, the paste into new rows and the task swap.
#include "core/files/platform_fs_native.h"
#include "core/logic/tasks/task_stage_store.h"
#include "pages/task_detail/checklist_row.h"
#include "pages/task_detail/reorder_column.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/task_checklist_card.h"
#include "pages/task_detail/task_detail_modules.h"
#include "providers/data_providers.h"
#include "providers/task_stage_providers.h"

#include "detail_fixture.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>

using namespace detailtest;

namespace {

// Drives the checklist card with clicks, key presses and direct calls, then reads the task's rows
// back from the database to see what was stored. A test usually seeds the task and its rows, opens
// the page, acts on the card and polls, because the card's writes and its redraw both arrive
// through the event loop. Answers for dialogs and pickers are queued before the action that asks
// for them. The helpers work on the task in id, which must be set before they are used.
struct ChecklistCardTest : DetailFixture
{
    qint64 id = 0;

    TaskChecklistCard *open(QList<ChecklistItem> items = {})
    {
        // The order matters: the page needs the scope that start() builds, and the rows are stored
        // before the page opens so that it loads them from the beginning.
        start();
        id = addTask(QStringLiteral("清单任务"), at(2026, 3, 10, 18));
        // With no items nothing is saved, so the checklist column stays as the insert left it.
        if (!items.isEmpty())
            setRows(id, items);
        openPage(id);
        return card();
    }
    TaskChecklistCard *card(int index = 0) const
    {
        const auto cards = scope->findChildren<TaskChecklistCard *>();
        // Gives null when there are fewer cards, so a caller that expects one must have waited for
        // the page.
        return index < cards.size() ? cards[index] : nullptr;
    }
    bool waitRows(const QStringList &expected)
    {
        // Each poll reads the database again and compares the whole list, order included. It says
        // nothing about what the card shows yet.
        return testsupport::waitUntil([&] { return texts(rows(id)) == expected; });
    }
    // Stores a file and its attachment record for the current task. The image belongs to no row
    // until the caller puts the returned id into that row's attIds.
    qint64 addImage(const QString &name)
    {
        AttachmentsCompanion a;
        const QString path = testsupport::await(storeAttachmentBytes("img", name));
        a.name = name;
        a.path = path;
        a.isImage = true;
        a.taskId = std::optional<qint64>(id);
        return testsupport::await(dao().insertAttachment(a));
    }
    void typeAndEnter(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // setText replaces whatever the field held, so nothing from an earlier step is mixed in.
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(ChecklistCardTest, AddsOnEnterKeepsTheFocusAndIgnoresBlanks)
{
    TaskChecklistCard *c = open();
    QLineEdit *field = c->addField();
    // The blanks around the text are trimmed before the row is stored.
    typeAndEnter(field, QStringLiteral("  第一项  "));
    ASSERT_TRUE(waitRows({QStringLiteral("第一项")}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    typeAndEnter(field, QStringLiteral("   "));
    // Nothing is expected to change, so there is no condition to wait for; a few event turns give
    // an unwanted row the time to appear.
    settle();
    EXPECT_EQ(rows(id).size(), 1);
    field->setText(QStringLiteral("第二项"));
    click(QStringLiteral("ck-add"));
    ASSERT_TRUE(waitRows({QStringLiteral("第一项"), QStringLiteral("第二项")}));
    // The row reaches the database before the card has redrawn, so the card is awaited separately.
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->shownRows().size() == 2; }));
    // Rows are numbered and separated by the dashed line.
    ChecklistRowWidget *second = c->rowWidget(rows(id)[1].id);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->shownText(), QStringLiteral("2. 第二项"));
    // The key counts from zero while the drawn number counts from one: the row shown as 2 has the
    // dash numbered 1.
    EXPECT_NE(second->findChild<QWidget *>(QStringLiteral("ck-row-dash-1")), nullptr);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_checklist_phone"));
}

TEST_F(ChecklistCardTest, TextLeftInTheFieldBecomesARowOnceTheFocusMovesOn)
{
    TaskChecklistCard *c = open();
    QLineEdit *field = c->addField();
    field->setFocus();
    field->insert(QStringLiteral("留在框里"));
    // While the unsent text is in the focused field, a paste is aimed at this placeholder, since
    // the row has no id yet.
    EXPECT_EQ(page()->modules()->pasteTarget(), QStringLiteral("__pending_new_checklist_row__"));
    field->clearFocus();
    ASSERT_TRUE(waitRows({QStringLiteral("留在框里")}));
    // waitRows passes as soon as the first row is there, so extra turns are needed to catch a
    // second add of the same text.
    settle(20);
    EXPECT_EQ(rows(id).size(), 1) << "added once";
    EXPECT_EQ(page()->modules()->pasteTarget(), std::nullopt);
}

TEST_F(ChecklistCardTest, TicksAndEditsInPlaceWithEscapeAndEmptyTextKeepingTheOldText)
{
    // The text is stored with blanks around it on purpose: the cases below can then tell an
    // untouched text from one that was saved again and trimmed.
    TaskChecklistCard *c = open({row("c1", " 原文 "), row("c2", "其二")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->rowWidget("c1"); }));
    click(QStringLiteral("ck-toggle-c1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows(id)[0].done; }));
    // Exact equality works because the manual clock stands still between the click and the check.
    EXPECT_EQ(rows(id)[0].doneAt, clock.now().toLocalTime());

    struct Case
    {
        const char *what;
        QString typed;
        int key; // Qt::Key_Return, Qt::Key_Escape, or 0 for a focus loss
        QString stored;
    };
    // The cases run on the same row, each starting from the text the one before left. Escape and
    // the empty text leave the blanks in place, so the third case still finds them and trims them;
    // the last two rename the result.
    const Case cases[] = {
        {"escape keeps it", QStringLiteral("不要"), Qt::Key_Escape, QStringLiteral(" 原文 ")},
        {"empty and leaving keeps it", QString(), 0, QStringLiteral(" 原文 ")},
        {"unchanged but blanks around is stored trimmed", QStringLiteral(" 原文 "), Qt::Key_Return, QStringLiteral("原文")},
        {"enter renames", QStringLiteral("新文"), Qt::Key_Return, QStringLiteral("新文")},
        {"leaving renames", QStringLiteral("再改"), 0, QStringLiteral("再改")},
    };
    for (const Case &cs : cases) {
        c->startEdit(QStringLiteral("c1"));
        settle();
        auto *field = find<QLineEdit>(QStringLiteral("ck-edit-field-c1"));
        ASSERT_NE(field, nullptr) << cs.what;
        ASSERT_NE(find(QStringLiteral("ck-edit-box-c1")), nullptr);
        field->setText(cs.typed);
        // With key 0 the focus moves to the add field, which is how the editor loses it.
        if (cs.key)
            QTest::keyClick(field, Qt::Key(cs.key));
        else
            c->addField()->setFocus();
        // The first two cases expect the text that is already stored, so the wait below passes at
        // once. These turns let a wrong write land before that.
        settle();
        // The result is not checked here; the expectation below reports a timeout together with
        // the name of the case.
        testsupport::waitUntil([&] { return task(id).checklist && rows(id)[0].text == cs.stored; }, 1000);
        EXPECT_EQ(rows(id)[0].text, cs.stored) << cs.what;
        EXPECT_EQ(c->editingId(), std::nullopt) << cs.what;
        c->addField()->clearFocus();
        settle();
    }
}

TEST_F(ChecklistCardTest, AStoredChangeReachesItsRowsInPlaceAndAnEmptyListHidesTheColumn)
{
    TaskChecklistCard *c = open({row("c1", "甲"), row("c2", "乙"), row("c3", "丙")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->rowWidget("c3"); }));
    // Remembers the widgets of the first build so that later rounds can compare addresses. A
    // removed row's entry is not looked up again, so its pointer is never followed.
    const QHash<QString, ChecklistRowWidget *> first {
        {"c1", c->rowWidget("c1")}, {"c2", c->rowWidget("c2")}, {"c3", c->rowWidget("c3")}};
    struct Case
    {
        const char *what;
        QList<ChecklistItem> stored;
        QStringList shown; // the rows' texts as drawn, in order
        QString counter;
    };
    // Every case stores a full list, and its name tells the difference from the list before. The
    // counter is done rows over all rows: one tick among three gives 1/3, and once c1 is gone and
    // c2 is no longer ticked it is 0/2.
    const Case cases[] = {
        {"a tick", {row("c1", "甲"), row("c2", "乙", std::nullopt, true), row("c3", "丙")},
            {"1. 甲", "2. 乙", "3. 丙"}, "1/3"},
        {"a new text", {row("c1", "甲"), row("c2", "乙", std::nullopt, true), row("c3", "新")},
            {"1. 甲", "2. 乙", "3. 新"}, "1/3"},
        {"a new order", {row("c3", "新"), row("c1", "甲"), row("c2", "乙", std::nullopt, true)},
            {"1. 新", "2. 甲", "3. 乙"}, "1/3"},
        {"a row gone", {row("c3", "新"), row("c2", "乙")}, {"1. 新", "2. 乙"}, "0/2"},
        {"no rows", {}, {}, "0/0"},
    };
    for (const Case &cs : cases) {
        setRows(id, cs.stored);
        const QStringList stored = texts(cs.stored);
        // Asking for the same card as well proves that a stored change updates it instead of
        // building a new one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return card() == c && texts(c->shownRows()) == stored; })) << cs.what;
        settle();
        QStringList shown;
        for (QWidget *w : c->rowList()->items()) {
            // The cast is unchecked, so the row list must hold nothing but row widgets.
            auto *rowWidget = static_cast<ChecklistRowWidget *>(w);
            shown << rowWidget->shownText();
            // Every row that stays is the widget it was, brought up to date.
            EXPECT_EQ(rowWidget, first.value(rowWidget->rowId())) << cs.what;
        }
        EXPECT_EQ(shown, cs.shown) << cs.what;
        for (const ChecklistItem &item : cs.stored)
            EXPECT_EQ(find(QStringLiteral("ck-toggle-") + item.id)->accessibleName(),
                item.done ? QStringLiteral("已完成") : QStringLiteral("未完成"))
                << cs.what;
        EXPECT_EQ(c->findChild<CardTitleText *>()->subtitle(), cs.counter) << cs.what;
        // isVisibleTo(c) asks about the column relative to its card, whatever the state of the
        // widgets above.
        EXPECT_EQ(c->rowList()->isVisibleTo(c), !cs.stored.isEmpty()) << cs.what;
    }
    EXPECT_EQ(c->rowWidget("c1"), nullptr);
}

TEST_F(ChecklistCardTest, ASecondPressWithin300msAnd100pxStartsTheEditWithAllSelected)
{
    TaskChecklistCard *c = open({row("c1", "甲"), row("c2", "乙")});
    struct Case
    {
        const char *what;
        QString secondRow;
        qint64 gapMs;
        QPoint offset;
        bool rightBetween;
        bool edits;
    };
    // Each failing case breaks one condition and keeps the others: 350 ms is over the 300 ms
    // limit, 120 px is over the 100 px limit, and a press on c2 does not pair with one on c1.
    const Case cases[] = {
        {"250 ms and 50 px", "c1", 250, {50, 0}, false, true},
        {"350 ms apart", "c1", 350, {0, 0}, false, false},
        {"another row", "c2", 100, {0, 0}, false, false},
        {"a right press between", "c1", 100, {0, 0}, true, false},
        {"too far", "c1", 100, {120, 0}, false, false},
    };
    for (const Case &cs : cases) {
        c->exitEdit();
        // One second is longer than the double-click limit, so the last press of the previous case
        // cannot pair with the first press of this one.
        clock.advance(1000);
        c->onRowTextPointerDown(QStringLiteral("c1"), Qt::LeftButton, {10, 10});
        clock.advance(cs.gapMs);
        // Both left presses are still only 100 ms apart on the same spot; the right press alone
        // has to break the pair.
        if (cs.rightBetween)
            c->onRowTextPointerDown(QStringLiteral("c1"), Qt::RightButton, {10, 10});
        c->onRowTextPointerDown(cs.secondRow, Qt::LeftButton, QPoint(10, 10) + cs.offset);
        settle();
        EXPECT_EQ(c->editingId().has_value(), cs.edits) << cs.what;
        if (cs.edits) {
            auto *field = find<QLineEdit>(QStringLiteral("ck-edit-field-c1"));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->selectedText(), QStringLiteral("甲")) << cs.what;
        }
    }
}

TEST_F(ChecklistCardTest, ReorderingInAStageCardMovesOnlyThatStagesRows)
{
    // open() is not used here because the stages must exist before rows can name them, and all of
    // it before the page opens.
    start();
    id = addTask(QStringLiteral("分阶段"), at(2026, 3, 10, 18));
    const QString key = taskKeyOf(id);
    const TaskStageRecord first = testsupport::await(enableMultiStages(*db, key));
    const auto [record, s2] = testsupport::await(addStage(*db, key, QStringLiteral("阶段2")));
    const QString s1 = first.list[0].id;
    // The stages alternate in the stored list: A and C are in the first, B and D in the second.
    setRows(id, {row("a", "A", s1), row("b", "B", s2), row("c", "C", s1), row("d", "D", s2)});
    openPage(id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return scope->findChildren<TaskChecklistCard *>().size() == 2; }));
    // The card is picked by its stage id, so the test does not depend on the order in which the
    // cards are found.
    TaskChecklistCard *second = nullptr;
    for (TaskChecklistCard *c : scope->findChildren<TaskChecklistCard *>())
        if (c->stageId() == s2)
            second = c;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(texts(second->shownRows()), (QStringList {"B", "D"}));
    // The positions count only this card's rows, so 0 to 1 turns B, D into D, B. They go back into
    // the places their stage held, the second and fourth, which gives A, D, C, B with the other
    // stage unmoved.
    testsupport::await(second->reorder(0, 1));
    EXPECT_EQ(texts(rows(id)), (QStringList {"A", "D", "C", "B"}));
    // A row of an unknown stage shows on the first stage's card.
    setRows(id, {row("x", "X", QStringLiteral("gone")), row("b", "B", s2)});
    // The index follows the order of the child search, not of the stages, so either card may
    // match. X must be alone there, without B.
    ASSERT_TRUE(testsupport::waitUntil([&] { return texts(card(0)->shownRows()) == QStringList {"X"} || texts(card(1)->shownRows()) == QStringList {"X"}; }));
}

TEST_F(ChecklistCardTest, TheRowMenuOffersItsEntriesAndAddsAPhotoToTheRow)
{
    TaskChecklistCard *c = open({row("c1", "拍照行")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->rowWidget("c1"); }));
    // The answer has to be queued before the click, since the menu asks for it when it opens.
    dialogs->answerMenu(QStringLiteral("ck-menu-camera-c1"));
    // A real picture is written to disk, so the scripted camera can hand back the path of an
    // existing JPEG.
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QString shot = testsupport::testDir() + QStringLiteral("/shot.jpg");
    ASSERT_TRUE(photo.save(shot, "JPG"));
    images->answers.enqueue({shot});
    click(QStringLiteral("ck-menu-c1"));
    // The toast marks the end of the chain of menu, camera and saving, so the checks below can
    // read their results directly.
    ASSERT_TRUE(waitToast(QStringLiteral("已添加子任务图片（拍照）")));
    const auto &menu = dialogs->requests().first();
    EXPECT_EQ(menu.kind, ui::ScriptedDialogService::Kind::Menu);
    EXPECT_EQ(menu.actionIds,
        (QStringList {"ck-menu-copy-c1", "ck-menu-edit-c1", "ck-menu-camera-c1", "ck-menu-gallery-c1", "ck-menu-delete-c1"}))
        << "no 删除附件 without images";
    const QList<Attachment> atts = testsupport::await(dao().getTaskAttachments(id));
    ASSERT_EQ(atts.size(), 1);
    // The name comes from the manual clock, which stands at 8 March 09:30, hence 0308_0930.
    EXPECT_EQ(atts[0].name, QStringLiteral("拍照_0308_0930.jpg"));
    // The image is linked twice: to the task by its record and to the row by its id in attIds.
    EXPECT_EQ(rows(id)[0].attIds, QList<qint64> {atts[0].id});

    // With an image the menu offers 删除附件.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !c->imagesOf(c->shownRows()[0]).isEmpty(); }));
    // No choice closes the menu without an action; only the entries it offered are of interest.
    dialogs->answerMenu(std::nullopt);
    click(QStringLiteral("ck-menu-c1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialogs->requests().size() == 2; }));
    EXPECT_TRUE(dialogs->requests().last().actionIds.contains(QStringLiteral("ck-menu-detach-c1")));
}

TEST_F(ChecklistCardTest, DetachingAsksThenDeletesTheImagesAndTheirFilesAndKeepsTheRow)
{
    start();
    id = addTask(QStringLiteral("附件行"), at(2026, 3, 10, 18));
    const qint64 a1 = addImage(QStringLiteral("scan.jpg"));
    const qint64 a2 = addImage(QStringLiteral("b.jpg"));
    const qint64 a3 = addImage(QStringLiteral("c.jpg"));
    setRows(id, {row("c1", "带图", std::nullopt, false, {a1, a2, a3})});
    openPage(id);
    TaskChecklistCard *c = card();
    // value(0) gives an empty item while the card has no rows yet, so the poll cannot run past the
    // end of the list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->imagesOf(c->shownRows().value(0)).size() == 3; }));
    // The path is read now because the record that holds it will be deleted, and the file has to
    // be checked afterwards.
    const QString path = testsupport::await(dao().getAttachment(a1))->path;

    // A refusal comes first, to show that nothing is touched before the question is answered.
    dialogs->answerConfirm(false);
    testsupport::await(c->detachImages(QStringLiteral("c1")));
    EXPECT_EQ(testsupport::await(dao().getTaskAttachments(id)).size(), 3);
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除附件"));
    // The message names the first image only and gives the total, here scan.jpg and 3.
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除「scan.jpg」 等3份？文件本体将一并移除；子任务文字保留。"));

    dialogs->answerConfirm(true);
    testsupport::await(c->detachImages(QStringLiteral("c1")));
    EXPECT_TRUE(testsupport::await(dao().getTaskAttachments(id)).isEmpty());
    EXPECT_EQ(rows(id)[0].text, QStringLiteral("带图"));
    EXPECT_TRUE(rows(id)[0].attIds.isEmpty());
    // The file may disappear a little after the awaited call returns, so it is polled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(path); }));
    const auto deletions = testsupport::await(dao().pendingDeletes());
    EXPECT_EQ(deletions.size(), 3);
}

TEST_F(ChecklistCardTest, DeletingARowAsksOnlyWhenItCarriesFiles)
{
    start();
    id = addTask(QStringLiteral("删行"), at(2026, 3, 10, 18));
    const qint64 a1 = addImage(QStringLiteral("a.jpg"));
    setRows(id, {row("plain", "无图"), row("img", "有图", std::nullopt, false, {a1})});
    openPage(id);
    TaskChecklistCard *c = card();
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->imagesOf(c->shownRows().value(1)).size() == 1; }));

    // No answer is queued for this row, and the empty request list below proves that none was
    // asked for.
    testsupport::await(c->remove(QStringLiteral("plain")));
    EXPECT_EQ(texts(rows(id)), QStringList {"有图"});
    EXPECT_TRUE(dialogs->requests().isEmpty()) << "a row without files goes at once";

    dialogs->answerConfirm(false);
    testsupport::await(c->remove(QStringLiteral("img")));
    EXPECT_EQ(texts(rows(id)), QStringList {"有图"});
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除子任务"));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除该子任务及其 1 份附件？文件本体将一并移除。"));
    dialogs->answerConfirm(true);
    testsupport::await(c->remove(QStringLiteral("img")));
    EXPECT_TRUE(rows(id).isEmpty());
    // Deleting the row takes its attachment record along, not just the link in attIds.
    EXPECT_EQ(testsupport::await(dao().getAttachment(a1)), std::nullopt);
}

TEST_F(ChecklistCardTest, PastingIntoTheAddFieldMakesOneRowPerImage)
{
    TaskChecklistCard *c = open();
    // The bytes are short plain texts, so the row is made without a picture that could be decoded.
    const bool taken = testsupport::await(c->pasteIntoNewRow(
        {ExternalDroppedFile::ofBytes(QStringLiteral("截图_0315_142530.png"), "png"),
            ExternalDroppedFile::ofBytes(QStringLiteral(".png"), "png"),
            ExternalDroppedFile::ofBytes(QStringLiteral("run.exe"), "MZ")},
        QStringLiteral("paste")));
    EXPECT_TRUE(taken);
    // Of the three files only the first becomes a row, named after the file without its extension.
    EXPECT_EQ(texts(rows(id)), (QStringList {"截图_0315_142530"}));
    EXPECT_EQ(rows(id)[0].attIds.size(), 1);
    EXPECT_TRUE(toastShown(QStringLiteral("已添加子任务图片（粘贴） · 跳过 1 项（2 个类型不支持）")))
        << toasts.messages().join("|").toStdString();
}

TEST_F(ChecklistCardTest, ASwapAddsTheLeftTextToTheOldTaskAndDropsTheEditUnsaved)
{
    TaskChecklistCard *c = open({row("c1", "旧任务的行")});
    // id keeps pointing at the old task, so waitRows and rows(id) below look at the task that is
    // being left.
    const qint64 other = addTask(QStringLiteral("另一个"), at(2026, 3, 12, 18));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->rowWidget("c1"); }));
    c->addField()->setText(QStringLiteral("未提交"));
    c->startEdit(QStringLiteral("c1"));
    settle();
    // The new text is typed but never confirmed, so the swap meets an open editor.
    find<QLineEdit>(QStringLiteral("ck-edit-field-c1"))->setText(QStringLiteral("改了一半"));
    // The task is swapped under the same page, with no navigation.
    page()->modules()->setTask(task(other));
    ASSERT_TRUE(waitRows({QStringLiteral("旧任务的行"), QStringLiteral("未提交")}));
    // More turns let a late write reach either task before both are checked.
    settle(20);
    EXPECT_EQ(rows(id)[0].text, QStringLiteral("旧任务的行"));
    EXPECT_TRUE(rows(other).isEmpty());
    EXPECT_EQ(page()->modules()->pasteTarget(), std::nullopt);
}

} // namespace
