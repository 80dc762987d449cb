// The folder tree and the folder dialogs through the real window: counts, emojis and clicks, the
// name dialog, the folder menu, the delete confirmation and the move dialog.
#include "fm_screen_fixture.h"

using namespace fmtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {
// Row keys, the selection and parent links all carry this id, so "fm-tree-node-" plus kRoot finds
// the root's row.
const QString kRoot = QStringLiteral("cabinet-root");
}

// With no folders or files added, the root's count, chevron, breadcrumb and empty-state texts are
// all read in their starting state.
TEST_F(FmScreen, AFreshCabinetShowsTheRootAloneSelectedAndWithoutACount)
{
    openCabinet();
    fm::FolderTreeItem *root = treeRow(kRoot);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->emoji(), QStringLiteral("🗄️"));
    EXPECT_EQ(root->data().folder.name, QStringLiteral("文件柜"));
    EXPECT_TRUE(root->data().selected);
    EXPECT_EQ(root->data().directCount, 0);
    EXPECT_FALSE(root->data().hasChildren) << "the chevron is dimmed and takes no clicks";
    // The root has no children, so its chevron takes no toggle of its own and the click falls
    // through to the row. Afterwards the expanded list holds exactly the root.
    clickAt(QStringLiteral("fm-tree-node-") + kRoot, root->chevronRect().center());
    EXPECT_EQ(container().read(fmExpandedFoldersProvider), QStringList {kRoot}) << "a click there is a row click";
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-empty-title"))->text(), QStringLiteral("这个文件夹还是空的"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-empty-line"))->text(), QStringLiteral("用右上「收录」添加文件，或左栏新建子文件夹"));
    EXPECT_FALSE(find(QStringLiteral("fm-section-folders"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("fm-due-banner"))->isVisible()) << "no file has a due date";
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-breadcrumb-0"))->label(), QStringLiteral("文件柜"));
}

// The root's count is folders plus files one level down. 甲 and 乙 give 2; 根1, 无夹, 失夹 and 待移 give 4,
// so 6. The folder 深 and its file 深处 lie under 甲 and add nothing.
TEST_F(FmScreen, DirectCountsTakeOwnFilesStraysAndChildFoldersOnly)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString b = folder(QStringLiteral("乙"));
    const QString deep = folder(QStringLiteral("深"), a);
    file({QStringLiteral("根1.pdf"), kRoot});
    // A file with no folder id, and the next one whose folder id matches no folder, both count as
    // the root's own. Without that rule they would be in nobody's count.
    file({QStringLiteral("无夹.pdf")});
    file({QStringLiteral("失夹.pdf"), QStringLiteral("fl-gone")});
    file({QStringLiteral("深处.pdf"), deep});
    const qint64 loose = file({QStringLiteral("待移.pdf"), kRoot});
    openCabinet();
    // The counts arrive after the window opens, so the test waits, and the null check covers the
    // time before the row exists.
    ASSERT_TRUE(waitUntil([&] { return treeRow(kRoot) && treeRow(kRoot)->data().directCount == 6; }))
        << "2 folders, 4 files of its own (strays included), not the deep one";
    ASSERT_NE(treeRow(b), nullptr);
    EXPECT_EQ(treeRow(b)->emoji(), QStringLiteral("📂"));
    EXPECT_EQ(treeRow(b)->data().directCount, 0);
    EXPECT_EQ(treeRow(deep), nullptr) << "甲 is collapsed, so its children are not built";

    // The move takes one file from the root and gives it to 乙: 6 becomes 5, 0 becomes 1, and the
    // emoji of 乙 changes because the folder is no longer empty.
    await(cab().moveFile(loose, b));
    ASSERT_TRUE(waitUntil([&] { return treeRow(b)->data().directCount == 1; }));
    EXPECT_EQ(treeRow(b)->emoji(), QStringLiteral("📁"));
    EXPECT_EQ(treeRow(kRoot)->data().directCount, 5);
}

