// The record category sheet over a real database: the exact stored text and one push after each
// add, rename and removal, the refusals with their toasts, two quick adds both landing, renames and
// removals moving tasks (the recycle bin included), and cancelled dialogs writing nothing.
#include "records_fixture.h"

#include "pages/records/records_category_sheet.h"
#include "pages/records/records_page.h"
#include "pages/records/records_view.h"
#include "design_system/components/app_text.h"
#include "design_system/components/segmented_chips.h"

using namespace recordstest;
using testsupport::waitUntil;
using Kind = ui::ScriptedDialogService::Kind;

namespace {

// The inside of the JSON array, without brackets, so that a test can append names to it. The order
// matters because the stored text is compared exactly.
const QString kBuiltins = QStringLiteral("\"任务\",\"会议\",\"公文\",\"外出\",\"用章\",\"物资\",\"日程\"");

// Wraps array contents in the stored envelope: for "任务" alone the result is
// {"v":2,"items":["任务"]}. Key order and the absence of spaces are part of the comparison.
QString stored(const QString &items)
{
    return QStringLiteral("{\"v\":2,\"items\":[") + items + QStringLiteral("]}");
}

struct CategorySheetTest : RecordsFixture
{
    // Opens the records page and then its category sheet. Widths below 420 go through the home
    // tab, as with the default 390; 1280 goes through the side entry. Tasks a test needs are added
    // before this call.
    void openSheet(QSize size = QSize(390, 844))
    {
        startGuest(size);
        if (size.width() < 420)
            tap(QStringLiteral("home-tab-1"));
        else
            tap(QStringLiteral("side-entry-records"));
        // The dialog service answers from a script, so this sheet has to be named for real opening
        // before the tap. Prompts and confirmations raised from the sheet still take scripted
        // answers.
        dialogs->openForReal(RecordsCategoryManageSheet::sheetName, nav());
        tap(QStringLiteral("records-cat-manage"));
        ASSERT_TRUE(waitFor(QStringLiteral("records-cat-add-field")));
        settle();
    }
    RecordsCategoryManageSheet *sheet() const
    {
        return find<RecordsCategoryManageSheet>(QStringLiteral("records-cat-sheet-content"));
    }
    // Returns without waiting for the outcome; callers wait for the toast, or the write may still
    // be under way when they look.
    void add(const QString &name)
    {
        type(QStringLiteral("records-cat-add-field"), name);
        tap(QStringLiteral("records-cat-add-btn"));
    }
    QString field() const { return find<QLineEdit>(QStringLiteral("records-cat-add-field"))->text(); }
    // Polls for the exact stored text. An empty optional stands for no row at all, which differs
    // from a row holding an empty list.
    bool waitRow(const std::optional<QString> &text)
    {
        return waitUntil([&] { return categoriesRow() == text; });
    }
};

} // namespace

TEST_F(CategorySheetTest, AddStoresTheWholeListPushesAndShowsTheNewChip)
{
    openSheet();
    ASSERT_TRUE(has(QStringLiteral("records-cat-row-任务")));
    ASSERT_TRUE(has(QStringLiteral("records-cat-row-日程")));
    shot(QStringLiteral("records-cat-sheet-phone"));
    setDark(true);
    shot(QStringLiteral("records-cat-sheet-phone-dark"));
    setDark(false);
    add(QStringLiteral("  接待 "));
    ASSERT_TRUE(waitToast(QStringLiteral("已新增「接待」，已进记录页类目")));
    // The stored list holds the built-in names too, not just the addition, and the typed spaces
    // are gone.
    EXPECT_EQ(categoriesRow(), stored(kBuiltins + QStringLiteral(",\"接待\"")));
    EXPECT_EQ(pushes->items, QStringList {QStringLiteral("work_categories")});
    EXPECT_EQ(field(), QString());
    ASSERT_TRUE(waitFor(QStringLiteral("records-cat-row-接待")));
    auto *view = find<RecordsView>(QStringLiteral("records-view"));
    // The chip order is not the stored order: 接待 is eighth in the list but sits at index 5 here.
    // value() gives a default item while the index is out of range, so polling before the chip
    // exists does no harm.
    ASSERT_TRUE(waitUntil([&] { return view->chips()->items().value(5).label == QStringLiteral("接待"); }));
}

