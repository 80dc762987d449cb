// Saving from the task edit sheet: what reaches the tasks, attachments and custom-field rows and
// the toast that says so, for new tasks, rule-filed tasks and edits; one task however fast Enter is
// pressed; a failed write that leaves the sheet usable and a retry that does not insert twice.
#include "task_edit_fixture.h"

#include "core/logic/tasks/category_rules.h"
#include "core/logic/tasks/task_fields.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "core/logic/settings/settings_rows.h"

using namespace taskedittest;
using testsupport::waitUntil;

namespace {

struct SaveCase
{
    const char *label;
    const char *typed;
    const char *initialCategory; // nullptr: none
    const char *pickChip; // nullptr: leave the category alone
    const char *storedName; // nullptr: nothing is stored
    const char *storedCategory;
    const char *toast;
};

// Joins the sheet fixture with one table row per run; each row gets a fixture object of its own,
// so it starts without the tasks of the others.
class TaskEditSaves : public TaskEditFixture, public ::testing::WithParamInterface<SaveCase>
{
};

} // namespace

TEST_P(TaskEditSaves, StoreTheRowAndSayWhatWasStored)
{
    const SaveCase &c = GetParam();
    // Two rules: the first enabled one whose keyword occurs (any case) wins; a disabled one never does.
    testsupport::await(db->taskDao().putSetting(QString::fromLatin1(categoryRulesSettingKey),
        encodeCategoryRules({{QStringLiteral("r0"), QStringLiteral("周报"), QStringLiteral("用章"), false},
            {QStringLiteral("r1"), QStringLiteral("Weekly"), QStringLiteral("公文"), true},
            {QStringLiteral("r2"), QStringLiteral("周报"), QStringLiteral("物资"), true}})));
    // A missing initial category has to stay std::nullopt: a given one, like a tapped chip, keeps
    // the rules from deciding the category.
    open(std::nullopt, c.initialCategory ? std::optional<QString>(QString::fromUtf8(c.initialCategory)) : std::nullopt);
    type("p92-title-field", c.typed);
    if (c.pickChip) {
        unfold();
        click(QStringLiteral("edit-cat-chip-") + QString::fromUtf8(c.pickChip));
    }
    click("p92-submit");

    if (!c.storedName) {
        // A refused save closes nothing, so there is no event to wait for; settling gives a wrong
        // write time to land before the checks.
        settle();
        EXPECT_TRUE(sheetOpen());
        EXPECT_TRUE(tasks().isEmpty());
        EXPECT_EQ(toasts.shown().last().message, QString::fromUtf8(c.toast));
        EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
        return;
    }
    ASSERT_TRUE(waitClosed()) << c.label;
    const QList<Task> stored = tasks();
    ASSERT_EQ(stored.size(), 1);
    const Task &t = stored.first();
    EXPECT_EQ(t.name, QString::fromUtf8(c.storedName));
    EXPECT_EQ(t.category, QString::fromUtf8(c.storedCategory));
    EXPECT_EQ(t.status, TaskStatus::progress);
    EXPECT_EQ(t.priority, TaskPriority::mid);
    EXPECT_EQ(t.source, TaskSource::other);
    EXPECT_EQ(t.progress, 0);
    EXPECT_EQ(t.assignDate, at(2026, 10, 7, 10, 0));
    // Two days after Wednesday, at the end of the day.
    EXPECT_EQ(t.deadline, at(2026, 10, 9, 23, 59, 59));
    // Empty lists are stored as the JSON text [] and not as null or an empty string, while a
    // department or repeat rule that was not chosen stays null.
    EXPECT_EQ(t.partners, QStringLiteral("[]"));
    EXPECT_EQ(t.checklist, std::optional<QString>(QStringLiteral("[]")));
    EXPECT_EQ(t.department, std::nullopt);
    EXPECT_EQ(t.repeatRule, std::nullopt);
    EXPECT_EQ(toasts.shown().last().message, QString::fromUtf8(c.toast));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("check_circle"));
}