// A row click does two things, select and toggle; a chevron click only toggles. 甲 gets a child so
// that its chevron is live and its expansion can be seen as a built row.
TEST_F(FmScreen, RowClicksToggleAndSelectChevronClicksOnlyToggle)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString child = folder(QStringLiteral("子"), a);
    await(cab().toggleFolderRed(a));
    openCabinet();
    const QString key = QStringLiteral("fm-tree-node-") + a;
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    // 甲 starts collapsed and unselected, so this one click must both select and expand it. The
    // child's row exists only after that.
    clickKey(key);
    EXPECT_EQ(selectedFolder(), a);
    EXPECT_TRUE(container().read(fmExpandedFoldersProvider).contains(a));
    ASSERT_NE(treeRow(child), nullptr);
    EXPECT_EQ(treeRow(a)->nameColor(), PaletteContextExt::palette(treeRow(a)).danger) << "red, selected or not";
    EXPECT_EQ(treeRow(a)->nameWeight(), 700);

    clickKey(key);
    EXPECT_EQ(selectedFolder(), a) << "an expanded, selected folder collapses and stays selected";
    EXPECT_FALSE(container().read(fmExpandedFoldersProvider).contains(a));

    // The selection goes back to the root without a click in the tree. With 甲 still selected, the
    // chevron check below could not tell "selects nothing" from "selects 甲".
    fmSelectFolder(container(), kRoot, foldersById(allFolders()));
    settle();
    ASSERT_NE(treeRow(a), nullptr);
    clickAt(key, treeRow(a)->chevronRect().center());
    EXPECT_TRUE(container().read(fmExpandedFoldersProvider).contains(a));
    EXPECT_EQ(selectedFolder(), kRoot) << "the chevron changes nothing else";
    // The wait lets the chevron finish turning, so that the check reads the end value of 90 and
    // not a step on the way.
    QTest::qWait(200);
    EXPECT_EQ(treeRow(a)->chevronTurn(), 90);
}

// Four rounds through the same button: a padded name, the same name again, blanks only, and a
// dismissal. The first two create folders, the third gives a toast, and the fourth leaves no
// trace.
TEST_F(FmScreen, NewFolderIsTrimmedBlankIsRefusedSiblingsMayShareNames)
{
    openCabinet();
    // Each scripted answer is queued before the click that opens the dialog, and drain lets that
    // round finish before the next answer is queued.
    dialogs->answerDialog(fm::kNameDialog, QStringLiteral("  会议纪要  "));
    clickKey(QStringLiteral("fm-tree-new-btn"));
    drain();
    dialogs->answerDialog(fm::kNameDialog, QStringLiteral("会议纪要"));
    clickKey(QStringLiteral("fm-tree-new-btn"));
    drain();
    dialogs->answerDialog(fm::kNameDialog, QStringLiteral("   "));
    clickKey(QStringLiteral("fm-tree-new-btn"));
    drain();
    dialogs->answerDismiss();
    clickKey(QStringLiteral("fm-tree-new-btn"));
    drain();
    // Only folders directly under the root are gathered, which leaves the root itself out of the
    // list. Both names come out equal, so the first was trimmed and the second was not refused as
    // a duplicate.
    QStringList names;
    for (const Folder &f : allFolders())
        if (f.parentId == std::optional<QString>(kRoot))
            names << f.name;
    EXPECT_EQ(names, (QStringList {QStringLiteral("会议纪要"), QStringLiteral("会议纪要")}));
    // The whole list is compared, not searched: one message for the blank name also proves that
    // the dismissed dialog and the duplicate name reported nothing.
    EXPECT_EQ(toasts.messages(), QStringList {QStringLiteral("名称不能为空")});
    EXPECT_EQ(selectedFolder(), kRoot) << "creating selects nothing";
    ASSERT_TRUE(waitUntil([&] { return find<AppText>(QStringLiteral("fm-section-folders"))->text() == QStringLiteral("📁 子文件夹（2）"); }));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-section-files"))->text(), QStringLiteral("📄 文件（0）"));
}

