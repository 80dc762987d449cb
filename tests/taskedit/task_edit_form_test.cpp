// The sections of the task edit sheet: the quick date caps, the picker and the repetition chooser,
// the pending line, drops and their chips, the category, department, unit and checklist rules, the
// outdoor section, and a save that stores photos, drops and picked files together.
#include "task_edit_fixture.h"

#include "pages/widgets/calendar/calendar_card_picker.h"
#include "core/logic/settings/settings_rows.h"

#include <QRegularExpression>

using namespace taskedittest;
using testsupport::waitUntil;

namespace {

// Collects the object names of the descendants of root that match the pattern and would show once
// root shows; isVisibleTo ignores whether root itself is on screen. The names come back sorted by
// code unit, so callers compare with a sorted list and layout order plays no part: 收文日期 comes
// before 文号 because 收 is U+6536 and 文 is U+6587.
QStringList keysUnder(QWidget *root, const QString &pattern)
{
    QStringList keys;
    for (QWidget *w : root->findChildren<QWidget *>(QRegularExpression(pattern)))
        if (w->isVisibleTo(root))
            keys << w->objectName();
    keys.sort();
    return keys;
}

} // namespace

TEST_F(TaskEditFixture, TheCapsFollowNowAndNoneIsLitAtOpening)
{
    open();
    auto *today = find<taskedit::DateCap>(QStringLiteral("p92-date-cap-today"));
    auto *tomorrow = find<taskedit::DateCap>(QStringLiteral("p92-date-cap-tomorrow"));
    auto *after = find<taskedit::DateCap>(QStringLiteral("p92-date-cap-dayafter"));
    auto *cal = find<taskedit::DateCap>(QStringLiteral("p92-date-cap-cal"));
    EXPECT_EQ(today->smallText(), QStringLiteral("10.7"));
    EXPECT_EQ(tomorrow->smallText(), QStringLiteral("10.8"));
    EXPECT_EQ(after->smallText(), QStringLiteral("10.9"));
    // The deadline is already the day after tomorrow, yet no cap is lit until one is chosen.
    EXPECT_EQ(sheet()->deadline(), at(2026, 10, 9, 23, 59, 59));
    for (auto *cap : {today, tomorrow, after, cal})
        EXPECT_FALSE(cap->lit()) << cap->objectName().toStdString();

    click("p92-date-cap-tomorrow");
    EXPECT_EQ(sheet()->deadline(), at(2026, 10, 8, 23, 59, 59));
    EXPECT_TRUE(tomorrow->lit());
    EXPECT_FALSE(today->lit());
}

TEST_F(TaskEditFixture, APickedDeadlineLightsTheCapItFallsOn)
{
    // Each row holds the pick the calendar returns, the one cap that must light, the small text on
    // the calendar cap and the text in the deadline box. The flag in the pick goes with a time of
    // day: 18:00 on 9 October has it set, so the box shows the time and the calendar cap lights,
    // although the day itself belongs to the day-after cap.
    struct Case
    {
        CalendarCardPick pick;
        const char *lit;
        const char *calSmall;
        const char *box;
    } cases[] = {
        {{at(2026, 10, 9, 23, 59, 59), false}, "p92-date-cap-dayafter", "", "10月9日"},
        {{at(2026, 10, 9, 18, 0), true}, "p92-date-cap-cal", "10.9", "10月9日 18:00"},
        {{at(2026, 10, 12, 23, 59, 59), false}, "p92-date-cap-cal", "10.12", "10月12日"},
        {{at(2026, 10, 7, 23, 59, 59), false}, "p92-date-cap-today", "", "10月7日"},
    };
    open();
    unfold();
    // All rows run on one sheet, so each also checks that the previous state is undone. The third
    // leaves 10.12 on the calendar cap; the fourth picks today and expects that text to be empty
    // again.
    for (const Case &c : cases) {
        dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(c.pick));
        click("p92-date-cap-cal");
        ASSERT_TRUE(waitUntil([&] { return sheet()->deadline() == c.pick.date; }));
        for (const char *key :
            {"p92-date-cap-today", "p92-date-cap-tomorrow", "p92-date-cap-dayafter", "p92-date-cap-cal"})
            EXPECT_EQ(find<taskedit::DateCap>(QString::fromLatin1(key))->lit(), std::string(key) == c.lit) << key;
        EXPECT_EQ(
            find<taskedit::DateCap>(QStringLiteral("p92-date-cap-cal"))->smallText(), QString::fromUtf8(c.calSmall));
        EXPECT_EQ(find<AppText>(QStringLiteral("edit-deadline-text"))->text(), QString::fromUtf8(c.box));
    }
    // The picker opens with the current deadline, its time selected when it has one.
    dialogs->answerDismiss();
    click("edit-deadline-box");
    // Nothing is expected to change, so there is no condition to wait for; settling gives a wrong
    // change the chance to show before the last row's deadline is checked.
    settle();
    EXPECT_EQ(sheet()->deadline(), at(2026, 10, 7, 23, 59, 59));
}

