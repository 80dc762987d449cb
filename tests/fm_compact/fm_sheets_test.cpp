// The phone file manager's sheets over a real database: the folder and file action sheets (their
// tiles, wording, toggles, the name and rename dialogs, both deletions with their records and files
// on disk), the move picker's refusals, the tree drawer's expansion (a loop included) and the due
// sheet's writes.
#include "fm_fixture.h"

#include "core/files/owned_folders.h"
#include "design_system/components/app_text.h"
#include "pages/fm_compact/fm_compact_actions.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "pages/fm_compact/fm_due_sheet.h"
#include "pages/fm_compact/fm_tree_sheets.h"
#include "providers/cabinet_providers.h"
#include "providers/fm_compact_providers.h"

#include "platform/async/spawn.h"

using namespace fmtest;

namespace {

// Tests the sheets in two ways. Where the wording, tiles or layout matter, a sheet is opened for
// real on the navigator or built directly, then read and clicked. Where the outcome matters, the
// dialog service is given queued answers and the whole flow is awaited, after which the database,
// the disk and the toasts are checked. Each answer must be queued before the flow that asks for
// it, in the order the questions come. Folder counts include the root, which is a row of its own.
struct FmSheets : FmFixture
{
    QStringList tileKeys(const QString &sheetKey) const
    {
        QStringList keys;
        QWidget *sheet = find(sheetKey);
        if (!sheet)
            return keys;
        // A tile and the label inside it share a prefix, so names ending in -label are left out. A
        // missing sheet gives an empty list, which then fails the comparison.
        for (FmTapArea *t : sheet->findChildren<FmTapArea *>())
            if (t->objectName().startsWith(QStringLiteral("fm-act-"))
                && !t->objectName().endsWith(QStringLiteral("-label")))
                keys << t->objectName();
        return keys;
    }
    // The label is found by the tile's own name plus a suffix; without such a label the result is
    // empty text.
    QString label(const QString &key) const
    {
        auto *t = find<AppText>(key + QStringLiteral("-label"));
        return t ? t->text() : QString();
    }
    // Looks inside the given sheet because different sheets use the same object name for their
    // title.
    QString sheetTitle(const QString &sheetKey) const
    {
        QWidget *sheet = find(sheetKey);
        auto *t = sheet ? sheet->findChild<AppText *>(QStringLiteral("fm-sheet-title")) : nullptr;
        return t ? t->text() : QString();
    }
    QString sheetSubtitle(const QString &sheetKey) const
    {
        QWidget *sheet = find(sheetKey);
        auto *t = sheet ? sheet->findChild<AppText *>(QStringLiteral("fm-sheet-subtitle")) : nullptr;
        return t ? t->text() : QString();
    }
    // Spawned because the flow waits for a tap on the open sheet; awaiting it here would leave no
    // chance to make that tap. The flush lets the sheet appear before the caller looks for it.
    void openFolderActions(const QString &id)
    {
        dialogs->openForReal(QStringLiteral("fm-folder-actions"), nav);
        async::spawn(showFmFolderActions(view, id), QStringLiteral("[test]"));
        flush();
    }
    // The file is read from the database on each call, so a reopened sheet shows the flags as last
    // written. The row must exist, since the result is dereferenced.
    void openFileActions(qint64 id)
    {
        dialogs->openForReal(QStringLiteral("fm-file-actions"), nav);
        async::spawn(showFmFileActions(view, *file(id)), QStringLiteral("[test]"));
        flush();
    }
    QList<Folder> folders() { return testsupport::await(cabinet().getFolders()); }
    std::optional<Folder> folderRow(const QString &id) { return testsupport::await(cabinet().getFolder(id)); }
    // Runs a flow that asks through the scripted service and waits until every answer is used.
    void run(QCoro::Task<> task)
    {
        // The flow is awaited to its end, so a real sheet that needs a tap must not be opened
        // through here; use spawn for that.
        testsupport::await(std::move(task));
        flush();
    }
};

} // namespace