// The menu is answered by script while the name dialog really opens, so the test covers the
// dialog's own widgets and still reaches it through the normal rename path.
TEST_F(FmScreen, TheNameDialogForRealOnlyItsButtonConfirms)
{
    const QString a = folder(QStringLiteral("旧名"));
    openCabinet();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("rename"));
    dialogs->openForReal(fm::kNameDialog, nav());
    rightClick(QStringLiteral("fm-tree-node-") + a);
    auto *field = waitFor<QLineEdit>(QStringLiteral("fm-name-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("旧名"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-dialog-title"))->text(), QStringLiteral("重命名文件夹"));
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-name-ok"))->label(), QStringLiteral("确认"));
    // The blanks around the name are there to show that renaming trims as creating does: the
    // stored name checked at the end has none.
    field->setText(QStringLiteral(" 新名 "));
    // A dialog that took Enter as confirmation would close here, and the field would no longer be
    // found.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_NE(find(QStringLiteral("fm-name-field")), nullptr) << "Enter does not confirm";
    snapFm(QStringLiteral("fm-dialog-name-light"));
    clickKey(QStringLiteral("fm-name-ok"));
    ASSERT_TRUE(waitUntil([&] { return folderRow(a) && folderRow(a)->name == QStringLiteral("新名"); }));
}

// The deletion covers the whole subtree. The text counts 甲 itself and 乙 as 2 folders, and the 3
// files are all in 乙, so none of them lies directly in the folder being deleted.
TEST_F(FmScreen, DeletingAFolderReportsCountsRemovesOwnFilesAndSelectsTheParent)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString b = folder(QStringLiteral("乙"), a);
    const QString other = folder(QStringLiteral("别处"));
    const QString owned = ownedFile(QStringLiteral("pdf"));
    const QString outside = outsideFile(QStringLiteral("外部.pdf"));
    // The three files differ in their last argument, the stored path: a copy in the attachments
    // folder, a file elsewhere on the disk, and inline data with no file at all. All three count
    // and are removed as records, but only the first has a file to delete.
    file({QStringLiteral("一.pdf"), b, {}, {}, false, false, false, owned});
    file({QStringLiteral("二.pdf"), b, {}, {}, false, false, false, outside});
    file({QStringLiteral("三.pdf"), b, {}, {}, false, false, false, QStringLiteral("data:;base64,QUJD")});
    openCabinet();
    fmSelectFolder(container(), other, foldersById(allFolders()));
    settle();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    // Selecting 甲 and waiting for the card of 乙 makes sure the child folder has loaded before the
    // deletion counts it.
    fmSelectFolder(container(), a, foldersById(allFolders()));
    settle();
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("fm-subfolder-card-") + b); }));
    // 别处 is selected again so that the last check means something: the selection must move to the
    // parent of 甲, not merely stay where it was.
    fmSelectFolder(container(), other, foldersById(allFolders()));
    settle();

    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("delete"));
    dialogs->openForReal(fm::kDeleteFolderDialog, nav());
    rightClick(QStringLiteral("fm-tree-node-") + a);
    auto *text = waitFor<AppText>(QStringLiteral("fm-delete-folder-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("将删除文件夹「甲」及其全部内容：2 个文件夹、3 个文件。"));
    ASSERT_NE(find(QStringLiteral("fm-delete-folder-warning")), nullptr);
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-delete-folder-warning"))->currentColor(), argb(0xFFDC2626));
    snapFm(QStringLiteral("fm-dialog-delete-folder-light"));
    clickKey(QStringLiteral("fm-delete-folder-ok"));
    // The deletion goes on after the click, so the toast is awaited first and the rows, records
    // and files are checked after it. The number in the toast is files only, without the 2
    // folders.
    ASSERT_TRUE(waitUntil([&] { return toasts.messages().contains(QStringLiteral("已删除「甲」（3 个文件）")); }));
    EXPECT_FALSE(folderRow(a));
    EXPECT_FALSE(folderRow(b));
    // One deletion record is written for each attachment, including those whose file stays on the
    // disk or never existed there.
    EXPECT_EQ(deletionRecords(QStringLiteral("attachment")), 3);
    EXPECT_FALSE(QFile::exists(owned)) << "our own copy goes";
    EXPECT_TRUE(QFile::exists(outside)) << "a file outside the attachments folder stays";
    EXPECT_EQ(selectedFolder(), kRoot) << "the parent, though another folder was selected";
    EXPECT_EQ(selectedFile(), std::nullopt);
}

// The folder count includes the folder being deleted, so an empty one reads 1 folder and 0 files.
// The warning is then not built at all, which is why the lookup gives null and not a hidden
// widget.
TEST_F(FmScreen, AnEmptyFolderCountsOneAndHasNoWarningTheRootIsRefused)
{
    const QString a = folder(QStringLiteral("空"));
    openCabinet();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("delete"));
    dialogs->openForReal(fm::kDeleteFolderDialog, nav());
    rightClick(QStringLiteral("fm-tree-node-") + a);
    auto *text = waitFor<AppText>(QStringLiteral("fm-delete-folder-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("将删除文件夹「空」及其全部内容：1 个文件夹、0 个文件。"));
    EXPECT_EQ(find(QStringLiteral("fm-delete-folder-warning")), nullptr);
    clickKey(QStringLiteral("fm-delete-folder-cancel"));
    settle();
    EXPECT_TRUE(folderRow(a));

    // The same menu entry on the root ends in a toast, and the root's row must still be there.
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("delete"));
    rightClick(QStringLiteral("fm-tree-node-") + kRoot);
    drain();
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("根目录不可删除")));
    EXPECT_TRUE(folderRow(kRoot));
}