TEST_F(TaskEditFixture, TheRepeatChooserSetsAndClearsTheRuleWithItsToasts)
{
    open();
    dialogs->answerDialog(QStringLiteral("task-repeat-sheet"), QStringLiteral("weekly"));
    click("p116-date-cap-repeat");
    ASSERT_TRUE(
        waitUntil([this] { return sheet()->repeatRule() == std::optional<QString>(QStringLiteral("weekly")); }));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已设每周循环：到期提醒，完成自动滚下一期"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("repeat"));
    EXPECT_EQ(find<taskedit::DateCap>(QStringLiteral("p116-date-cap-repeat"))->text(), QStringLiteral("🔁 每周"));
    EXPECT_TRUE(find<taskedit::DateCap>(QStringLiteral("p116-date-cap-repeat"))->lit());

    // Dismissed: nothing changes.
    dialogs->answerDismiss();
    click("p116-date-cap-repeat");
    settle();
    EXPECT_EQ(sheet()->repeatRule(), std::optional<QString>(QStringLiteral("weekly")));

    // The real chooser: its rows, the check mark and "不重复".
    dialogs->openForReal(QStringLiteral("task-repeat-sheet"), nav);
    click("p116-date-cap-repeat");
    ASSERT_TRUE(waitUntil([this] { return nav->findChild<QWidget *>(QStringLiteral("p116-repeat-none")); }));
    for (const char *name : {"daily", "weekly", "monthly", "quarterly", "yearly", "workdays"})
        EXPECT_NE(nav->findChild<QWidget *>(QStringLiteral("p116-repeat-") + QString::fromLatin1(name)), nullptr)
            << name;
    EXPECT_TRUE(nav->findChild<taskedit::TextAction *>(QStringLiteral("p116-repeat-weekly"))
                    ->text()
                    .endsWith(QStringLiteral("✓")));
    QWidget *none = nav->findChild<QWidget *>(QStringLiteral("p116-repeat-none"));
    QTest::mouseClick(none, Qt::LeftButton, {}, none->rect().center());
    ASSERT_TRUE(waitUntil([this] { return !sheet()->repeatRule(); }));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已取消循环"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("block"));

    // "不重复" without a rule still says so.
    click("p116-date-cap-repeat");
    ASSERT_TRUE(waitUntil([this] { return nav->findChild<QWidget *>(QStringLiteral("p116-repeat-none")); }));
    // The second chooser builds its own rows, so the pointer from the first one must not be used
    // again.
    none = nav->findChild<QWidget *>(QStringLiteral("p116-repeat-none"));
    QTest::mouseClick(none, Qt::LeftButton, {}, none->rect().center());
    // The rule was already empty and cannot show that the tap arrived. A second copy of the
    // message can, hence the count of 2.
    ASSERT_TRUE(waitUntil([this] { return toasts.messages().count(QStringLiteral("已取消循环")) == 2; }));
}