TEST_F(FmSheets, RootFolderSheetHasThreeTilesAndRenames)
{
    start();
    openFolderActions(QStringLiteral("cabinet-root"));
    ASSERT_TRUE(shown(QStringLiteral("fm-folder-actions")));
    EXPECT_EQ(sheetTitle(QStringLiteral("fm-folder-actions")), QStringLiteral("文件柜（根）"));
    EXPECT_EQ(sheetSubtitle(QStringLiteral("fm-folder-actions")), QStringLiteral("文件夹操作"));
    // The root has no move and no delete tile, unlike the five tiles of an ordinary folder.
    EXPECT_EQ(tileKeys(QStringLiteral("fm-folder-actions")),
        (QStringList {QStringLiteral("fm-act-newsub"), QStringLiteral("fm-act-rename"), QStringLiteral("fm-act-red")}));
    shot(QStringLiteral("fm_compact_folder_actions_root_390_light"));

    // The root can be given a new name; blanks around it are dropped.
    dialogs->answerDialog(QStringLiteral("fm-name-dialog"), QStringLiteral("  资料柜  "));
    click(QStringLiteral("fm-act-rename"));
    EXPECT_TRUE(waitToast(QStringLiteral("已重命名为「资料柜」")));
    // Checked in the database as well as in the toast: the four blanks typed around the name are
    // gone.
    EXPECT_EQ(folderRow(QStringLiteral("cabinet-root"))->name, QStringLiteral("资料柜"));
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("fm-name-dialog"));
}

TEST_F(FmSheets, FolderSheetWordingToggleAndNameDialog)
{
    start();
    const QString a = addFolder(QStringLiteral("公文"));
    flush();
    openFolderActions(a);
    EXPECT_EQ(sheetTitle(QStringLiteral("fm-folder-actions")), QStringLiteral("公文"));
    EXPECT_EQ(tileKeys(QStringLiteral("fm-folder-actions")),
        (QStringList {QStringLiteral("fm-act-newsub"), QStringLiteral("fm-act-rename"), QStringLiteral("fm-act-red"),
            QStringLiteral("fm-act-move"), QStringLiteral("fm-act-delete")}));
    EXPECT_EQ(label(QStringLiteral("fm-act-red")), QStringLiteral("标红置顶"));
    shot(QStringLiteral("fm_compact_folder_actions_390_light"));
    // The tap writes the flag, and the sheet is then opened afresh, so the new wording has to come
    // from the stored row.
    click(QStringLiteral("fm-act-red"));
    EXPECT_TRUE(waitToast(QStringLiteral("已标红置顶")));
    EXPECT_TRUE(folderRow(a)->redFlag);
    openFolderActions(a);
    EXPECT_EQ(label(QStringLiteral("fm-act-red")), QStringLiteral("取消标红置顶"));
    click(QStringLiteral("fm-act-red"));
    EXPECT_TRUE(waitToast(QStringLiteral("已取消标红")));

    // New sub-folder: blanks only write nothing; a name with blanks around it is trimmed.
    struct Case
    {
        std::optional<QString> typed;
        int folders;
    } const cases[] = {{QStringLiteral("   "), 2}, {std::nullopt, 2}, {QStringLiteral(" 2026 年 "), 3}};
    // The count starts at 2, the root and 公文. Blanks and a dismissal leave it there, and the last
    // case brings it to 3.
    for (const Case &c : cases) {
        if (c.typed)
            dialogs->answerDialog(QStringLiteral("fm-name-dialog"), *c.typed);
        else
            dialogs->answerDismiss();
        // With only a parent id the dialog creates a folder; given a folder id and its present
        // name as well, it renames that folder.
        run(showFmNameDialog(view, a));
        EXPECT_EQ(folders().size(), c.folders);
    }
    EXPECT_TRUE(waitToast(QStringLiteral("已新建「2026 年」")));

    // A parent that has gone: no stray folder beside the root.
    testsupport::await(cabinet().deleteFolder(a));
    dialogs->answerDialog(QStringLiteral("fm-name-dialog"), QStringLiteral("孤儿"));
    run(showFmNameDialog(view, a));
    EXPECT_TRUE(waitToast(QStringLiteral("文件夹不存在")));
    // Deleting 公文 took its sub-folder along, so the root alone is left, and the refused name has
    // added nothing beside it.
    EXPECT_EQ(folders().size(), 1);
    dialogs->answerDialog(QStringLiteral("fm-name-dialog"), QStringLiteral("新名"));
    run(showFmNameDialog(view, QStringLiteral("cabinet-root"), a, QStringLiteral("公文")));
    EXPECT_EQ(toasts.messages().last(), QStringLiteral("文件夹不存在"));

    // No folder with the id: no sheet.
    const int before = dialogs->requests().size();
    run(showFmFolderActions(view, QStringLiteral("nope")));
    // The number of requests is unchanged: the missing folder is noticed before anything is asked.
    EXPECT_EQ(dialogs->requests().size(), before);

    // The real dialog: its title, the prefilled field, Enter confirms.
    dialogs->openForReal(QStringLiteral("fm-name-dialog"), nav);
    async::spawn(showFmNameDialog(view, QStringLiteral("cabinet-root")), QStringLiteral("[test]"));
    flush();
    auto *field = find<QLineEdit>(QStringLiteral("fm-name-field"));
    ASSERT_NE(field, nullptr);
    bool titled = false;
    // The title is looked for by its text among all labels of the dialog.
    for (AppText *t : find(QStringLiteral("fm-name-dialog"))->findChildren<AppText *>())
        titled = titled || t->text() == QStringLiteral("新建文件夹");
    EXPECT_TRUE(titled);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("文件夹名称（同级可重名）"));
    shot(QStringLiteral("fm_compact_name_dialog_390_light"));
    field->setText(QStringLiteral(" 回车建 "));
    // Enter must do what the confirm button does: trim the name, create the folder and close the
    // dialog.
    QTest::keyClick(field, Qt::Key_Return);
    flush();
    EXPECT_TRUE(waitToast(QStringLiteral("已新建「回车建」")));
    EXPECT_FALSE(shown(QStringLiteral("fm-name-dialog")));
}

