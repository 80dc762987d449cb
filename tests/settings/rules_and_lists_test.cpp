// The category rules, the category sheet and the department sheet over a real database: the
// refusals, the order and its effect on matching, the count and tint of the settings row, and the
// lists whose renames and deletions move the tasks (the recycle bin included) and ask for a push.
#include "settings_fixture.h"

#include "core/logic/tasks/categories.h"
#include "pages/settings/category_rules_section.h"
#include "pages/settings/name_list_sheets.h"
#include "pages/settings/setting_row.h"
#include "design_system/theme_scope.h"
#include "providers/data_providers.h"
#include "providers/settings_rules_providers.h"
#include "core/logic/settings/settings_rows.h"

#include <QLabel>

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// Opens the screens in steps that build on each other, and offers two views to compare: the stored
// data and what the widgets show.
struct RulesAndListsTest : SettingsFixture
{
    // The row belongs to the page beneath the rules sheet, so its value can be read while the
    // sheet is open and shows whether a change reaches it live.
    SettingRow *rulesRow() const { return find<SettingRow>(QStringLiteral("cat-rules-row")); }
    // Reads the rules from the database and not from the sheet, so a check on them proves that the
    // change was saved, with its order.
    QList<CategoryRule> storedRules()
    {
        return testsupport::await(getCategoryRulesOnce(db.get()));
    }
    void openGeneral()
    {
        openSettings();
        tap(QStringLiteral("settings-group-general"));
        ASSERT_TRUE(waitFor(QStringLiteral("cat-rules-row")));
        settle();
    }
    void openRules()
    {
        openGeneral();
        tap(QStringLiteral("cat-rules-row"));
        ASSERT_TRUE(waitFor(QStringLiteral("cat-rule-add-kw")));
    }
    // The category chip is a toggle that stays chosen after an add. The second tap clears it, so
    // every call starts without a choice; the refusal for a missing category depends on that. An
    // empty cat taps no chip at all.
    void addRule(const QString &kw, const QString &cat)
    {
        type(QStringLiteral("cat-rule-add-kw"), kw);
        if (!cat.isEmpty())
            tap(QStringLiteral("cat-rule-add-chip-") + cat);
        tap(QStringLiteral("cat-rule-add-btn"));
        settle();
        if (!cat.isEmpty())
            tap(QStringLiteral("cat-rule-add-chip-") + cat); // clear the choice again
    }
    QString dialogMessage() const
    {
        auto *label = find<QLabel>(QStringLiteral("dialog-message"));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Both sheets open over the current page and are spawned without being awaited, so the test
    // can work in them. The field waited for differs by sheet, which also proves that the right
    // one opened.
    void openSheet(bool categories)
    {
        QWidget *context = nav()->currentPage();
        async::spawn(categories ? CategoryManageSheet::show(context) : DepartmentManageSheet::show(context),
            QStringLiteral("[test]"));
        ASSERT_TRUE(waitFor(categories ? QStringLiteral("cat-add-field") : QStringLiteral("dept-add-field")));
    }
};

// The first enabled rule whose keyword occurs in the text decides the category, so the order of
// the list is part of its meaning. The test checks this before and after a move and then with the
// rules switched off.
TEST_F(RulesAndListsTest, RuleRefusalsOrderMatchingAndTheRowsCountAndTint)
{
    openRules();
    EXPECT_TRUE(has(QStringLiteral("cat-rules-empty")));
    // One case for each refusal: blank after trimming, 21 characters against a limit of 20, and a
    // good keyword without a category. None of them may leave a rule behind.
    struct Refusal
    {
        QString kw;
        QString cat;
        const char *message;
    } refusals[] = {{QStringLiteral("   "), QStringLiteral("会议"), "关键词不能为空"},
        {QString(21, QLatin1Char('k')), QStringLiteral("会议"), "关键词限 20 字以内"},
        {QStringLiteral("会"), QString(), "请选择目标类目"}};
    for (const Refusal &r : refusals) {
        addRule(r.kw, r.cat);
        EXPECT_EQ(toasts.messages().last(), QString::fromUtf8(r.message));
    }
    EXPECT_TRUE(storedRules().isEmpty());

    addRule(QStringLiteral("会"), QStringLiteral("会议"));
    ASSERT_TRUE(waitToast(QStringLiteral("已添加「会 → 会议」")));
    addRule(QStringLiteral("会议纪要"), QStringLiteral("公文"));
    ASSERT_TRUE(waitUntil([&] { return storedRules().size() == 2; }));
    // This copy is taken before the reordering and used to its end for the ids: rules[0] remains
    // the rule for 会 even after it has moved to second place.
    QList<CategoryRule> rules = storedRules();
    EXPECT_EQ(rules[0].keyword, QStringLiteral("会"));
    EXPECT_EQ(rules[1].keyword, QStringLiteral("会议纪要")) << "a new rule goes to the bottom";
    const QStringList options = builtinCategories();
    // The text contains both keywords. 会 stands first, so the result is 会议; once the longer
    // keyword is moved up, the same text gives 公文.
    EXPECT_EQ(matchKeywordRule({QStringLiteral("周一会议纪要"), rules, options}), QStringLiteral("会议"));
    EXPECT_FALSE(enabled(QStringLiteral("cat-rule-up-") + rules[0].id)) << "the first row's up arrow";
    EXPECT_FALSE(enabled(QStringLiteral("cat-rule-down-") + rules[1].id)) << "the last row's down arrow";
    tap(QStringLiteral("cat-rule-up-") + rules[1].id);
    ASSERT_TRUE(waitUntil([&] { return storedRules().first().keyword == QStringLiteral("会议纪要"); }));
    EXPECT_EQ(matchKeywordRule({QStringLiteral("周一会议纪要"), storedRules(), options}), QStringLiteral("公文"));
    shot(QStringLiteral("settings-rules-sheet"));

    const AppPalette &palette = PaletteContextExt::palette(app);
    // The value is enabled rules over all rules. The tint is the success colour while rules are on
    // and turns to the warning colour when none is left, at 0/2.
    EXPECT_EQ(rulesRow()->value(), QStringLiteral("2/2 条 · 关键词"));
    EXPECT_EQ(rulesRow()->color(), palette.success);
    tap(QStringLiteral("cat-rule-switch-") + rules[0].id);
    ASSERT_TRUE(waitUntil([&] { return rulesRow()->value() == QStringLiteral("1/2 条 · 关键词"); }));
    tap(QStringLiteral("cat-rule-switch-") + rules[1].id);
    ASSERT_TRUE(waitUntil([&] { return rulesRow()->value() == QStringLiteral("0/2 条 · 关键词"); }));
    EXPECT_EQ(rulesRow()->color(), palette.warning);
    // Rules that are switched off stay stored but no longer match, so the same text now finds
    // nothing.
    EXPECT_FALSE(matchKeywordRule({QStringLiteral("周一会议纪要"), storedRules(), options}).has_value());
}

TEST_F(RulesAndListsTest, StoredRulesShowAtStartAndARuleOfARemovedCategoryIsGreyedAndEditable)
{
    // The rules are written straight to the database before the settings open. The second names
    // 科研, which is not among the category options, so only r2 gets the mark for a missing
    // category.
    testsupport::await(saveCategoryRules(db.get(),
        {{QStringLiteral("r1"), QStringLiteral("PPT"), QStringLiteral("公文"), true},
            {QStringLiteral("r2"), QStringLiteral("调研"), QStringLiteral("科研"), true}}));
    openGeneral();
    ASSERT_TRUE(waitUntil([&] { return rulesRow()->value() == QStringLiteral("2/2 条 · 关键词"); }))
        << "before any sheet was opened";
    tap(QStringLiteral("cat-rules-row"));
    ASSERT_TRUE(waitFor(QStringLiteral("cat-rule-missing-r2")));
    EXPECT_FALSE(has(QStringLiteral("cat-rule-missing-r1")));
    // Matching ignores case: the keyword PPT is found in "修改ppt".
    EXPECT_EQ(matchKeywordRule({QStringLiteral("修改ppt"), storedRules(), builtinCategories()}), QStringLiteral("公文"));
    tap(QStringLiteral("cat-rule-edit-r2"));
    ASSERT_TRUE(waitFor(QStringLiteral("cat-rules-edit-field")));
    shot(QStringLiteral("settings-rules-edit-dialog"));
    // Choosing a category that is in the list clears the mark; the keyword is left alone.
    tap(QStringLiteral("cat-rules-edit-chip-外出"));
    tap(QStringLiteral("cat-rules-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("规则已更新")));
    EXPECT_EQ(storedRules()[1].category, QStringLiteral("外出"));
    EXPECT_EQ(storedRules()[1].id, QStringLiteral("r2")) << "it keeps its place and id";
    ASSERT_TRUE(waitGone(QStringLiteral("cat-rule-missing-r2")));
    // Deleting asks first, with keyword and category in the question. After it only the edited r2
    // is left.
    tap(QStringLiteral("cat-rule-del-r1"));
    ASSERT_TRUE(waitFor(QStringLiteral("cat-rule-del-confirm")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("确定删除规则「PPT → 公文」？"));
    tap(QStringLiteral("cat-rule-del-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("已删除")));
    EXPECT_EQ(storedRules().size(), 1);
}

TEST_F(RulesAndListsTest, CategoriesAddRenameAndDeleteMoveTasksAndAskForAPush)
{
    openSettings();
    // The counts expected below come from here: 会议 has two live tasks and one in the bin, which
    // makes 3, and 外出 has 3 live ones.
    const QDateTime due = clock.now().addDays(2);
    for (int i = 0; i < 2; ++i)
        addTask(QStringLiteral("会 %1").arg(i), QStringLiteral("会议"), due);
    const qint64 binned = addTask(QStringLiteral("会 bin"), QStringLiteral("会议"), due);
    testsupport::await(db->taskDao().softDeleteTask(binned));
    for (int i = 0; i < 3; ++i)
        addTask(QStringLiteral("外 %1").arg(i), QStringLiteral("外出"), due);
    settle();
    openSheet(true);
    shot(QStringLiteral("settings-category-sheet"));
    // The default category cannot be deleted, since the tasks of deleted categories fall back to
    // it.
    EXPECT_FALSE(enabled(QStringLiteral("cat-del-任务")));

    type(QStringLiteral("cat-add-field"), QStringLiteral("  接待 "));
    tap(QStringLiteral("cat-add-btn"));
    ASSERT_TRUE(waitToast(QStringLiteral("已新增「接待」")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("cat-add-field"))->text(), QString());
    // The toast alone does not prove that the provider has the new list, so the test waits for it
    // before looking at the push.
    ASSERT_TRUE(waitUntil([&] { return container().read(categoryOptionsProvider).last() == QStringLiteral("接待"); }));
    EXPECT_EQ(pushes->items.last(), QStringLiteral("work_categories"));
    // Duplicate, one character over the limit of 12, and blank after trimming. These refusals ask
    // for no push, which the total at the end depends on.
    struct Refusal
    {
        QString name;
        const char *message;
    } refusals[] = {{QStringLiteral("接待"), "「接待」已存在"}, {QString(13, QChar(u'字')), "类目名称限 12 字以内"},
        {QStringLiteral("  "), "类目名称不能为空"}};
    for (const Refusal &r : refusals) {
        type(QStringLiteral("cat-add-field"), r.name);
        tap(QStringLiteral("cat-add-btn"));
        EXPECT_EQ(toasts.messages().last(), QString::fromUtf8(r.message));
    }
    // Exactly 12 is still allowed. The limit counts characters, not bytes: in UTF-8 this name
    // takes 36.
    type(QStringLiteral("cat-add-field"), QString(12, QChar(u'字')));
    tap(QStringLiteral("cat-add-btn"));
    ASSERT_TRUE(waitToast(QStringLiteral("已新增「") + QString(12, QChar(u'字')) + QStringLiteral("」")));

    // The dialog opens for the default category as well; the refusal comes on confirming, even
    // with the name unchanged.
    tap(QStringLiteral("cat-rename-任务"));
    ASSERT_TRUE(waitFor(QStringLiteral("dialog-text-field")));
    tap(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("「任务」为默认类目，不可改名")));

    tap(QStringLiteral("cat-rename-会议"));
    ASSERT_TRUE(waitFor(QStringLiteral("dialog-text-field")));
    type(QStringLiteral("dialog-text-field"), QStringLiteral("例会"));
    tap(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("「会议」已改为「例会」")));
    const QStringList list = container().read(categoryOptionsProvider);
    // The new name replaces the old one at index 1, right behind the default, instead of going to
    // the end.
    EXPECT_EQ(list.indexOf(QStringLiteral("例会")), 1) << "it keeps its place";
    int moved = 0;
    for (const Task &t : allTasks())
        moved += t.category == QStringLiteral("例会") ? 1 : 0;
    EXPECT_EQ(moved, 3) << "the recycle bin included";

    tap(QStringLiteral("cat-del-外出"));
    ASSERT_TRUE(waitFor(QStringLiteral("cat-del-confirm")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("删除后 3 条任务将归回「任务」，确定删除「外出」？"));
    tap(QStringLiteral("cat-del-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("已删除 · 3 条任务归回「任务」")));
    EXPECT_FALSE(container().read(categoryOptionsProvider).contains(QStringLiteral("外出")));
    // Four changes went through: two additions, the rename and the deletion. The refused names and
    // the refused rename of the default add nothing.
    EXPECT_EQ(pushes->items.count(QStringLiteral("work_categories")), 4);
}

// The list and the tasks have to change together. If the list alone were renamed, the tasks would
// be left with a category that no longer exists.
TEST_F(RulesAndListsTest, ARenameWhoseTaskMoveFailsLeavesTheListAsItWas)
{
    openSettings();
    addTask(QStringLiteral("会"), QStringLiteral("会议"), clock.now().addDays(1));
    openSheet(true);
    // Every update of a task now aborts, so the rename fails at moving its tasks and takes the
    // change of the list back with it.
    testsupport::await(db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    }));
    tap(QStringLiteral("cat-rename-会议"));
    ASSERT_TRUE(waitFor(QStringLiteral("dialog-text-field")));
    type(QStringLiteral("dialog-text-field"), QStringLiteral("例会"));
    tap(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(waitUntil([&] {
        return !toasts.messages().isEmpty() && toasts.messages().last().startsWith(QStringLiteral("操作失败："));
    }));
    // The checks below are for things that must not have happened, so pending updates get time to
    // arrive first.
    settle();
    EXPECT_TRUE(container().read(categoryOptionsProvider).contains(QStringLiteral("会议"))) << "one transaction";
    EXPECT_FALSE(container().read(categoryOptionsProvider).contains(QStringLiteral("例会")));
    EXPECT_EQ(allTasks().first().category, QStringLiteral("会议"));
    EXPECT_FALSE(pushes->items.contains(QStringLiteral("work_categories")));
}

TEST_F(RulesAndListsTest, TheLastCategoryCannotGo)
{
    openSettings();
    // The list is cut down to the default before the sheet opens. The delete button is disabled
    // for the default in a longer list too, so the guard text is what shows this case.
    testsupport::await(settingsrows::saveCustomCategories(db->taskDao(), {QStringLiteral("任务")}));
    openSheet(true);
    ASSERT_TRUE(waitFor(QStringLiteral("cat-last-guard")));
    EXPECT_FALSE(enabled(QStringLiteral("cat-del-任务")));
}

// Unlike a category, a department has no default to fall back to: its list may be empty, and a
// deletion clears the field on the tasks.
TEST_F(RulesAndListsTest, DepartmentsStartEmptyAndADeletionLeavesTasksWithoutOne)
{
    openSettings();
    openSheet(false);
    EXPECT_TRUE(has(QStringLiteral("dept-empty-hint")));
    type(QStringLiteral("dept-add-field"), QStringLiteral("党政办"));
    tap(QStringLiteral("dept-add-btn"));
    ASSERT_TRUE(waitGone(QStringLiteral("dept-empty-hint")));
    type(QStringLiteral("dept-add-field"), QStringLiteral("财务科"));
    tap(QStringLiteral("dept-add-btn"));
    ASSERT_TRUE(waitFor(QStringLiteral("dept-row-财务科")));
    EXPECT_EQ(pushes->items.last(), QStringLiteral("departments"));
    for (int i = 0; i < 5; ++i)
        addTask(QStringLiteral("t%1").arg(i), QStringLiteral("任务"), clock.now().addDays(1), QStringLiteral("党政办"));
    shot(QStringLiteral("settings-department-sheet"));

    // Renaming to a name already in the list is refused and does not merge the two, so the five
    // tasks stay with 党政办 for the deletion below.
    tap(QStringLiteral("dept-rename-党政办"));
    ASSERT_TRUE(waitFor(QStringLiteral("dialog-text-field")));
    type(QStringLiteral("dialog-text-field"), QStringLiteral("财务科"));
    tap(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("「财务科」与其他科室重名")));
    // This name has fourteen characters, two more than allowed.
    type(QStringLiteral("dept-add-field"), QStringLiteral("十三个字的科室名称超过了长度"));
    tap(QStringLiteral("dept-add-btn"));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("科室名称限 12 字以内"));

    tap(QStringLiteral("dept-del-党政办"));
    ASSERT_TRUE(waitFor(QStringLiteral("dept-del-confirm")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("删除后 5 条任务将变为未分科，确定删除「党政办」？"));
    tap(QStringLiteral("dept-del-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("已删除 · 5 条任务变为未分科")));
    // The field must be unset, not merely an empty string.
    for (const Task &t : allTasks())
        EXPECT_FALSE(t.department.has_value()) << t.name.toStdString();
    // No task uses this department, so both the question and the toast leave out the count. With
    // the last one gone the hint for an empty list returns.
    tap(QStringLiteral("dept-del-财务科"));
    ASSERT_TRUE(waitFor(QStringLiteral("dept-del-confirm")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("确定删除科室「财务科」？"));
    tap(QStringLiteral("dept-del-confirm"));
    ASSERT_TRUE(waitToast(QStringLiteral("已删除「财务科」")));
    EXPECT_TRUE(waitFor(QStringLiteral("dept-empty-hint")));
}

} // namespace
