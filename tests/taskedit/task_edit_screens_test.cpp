// Pictures of the task edit sheet for review, on a wide and a narrow window: the quick sheet folded
// and unfolded, an edit's full form, and staged photos with file chips.
#include "task_edit_fixture.h"
#include "core/logic/settings/settings_rows.h"

using namespace taskedittest;
using testsupport::waitUntil;

namespace {

struct Size
{
    // Used twice: it ends the picture's file name in shoot(), and the lambda at the instantiation
    // turns it into the test name, "phone" for "390x844" and "desktop" for anything else.
    const char *suffix;
    QSize size;
};
// A third size would need a branch of its own in that naming lambda, because two entries both
// named "desktop" would clash: gtest wants unique parameter names.
const Size kSizes[] = {{"1280x800", QSize(1280, 800)}, {"390x844", QSize(390, 844)}};

class TaskEditScreens : public TaskEditFixture, public ::testing::WithParamInterface<Size>
{
protected:
    // Builds the picture's name from the step and the size, so "quick-folded" on the narrow window
    // gives task-edit-quick-folded-390x844. It reads GetParam(), so only TEST_P bodies can call
    // it.
    void shoot(const char *name)
    {
        // The toasts of the steps before have had their time, so they do not cover the sheet.
        clock.advance(4000);
        // Unlike the clock above, this spends 300 real milliseconds with the event loop running.
        QTest::qWait(300);
        settle(20);
        testsupport::saveScreenshot(root.get(),
            QStringLiteral("task-edit-%1-%2").arg(QString::fromLatin1(name), QString::fromLatin1(GetParam().suffix)));
    }
};

} // namespace

TEST_P(TaskEditScreens, QuickSheetFoldedAndUnfolded)
{
    start(GetParam().size);
    open(std::nullopt, QStringLiteral("会议"));
    type("p92-title-field", "周五部门例会");
    click("p92-date-cap-tomorrow");
    drop({writeFile(QStringLiteral("会议议程.docx"), "docx"), writeFile(QStringLiteral("签到表.xlsx"), "xlsx")});
    shoot("quick-folded");
    unfold();
    shoot("quick-unfolded");
}

TEST_P(TaskEditScreens, AnEditsFullForm)
{
    start(GetParam().size);
    testsupport::await(
        settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("党政办"), QStringLiteral("财务科"), QStringLiteral("后勤科")}));
    const qint64 id = insertTask(QStringLiteral("撰写 9 月工作周报"), QStringLiteral("公文"));
    // Reads the inserted row back and changes that copy, so updateTask gets a whole task with its
    // id rather than a half-filled one.
    Task t = taskById(id);
    t.department = QStringLiteral("党政办");
    t.remark = QStringLiteral("按新模板口径汇总各科室材料");
    t.repeatRule = QStringLiteral("weekly");
    t.deadline = at(2026, 10, 9, 18, 0);
    PartnerUnit finance;
    finance.name = QStringLiteral("财务科");
    finance.contact = QStringLiteral("李会计");
    // No contact is set here, so the form shows one partner with a contact and one without.
    PartnerUnit logistics;
    logistics.name = QStringLiteral("后勤科");
    t.partners = PartnerUnit::listToJson({finance, logistics});
    ChecklistItem a;
    a.id = QStringLiteral("c1");
    a.text = QStringLiteral("收集各科室数据");
    ChecklistItem b;
    b.id = QStringLiteral("c2");
    b.text = QStringLiteral("初稿送审");
    t.checklist = ChecklistItem::listToJson({a, b});
    testsupport::await(db->taskDao().updateTask(t));
    testsupport::await(
        saveTaskCustomFields(*db, QString::number(id), {{QStringLiteral("文号"), QStringLiteral("办〔2026〕12号")}}));
    // Opens the stored row, read again after the update, not the local t.
    open(taskById(id));
    shoot("edit-full-form");
}

TEST_P(TaskEditScreens, StagedPhotosAndFileChips)
{
    // Both answers are queued before the clicks that use them: the photo button takes the first,
    // the attach button the second.
    files->answers.enqueue({writeFile(QStringLiteral("现场.jpg"), "jpg")});
    files->answers.enqueue({writeFile(QStringLiteral("路线说明.pdf"), "pdf")});
    start(GetParam().size);
    open(std::nullopt, QStringLiteral("外出"), false);
    type("edit-name-field", "赴区档案馆调档");
    click("outdoor-photo-btn");
    // The photo arrives asynchronously. Waiting for it keeps the second click from starting before
    // the first answer is used.
    ASSERT_TRUE(waitUntil([this] { return sheet()->stagedPhotos().size() == 1; }));
    click("p110-attach-quick");
    ASSERT_TRUE(waitUntil([this] { return sheet()->pendingPicked().size() == 1; }));
    drop({writeSized(QStringLiteral("调档函扫描件.pdf"), 1536)});
    // Scrolled to the end, where the chips are.
    settle(20);
    if (auto *scroll = find<QScrollArea>(QStringLiteral("task-edit-scroll")))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot("staged-attachments");
}

// The std::string makes this a comparison of text; two const char pointers would be compared by
// address.
INSTANTIATE_TEST_SUITE_P(Sizes, TaskEditScreens, ::testing::ValuesIn(kSizes),
    [](const auto &info) { return std::string(info.param.suffix == std::string("390x844") ? "phone" : "desktop"); });

// Uses the plain fixture, so it runs once instead of once per size, and spells out the file name
// that shoot() would otherwise build.
TEST_F(TaskEditFixture, TheQuickSheetUnfoldedInTheDarkTheme)
{
    dark = true;
    start(QSize(1280, 800));
    open(std::nullopt, QStringLiteral("外出"));
    type("p92-title-field", "赴区档案馆调档");
    unfold();
    settle(20);
    testsupport::saveScreenshot(root.get(), QStringLiteral("task-edit-quick-unfolded-dark-1280x800"));
}