TEST_F(FmSheets, FolderDeletionAsksWithTheCountsAndRemovesTheCopies)
{
    start();
    const QString empty = addFolder(QStringLiteral("空"));
    // Three shapes for the question: nothing inside, a sub-folder without files, and files on two
    // levels.
    const QString withSub = addFolder(QStringLiteral("有子"));
    addFolder(QStringLiteral("子"), withSub);
    const QString full = addFolder(QStringLiteral("满"));
    const QString inner = addFolder(QStringLiteral("里"), full);
    QStringList paths;
    // The paths are noted now, because the rows that hold them will be gone when the disk is
    // checked.
    for (const qint64 id : {addFile(QStringLiteral("1.pdf"), full), addFile(QStringLiteral("2.pdf"), inner),
             addFile(QStringLiteral("3.pdf"), inner)})
        paths << file(id)->path;
    flush();

    // The folder count includes the folder itself, so 有子 with one child gives 2. 满 holds one file
    // and its inner folder two, which makes 3. The toast names the files only when there are some.
    struct Case
    {
        QString id;
        QString message;
        QString toast;
    } const cases[] = {
        {empty, QStringLiteral("删除空文件夹「空」？"), QStringLiteral("已删除「空」")},
        {withSub, QStringLiteral("删除「有子」及其 2 个文件夹（含自身）与 0 个文件？均不可恢复。"),
            QStringLiteral("已删除「有子」")},
        {full, QStringLiteral("删除「满」及其 2 个文件夹（含自身）与 3 个文件？均不可恢复。"),
            QStringLiteral("已删除「满」（含 3 个文件）")},
    };
    for (const Case &c : cases) {
        // Two answers for two questions, used in order: the first picks the delete tile, the
        // second agrees to the confirmation.
        dialogs->answerDialog(QStringLiteral("fm-folder-actions"), QStringLiteral("fm-act-delete"));
        dialogs->answerConfirm(true);
        run(showFmFolderActions(view, c.id));
        EXPECT_TRUE(waitToast(c.toast)) << c.toast.toStdString();
        const auto &confirm = dialogs->requests().last();
        EXPECT_EQ(confirm.title, QStringLiteral("删除文件夹"));
        EXPECT_EQ(confirm.message, c.message);
        EXPECT_EQ(confirm.confirmText, QStringLiteral("删除"));
        EXPECT_FALSE(folderRow(c.id).has_value());
    }
    // Deleting a folder also removes the stored copies, including those of files in its
    // sub-folders.
    for (const QString &p : paths)
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
    EXPECT_EQ(folders().size(), 1);

    // Cancelled: nothing goes.
    const QString kept = addFolder(QStringLiteral("留"));
    flush();
    dialogs->answerDialog(QStringLiteral("fm-folder-actions"), QStringLiteral("fm-act-delete"));
    dialogs->answerConfirm(false);
    // The delete tile was picked, but the refusal in the confirmation must stop the flow before
    // anything is written.
    run(showFmFolderActions(view, kept));
    EXPECT_TRUE(folderRow(kept).has_value());
}