// 写周报 passes over r0, which is disabled, and r1, whose keyword does not occur, and ends at r2, so
// 物资. 周报会 would match r2 as well, yet the given 会议 stays and the toast has no rule part. The cases
// are named case0 to case5 by index because GoogleTest accepts only letters, digits and
// underscores there, and the labels contain blanks and commas.
INSTANTIATE_TEST_SUITE_P(Cases, TaskEditSaves,
    ::testing::Values(SaveCase {"blank", "   ", nullptr, nullptr, nullptr, nullptr, "请填写任务名称"},
        SaveCase {"trimmed", "  写一份材料  ", nullptr, nullptr, "写一份材料", "任务", "任务已创建"},
        SaveCase {"given category beats a rule", "周报会", "会议", nullptr, "周报会", "会议", "任务已创建"},
        SaveCase {"rule, any case", "本周 WEEKLY 汇总", nullptr, nullptr, "本周 WEEKLY 汇总", "公文",
            "任务已创建 · 按规则归入「公文」"},
        SaveCase {
            "first enabled rule", "写周报", nullptr, nullptr, "写周报", "物资", "任务已创建 · 按规则归入「物资」"},
        SaveCase {"picked chip beats a rule", "写周报", nullptr, "日程", "写周报", "日程", "任务已创建"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(TaskEditFixture, EnterOnTheTitleSavesAndTwoQuickEntersMakeOneTask)
{
    open();
    type("p92-title-field", "回复来函");
    enter("p92-title-field");
    enter("p92-title-field");
    ASSERT_TRUE(waitClosed());
    // A second save, had the second Enter started one, would need this time to store its row; only
    // then do the counts of one row and one toast mean something.
    settle();
    EXPECT_EQ(tasks().size(), 1);
    EXPECT_EQ(toasts.messages().count(QStringLiteral("任务已创建")), 1);
}

TEST_F(TaskEditFixture, APastDeadlineIsStillStoredInProgress)
{
    open(std::nullopt, std::nullopt, false);
    type("edit-name-field", "补交材料");
    dialogs->answerDialog(
        CalendarCardPicker::dialogName, QVariant::fromValue(CalendarCardPick {at(2026, 10, 5, 23, 59, 59), false}));
    click("edit-deadline-box");
    ASSERT_TRUE(waitUntil([this] { return sheet()->deadline() == at(2026, 10, 5, 23, 59, 59); }));
    click("edit-submit");
    ASSERT_TRUE(waitClosed());
    const Task t = tasks().first();
    EXPECT_EQ(t.deadline, at(2026, 10, 5, 23, 59, 59));
    EXPECT_EQ(t.status, TaskStatus::progress);
}

TEST_F(TaskEditFixture, AFullFormSaveStoresEverySectionAndTheFieldsOfTheChosenCategory)
{
    testsupport::await(settingsrows::saveDepartments(db->taskDao(), {QStringLiteral("党政办"), QStringLiteral("财务科")}));
    open(std::nullopt, std::nullopt, false);
    type("edit-name-field", "筹备例会");
    click("edit-cat-chip-会议");
    // The blanks around 全体 are part of the check: the form keeps them when the category is
    // switched back, and the save trims them before storing.
    type("edit-cf-input-参会人员", "  全体  ");
    click("edit-cat-chip-公文");
    // 文号 belongs to 公文. Its value is typed and then left behind by the switch back, so it must not
    // turn up among the stored fields at the end.
    type("edit-cf-input-文号", "办〔2026〕7号");
    // Back to the meeting: what was typed there is still shown, and only its fields are stored.
    click("edit-cat-chip-会议");
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("edit-cf-input-参会人员"))->text(), QStringLiteral("  全体  "));
    click("edit-dept-chip-财务科");
    click("edit-remark-toggle");
    type("edit-remark-field", " 周五前 ");
    type("edit-unit-name", "后勤");
    type("edit-unit-contact", "王");
    click("edit-unit-add");
    click("p110-ck-quick");
    type("edit-ck-input", "订会议室");
    enter("edit-ck-input");
    click("edit-submit");
    ASSERT_TRUE(waitClosed());

    const Task t = tasks().first();
    EXPECT_EQ(t.category, QStringLiteral("会议"));
    EXPECT_EQ(t.department, std::optional<QString>(QStringLiteral("财务科")));
    EXPECT_EQ(t.remark, QStringLiteral("周五前"));
    const QList<PartnerUnit> units = PartnerUnit::listFromJson(t.partners);
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].name, QStringLiteral("后勤"));
    EXPECT_EQ(units[0].contact, QStringLiteral("王"));
    // A unit gets the clock's time as notifiedAt without the test entering it.
    EXPECT_EQ(units[0].notifiedAt, std::optional<QDateTime>(at(2026, 10, 7, 10, 0)));
    const QList<ChecklistItem> items = ChecklistItem::listFromJson(t.checklist);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].text, QStringLiteral("订会议室"));
    EXPECT_FALSE(items[0].done);
    // The custom fields of all tasks share one settings value, a map from the task id as text to
    // its fields. Comparing the whole entry shows that 文号 was not stored.
    const TaskFieldsMap fields = decodeTaskFieldsKv(setting("sync_kv_task_fields").value_or(QString()));
    EXPECT_EQ(
        fields.value(QString::number(t.id)), (TaskFieldValues {{QStringLiteral("参会人员"), QStringLiteral("全体")}}));
}