TEST_F(TaskEditFixture, ThePendingLineCountsDropsAndPicksButNotPhotos)
{
    // Queued answers are handed out in order: the photo button takes 现场.jpg and the attach action
    // later takes 名单.docx. Swapping the two lines would stage the wrong file in each place.
    files->answers.enqueue({writeFile(QStringLiteral("现场.jpg"), "jpg")});
    files->answers.enqueue({writeFile(QStringLiteral("名单.docx"), "docx")});
    open(std::nullopt, QStringLiteral("外出"));
    unfold();
    click("outdoor-photo-btn");
    ASSERT_TRUE(waitUntil([this] { return sheet()->stagedPhotos().size() == 1; }));
    click("p92-more-toggle");
    settle();
    // One photo is staged and the form is folded again, yet the line stays hidden: photos do not
    // count towards it.
    EXPECT_FALSE(w("p115-minimal-pending")->isVisible());

    drop({writeFile(QStringLiteral("a.txt"), "a"), writeFile(QStringLiteral("b.txt"), "b")});
    unfold();
    click("p110-attach-quick");
    ASSERT_TRUE(waitUntil([this] { return sheet()->pendingPicked().size() == 1; }));
    click("p92-more-toggle");
    settle();
    auto *line = find<QAbstractButton>(QStringLiteral("p115-minimal-pending"));
    ASSERT_TRUE(line->isVisible());
    // Two dropped files and one picked file make 3; the photo is left out.
    EXPECT_EQ(line->text(), QStringLiteral("已暂存 3 个待挂附件 · 登记时一并入库"));
    click("p115-minimal-pending");
    EXPECT_TRUE(sheet()->moreOpen());
    EXPECT_FALSE(line->isVisible());
    // The category tag only unfolds: tapped while unfolded it leaves the form open.
    click("p92-cat-tag");
    EXPECT_TRUE(sheet()->moreOpen());
}