// Blocked targets are the moved folder and everything below it, here 甲一 and 甲一一. The root, 甲 and 乙
// stay open as choices.
TEST_F(FmScreen, MovingAFolderBlocksItsSubtreeAndWritesTheNewParent)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString a1 = folder(QStringLiteral("甲一"), a);
    const QString a11 = folder(QStringLiteral("甲一一"), a1);
    const QString b = folder(QStringLiteral("乙"));
    openCabinet();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    // 甲一 has no row until its parent is expanded, so this click must come before the right click
    // on it.
    clickKey(QStringLiteral("fm-tree-node-") + a);
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("move"));
    dialogs->openForReal(fm::kMoveDialog, nav());
    rightClick(QStringLiteral("fm-tree-node-") + a1);
    ASSERT_NE(waitFor(QStringLiteral("fm-move-ok")), nullptr);
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-dialog-title"))->text(), QStringLiteral("移动文件夹到…"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-move-subject"))->text(), QStringLiteral("待移动文件夹：甲一（目标不能是其自身或其子文件夹）"));
    // The dialog lists the blocked folders too, and it shows 甲一一 although 甲一 was never expanded in
    // the tree behind it.
    for (const QString &id : {kRoot, a, a1, a11, b})
        EXPECT_NE(find(QStringLiteral("fm-move-node-") + id), nullptr) << id.toStdString();
    EXPECT_FALSE(find(QStringLiteral("fm-move-ok"))->isEnabled());
    clickKey(QStringLiteral("fm-move-node-") + a11);
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("目标不能是其自身或其子文件夹")));
    EXPECT_FALSE(find(QStringLiteral("fm-move-ok"))->isEnabled()) << "a blocked row is no choice";
    clickKey(QStringLiteral("fm-move-node-") + a) ;
    EXPECT_TRUE(find(QStringLiteral("fm-move-ok"))->isEnabled()) << "the current parent may be chosen";
    clickKey(QStringLiteral("fm-move-node-") + b);
    snapFm(QStringLiteral("fm-dialog-move-light"));
    // The refusal from the blocked row is cleared, leaving only messages that follow the
    // confirmation.
    toasts.clear();
    clickKey(QStringLiteral("fm-move-ok"));
    ASSERT_TRUE(waitUntil([&] { return folderRow(a1)->parentId == std::optional<QString>(b); }));
    ASSERT_TRUE(waitUntil([&] { return toasts.messages().contains(QStringLiteral("已移动「甲一」")); }));
}