TEST_F(FmSheets, FileSheetTilesToggleRenameAndDelete)
{
    start();
    const qint64 id = addFile(QStringLiteral("合同.pdf"));
    testsupport::await(cabinet().setDueDate(id, at(2026, 4, 17)));
    flush();
    openFileActions(id);
    ASSERT_TRUE(shown(QStringLiteral("fm-file-actions")));
    EXPECT_EQ(sheetTitle(QStringLiteral("fm-file-actions")), QStringLiteral("合同.pdf"));
    // A file has tiles of its own for opening, the star and the due date, and here move and delete
    // are always among the seven.
    EXPECT_EQ(tileKeys(QStringLiteral("fm-file-actions")),
        (QStringList {QStringLiteral("fm-act-open"), QStringLiteral("fm-act-rename-file"),
            QStringLiteral("fm-act-star"), QStringLiteral("fm-act-red"), QStringLiteral("fm-act-move"),
            QStringLiteral("fm-act-due"), QStringLiteral("fm-act-delete")}));
    EXPECT_EQ(label(QStringLiteral("fm-act-star")), QStringLiteral("加入常用（星标）"));
    // The due tile carries the present date at its end; 17 April is the Friday one week after the
    // fixture's day.
    auto *trailing = find<AppText>(QStringLiteral("fm-act-due-trailing"));
    ASSERT_NE(trailing, nullptr);
    EXPECT_EQ(trailing->text(), QStringLiteral("04-17 周五"));
    shot(QStringLiteral("fm_compact_file_actions_390_light"));
    click(QStringLiteral("fm-act-star"));
    EXPECT_TRUE(waitToast(QStringLiteral("已加入常用")));
    EXPECT_TRUE(file(id)->starFlag);
    // Opened again because the star has changed, which turns the wording of its tile into the
    // undo.
    openFileActions(id);
    EXPECT_EQ(label(QStringLiteral("fm-act-star")), QStringLiteral("取消星标（常用）"));
    click(QStringLiteral("fm-act-red"));
    EXPECT_TRUE(waitToast(QStringLiteral("已标红置顶")));
    EXPECT_TRUE(file(id)->redFlag);

    // Renaming to the same name, to blanks or cancelling writes nothing; a new name is written, quietly.
    freshDialogs();
    // An unchanged time stamp proves that no write took place; the name alone would look the same
    // after writing the old one back.
    const QDateTime stamp = file(id)->updatedAt;
    for (const std::optional<QString> &typed : {std::optional<QString>(QStringLiteral("合同.pdf")),
             std::optional<QString>(QStringLiteral("  ")), std::optional<QString>()}) {
        // The first answer picks the rename tile, the second is what was typed. The case without a
        // value stands for closing the rename dialog.
        dialogs->answerDialog(QStringLiteral("fm-file-actions"), QStringLiteral("fm-act-rename-file"));
        if (typed)
            dialogs->answerDialog(QStringLiteral("fm-rename-file-dialog"), *typed);
        else
            dialogs->answerDismiss();
        run(showFmFileActions(view, *file(id)));
        EXPECT_EQ(file(id)->name, QStringLiteral("合同.pdf"));
        EXPECT_EQ(file(id)->updatedAt, stamp);
    }
    // Counted before the rename, so that a toast of any wording would show as a difference.
    const int toastCount = toasts.shown().size();
    dialogs->answerDialog(QStringLiteral("fm-file-actions"), QStringLiteral("fm-act-rename-file"));
    dialogs->answerDialog(QStringLiteral("fm-rename-file-dialog"), QStringLiteral(" 合同（定稿）.pdf "));
    run(showFmFileActions(view, *file(id)));
    EXPECT_EQ(file(id)->name, QStringLiteral("合同（定稿）.pdf"));
    EXPECT_EQ(toasts.shown().size(), toastCount);

    // Deleting a file takes its row and leaves a deletion record; the stored copy stays.
    const QString path = file(id)->path;
    // As for folders, one answer picks the tile and one agrees to the confirmation.
    dialogs->answerDialog(QStringLiteral("fm-file-actions"), QStringLiteral("fm-act-delete"));
    dialogs->answerConfirm(true);
    run(showFmFileActions(view, *file(id)));
    EXPECT_TRUE(waitToast(QStringLiteral("已删除「合同（定稿）.pdf」")));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除「合同（定稿）.pdf」？删除后不可恢复。"));
    EXPECT_FALSE(file(id).has_value());
    // Unlike the deletion of a folder, which removes the stored copies, deleting a single file
    // leaves its copy on disk.
    EXPECT_TRUE(QFile::exists(path));
    // The record carries the id of the deleted row, which can no longer be read from the
    // attachments themselves.
    bool recorded = false;
    for (const DeletedRecord &r : testsupport::await(dao().pendingDeletes()))
        recorded = recorded || r.remoteId == id;
    EXPECT_TRUE(recorded);
}