TEST_F(CategorySheetTest, RefusalsToastAndWriteNothing)
{
    openSheet();
    struct Case
    {
        // Three refusals: blank after trimming, one character over the limit, and a duplicate that
        // shows only once the spaces are trimmed.
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("类目名称不能为空")},
        {QString(13, QChar(u'类')), QStringLiteral("类目名称限 12 字以内")},
        {QStringLiteral(" 会议 "), QStringLiteral("「会议」已存在")},
    };
    for (const Case &c : cases) {
        // Clearing first means the icon check below reads the toast of this case, not of the one
        // before.
        toasts.clear();
        add(c.typed);
        ASSERT_TRUE(waitToast(c.message)) << c.message.toStdString();
        EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error"));
        EXPECT_EQ(field(), c.typed) << "the field keeps its text";
    }
    // This also shows that opening the sheet does not save the built-in names; the row first
    // appears with a successful change.
    EXPECT_EQ(categoriesRow(), std::nullopt) << "no row was written";
    EXPECT_TRUE(pushes->items.isEmpty());

    // Twelve characters is the longest name accepted, against the thirteen refused above.
    add(QString(12, QChar(u'类')));
    ASSERT_TRUE(waitToast(QStringLiteral("已新增「") + QString(12, QChar(u'类')) + QStringLiteral("」，已进记录页类目")));
}

