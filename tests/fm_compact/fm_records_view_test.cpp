// The phone file manager's view over a real database: search (blank, no match, across folders),
// the folder view's sections and empty states, a deleted current folder, the due card's actions,
// opening files, the sort menu, the tree drawer from the breadcrumb, and taking staged files in.
#include "fm_fixture.h"

#include "core/logic/cabinet/share_in.h"
#include "design_system/components/app_text.h"
#include "pages/fm_compact/fm_compact_actions.h"
#include "pages/fm_compact/fm_view_parts.h"
#include "providers/cabinet_providers.h"
#include "providers/fm_compact_providers.h"
#include "providers/share_in_providers.h"

using namespace fmtest;

namespace {

// Drives the records view as a user would and checks three places against each other: the labels
// on screen, the values held in the providers and the rows in the database. Most tests start the
// page, write folders or files through the cabinet, flush so the view catches up, then act and
// read back. Answers for menus and dialogs are queued before the tap that asks for them. Staged
// files go through the stored inbox list, which can be written before the page starts or reloaded
// into a running one.
struct FmView : FmFixture
{
    // A label that is not there reads as an empty string, so a comparison with expected wording
    // fails cleanly instead of crashing on a null pointer.
    QString text(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QString();
    }
    // Replaces the whole text in one step; a test that cares about single keystrokes sends key
    // events to the field instead.
    void search(const QString &typed)
    {
        QLineEdit *field = view->toolBar()->search()->field();
        field->setText(typed);
        flush();
    }
    // Keeps the order of the list, which is what the sorting checks compare.
    QList<qint64> rowIds() const
    {
        QList<qint64> ids;
        for (const FmFileRow::Data &r : view->fileList()->rows())
            ids << r.file.id;
        return ids;
    }
    // Gives null when the file has no row on screen. Callers use the result directly, so the file
    // must be listed at that moment.
    FmFileRow *row(qint64 id) const { return find<FmFileRow>(QStringLiteral("fm-file-row-") + QString::number(id)); }
    // Sets the provider directly, without a tap on a chip or the tree, so a test can also stand in
    // a folder it is about to delete.
    void goTo(const QString &folderId)
    {
        container().read(fmCurrentFolderProvider.notifier()).set(folderId);
        flush();
    }
    // Puts files into the share-in inbox as the host would have left them.
    QList<ShareInItem> stage(const QStringList &names, bool keepCopies = true)
    {
        QList<ShareInItem> items;
        int n = 0;
        for (const QString &name : names) {
            ShareInItem item;
            // Numbering starts at 1 on each call, giving in1 with s1.bin, in2 with s2.bin and so
            // on. A second call therefore reuses the ids and paths and replaces the stored list.
            item.id = QStringLiteral("in%1").arg(++n);
            item.name = name;
            item.path = QDir(ownedfs::shareInDir()).filePath(QStringLiteral("s%1.bin").arg(n));
            // 2560 bytes is 2.5 KB, which the row rounds up to 3 KB.
            item.size = 2560;
            if (keepCopies) {
                QFile f(item.path);
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(2560, 'x'));
            }
            items << item;
        }
        testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems(items)));
        // Before start() there is no scope and the provider will read the stored list when it is
        // first used. In a running page it already holds a list and has to be told to read again.
        if (scope)
            container().read(shareInProvider.notifier()).reload();
        return items;
    }
    QList<ShareInItem> inbox() { return container().read(shareInProvider); }
    // Reads all attachments from the database, whatever folder or search the view is showing.
    QList<Attachment> cabinetFiles() { return testsupport::await(dao().getAllAttachments()); }
};

} // namespace