TEST_F(FmSheets, MovePickerDimsTheSubtreeAndRefusesIt)
{
    start();
    const QString a = addFolder(QStringLiteral("甲"));
    const QString a1 = addFolder(QStringLiteral("甲一"), a);
    const QString a11 = addFolder(QStringLiteral("甲一一"), a1);
    const QString b = addFolder(QStringLiteral("乙"));
    const qint64 f = addFile(QStringLiteral("文.pdf"), a);
    flush();

    auto *sheet = new FmMoveSheet(container(), std::nullopt, a1);
    // Setting a parent hides a widget in Qt, so show() has to come after it.
    sheet->setParent(page->widget());
    sheet->show();
    flush();
    // The moved folder and everything below it are blocked, two folders here; its parent 甲 is not.
    EXPECT_EQ(sheet->blocked(), (QSet<QString> {a1, a11}));
    // Only the root is open at first (siblings made in the same millisecond follow their ids).
    const QStringList rows = sheet->list()->rowIds();
    // The root, 甲 and 乙. 甲 is closed, so the folder being moved is not listed at first.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first(), QStringLiteral("cabinet-root"));
    EXPECT_EQ((QSet<QString> {rows[1], rows[2]}), (QSet<QString> {a, b}));
    // The sheet is built by hand and must go before the flows below ask for one of their own.
    delete sheet;

    // A folder onto its own child: refused by the store, with the refusal's toast.
    dialogs->answerDialog(QStringLiteral("fm-move-sheet"), a11);
    // The scripted answer names a folder the sheet itself would not let the user pick, so this
    // reaches the refusal behind the sheet.
    run(showFmMovePicker(view, std::nullopt, a1));
    EXPECT_TRUE(waitToast(QStringLiteral("不能移动到自身或其子文件夹内")));
    // The old parent is still in place, so the refused move wrote nothing.
    EXPECT_EQ(folderRow(a1)->parentId, a);
    dialogs->answerDialog(QStringLiteral("fm-move-sheet"), b);
    run(showFmMovePicker(view, std::nullopt, a1));
    EXPECT_TRUE(waitToast(QStringLiteral("文件夹已移动到「乙」")));
    EXPECT_EQ(folderRow(a1)->parentId, b);

    // A file: no dimmed rows, its own folder still writes and toasts.
    dialogs->answerDialog(QStringLiteral("fm-move-sheet"), a);
    run(showFmMovePicker(view, f, std::nullopt));
    EXPECT_TRUE(waitToast(QStringLiteral("已移动到「甲」")));
    dialogs->answerDialog(QStringLiteral("fm-move-sheet"), b);
    run(showFmMovePicker(view, f, std::nullopt));
    EXPECT_TRUE(waitToast(QStringLiteral("已移动到「乙」")));
    // Of the file and folder arguments one is given and the other left empty; with a file id it is
    // the file's folder that changes.
    EXPECT_EQ(file(f)->folderId, b);
}