TEST_F(TaskEditFixture, DropsAreTriagedHoverLightsTheAttachActionAndChipsAreKeyedByIndex)
{
    // False as the last argument opens the full form, so its fields are reachable without
    // unfolding.
    open(std::nullopt, std::nullopt, false);
    hover(true);
    EXPECT_TRUE(find<taskedit::TextAction>(QStringLiteral("p110-attach-quick"))->tinted());
    hover(false);
    EXPECT_FALSE(find<taskedit::TextAction>(QStringLiteral("p110-attach-quick"))->tinted());

    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    drop(twelve);
    // Twelve files meet a limit of ten per drop: ten are staged, 12 - 10 = 2 are reported as
    // skipped, and the toast still counts as a success.
    EXPECT_EQ(sheet()->stagedDrops().size(), 10);
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("已添加 10 个待挂附件 · 跳过：超单批上限 2 个"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check_circle"));

    // One file fails on its type and the other, at 25 MiB, on its size. With nothing taken the
    // toast switches to the info icon, and the ten files staged before stay as they are.
    drop({writeFile(QStringLiteral("setup.exe"), "MZ"), writeSized(QStringLiteral("录像.mp4"), 25 * 1024 * 1024)});
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("未添加附件 · 类型不支持 1 个、超 20MB 1 个"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("info_outline"));
    EXPECT_EQ(sheet()->stagedDrops().size(), 10);

    drop({writeSized(QStringLiteral("整卷.pdf"), kExternalFileMaxBytes)});
    ASSERT_EQ(sheet()->stagedDrops().size(), 11);
    // Two drops of ten each stage twenty: no limit over several drops.
    drop(twelve.mid(0, 9));
    // 10 + 1 + 9 = 20. The nine are f00.txt to f08.txt once more, so a file that is already staged
    // is not filtered out as a duplicate.
    EXPECT_EQ(sheet()->stagedDrops().size(), 20);

    QWidget *chips = w("edit-pending-attach-chips");
    ASSERT_TRUE(chips->isVisible());
    const QList<AppText *> sizes = chips->findChildren<AppText *>(QStringLiteral("edit-pending-chip-size"));
    QStringList sizeTexts;
    for (AppText *t : sizes)
        sizeTexts << t->text();
    EXPECT_TRUE(sizeTexts.contains(QStringLiteral("20.0 MB")));

    // Removing the first chip shifts the keys down: the last one is now 18.
    click("edit-pending-attach-del-0");
    EXPECT_EQ(sheet()->stagedDrops().size(), 19);
    EXPECT_EQ(sheet()->stagedDrops().first().name, QStringLiteral("f01.txt"));
    EXPECT_NE(w("edit-pending-attach-del-18"), nullptr);
    // Nineteen chips carry the keys 0 to 18. Key 19 has to be gone, or a stale button would point
    // past the end of the list.
    EXPECT_EQ(w("edit-pending-attach-del-19"), nullptr);
}

TEST_F(TaskEditFixture, APhotoPickIsOneAtATimeAndACancelledPickSaysNothing)
{
    // Set before opening, this makes the picker hold its answer until the test releases it, which
    // keeps the first pick running while the second tap comes.
    heldPicker = true;
    open(std::nullopt, QStringLiteral("外出"), false);
    ASSERT_NE(w("edit-outdoor-photo-section"), nullptr);
    click("outdoor-photo-btn");
    // Busy: the second tap opens no second picker.
    auto *button = find<QAbstractButton>(QStringLiteral("outdoor-photo-btn"));
    if (button)
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
    EXPECT_EQ(held->asked, 1);
    held->answer({});
    // The empty answer stands for a cancelled pick, and the button becoming enabled again marks
    // its end. Checking for no photo and no toast before that would prove nothing.
    ASSERT_TRUE(waitUntil(
        [this] { return find<QAbstractButton>(QStringLiteral("outdoor-photo-btn"))->isEnabled(); }));
    EXPECT_TRUE(sheet()->stagedPhotos().isEmpty());
    EXPECT_TRUE(toasts.shown().isEmpty());
}

TEST_F(TaskEditFixture, TheOutdoorSectionShowsForOutdoorWorkOrStagedPhotos)
{
    files->answers.enqueue({writeFile(QStringLiteral("一.jpg"), "1")});
    files->answers.enqueue({writeFile(QStringLiteral("二.jpg"), "2")});
    open(std::nullopt, std::nullopt, false);
    EXPECT_FALSE(w("edit-outdoor-section")->isVisible());
    click("edit-cat-chip-外出");
    EXPECT_TRUE(w("edit-outdoor-section")->isVisible());
    click("outdoor-photo-btn");
    // The staged photo alone is not enough to go on: the button is disabled while a pick runs, and
    // a tap then would open no second picker.
    ASSERT_TRUE(waitUntil(
        [this] { return sheet()->stagedPhotos().size() == 1 && w("outdoor-photo-btn")->isEnabled(); }));
    click("outdoor-photo-btn");
    ASSERT_TRUE(waitUntil([this] { return sheet()->stagedPhotos().size() == 2; }));
    click("edit-cat-chip-任务");
    // The category is no longer 外出, but two staged photos keep the section open, so they stay in
    // sight.
    EXPECT_TRUE(w("edit-outdoor-section")->isVisible());
    EXPECT_NE(w("outdoor-staged-strip"), nullptr);
    const QString first = sheet()->stagedPhotos().first().path.value();
    sheet()->removeStagedOutdoorPhoto(0);
    // Index 0 again: after the first removal the second photo has moved up to it.
    sheet()->removeStagedOutdoorPhoto(0);
    settle();
    // Removing a staged photo deletes its file as well, and with none left under 任务 the section
    // closes.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(w("edit-outdoor-section")->isVisible());
}

TEST_F(TaskEditFixture, PhotosDropsAndPicksAreStoredWithTheNewTask)
{
    files->answers.enqueue({writeFile(QStringLiteral("一.jpg"), "1")});
    files->answers.enqueue({writeFile(QStringLiteral("二.jpg"), "2")});
    files->answers.enqueue({writeFile(QStringLiteral("说明.pdf"), "pdf")});
    open(std::nullopt, QStringLiteral("外出"), false);
    type("edit-name-field", "现场踏勘");
    click("outdoor-photo-btn");
    ASSERT_TRUE(waitUntil(
        [this] { return sheet()->stagedPhotos().size() == 1 && w("outdoor-photo-btn")->isEnabled(); }));
    click("outdoor-photo-btn");
    ASSERT_TRUE(waitUntil([this] { return sheet()->stagedPhotos().size() == 2; }));
    click("p110-attach-quick");
    ASSERT_TRUE(waitUntil([this] { return sheet()->pendingPicked().size() == 1; }));
    drop({writeFile(QStringLiteral("清单.xlsx"), "xlsx")});
    // One staged drop makes the form dirty even without a name.
    EXPECT_TRUE(sheet()->isDirty());
    click("edit-submit");
    ASSERT_TRUE(waitClosed());

    const Task t = tasks().first();
    QStringList names;
    for (const Attachment &a : attachments()) {
        EXPECT_EQ(a.taskId, std::optional<qint64>(t.id));
        EXPECT_TRUE(QFile::exists(a.path)) << a.path.toStdString();
        names << a.name;
    }
    names.sort();
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("一.jpg"), QStringLiteral("二.jpg"), QStringLiteral("清单.xlsx"),
            QStringLiteral("说明.pdf")}));
    // Photos and other files are counted apart. The second count of 2 is the dropped 清单.xlsx plus
    // the picked 说明.pdf, and each group has its own filing note.
    EXPECT_EQ(toasts.shown().last().message,
        QStringLiteral("任务已创建 · 已存 2 张现场照片 · 已归集知识库 · 已存 2 个附件 · 已归集知识库"));
}