TEST_F(FmView, BlankSearchStaysOnTheFolderAndNoMatchKeepsTheTypedText)
{
    start();
    const QString docs = addFolder(QStringLiteral("公文"));
    const qint64 inRoot = addFile(QStringLiteral("会议纪要.pdf"));
    const qint64 inDocs = addFile(QStringLiteral("会议通知.docx"), docs);
    // Its folder id matches no folder row, to see where such a file ends up.
    const qint64 stray = addFile(QStringLiteral("会议室照片.jpg"), QStringLiteral("no-such-folder"));
    flush();
    EXPECT_EQ(text(QStringLiteral("fm-breadcrumb-text")), QStringLiteral("文件柜"));
    // Two, not three: the root counts its own file and the stray one, while the file inside 公文
    // belongs to that folder.
    EXPECT_EQ(text(QStringLiteral("fm-section-files")), QStringLiteral("📄 文件（2）"));
    EXPECT_EQ(text(QStringLiteral("fm-section-subfolders")), QStringLiteral("📁 子文件夹（1）"));

    search(QStringLiteral("   "));
    // Blanks are trimmed when deciding whether to search, yet the provider below still holds the
    // three spaces as typed.
    EXPECT_FALSE(view->searching());
    EXPECT_TRUE(shown(QStringLiteral("fm-section-files")));
    EXPECT_FALSE(shown(QStringLiteral("fm-section-search")));
    EXPECT_EQ(container().read(fmRecordsSearchProvider), QStringLiteral("   "));

    search(QStringLiteral(" 会议 "));
    EXPECT_TRUE(view->searching());
    // The search word is matched without its blanks and across folders: root, 公文 and the stray
    // file give three.
    EXPECT_EQ(text(QStringLiteral("fm-section-search")), QStringLiteral("📄 搜索结果（3）"));
    EXPECT_FALSE(shown(QStringLiteral("fm-section-files")));
    EXPECT_FALSE(shown(QStringLiteral("fm-newfolder-btn")));
    // Every result names its folder; no folder and a folder no row has both read as the root.
    EXPECT_TRUE(row(inDocs)->subLine().endsWith(QStringLiteral(" · 📁 公文")));
    EXPECT_TRUE(row(inRoot)->subLine().endsWith(QStringLiteral(" · 📁 文件柜")));
    EXPECT_TRUE(row(stray)->subLine().endsWith(QStringLiteral(" · 📁 文件柜")));
    EXPECT_EQ(row(inRoot)->subLine(), QStringLiteral("收录 04-10 · 最后打开 未打开 · 📁 文件柜"));

    search(QStringLiteral(" 不存在 "));
    EXPECT_EQ(text(QStringLiteral("fm-section-search")), QStringLiteral("📄 搜索结果（0）"));
    EXPECT_TRUE(shown(QStringLiteral("fm-search-empty")));
    // The message quotes the text as typed, blanks included, unlike the matching, which trims it.
    EXPECT_EQ(text(QStringLiteral("fm-search-empty-title")), QStringLiteral("未找到与「 不存在 」相关的文件"));
    EXPECT_EQ(
        text(QStringLiteral("fm-search-empty-line")), QStringLiteral("换个关键词试试（搜索范围：全部文件夹的文件名）"));

    // One letter typed and deleted: no search, the folder view is back and the clear icon gone.
    search(QString());
    QLineEdit *field = view->toolBar()->search()->field();
    // Real key events follow, so the field passes through the one-letter state that setting the
    // text at once would skip.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    flush();
    EXPECT_TRUE(view->toolBar()->search()->clearButton()->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    flush();
    EXPECT_EQ(container().read(fmRecordsSearchProvider), QString());
    EXPECT_FALSE(view->toolBar()->search()->clearButton()->isVisible());
    EXPECT_TRUE(shown(QStringLiteral("fm-section-files")));

    // The clear icon empties the field and the held text.
    search(QStringLiteral("会议"));
    click(QStringLiteral("fm-records-search-clear"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(container().read(fmRecordsSearchProvider), QString());
}

TEST_F(FmView, ANewViewTakesOverTheHeldSearch)
{
    start(QSize(390, 844), false);
    // The text is held before the new view is built, so the view has to read the current value
    // itself; no later change will bring it.
    container().read(fmRecordsSearchProvider.notifier()).set(QStringLiteral("合同"));
    addFile(QStringLiteral("合同.pdf"));
    auto *fresh = new FileManagerRecordsView(page->widget());
    page->widget()->layout()->addWidget(fresh);
    // The fixture's pointer must follow, since the checks below and helpers such as search() go
    // through it.
    view = fresh;
    flush();
    EXPECT_EQ(view->toolBar()->search()->field()->text(), QStringLiteral("合同"));
    EXPECT_TRUE(view->searching());
    EXPECT_EQ(text(QStringLiteral("fm-section-search")), QStringLiteral("📄 搜索结果（1）"));
}

TEST_F(FmView, EmptyStatesStagingAndADeletedFolder)
{
    start();
    EXPECT_TRUE(shown(QStringLiteral("fm-empty")));
    EXPECT_EQ(text(QStringLiteral("fm-empty-title")), QStringLiteral("文件柜还是空的"));
    EXPECT_EQ(text(QStringLiteral("fm-empty-line")), QStringLiteral("长按文件夹可新建子文件夹；右上 + 添加"));

    const QString sub = addFolder(QStringLiteral("空文件夹"));
    // Empty folders have two wordings: the root says the cabinet itself is empty, while a
    // sub-folder such as this one speaks of this folder only.
    goTo(sub);
    EXPECT_EQ(text(QStringLiteral("fm-breadcrumb-text")), QStringLiteral("文件柜 / 空文件夹"));
    EXPECT_EQ(text(QStringLiteral("fm-empty-title")), QStringLiteral("此文件夹暂无内容"));
    EXPECT_EQ(
        text(QStringLiteral("fm-empty-line")), QStringLiteral("用「＋ 添加」收录文件，或长按上方文件夹名新建子文件夹"));
    EXPECT_EQ(text(QStringLiteral("fm-section-files")), QStringLiteral("📄 文件（0）"));

    // Staged items show at the root only, with the file heading at 0 and no empty state.
    goTo(QStringLiteral("cabinet-root"));
    testsupport::await(cabinet().deleteFolder(sub));
    // The earlier folder was deleted first, so the staged item is the only thing the root has to
    // show.
    stage({QStringLiteral("微信文件.pdf")});
    flush();
    EXPECT_TRUE(shown(QStringLiteral("fm-staging-section")));
    EXPECT_TRUE(shown(QStringLiteral("fm-stage-row-in1")));
    EXPECT_EQ(text(QStringLiteral("fm-stage-sub-in1")), QStringLiteral("3 KB · 待分配"));
    EXPECT_EQ(text(QStringLiteral("fm-section-files")), QStringLiteral("📄 文件（0）"));
    EXPECT_FALSE(shown(QStringLiteral("fm-empty")));

    // A browsed folder that was deleted: the root's name alone, no chips, the empty state by the rule.
    const QString gone = addFolder(QStringLiteral("将删除"));
    addFolder(QStringLiteral("子"), gone);
    // The inbox still holds its item here, but staged rows belong to the root, so this folder
    // shows its chips alone.
    goTo(gone);
    EXPECT_TRUE(shown(QStringLiteral("fm-folder-chips")));
    EXPECT_FALSE(shown(QStringLiteral("fm-staging-section")));
    testsupport::await(cabinet().deleteFolder(gone));
    flush();
    // Deleting the folder does not reset the provider. It keeps the dead id, and the view copes by
    // showing the root's name.
    EXPECT_EQ(container().read(fmCurrentFolderProvider), gone);
    EXPECT_EQ(text(QStringLiteral("fm-breadcrumb-text")), QStringLiteral("文件柜"));
    EXPECT_FALSE(shown(QStringLiteral("fm-folder-chips")));
    // The staged item is still waiting, and at the real root it kept the empty state away. Seeing
    // the empty state here shows that a vanished folder borrows the root's wording but not its
    // staging section.
    EXPECT_EQ(text(QStringLiteral("fm-empty-title")), QStringLiteral("文件柜还是空的"));
}

TEST_F(FmView, ChipsRedFirstTapAndLongPress)
{
    start();
    const QString a = addFolder(QStringLiteral("甲"));
    const QString b = addFolder(QStringLiteral("乙"));
    testsupport::await(cabinet().toggleFolderRed(b));
    flush();
    auto *chips = find(QStringLiteral("fm-folder-chips"));
    ASSERT_NE(chips, nullptr);
    QWidget *chipA = find(QStringLiteral("fm-folder-chip-") + a);
    QWidget *chipB = find(QStringLiteral("fm-folder-chip-") + b);
    ASSERT_TRUE(chipA && chipB);
    // A smaller x is further left: the red folder comes first although it was created second.
    EXPECT_LT(chipB->x(), chipA->x());
    click(QStringLiteral("fm-folder-chip-") + a);
    EXPECT_EQ(container().read(fmCurrentFolderProvider), a);
    EXPECT_EQ(text(QStringLiteral("fm-breadcrumb-text")), QStringLiteral("文件柜 / 甲"));

    goTo(QStringLiteral("cabinet-root"));
    // The answer is queued before the press, because the sheet is asked for during it.
    dialogs->answerDismiss();
    longPress(QStringLiteral("fm-folder-chip-") + b);
    // Guards the last() below, which may not be called on an empty list.
    ASSERT_FALSE(dialogs->requests().isEmpty());
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("fm-folder-actions"));
}

TEST_F(FmView, DueCardDoneAndOpen)
{
    start();
    const qint64 today = addFile(QStringLiteral("今天.pdf"));
    const qint64 late = addFile(QStringLiteral("会议.m4a"));
    // The fixture's day is 10 April. Due at 18:00 that day still reads as due today, and 8 April
    // reads as 10 − 8 = 2 days late.
    testsupport::await(cabinet().setDueDate(today, at(2026, 4, 10, 18)));
    testsupport::await(cabinet().setDueDate(late, at(2026, 4, 8, 9)));
    flush();
    ASSERT_TRUE(shown(QStringLiteral("fm-due-bar")));
    EXPECT_EQ(text(QStringLiteral("fm-due-sub-") + QString::number(today)), QStringLiteral("04-10 周五 · 今天到期"));
    EXPECT_EQ(text(QStringLiteral("fm-due-sub-") + QString::number(late)), QStringLiteral("04-08 周三 · 超期 2 天"));
    auto *chip = find<FmDueBadgeChip>(QStringLiteral("fm-file-due-") + QString::number(today));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->badge().text, QStringLiteral("今天到期"));
    EXPECT_EQ(find<FmDueBadgeChip>(QStringLiteral("fm-file-due-") + QString::number(late))->badge().text,
        QStringLiteral("超期 2 天"));
    // The recording carries the local-only mark and the PDF does not, though both were added in
    // the same way.
    EXPECT_TRUE(shown(QStringLiteral("fm-file-localonly-") + QString::number(late)));
    EXPECT_FALSE(shown(QStringLiteral("fm-file-localonly-") + QString::number(today)));

    // 打开 in the due card previews even a recording; the row plays it.
    click(QStringLiteral("fm-due-open-") + QString::number(late));
    // Opening runs asynchronously, so the page is waited for rather than expected right after the
    // click.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("attachment-preview-page")); }));
    nav->pop();
    flush();
    dialogs->answerDismiss();
    click(QStringLiteral("fm-file-row-") + QString::number(late));
    // The queue runs empty once the player sheet has been asked for and dismissed; only then is
    // the last request the right one to look at.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialogs->pendingAnswers() == 0; }));
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("recording-player-sheet"));
    // One opening came from the due card's preview and one from playing the row, so both paths
    // count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return file(late)->opens == 2; }));

    click(QStringLiteral("fm-due-done-") + QString::number(late));
    EXPECT_TRUE(waitToast(QStringLiteral("已办结：会议.m4a")));
    flush();
    EXPECT_TRUE(file(late)->doneFlag);
    // A finished file leaves the due card but keeps its row, whose badge changes to the done
    // wording.
    EXPECT_FALSE(shown(QStringLiteral("fm-due-item-") + QString::number(late)));
    EXPECT_EQ(find<FmDueBadgeChip>(QStringLiteral("fm-file-due-") + QString::number(late))->badge().text,
        QStringLiteral("已办结"));
    click(QStringLiteral("fm-due-done-") + QString::number(today));
    flush();
    // That was the last open item, and the card goes away with it.
    EXPECT_FALSE(shown(QStringLiteral("fm-due-bar")));
}