TEST_F(TaskEditFixture, AnEditWritesOverTheFreshRowAndKeepsATickMadeWhileItWasOpen)
{
    const qint64 id = insertTask(QStringLiteral("旧名"), QStringLiteral("公文"));
    ChecklistItem first;
    first.id = QStringLiteral("c1");
    first.text = QStringLiteral("起草");
    testsupport::await(db->taskDao().saveChecklist(id, {first}));
    testsupport::await(
        saveTaskCustomFields(*db, QString::number(id), {{QStringLiteral("文号"), QStringLiteral("7号")}}));
    // The new name 新名 contains the keyword 新, so a save that applied the rules would move the task
    // to 物资. The category check at the end depends on this match.
    testsupport::await(db->taskDao().putSetting(QString::fromLatin1(categoryRulesSettingKey),
        encodeCategoryRules({{QStringLiteral("r1"), QStringLiteral("新"), QStringLiteral("物资"), true}})));
    // updateTask is given a complete task, so the stored one is read first and only its rule
    // changed; reading it again afterwards gives the sheet the same state as the database.
    Task opened = taskById(id);
    opened.repeatRule = QStringLiteral("fortnightly"); // a name this build does not know
    testsupport::await(db->taskDao().updateTask(opened));
    opened = taskById(id);

    open(opened);
    EXPECT_FALSE(sheet()->isMinimal());
    EXPECT_EQ(find<AppText>(QStringLiteral("task-edit-title"))->text(), QStringLiteral("编辑任务"));
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("edit-cf-input-文号"))->text(), QStringLiteral("7号"));
    EXPECT_EQ(
        find<taskedit::TextAction>(QStringLiteral("p116-edit-repeat-chip"))->text(), QStringLiteral("🔁 fortnightly"));
    // Filling the form from the row, its custom fields and the unknown rule must not count as a
    // change by the user.
    EXPECT_FALSE(sheet()->isDirty());

    // Meanwhile the detail ticks the item and the work summary changes.
    testsupport::await(
        db->taskDao().saveChecklist(id, ChecklistItem::toggle({first}, QStringLiteral("c1"), clock.now())));
    // Both writes go straight to the database, so the task handed to the sheet knows neither. A
    // save that wrote that copy back would clear the tick and the summary.
    testsupport::await(db->taskDao().saveWorkSummary(id, QStringLiteral("已起草初稿")));

    QWidget *name = editorOf(QStringLiteral("edit-name-field"));
    static_cast<QPlainTextEdit *>(name)->selectAll();
    type("edit-name-field", "新名");
    click("edit-submit");
    ASSERT_TRUE(waitClosed());

    const Task t = taskById(id);
    EXPECT_EQ(tasks().size(), 1);
    EXPECT_EQ(t.name, QStringLiteral("新名"));
    // Editing never applies the rules.
    EXPECT_EQ(t.category, QStringLiteral("公文"));
    // The summary and the tick survive because the save starts from the row as it is now and
    // changes only what the form edits.
    EXPECT_EQ(t.workSummary, QStringLiteral("已起草初稿"));
    EXPECT_TRUE(ChecklistItem::listFromJson(t.checklist).first().done);
    EXPECT_EQ(t.repeatRule, std::optional<QString>(QStringLiteral("fortnightly")));
    EXPECT_EQ(t.updatedAt, at(2026, 10, 7, 10, 0));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("任务已更新"));
    const TaskFieldsMap fields = decodeTaskFieldsKv(setting("sync_kv_task_fields").value_or(QString()));
    EXPECT_EQ(fields.value(QString::number(id)), (TaskFieldValues {{QStringLiteral("文号"), QStringLiteral("7号")}}));
}