// The rule is checked in two places: first past the dialog, where the move itself must be refused,
// then in the dialog with the root as subject.
TEST_F(FmScreen, AMoveTheStoreRefusesIsReportedAndTheRootIsBlockedEverywhere)
{
    const QString a = folder(QStringLiteral("甲"));
    const QString a1 = folder(QStringLiteral("甲一"), a);
    openCabinet();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    // A target the dialog would block, answered by script: the store refuses it again.
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("move"));
    // A scripted answer to the move dialog is the id of the target. 甲一 is a child of 甲, so
    // accepting it would make the two folders each other's parent.
    dialogs->answerDialog(fm::kMoveDialog, a1);
    rightClick(QStringLiteral("fm-tree-node-") + a);
    drain();
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("目标不能是其自身或其子文件夹")));
    EXPECT_EQ(folderRow(a)->parentId, std::optional<QString>(kRoot));

    // Every folder lies below the root, so with the root as subject each row is either the subject
    // or one of its descendants, and the button can never become enabled.
    dialogs->answerDialog(fm::kFolderMenu, QStringLiteral("move"));
    dialogs->openForReal(fm::kMoveDialog, nav());
    rightClick(QStringLiteral("fm-tree-node-") + kRoot);
    ASSERT_NE(waitFor(QStringLiteral("fm-move-ok")), nullptr);
    // The first half left the same message in the list. Without clearing it, the exact count of
    // three below would come out as four.
    toasts.clear();
    for (const QString &id : {kRoot, a, a1}) {
        clickKey(QStringLiteral("fm-move-node-") + id);
        EXPECT_FALSE(find(QStringLiteral("fm-move-ok"))->isEnabled()) << id.toStdString();
    }
    EXPECT_EQ(toasts.messages(), QStringList(3, QStringLiteral("目标不能是其自身或其子文件夹"))) << "one refusal per click";
    clickKey(QStringLiteral("fm-move-cancel"));
}

// The folder is marked red before the window opens, so the entry must offer to take the mark off,
// and clicking it must clear the flag.
TEST_F(FmScreen, TheFolderMenuOffersFiveEntriesWithTheRedLabelOfTheFolder)
{
    const QString a = folder(QStringLiteral("甲"));
    await(cab().toggleFolderRed(a));
    openCabinet();
    ASSERT_TRUE(waitUntil([&] { return treeRow(a) != nullptr; }));
    dialogs->openForReal(fm::kFolderMenu, nav());
    rightClick(QStringLiteral("fm-tree-node-") + a);
    ASSERT_NE(waitFor(QStringLiteral("fm-ctx-red")), nullptr);
    struct Case
    {
        const char *value;
        const char16_t *label;
    };
    // The values serve as key endings here, and "rename", "move" and "delete" are also the answers
    // other tests give for this menu.
    const Case cases[] = {{"newSub", u"新建子文件夹"}, {"rename", u"重命名"}, {"red", u"取消标红"}, {"move", u"移动到…"}, {"delete", u"删除"}};
    for (const Case &c : cases) {
        auto *entry = find<QAbstractButton>(QStringLiteral("fm-ctx-") + QLatin1String(c.value));
        ASSERT_NE(entry, nullptr) << c.value;
        EXPECT_EQ(entry->text(), QString::fromUtf16(c.label));
        EXPECT_EQ(entry->height(), 38);
    }
    snapFm(QStringLiteral("fm-menu-folder-light"));
    clickKey(QStringLiteral("fm-ctx-red"));
    ASSERT_TRUE(waitUntil([&] { return !folderRow(a)->redFlag; }));
}

// A pure function, so no window is needed. The expected heights follow 48 for each entry plus 16:
// 5 entries give 256 and 7 give 352.
TEST(FmContextMenuRect, OpensBesideThePointerAndFlipsAtTheEdges)
{
    struct Case
    {
        QPoint pos;
        QSize window;
        int entries;
        int width;
        QRect rect;
    };
    // Each axis flips on its own. At x 950 a width of 200 would pass 1000, so the menu starts at
    // 950 - 200 = 750; at y 700 a height of 256 would pass 800, so it starts at 444. If flipping
    // gives a negative start, as 50 - 220 does, it becomes 0.
    const Case cases[] = {
        {{100, 100}, {1000, 800}, 5, 200, {100, 100, 200, 256}},
        {{950, 100}, {1000, 800}, 5, 200, {750, 100, 200, 256}},
        {{100, 700}, {1000, 800}, 5, 200, {100, 444, 200, 256}},
        {{990, 790}, {1000, 800}, 7, 220, {770, 438, 220, 352}},
        // Smaller windows than the menu: it starts at their edges.
        {{50, 50}, {150, 200}, 7, 220, {0, 0, 220, 352}},
        {{10, 100}, {1000, 300}, 5, 200, {10, 0, 200, 256}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fm::fmContextMenuRect(c.pos, c.window, c.entries, c.width), c.rect) << c.pos.x() << "," << c.pos.y();
}