TEST_F(TaskEditFixture, CategoryChipsKeepAnExtraCategoryAndItsFieldsStayAcrossSwitches)
{
    // The stored category has blanks around it, yet the chip is keyed and selected as 文件收发, so the
    // form works with the trimmed name.
    const qint64 id = insertTask(QStringLiteral("收文登记"), QStringLiteral(" 文件收发 "));
    open(taskById(id));
    EXPECT_EQ(keysUnder(w("edit-cat-chips"), QStringLiteral("^edit-cat-chip-")).size(), 8);
    EXPECT_TRUE(find<taskedit::EditChip>(QStringLiteral("edit-cat-chip-文件收发"))->selected());
    // The [^i] in the pattern leaves out the edit-cf-input- names, so only the rows are listed and
    // not the input fields.
    EXPECT_EQ(keysUnder(w("edit-cf-rows"), QStringLiteral("^edit-cf-[^i]")),
        (QStringList {QStringLiteral("edit-cf-文号"), QStringLiteral("edit-cf-来文单位")}));

    click("edit-cat-chip-公文");
    EXPECT_EQ(keysUnder(w("edit-cf-rows"), QStringLiteral("^edit-cf-[^i]")),
        (QStringList {QStringLiteral("edit-cf-收文日期"), QStringLiteral("edit-cf-文号")}));
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("edit-cf-input-收文日期"))->lineEdit()->placeholderText(),
        QStringLiteral("如 2026-10-07"));
    // The task's own category is no option: its chip goes once another one is chosen.
    click("edit-cat-chip-任务");
    EXPECT_FALSE(w("edit-cf-rows")->isVisible());
    EXPECT_EQ(w("edit-cat-chip-文件收发"), nullptr);

    // Managing removed the chosen category: the form goes back to "任务".
    click("edit-cat-chip-会议");
    // The stored options lose 会议 here, while the manage dialog below is merely dismissed. The fall
    // back to 任务 therefore rests on the stored list and not on an answer from the dialog.
    testsupport::await(settingsrows::saveCustomCategories(db->taskDao(), {QStringLiteral("任务"), QStringLiteral("公文"),
        QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程")}));
    dialogs->answerDismiss();
    click("edit-cat-manage");
    ASSERT_TRUE(waitUntil([this] { return sheet()->category() == QStringLiteral("任务"); }));
}

TEST_F(TaskEditFixture, DepartmentsUnitsAndChecklistFollowTheirRules)
{
    const qint64 id = insertTask(QStringLiteral("整理台账"));
    Task t = taskById(id);
    t.department = QStringLiteral("党政办");
    testsupport::await(db->taskDao().updateTask(t));
    open(taskById(id));
    // No departments stored: the task's own one as a chip, and the hint.
    EXPECT_NE(w("edit-dept-chip-党政办"), nullptr);
    EXPECT_NE(w("edit-dept-empty"), nullptr);
    testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("党政办"), QStringLiteral("财务科")}));
    // The open sheet picks up the newly stored departments by itself; the chip row appears without
    // reopening.
    ASSERT_TRUE(waitUntil([this] { return w("edit-dept-chips") != nullptr; }));
    click("edit-dept-chip-党政办");
    EXPECT_EQ(sheet()->department(), std::nullopt);
    click("edit-dept-chip-财务科");
    EXPECT_EQ(sheet()->department(), std::optional<QString>(QStringLiteral("财务科")));

    type("edit-unit-name", "   ");
    click("edit-unit-add");
    EXPECT_NE(w("edit-units-empty"), nullptr);
    editorOf(QStringLiteral("edit-unit-name"))->setFocus();
    find<taskedit::FormField>(QStringLiteral("edit-unit-name"))->setText(QString());
    type("edit-unit-name", "档案室");
    click("edit-unit-add");
    EXPECT_EQ(find<AppText>(QStringLiteral("edit-unit-row-0-text"))->text(), QStringLiteral("档案室"));
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("edit-unit-name"))->text(), QString());

    click("p110-ck-quick");
    EXPECT_TRUE(w("edit-ck-input-row")->isVisible());
    type("edit-ck-input", "  ");
    enter("edit-ck-input");
    settle();
    EXPECT_EQ(w("edit-ck-row-0"), nullptr);
    find<taskedit::FormField>(QStringLiteral("edit-ck-input"))->setText(QString());
    // Three items are entered without touching the field in between: after each Enter it must be
    // empty and keep the focus, which the checks below confirm.
    for (const char *text : {"一", "二", "三"}) {
        type("edit-ck-input", text);
        enter("edit-ck-input");
        settle();
    }
    EXPECT_EQ(find<AppText>(QStringLiteral("edit-ck-row-0-text"))->text(), QStringLiteral("1. 一"));
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("edit-ck-input"))->text(), QString());
    EXPECT_TRUE(editorOf(QStringLiteral("edit-ck-input"))->hasFocus());
    click("edit-ck-del-1");
    // Item numbers follow the position and are not part of the stored text: with 二 gone, 三 moves
    // from index 2 to 1 and reads "2. 三".
    EXPECT_EQ(find<AppText>(QStringLiteral("edit-ck-row-1-text"))->text(), QStringLiteral("2. 三"));
}

TEST_F(TaskEditFixture, WhileSavingTheButtonShowsTheRingAndASecondTapDoesNothing)
{
    open(std::nullopt, std::nullopt, false);
    type("edit-name-field", "一次");
    auto *submit = find<taskedit::SubmitButton>(QStringLiteral("edit-submit"));
    // The two taps follow each other without a wait, so the busy state must be set inside the
    // click itself; set any later, it would let the second tap start another save.
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    EXPECT_TRUE(submit->busy());
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
    ASSERT_TRUE(waitClosed());
    // Gives a second save, had one started, time to write its row before the count.
    settle();
    EXPECT_EQ(tasks().size(), 1);
}