TEST_F(FmView, StarStripSortMenuAndOpeningAFile)
{
    start();
    const qint64 a = addFile(QStringLiteral("文件9.pdf"), std::nullopt, at(2026, 4, 1));
    const qint64 b = addFile(QStringLiteral("文件10.pdf"), std::nullopt, at(2026, 4, 2));
    const qint64 c = addFile(QStringLiteral("第三章.docx"), std::nullopt, at(2026, 4, 3));
    flush();
    EXPECT_FALSE(shown(QStringLiteral("fm-star-strip")));
    // By name, compared character by character: the 1 of 文件10 comes before the 9 of 文件9, and 文
    // (U+6587) before 第 (U+7B2C).
    EXPECT_EQ(rowIds(), (QList<qint64> {b, a, c}));

    dialogs->answerMenu(QStringLiteral("date"));
    click(QStringLiteral("fm-records-sort-btn"));
    EXPECT_EQ(container().read(fmRecordsSortProvider), FmSortMode::date);
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("fm-records-sort"));
    EXPECT_EQ(dialogs->requests().last().actionIds,
        (QStringList {QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("smart")}));
    // Newest first: 3, 2, then 1 April.
    EXPECT_EQ(rowIds(), (QList<qint64> {c, b, a}));
    dialogs->answerMenu(QStringLiteral("smart"));
    click(QStringLiteral("fm-records-sort-btn"));
    // The smart order reads digits as a number, so 9 now comes before 10.
    EXPECT_EQ(rowIds(), (QList<qint64> {c, a, b}));

    testsupport::await(cabinet().toggleStar(b));
    flush();
    EXPECT_TRUE(shown(QStringLiteral("fm-star-strip")));
    click(QStringLiteral("fm-star-card-") + QString::number(b));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("attachment-preview-page")); }));
    // The count and the time are written after the page appears, so they need a wait of their own.
    EXPECT_TRUE(testsupport::waitUntil([&] { return file(b)->opens == 1 && file(b)->lastOpenAt.has_value(); }));
}