TEST_F(TaskEditFixture, AFailedWriteSavesNothingLeavesTheSheetUsableAndTheRetrySavesItAll)
{
    // The attachment insert fails once; the task row written before it in the same transaction
    // goes back with it.
    testsupport::await(db->run([](sql::Connection &c) {
        // The trigger's own text does not reach the user: the toast below shows the general
        // database message instead.
        c.executeScript(QStringLiteral("CREATE TRIGGER fail_attach BEFORE INSERT ON attachments "
                                       "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;"));
        return 0;
    }));
    files->answers.enqueue({writeFile(QStringLiteral("通知.pdf"), "pdf")});
    open();
    type("p92-title-field", "报送材料");
    unfold();
    click("p110-attach-quick");
    ASSERT_TRUE(waitUntil([this] { return sheet()->pendingPicked().size() == 1; }));
    // Remembered now, because the same file has to exist after the failed save and again after the
    // retry, when the sheet and its list are gone.
    const QString stored = sheet()->pendingPicked().first().path.value();
    click("p92-submit");
    // The sheet stays open after a failure, so the end of the save is read from isSaving and not
    // from the sheet closing.
    ASSERT_TRUE(waitUntil([this] { return !sheet()->isSaving(); }));

    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("保存失败：数据库操作失败"));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error_outline"));
    EXPECT_TRUE(tasks().isEmpty()) << "all or nothing: no task without its attachment";
    EXPECT_TRUE(attachments().isEmpty());
    // The picked file is still staged and on disk.
    ASSERT_EQ(sheet()->pendingPicked().size(), 1);
    EXPECT_TRUE(QFile::exists(stored));

    testsupport::await(db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral("DROP TRIGGER fail_attach;"));
        return 0;
    }));
    // Nothing is typed or picked again: the retry works from what the sheet kept. One task and one
    // attachment prove that the failed attempt left no row behind.
    click("p92-submit");
    ASSERT_TRUE(waitClosed());
    const QList<Task> all = tasks();
    ASSERT_EQ(all.size(), 1);
    const QList<Attachment> rows = attachments();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().taskId, std::optional<qint64>(all.first().id));
    EXPECT_EQ(rows.first().name, QStringLiteral("通知.pdf"));
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("任务已创建 · 已存 1 个附件 · 已归集知识库"));
}

TEST_F(TaskEditFixture, AnEditWhoseCustomFieldsCannotBeWrittenKeepsTheOldNameToo)
{
    const qint64 id = insertTask(QStringLiteral("旧名"), QStringLiteral("公文"));
    testsupport::await(
        saveTaskCustomFields(*db, QString::number(id), {{QStringLiteral("文号"), QStringLiteral("7号")}}));
    // SQLite refuses the second write of the save, the settings row of the custom fields.
    testsupport::await(db->run([](sql::Connection &c) {
        // The trigger reacts to updates only. It fires because the fields saved above already
        // created the settings row, which this save has to change.
        c.executeScript(QStringLiteral("CREATE TRIGGER fail_fields BEFORE UPDATE ON app_settings "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        return 0;
    }));
    open(taskById(id));
    static_cast<QPlainTextEdit *>(editorOf(QStringLiteral("edit-name-field")))->selectAll();
    type("edit-name-field", "新名");
    // Both the name and a field change, so a save that kept either one would show in the checks
    // below.
    find<taskedit::FormField>(QStringLiteral("edit-cf-input-文号"))->setText(QStringLiteral("8号"));
    click("edit-submit");
    ASSERT_TRUE(waitUntil([this] { return !sheet()->isSaving(); }));

    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("保存失败：数据库操作失败"));
    EXPECT_EQ(taskById(id).name, QStringLiteral("旧名")) << "the row went back with its fields";
    const TaskFieldsMap fields = decodeTaskFieldsKv(setting("sync_kv_task_fields").value_or(QString()));
    EXPECT_EQ(fields.value(QString::number(id)), (TaskFieldValues {{QStringLiteral("文号"), QStringLiteral("7号")}}));
}

TEST_F(TaskEditFixture, ASaveRightAtOpeningStillFilesTheTaskByTheStoredRules)
{
    testsupport::await(db->taskDao().putSetting(QString::fromLatin1(categoryRulesSettingKey),
        encodeCategoryRules({{QStringLiteral("r1"), QStringLiteral("用印"), QStringLiteral("用章"), true}})));
    start();
    // The sheet is shown directly here instead of through open(), and the call runs far enough to
    // create it before returning, which the check below relies on.
    async::spawn(TaskEditSheet::show(page, std::nullopt, std::nullopt, true), QStringLiteral("[test]"));
    // No turn of the loop for the stored rules to arrive before Enter.
    ASSERT_NE(sheet(), nullptr);
    auto *title = find<taskedit::FormField>(QStringLiteral("p92-title-field"));
    title->lineEdit()->setText(QStringLiteral("合同用印"));
    // The form may not have loaded the stored rules yet, so the save has to wait for them or read
    // them itself; 合同用印 contains the keyword 用印 and is then filed under 用章.
    QTest::keyClick(title->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(tasks().first().category, QStringLiteral("用章"));
    EXPECT_EQ(toasts.shown().last().message, QStringLiteral("任务已创建 · 按规则归入「用章」"));
}