TEST_F(CategorySheetTest, TwoQuickAddsBothLand)
{
    openSheet();
    // The widgets are driven directly, with no wait between the two adds. If the second worked
    // from a list read before the first was saved, its write would drop 接待. One add goes by the
    // button and the other by Enter, so both triggers are covered.
    auto *edit = find<QLineEdit>(QStringLiteral("records-cat-add-field"));
    QWidget *button = find(QStringLiteral("records-cat-add-btn"));
    edit->setText(QStringLiteral("接待"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    edit->setText(QStringLiteral("培训"));
    Q_EMIT edit->returnPressed();
    ASSERT_TRUE(waitRow(stored(kBuiltins + QStringLiteral(",\"接待\",\"培训\""))));
    // Each add pushes for itself; the two are not merged into one.
    ASSERT_TRUE(waitUntil([&] { return pushes->items.size() == 2; }));
    EXPECT_EQ(field(), QString());
}

TEST_F(CategorySheetTest, RenameMovesEveryTaskOfTheNameInPlaceAndCancelWritesNothing)
{
    const qint64 a = addTask(QStringLiteral("周例会"), QStringLiteral("会议"));
    const qint64 b = addTask(QStringLiteral("党组会"), QStringLiteral("会议"));
    testsupport::await(dao().softDeleteTask(b));
    const qint64 other = addTask(QStringLiteral("出差"), QStringLiteral("外出"));
    openSheet();
    const std::optional<QString> before = categoriesRow();
    // Moves the clock away from the creation time, so an updatedAt equal to now can come only from
    // the rename.
    clock.advance(5 * 60 * 1000);

    // An empty optional stands for a cancelled prompt. Answers are queued before the tap that
    // raises the dialog.
    dialogs->answerText(std::nullopt);
    tap(QStringLiteral("records-cat-rename-会议"));
    // No pending answers means the prompt has taken its reply. The settle() after it gives a
    // mistaken write time to show before the checks that nothing changed.
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    settle();
    ASSERT_EQ(requestsOf(Kind::TextPrompt).size(), 1);
    EXPECT_EQ(requestsOf(Kind::TextPrompt).last().title, QStringLiteral("重命名类目"));
    EXPECT_EQ(categoriesRow(), before);
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_TRUE(pushes->items.isEmpty());

    dialogs->answerText(QStringLiteral(" 例会 "));
    tap(QStringLiteral("records-cat-rename-会议"));
    ASSERT_TRUE(waitToast(QStringLiteral("「会议」已改为「例会」")));
    // 例会 takes the second place, where 会议 stood, rather than going to the end.
    EXPECT_EQ(categoriesRow(), stored(QStringLiteral("\"任务\",\"例会\",\"公文\",\"外出\",\"用章\",\"物资\",\"日程\"")));
    EXPECT_EQ(pushes->items, QStringList {QStringLiteral("work_categories")});
    for (const Task &t : allTasks()) {
        // Tasks a and b were both in 会议, b being in the recycle bin. The remaining task must be
        // the 外出 one, with its category as it was.
        if (t.id == a || t.id == b) {
            EXPECT_EQ(t.category, QStringLiteral("例会")) << t.id;
            EXPECT_EQ(t.updatedAt, clock.now()) << t.id;
        } else {
            EXPECT_EQ(t.id, other);
            EXPECT_EQ(t.category, QStringLiteral("外出"));
        }
    }

    // The refusals of a rename.
    struct Case
    {
        // The four messages differ, so a toast left from an earlier case cannot satisfy the wait
        // of a later one, and the toasts need no clearing here.
        QString row;
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("任务"), QStringLiteral("事务"), QStringLiteral("「任务」为默认类目，不可改名")},
        {QStringLiteral("例会"), QStringLiteral("  "), QStringLiteral("类目名称不能为空")},
        {QStringLiteral("例会"), QString(13, QChar(u'会')), QStringLiteral("类目名称限 12 字以内")},
        {QStringLiteral("例会"), QStringLiteral("外出"), QStringLiteral("「外出」与其他类目重名")},
    };
    for (const Case &c : cases) {
        dialogs->answerText(c.typed);
        tap(QStringLiteral("records-cat-rename-") + c.row);
        ASSERT_TRUE(waitToast(c.message)) << c.message.toStdString();
    }
    // The one push is from the successful rename; the refusals added none.
    EXPECT_EQ(pushes->items.size(), 1);

    // The same name: the list is stored again and pushed; no task is touched.
    const QDateTime stamp = task(a)->updatedAt;
    // With the clock moved on, any write to the task would give it a new updatedAt, which the
    // comparison with stamp would catch.
    clock.advance(5 * 60 * 1000);
    dialogs->answerText(QStringLiteral("例会"));
    tap(QStringLiteral("records-cat-rename-例会"));
    // The stored text is the same before and after, so the second push is the sign that the save
    // has finished.
    ASSERT_TRUE(waitUntil([&] { return pushes->items.size() == 2; }));
    EXPECT_EQ(task(a)->updatedAt, stamp);
}

TEST_F(CategorySheetTest, RemovalOnlyOfAnEmptyCategoryAndItsRecycledTasksReturnToTasks)
{
    for (int i = 0; i < 3; ++i)
        addTask(QStringLiteral("会%1").arg(i), QStringLiteral("会议"));
    // The only task in 日程 is in the recycle bin. It does not count against removal, unlike the
    // three live ones in 会议.
    const qint64 recycled = addTask(QStringLiteral("旧日程"), QStringLiteral("日程"));
    testsupport::await(dao().softDeleteTask(recycled));
    openSheet(QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] {
        // The label may not exist on the first polls, hence the null check before its text is
        // read.
        auto *count = find<AppText>(QStringLiteral("records-cat-count-会议"));
        return count && count->text() == QStringLiteral("3 条");
    }));
    shot(QStringLiteral("records-cat-sheet-desktop"));

    tap(QStringLiteral("records-cat-del-会议"));
    ASSERT_TRUE(waitToast(QStringLiteral("「会议」下有 3 条任务，暂不可删除")));
    // No task here is in 任务, so this refusal comes from its being the default, not from the rule
    // about emptiness.
    tap(QStringLiteral("records-cat-del-任务"));
    ASSERT_TRUE(waitToast(QStringLiteral("「任务」为默认类目，不可删除")));
    EXPECT_TRUE(requestsOf(Kind::Confirm).isEmpty()) << "no dialog for either";

    const std::optional<QString> before = categoriesRow();
    // A declined confirmation comes first, to show that the dialog alone changes nothing; the same
    // tap is then repeated with consent.
    dialogs->answerConfirm(false);
    tap(QStringLiteral("records-cat-del-日程"));
    ASSERT_TRUE(waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    settle();
    ASSERT_EQ(requestsOf(Kind::Confirm).size(), 1);
    EXPECT_EQ(requestsOf(Kind::Confirm).last().title, QStringLiteral("删除类目"));
    EXPECT_EQ(requestsOf(Kind::Confirm).last().message, QStringLiteral("确定删除类目「日程」？"));
    EXPECT_EQ(requestsOf(Kind::Confirm).last().confirmText, QStringLiteral("删除"));
    EXPECT_TRUE(requestsOf(Kind::Confirm).last().destructive);
    EXPECT_EQ(categoriesRow(), before);
    EXPECT_TRUE(pushes->items.isEmpty());

    dialogs->answerConfirm(true);
    tap(QStringLiteral("records-cat-del-日程"));
    ASSERT_TRUE(waitToast(QStringLiteral("已删除「日程」")));
    EXPECT_EQ(categoriesRow(), stored(QStringLiteral("\"任务\",\"会议\",\"公文\",\"外出\",\"用章\",\"物资\"")));
    EXPECT_EQ(pushes->items, QStringList {QStringLiteral("work_categories")});
    EXPECT_FALSE(sheet()->isBusy());
    // The toast can come before the row widget is gone, so its disappearance is polled for.
    ASSERT_TRUE(waitUntil([&] { return !has(QStringLiteral("records-cat-row-日程")); }));
    // Restoring the task shows that it was moved while in the recycle bin; otherwise it would come
    // back under a category that no longer exists.
    testsupport::await(dao().restoreTask(recycled));
    EXPECT_EQ(task(recycled)->category, QStringLiteral("任务"));
}