TEST_F(FmView, BreadcrumbOpensTheTreeAndAdoptsTheChoice)
{
    start();
    const QString a = addFolder(QStringLiteral("甲"));
    flush();
    dialogs->answerDialog(QStringLiteral("fm-tree-sheet"), a);
    click(QStringLiteral("fm-breadcrumb"));
    // The id returned by the sheet becomes the current folder; a dismissed sheet returns none and
    // changes nothing.
    EXPECT_EQ(container().read(fmCurrentFolderProvider), a);
    // Dismissed: the folder stays.
    dialogs->answerDismiss();
    click(QStringLiteral("fm-breadcrumb"));
    EXPECT_EQ(container().read(fmCurrentFolderProvider), a);
    // The add button collects into the browsed folder.
    dialogs->answerDismiss();
    click(QStringLiteral("fm-add-btn"));
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("collect-sheet"));
}

TEST_F(FmView, TakingStagedFilesIn)
{
    stage({QStringLiteral("丢失.pdf"), QStringLiteral("报告.docx")});
    // Only the copy is removed. The stored record stays and still appears in the inbox, as the
    // size check after start() shows.
    QFile::remove(QDir(ownedfs::shareInDir()).filePath(QStringLiteral("s1.bin")));
    start();
    ASSERT_EQ(inbox().size(), 2);

    // The staged copy is gone: the entry goes, no file is made.
    click(QStringLiteral("fm-stage-takein-in1"));
    EXPECT_TRUE(waitToast(QStringLiteral("暂存文件已丢失，已移除记录")));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("warning"));
    EXPECT_EQ(inbox().size(), 1);
    EXPECT_TRUE(cabinetFiles().isEmpty());

    // Two taps before the first has finished file it once, into the root.
    const ShareInItem item = inbox().first();
    // item is a copy, so it stays valid when the inbox drops its entry. Both calls are made before
    // either is awaited, which is how two quick taps would arrive.
    auto first = takeStagingIntoLibrary(view, item);
    auto second = takeStagingIntoLibrary(view, item);
    // Tasks can only be moved, not copied, and both have to finish before the file count means
    // anything.
    testsupport::await(std::move(first));
    testsupport::await(std::move(second));
    EXPECT_TRUE(waitToast(QStringLiteral("「报告.docx」已入资料库")));
    const QList<Attachment> files = cabinetFiles();
    // A second row here would mean that the repeated tap had filed the same item again.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().name, QStringLiteral("报告.docx"));
    // No value for the folder means the root. The tags are text holding an empty JSON list, not an
    // empty string.
    EXPECT_FALSE(files.first().folderId.has_value());
    EXPECT_FALSE(files.first().taskId.has_value());
    EXPECT_EQ(files.first().tags, QStringLiteral("[]"));
    // The row must point at a file that exists after the staged entry is gone.
    EXPECT_TRUE(QFile::exists(files.first().path));
    EXPECT_TRUE(inbox().isEmpty());
    flush();
    EXPECT_FALSE(shown(QStringLiteral("fm-staging-section")));
    EXPECT_EQ(text(QStringLiteral("fm-section-files")), QStringLiteral("📄 文件（1）"));
}

TEST_F(FmView, AFailedTakeInKeepsTheItem)
{
    stage({QStringLiteral("报告.docx")});
    // The attachment folder cannot be made: a plain file stands where it would be.
    const QString dir = ownedfs::attachmentsDir();
    // The folder has to go first, since a file cannot be created under a name that a directory
    // holds.
    QDir(dir).removeRecursively();
    {
        QFile blocker(dir);
        // Opening for writing creates the file, and the end of the block closes it before the page
        // starts.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    start();
    click(QStringLiteral("fm-stage-takein-in1"));
    EXPECT_TRUE(waitToast(QStringLiteral("入库失败，请重试")));
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("error"));
    // The entry survives the failure, so the user can try again, and no half-made row is left in
    // the cabinet.
    EXPECT_EQ(inbox().size(), 1);
    EXPECT_TRUE(cabinetFiles().isEmpty());
    // Removes the blocking file so that the attachment folder can be created again afterwards.
    QFile::remove(dir);
}