TEST_F(FmSheets, MoveSheetOpenForRealToastsOnTheSheetForABlockedRow)
{
    start();
    const QString a = addFolder(QStringLiteral("甲"));
    addFolder(QStringLiteral("甲一"), a);
    const QString b = addFolder(QStringLiteral("乙"));
    flush();
    dialogs->openForReal(QStringLiteral("fm-move-sheet"), nav);
    async::spawn(showFmMovePicker(view, std::nullopt, a), QStringLiteral("[test]"));
    flush();
    ASSERT_TRUE(shown(QStringLiteral("fm-move-sheet")));
    EXPECT_EQ(sheetSubtitle(QStringLiteral("fm-move-sheet")), QStringLiteral("灰显为自身子树，不可选"));
    // The moved folder itself is a blocked row. It is dimmed but still takes taps, which is what
    // lets it explain the refusal.
    auto *blockedRow = find<FmTapArea>(QStringLiteral("fm-move-row-") + a);
    ASSERT_NE(blockedRow, nullptr);
    EXPECT_DOUBLE_EQ(blockedRow->opacity(), 0.42);
    EXPECT_DOUBLE_EQ(find<FmTapArea>(QStringLiteral("fm-move-row-") + b)->opacity(), 1.0);
    shot(QStringLiteral("fm_compact_move_sheet_390_light"));
    click(QStringLiteral("fm-move-row-") + a);
    EXPECT_TRUE(waitToast(QStringLiteral("不能移动到自身或其子文件夹内")));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("block"));
    // A refused tap must leave the sheet open, so that another folder can be picked at once.
    EXPECT_TRUE(shown(QStringLiteral("fm-move-sheet")));
    // 甲 already lies in the root. Picking the present parent is still accepted, with the usual
    // toast and the sheet closing.
    click(QStringLiteral("fm-move-row-cabinet-root"));
    EXPECT_TRUE(waitToast(QStringLiteral("文件夹已移动到「文件柜」")));
    EXPECT_FALSE(shown(QStringLiteral("fm-move-sheet")));
}