TEST_F(CategorySheetTest, AStoreFailureToastsClearsTheBusyFlagAndPushesNothing)
{
    const qint64 recycled = addTask(QStringLiteral("旧日程"), QStringLiteral("日程"));
    testsupport::await(dao().softDeleteTask(recycled));
    openSheet();
    // Installed after the seeding and the opening, so the triggers meet the sheet's own writes.
    // The removal has to update a task, and the add, which touches none, has to insert the
    // settings row. RAISE(ABORT) undoes just the failing statement in SQLite; undoing the rest is
    // up to the surrounding transaction.
    testsupport::await(db->run([](sql::Connection &c) {
        c.executeScript(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
            "CREATE TRIGGER refuse_new BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    }));
    dialogs->answerConfirm(true);
    tap(QStringLiteral("records-cat-del-日程"));
    ASSERT_TRUE(waitUntil([&] {
        // Only the prefix is compared, because the error text follows it.
        return !toasts.messages().isEmpty() && toasts.messages().last().startsWith(QStringLiteral("操作失败："));
    }));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error"));
    EXPECT_FALSE(sheet()->isBusy());
    EXPECT_EQ(categoriesRow(), std::nullopt) << "list and move in one transaction";
    EXPECT_EQ(task(recycled)->category, QStringLiteral("日程")) << "its move went back with the list";
    // Without this the toast of the failed removal would satisfy the wait for the failed add.
    toasts.clear();
    add(QStringLiteral("接待"));
    ASSERT_TRUE(waitUntil([&] {
        return !toasts.messages().isEmpty() && toasts.messages().last().startsWith(QStringLiteral("操作失败："));
    }));
    // Covers both failures: neither the removal nor the add may announce a change that was not
    // stored.
    EXPECT_TRUE(pushes->items.isEmpty());
}