TEST_F(FmSheets, TreeDrawerOpensThePathAndSurvivesALoop)
{
    start();
    const QString a = addFolder(QStringLiteral("一级"));
    const QString b = addFolder(QStringLiteral("二级"), a);
    const QString c = addFolder(QStringLiteral("三级"), b);
    const QString d = addFolder(QStringLiteral("四级"), c);
    const QString other = addFolder(QStringLiteral("旁支"));
    addFolder(QStringLiteral("旁支子"), other);
    flush();
    {
        // The sheet is on the stack and gets the page as parent. The end of the block destroys it
        // first, which also takes it off the page, so the page will not delete it a second time.
        FmTreeSheet sheet(container(), c);
        EXPECT_EQ(sheet.expanded(), (QSet<QString> {QStringLiteral("cabinet-root"), a, b, c}));
        sheet.setParent(page->widget());
        sheet.show();
        flush();
        // The current folder is itself opened, so its child 四级 is listed; 旁支 is not on the path,
        // and its child stays hidden.
        EXPECT_EQ(sheet.list()->rowIds(), (QStringList {QStringLiteral("cabinet-root"), a, b, c, d, other}));
        // Only the current folder has the check mark; the folders leading to it are open but
        // unmarked.
        EXPECT_NE(sheet.findChild<QWidget *>(QStringLiteral("fm-tree-row-") + c + QStringLiteral("-check")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("fm-tree-row-") + b + QStringLiteral("-check")), nullptr);
        // Collapsing a hides all below it; opening it again shows them as they were.
        auto *arrow = sheet.findChild<FmTapArea *>(QStringLiteral("fm-tree-arrow-") + a);
        ASSERT_NE(arrow, nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
        flush();
        EXPECT_EQ(sheet.list()->rowIds(), (QStringList {QStringLiteral("cabinet-root"), a, other}));
        // Looked up again instead of reusing the pointer, which need not outlive the change of
        // rows.
        arrow = sheet.findChild<FmTapArea *>(QStringLiteral("fm-tree-arrow-") + a);
        QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
        flush();
        // 二级 and 三级 were never closed themselves, so opening 一级 alone brings back the whole
        // branch.
        EXPECT_EQ(sheet.list()->rowIds(), (QStringList {QStringLiteral("cabinet-root"), a, b, c, d, other}));
    }
    {
        FmTreeSheet atRoot(container(), QStringLiteral("cabinet-root"));
        EXPECT_EQ(atRoot.expanded(), (QSet<QString> {QStringLiteral("cabinet-root")}));
    }
    // Two folders naming each other as parent: the walk ends.
    Folder x;
    x.id = QStringLiteral("x");
    x.parentId = QStringLiteral("y");
    Folder y;
    y.id = QStringLiteral("y");
    y.parentId = QStringLiteral("x");
    // Works on a plain list, with no database behind it. From x the walk goes to y, whose parent x
    // is already in the set, so it stops there. The root is included although neither folder leads
    // to it.
    const QSet<QString> loop = FmTreeSheet::initialExpanded(QStringLiteral("x"), {x, y});
    EXPECT_EQ(loop, (QSet<QString> {QStringLiteral("cabinet-root"), QStringLiteral("x"), QStringLiteral("y")}));

    // For real: opened on the path again each time, a tap closes with the id.
    dialogs->openForReal(QStringLiteral("fm-tree-sheet"), nav);
    // The tree opens on the path of the current folder, so that folder must be set before the
    // breadcrumb is tapped.
    container().read(fmCurrentFolderProvider.notifier()).set(c);
    flush();
    click(QStringLiteral("fm-breadcrumb"));
    ASSERT_TRUE(shown(QStringLiteral("fm-tree-sheet")));
    shot(QStringLiteral("fm_compact_tree_sheet_390_light"));
    click(QStringLiteral("fm-tree-row-") + other);
    EXPECT_EQ(container().read(fmCurrentFolderProvider), other);
    EXPECT_FALSE(shown(QStringLiteral("fm-tree-sheet")));
}

TEST_F(FmSheets, DueSheetQuickDatesAndWrites)
{
    start();
    const qint64 id = addFile(QStringLiteral("合同.pdf"));
    // Marked done before any date is set, so that the later check has something for the new date
    // to clear.
    testsupport::await(cabinet().setFileDone(id, true));
    flush();
    // Friday 10 April: tomorrow 04-11, in three days 04-13, next Friday 04-17.
    {
        FmDueSheet sheet(*file(id), clock.now());
        EXPECT_EQ(
            sheet.findChild<AppText *>(QStringLiteral("fm-due-quick-1-label"))->text(), QStringLiteral("明天 04-11"));
        EXPECT_EQ(
            sheet.findChild<AppText *>(QStringLiteral("fm-due-quick-3-label"))->text(), QStringLiteral("3 天后 04-13"));
        EXPECT_EQ(sheet.findChild<AppText *>(QStringLiteral("fm-due-quick-friday-label"))->text(),
            QStringLiteral("下周五 04-17"));
        // Without a due date: no current line, no done and no clear tile.
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("fm-due-current")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("fm-due-done")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("fm-due-clear")), nullptr);
    }
    {
        // The Friday meant here is the first one from today on, plus seven days: from Friday the
        // 10th that is 10 + 7 = 17, and from Saturday the 11th it is 17 + 7 = 24.
        FmDueSheet saturday(*file(id), at(2026, 4, 11, 9));
        EXPECT_EQ(saturday.findChild<AppText *>(QStringLiteral("fm-due-quick-friday-label"))->text(),
            QStringLiteral("下周五 04-24"));
    }

    // A quick date: due source manual, done cleared.
    dialogs->answerDialog(QStringLiteral("fm-due-sheet"), QStringLiteral("fm-due-quick-friday"));
    run(showFmDueSheet(view, *file(id)));
    EXPECT_TRUE(waitToast(QStringLiteral("已设期限：04-17 周五")));
    // A quick date is stored at midnight, without the time of day at which it was picked.
    EXPECT_EQ(file(id)->dueDate, at(2026, 4, 17, 0, 0));
    EXPECT_EQ(file(id)->dueSource, QStringLiteral("manual"));
    // A new date makes the file open work again, so the old done mark must not stay on it.
    EXPECT_FALSE(file(id)->doneFlag);

    // Done keeps the date; the sheet then says so and offers the undo.
    dialogs->answerDialog(QStringLiteral("fm-due-sheet"), QStringLiteral("fm-due-done"));
    run(showFmDueSheet(view, *file(id)));
    EXPECT_TRUE(waitToast(QStringLiteral("已办结：合同.pdf")));
    EXPECT_TRUE(file(id)->doneFlag);
    // Finishing only sets the flag. The date has to remain, as the sheet shows both together.
    EXPECT_EQ(file(id)->dueDate, at(2026, 4, 17, 0, 0));
    {
        FmDueSheet sheet(*file(id), clock.now());
        EXPECT_EQ(sheet.findChild<AppText *>(QStringLiteral("fm-due-current"))->text(),
            QStringLiteral("当前期限：04-17 周五 · 已办结"));
        EXPECT_EQ(sheet.findChild<AppText *>(QStringLiteral("fm-due-done-label"))->text(), QStringLiteral("撤销办结"));
    }

    // The custom date, picked over the open sheet: cancelling leaves it open and the file as it was.
    dialogs->openForReal(QStringLiteral("fm-due-sheet"), nav);
    // Spawned because the sheet stays open through two tries at the date; it ends by itself once a
    // date is accepted.
    async::spawn(showFmDueSheet(view, *file(id)), QStringLiteral("[test]"));
    flush();
    ASSERT_TRUE(shown(QStringLiteral("fm-due-sheet")));
    shot(QStringLiteral("fm_compact_due_sheet_390_light"));
    // An answer without a date stands for a cancelled date picker, which is a question of its own
    // on top of the open sheet.
    dialogs->answerDate(std::nullopt);
    click(QStringLiteral("fm-due-custom"));
    EXPECT_TRUE(shown(QStringLiteral("fm-due-sheet")));
    EXPECT_TRUE(file(id)->doneFlag);
    dialogs->answerDate(QDate(2026, 5, 20));
    click(QStringLiteral("fm-due-custom"));
    EXPECT_TRUE(waitToast(QStringLiteral("已设期限：05-20 周三")));
    EXPECT_FALSE(shown(QStringLiteral("fm-due-sheet")));
    EXPECT_EQ(file(id)->dueDate, at(2026, 5, 20, 0, 0));
    // The custom date follows the same rule as the quick ones: stored at midnight, with the done
    // mark cleared.
    EXPECT_FALSE(file(id)->doneFlag);

    // Clearing.
    freshDialogs();
    dialogs->answerDialog(QStringLiteral("fm-due-sheet"), QStringLiteral("fm-due-clear"));
    run(showFmDueSheet(view, *file(id)));
    EXPECT_TRUE(waitToast(QStringLiteral("已清除办理期限")));
    // The date becomes absent, not some early date, so the file counts as having no due date at
    // all.
    EXPECT_FALSE(file(id)->dueDate.has_value());
}

// Needs no page or database: the range is worked out from the file's due date and the given time
// alone.
TEST(FmDueSheetRange, PickerRangeAndClampedInitialDate)
{
    const QDateTime now = at(2026, 4, 10, 10);
    Attachment none;
    auto r = FmDueSheet::pickRange(none, now);
    // Without a due date the picker starts on tomorrow.
    EXPECT_EQ(r.initial, QDate(2026, 4, 11));
    // The range runs from 365 days back to 1095 days ahead. The latter is 3 × 365, and as 2028 is
    // a leap year it ends on 9 April, a day short of three calendar years.
    EXPECT_EQ(r.first, QDate(2025, 4, 10));
    EXPECT_EQ(r.last, QDate(2029, 4, 9));
    Attachment old;
    old.dueDate = at(2020, 1, 1);
    // A due date outside the range is pulled to the nearer end, so the picker never starts on a
    // day it does not offer: 2020 gives the first day, 2035 the last.
    EXPECT_EQ(FmDueSheet::pickRange(old, now).initial, QDate(2025, 4, 10));
    Attachment far;
    far.dueDate = at(2035, 1, 1);
    EXPECT_EQ(FmDueSheet::pickRange(far, now).initial, QDate(2029, 4, 9));
}
