// The file list, the file actions and the detail pane through the real window: the banner, the
// views, the tag chips and the collect tag, the file menu, deleting, the due dialog, the tabs and
// the information and history rows.
#include "fm_screen_fixture.h"

#include "providers/host_providers.h"

#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include <QDir>

using namespace fmtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {
const QString kRoot = QStringLiteral("cabinet-root");
// Local time, because the clock the fixture sets is local too. Left at midnight, the value
// compares equal to a stored due date, which the due dialog test expects to carry no time of day.
QDateTime day(int m, int d, int h = 0)
{
    return QDateTime(QDate(2025, m, d), QTime(h, 0), Qt::LocalTime);
}
QString rowKey(qint64 id)
{
    return QStringLiteral("fm-file-row-") + QString::number(id);
}
} // namespace

// Files are inserted as b, a, z and expected as z, a, b: the red file goes to the top and the
// others follow by name. The test then reads the same files in the indexed view and checks that
// selecting and starring are separate actions.
TEST_F(FmScreen, TheTableListsTheRootInNameOrderWithItsCells)
{
    // No folder is given, so folderId stays null; the file is still expected among the root's
    // rows, beside the two that name the root.
    const qint64 b = file({QStringLiteral("b.docx")});
    // Three tags are one more than the indexed view shows as pills: it draws the first two and
    // counts the rest as +1.
    const qint64 a = file({QStringLiteral("a.pdf"), kRoot, {QStringLiteral("人事"), QStringLiteral("财务"), QStringLiteral("上级")}});
    const qint64 red = file({QStringLiteral("z.xlsx"), kRoot, {}, {}, false, true});
    openCabinet();
    auto *table = waitFor(QStringLiteral("fm-table-basic"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(find(QStringLiteral("fm-table-header-basic")), nullptr);
    auto *rowB = find<fm::FileTableRow>(rowKey(b));
    ASSERT_NE(rowB, nullptr);
    EXPECT_EQ(rowB->cellTexts(), (QStringList {QStringLiteral("Word 文档"), QStringLiteral("—"), QStringLiteral("03-03"), QStringLiteral("—")}));
    auto *rowRed = find<fm::FileTableRow>(rowKey(red));
    EXPECT_LT(rowRed->y(), find(rowKey(a))->y()) << "red first";
    EXPECT_LT(find(rowKey(a))->y(), rowB->y());
    EXPECT_FALSE(find<fm::FileTableRow>(rowKey(b))->data().divider) << "the last row draws no line";
    EXPECT_TRUE(rowRed->data().divider);

    clickKey(QStringLiteral("fm-view-indexed"));
    ASSERT_NE(waitFor(QStringLiteral("fm-table-index")), nullptr);
    // Rows are looked up again after the switch, since rowB and rowRed belong to the basic table
    // that the indexed one replaces.
    auto *rowA = find<fm::FileTableRow>(rowKey(a));
    EXPECT_EQ(rowA->tagPills(), (QStringList {QStringLiteral("人事"), QStringLiteral("财务")}));
    EXPECT_EQ(rowA->tagMore(), QStringLiteral("+1"));
    EXPECT_EQ(find<fm::FileTableRow>(rowKey(b))->cellTexts().first(), QStringLiteral("—"));

    // Selecting by click highlights the row; its star toggles without selecting.
    clickKey(rowKey(a));
    EXPECT_EQ(selectedFile(), a);
    EXPECT_TRUE(find<fm::FileTableRow>(rowKey(a))->highlighted());
    clickKey(QStringLiteral("fm-file-star-") + QString::number(b));
    ASSERT_TRUE(waitUntil([&] { return row(b)->starFlag; }));
    EXPECT_EQ(selectedFile(), a);
}

// Both files lie in the root beside one sub-folder, so the two section counts can move apart: the
// search changes the file count and leaves the folder count at 1.
TEST_F(FmScreen, SearchAndTagHideFilesNotSubFoldersAndTheHintSaysSo)
{
    const QString sub = folder(QStringLiteral("子"));
    file({QStringLiteral("报告.pdf"), kRoot, {QStringLiteral("财务")}});
    file({QStringLiteral("通知.docx")});
    openCabinet();
    auto *search = waitFor<QLineEdit>(QStringLiteral("fm-search-field"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("没有的"));
    settle();
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-section-files"))->text(), QStringLiteral("📄 文件（0）"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-section-folders"))->text(), QStringLiteral("📁 子文件夹（1）"));
    EXPECT_NE(find(QStringLiteral("fm-subfolder-card-") + sub), nullptr);
    // Matches 报告.pdf only if the term is trimmed and compared without regard to case; taken
    // literally, " PDF" is in neither name and the count would be 0.
    search->setText(QStringLiteral(" PDF"));
    settle();
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-section-files"))->text(), QStringLiteral("📄 文件（1）"));

    // A folder without sub-folders and no match shows the filtered hint.
    fmSelectFolder(container(), sub, foldersById(allFolders()));
    settle();
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-empty-title"))->text(), QStringLiteral("没有匹配的文件"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-empty-line"))->text(), QStringLiteral("换个搜索词或标签试试"));

    // Leaving the section and coming back keeps the search, and the field shows it.
    container().read(desktopSectionProvider.notifier()).set(DesktopSection::calendar);
    settle();
    container().read(desktopSectionProvider.notifier()).set(DesktopSection::cabinet);
    // The field is searched for again instead of using the old pointer, because the cabinet view
    // may have been rebuilt while the calendar was shown.
    ASSERT_NE(waitFor<QLineEdit>(QStringLiteral("fm-search-field")), nullptr);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("fm-search-field"))->text(), QStringLiteral(" PDF"));
    EXPECT_EQ(selectedFolder(), sub);
}

// The steps build on each other: the tag is added, selected as the filter, carried by a collected
// file, cleared, selected again and finally removed. Moving one of them changes what the later
// checks start from.
TEST_F(FmScreen, TagChipsFilterToggleAddRemoveAndCollectCarriesTheTag)
{
    const QString sub = folder(QStringLiteral("子"));
    file({QStringLiteral("a.pdf"), kRoot, {QStringLiteral("财务")}});
    // 财务报表 contains 财务, so this file tells a whole-name match from a substring match: filtering by
    // 财务 has to leave 1 file, not 2.
    file({QStringLiteral("b.pdf"), kRoot, {QStringLiteral("财务报表")}});
    // The file the collect sheet's "文件导入" picks.
    plugins::PluginRegistry registry;
    auto files = std::make_shared<plugins::ScriptedFilePicker>();
    registry.add<plugins::FilePicker>(files);
    registry.add<plugins::ImagePicker>(std::make_shared<plugins::ScriptedImagePicker>());
    ui::EngineContext engine = tolvane::hostEngineContext();
    engine.plugins = &registry;
    extraOverrides.push_back(engineContextProvider.overrideWithValue(engine));
    openCabinet();
    ASSERT_NE(waitFor(QStringLiteral("fm-tag-chip-全部")), nullptr);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("fm-tag-chip-全部"))->isChecked());
    ASSERT_NE(find(QStringLiteral("fm-tag-chip-＋ 标签")), nullptr);

    // The spaces around the name have to go: the chip that appears is keyed by the bare 财务.
    dialogs->answerText(QStringLiteral("  财务 "));
    clickKey(QStringLiteral("fm-tag-chip-＋ 标签"));
    drain();
    ASSERT_NE(waitFor(QStringLiteral("fm-tag-chip-财务")), nullptr);
    EXPECT_EQ(container().read(fmTagFilterProvider), QString()) << "adding does not filter";
    EXPECT_TRUE(toasts.messages().isEmpty());

    clickKey(QStringLiteral("fm-tag-chip-财务"));
    EXPECT_EQ(container().read(fmTagFilterProvider), QStringLiteral("财务"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-section-files"))->text(), QStringLiteral("📄 文件（1）"));

    // A sub-folder is shown while collecting, so the later folder check can tell the root from the
    // folder on screen.
    fmSelectFolder(container(), sub, foldersById(allFolders()));
    settle();
    const QString picked = QDir(testsupport::testDir()).filePath(QStringLiteral("收录.pdf"));
    {
        // The block ends the QFile's life, which flushes and closes it, before the picker hands
        // out the path.
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
    }
    // Both answers are queued before the click: the sheet chooses the file import and the picker
    // then returns this path. The import runs asynchronously, so the wait below polls the
    // attachments for the new name.
    files->answers.enqueue({picked});
    dialogs->answerDialog(kCollectSheetName, QStringLiteral("file"));
    clickKey(QStringLiteral("fm-collect-btn"));
    std::optional<Attachment> collected;
    ASSERT_TRUE(waitUntil([&] {
        for (const Attachment &a : testsupport::await(db->taskDao().getAllAttachments()))
            if (a.name == QStringLiteral("收录.pdf"))
                collected = a;
        return collected.has_value();
    }));
    EXPECT_EQ(collected->tags, QStringLiteral("[\"财务\"]")) << "the collected file carries the selected tag";
    EXPECT_EQ(collected->folderId.value_or(kRoot), kRoot) << "collected files land in the root, not the folder shown";

    clickKey(QStringLiteral("fm-tag-chip-财务"));
    EXPECT_EQ(container().read(fmTagFilterProvider), QString()) << "the selected chip clears on click";
    clickKey(QStringLiteral("fm-tag-chip-财务"));
    dialogs->answerConfirm(true);
    rightClick(QStringLiteral("fm-tag-chip-财务"));
    drain();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-tag-chip-财务")) == nullptr; }));
    EXPECT_EQ(container().read(fmTagFilterProvider), QString()) << "removing the filter's tag shows all files";
    // Id 1 is a.pdf, the first attachment this test inserts.
    EXPECT_EQ(row(1)->tags, QStringLiteral("[\"财务\"]")) << "files keep the name";
    const auto confirms = requestsOf(Kind::Confirm);
    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(confirms[0].title, QStringLiteral("删除标签"));
    EXPECT_EQ(confirms[0].message, QStringLiteral("删除「财务」？文件本身不受影响。"));
}

// With the clock on 8 March, the file due on the 6th is 2 days late, the one due today has 0 days
// left, and the one due on the 20th is 12 days off and stays out of the banner, which gives the
// count of 2.
TEST_F(FmScreen, TheBannerLocatesAndClosesDueFiles)
{
    const QString gone = folder(QStringLiteral("将删"));
    const qint64 late = file({QStringLiteral("迟交.docx"), gone, {}, day(3, 6)});
    const qint64 soon = file({QStringLiteral("快到.pdf"), kRoot, {}, day(3, 8, 23)});
    file({QStringLiteral("远期.pdf"), kRoot, {}, day(3, 20)});
    // The row is deleted straight from the table after the file was put in that folder, so the
    // file outlives its folder and the banner has to find another place to show it.
    await(db->run([gone](sql::Connection &c) { foldersTable.remove(c, QStringLiteral("id = ?"), {gone}); }));
    openCabinet();
    ASSERT_NE(waitFor(QStringLiteral("fm-due-banner")), nullptr);
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-due-title"))->text(), QStringLiteral("⏰ 到期文件（2）"));
    EXPECT_NE(find(QStringLiteral("fm-due-item-") + QString::number(late)), nullptr);
    auto *row = find(QStringLiteral("fm-due-row-") + QString::number(late));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("fm-due-chip-overdue")), nullptr);
    EXPECT_EQ(row->findChild<fm::FmPill *>(QStringLiteral("fm-due-chip-overdue"))->label(), QStringLiteral("已超期 2 天"));
    // Due at 23:00 while the clock says 10:00: 13 hours are left, less than a full day, and the
    // chip reads 0 days.
    EXPECT_EQ(find(QStringLiteral("fm-due-row-") + QString::number(soon))->findChild<fm::FmPill *>(QStringLiteral("fm-due-chip-soon"))->label(),
        QStringLiteral("剩 0 天"));

    // Locating opens the file's folder and selects the file; with the folder missing it falls back
    // to the root.
    clickKey(QStringLiteral("fm-due-item-") + QString::number(late));
    EXPECT_EQ(selectedFolder(), kRoot) << "its folder is gone";
    EXPECT_EQ(selectedFile(), late);

    clickKey(QStringLiteral("fm-due-done-") + QString::number(soon));
    // The this-> is needed because the local widget pointer named row hides the fixture's row().
    ASSERT_TRUE(waitUntil([&] { return this->row(soon)->doneFlag; }));
    ASSERT_TRUE(waitUntil([&] { return toasts.messages().contains(QStringLiteral("已办结")); }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-due-item-") + QString::number(soon)) == nullptr; }));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-due-title"))->text(), QStringLiteral("⏰ 到期文件（1）"));
}

// The file starts out starred and red, so the two toggles have to offer the opposite action: 移出常用
// instead of adding, 取消标红 instead of marking.
TEST_F(FmScreen, FileMenuLabelsFollowTheFileAndOpenCountsAnOpening)
{
    const qint64 id = file({QStringLiteral("星.pdf"), kRoot, {}, {}, true, true});
    openCabinet();
    ASSERT_NE(waitFor(rowKey(id)), nullptr);
    // Scripted dialogs are answered without being drawn; this lets the real menu open on the
    // navigator so that its buttons can be read and clicked.
    dialogs->openForReal(fm::kFileMenu, nav());
    rightClick(rowKey(id));
    ASSERT_NE(waitFor(QStringLiteral("fm-ctx-open")), nullptr);
    struct Case
    {
        const char *value;
        const char16_t *label;
    };
    const Case cases[] = {{"open", u"打开"}, {"star", u"移出常用"}, {"red", u"取消标红"}, {"move", u"移动到…"},
        {"due", u"设置办理期限…"}, {"tags", u"编辑标签"}, {"delete", u"删除"}};
    for (const Case &c : cases)
        EXPECT_EQ(find<QAbstractButton>(QStringLiteral("fm-ctx-") + QLatin1String(c.value))->text(), QString::fromUtf16(c.label));
    EXPECT_EQ(find(QStringLiteral("fm-file-menu-card"))->width(), 220);
    snapFm(QStringLiteral("fm-menu-file-light"));
    clickKey(QStringLiteral("fm-ctx-open"));
    ASSERT_TRUE(waitUntil([&] { return row(id)->opens == 1; }));
    EXPECT_TRUE(row(id)->lastOpenAt.has_value());
}

TEST_F(FmScreen, DeletingTheSelectedFileClearsTheSelectionAndItsOwnCopy)
{
    const QString owned = ownedFile(QStringLiteral("docx"));
    const qint64 sel = file({QStringLiteral("选中.docx"), kRoot, {}, {}, false, false, false, owned});
    const qint64 other = file({QStringLiteral("另一.pdf")});
    openCabinet();
    ASSERT_NE(waitFor(rowKey(sel)), nullptr);
    clickKey(rowKey(sel));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-info")), nullptr);

    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("delete"));
    dialogs->answerConfirm(false);
    rightClick(rowKey(sel));
    // Refusing changes nothing that could be waited for, so drain() lets the answers be used up
    // before the row is checked.
    drain();
    EXPECT_TRUE(row(sel));

    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("delete"));
    dialogs->answerConfirm(true);
    rightClick(rowKey(sel));
    drain();
    ASSERT_TRUE(waitUntil([&] { return toasts.messages().contains(QStringLiteral("已删除「选中.docx」")); }));
    EXPECT_FALSE(row(sel));
    EXPECT_FALSE(QFile::exists(owned));
    // Only the confirmed delete leaves a record; the refused attempt before it added none.
    EXPECT_EQ(deletionRecords(QStringLiteral("attachment")), 1);
    EXPECT_EQ(selectedFile(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("fm-folder-card")); })) << "the pane shows the folder again";
    const auto confirm = requestsOf(Kind::Confirm).last();
    EXPECT_EQ(confirm.title, QStringLiteral("删除文件"));
    EXPECT_EQ(confirm.message, QStringLiteral("将删除文件「选中.docx」。删除后云端同步删除，不可恢复。"));

    // Deleting another file leaves the selection alone.
    const qint64 third = file({QStringLiteral("第三.pdf")});
    ASSERT_NE(waitFor(rowKey(third)), nullptr);
    clickKey(rowKey(third));
    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("delete"));
    dialogs->answerConfirm(true);
    rightClick(rowKey(other));
    drain();
    EXPECT_EQ(selectedFile(), third);
}

// The due dates go through four changes: today by default, next Friday by a quick pill, a day from
// the picker, and none after clearing. Clearing uses the second file, which starts as done.
TEST_F(FmScreen, DueDialogUntouchedConfirmSetsTodayAndNextFridayOnASaturday)
{
    const qint64 id = file({QStringLiteral("期限.pdf")});
    const qint64 done = file({QStringLiteral("已办.pdf"), kRoot, {}, day(3, 5), false, false, true});
    openCabinet();
    ASSERT_NE(waitFor(rowKey(id)), nullptr);
    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("due"));
    // Answering true stands for pressing OK with nothing touched. The file has no due date, so the
    // day confirmed is the clock's, and it is stored as midnight of 8 March without the 10:00.
    dialogs->answerDialog(fm::kDueDialog, true);
    rightClick(rowKey(id));
    drain();
    ASSERT_TRUE(waitUntil([&] { return row(id)->dueDate == std::optional<QDateTime>(day(3, 8)); }));
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("已设置办理期限 2025-03-08")));
    EXPECT_EQ(row(id)->dueSource, QStringLiteral("manual"));

    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("due"));
    // This setting lasts: the openings further down answer only the menu, and the due dialog is
    // drawn for real each time.
    dialogs->openForReal(fm::kDueDialog, nav());
    rightClick(rowKey(id));
    ASSERT_NE(waitFor(QStringLiteral("fm-due-quick-2")), nullptr);
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-quick-0"))->label(), QStringLiteral("明天（2025-03-09）"));
    // From Saturday 8 March the first Friday ahead is the 14th, in the week that starts on Monday
    // the 10th; the pill offers the one after it, the 21st.
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-quick-2"))->label(), QStringLiteral("下周五（2025-03-21）"));
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-due-current"))->text(), QStringLiteral("当前期限：2025-03-08（来源：手动设置）"));
    clickKey(QStringLiteral("fm-due-quick-2"));
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-pick"))->label(), QStringLiteral("2025-03-21"));
    snapFm(QStringLiteral("fm-dialog-due-light"));
    clickKey(QStringLiteral("fm-due-ok"));
    ASSERT_TRUE(waitUntil([&] { return row(id)->dueDate == std::optional<QDateTime>(day(3, 21)); }));

    // The picker's day becomes the chosen day.
    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("due"));
    rightClick(rowKey(id));
    ASSERT_NE(waitFor(QStringLiteral("fm-due-pick")), nullptr);
    CalendarCardPick pick;
    // The picker hands back the end of the day. The stored value is expected to be midnight of 2
    // April, so the time is cut off on the way.
    pick.date = QDateTime(QDate(2025, 4, 2), QTime(23, 59, 59), Qt::LocalTime);
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(pick));
    clickKey(QStringLiteral("fm-due-pick"));
    drain();
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-pick"))->label(), QStringLiteral("2025-04-02"));
    clickKey(QStringLiteral("fm-due-ok"));
    ASSERT_TRUE(waitUntil([&] { return row(id)->dueDate == std::optional<QDateTime>(day(4, 2)); }));

    // Clearing the due date of a done file opens it again.
    dialogs->answerDialog(fm::kFileMenu, QStringLiteral("due"));
    rightClick(rowKey(done));
    ASSERT_NE(waitFor(QStringLiteral("fm-due-dialog-clear")), nullptr);
    clickKey(QStringLiteral("fm-due-dialog-clear"));
    ASSERT_TRUE(waitUntil([&] { return !row(done)->dueDate.has_value(); }));
    EXPECT_FALSE(row(done)->doneFlag);
    EXPECT_EQ(row(done)->dueSource, QStringLiteral("manual"));
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-due-dialog-clear")) == nullptr; }));
}

// File a has a due date and was never opened; b was opened twice and is red. Between them they
// cover both forms of the history tab.
TEST_F(FmScreen, DetailTabsResetOnAnotherFileAndShowTheInfoAndHistoryRows)
{
    const QString sub = folder(QStringLiteral("公文"));
    const qint64 a = file({QStringLiteral("通知.docx"), sub, {}, day(3, 20), true, false, false, {}, day(3, 3, 9)});
    const qint64 b = file({QStringLiteral("纪要.pdf"), sub, {}, {}, false, true, false, {}, day(3, 1, 9), day(3, 2, 9), 2});
    openCabinet();
    fmSelectFolder(container(), sub, foldersById(allFolders()));
    settle();
    ASSERT_NE(waitFor(rowKey(a)), nullptr);
    clickKey(rowKey(a));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-info")), nullptr);
    QStringList lines;
    for (fm::KvRow *kv : find(QStringLiteral("fm-detail-info"))->findChildren<fm::KvRow *>())
        lines << kv->label() + QLatin1Char('=') + kv->value();
    EXPECT_EQ(lines, (QStringList {QStringLiteral("类型=Word 文档"), QStringLiteral("大小=—"), QStringLiteral("添加日期=03-03"),
                         QStringLiteral("最后打开=从未打开"), QStringLiteral("打开次数=0 次"), QStringLiteral("所在目录=文件柜 / 公文"),
                         QStringLiteral("星标=★ 已加入常用"), QStringLiteral("标红置顶=未标红"), QStringLiteral("到期状态=2025-03-20 · 期限内")}));
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-set"))->label(), QStringLiteral("修改期限"));
    EXPECT_EQ(find<fm::FmPill>(QStringLiteral("fm-due-done"))->label(), QStringLiteral("办结"));
    ASSERT_NE(find(QStringLiteral("fm-due-clear")), nullptr);

    clickKey(QStringLiteral("fm-detail-tab-history"));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-history")), nullptr);
    EXPECT_EQ(find(QStringLiteral("fm-history-live")), nullptr) << "never opened: no live row";
    QStringList history;
    for (QWidget *w : find(QStringLiteral("fm-detail-history"))->findChildren<QWidget *>(QStringLiteral("fm-history-row")))
        history << w->accessibleName();
    EXPECT_EQ(history, (QStringList {QStringLiteral("添加 03-03"), QStringLiteral("从未打开 打开次数 0"), QStringLiteral("打开次数 共 0 次")}));

    // The history tab is still open at this point; selecting b must bring the information tab
    // back, in the widget and in the provider.
    clickKey(rowKey(b));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-info")), nullptr) << "another file opens on the information tab";
    EXPECT_EQ(container().read(fmDetailTabProvider), FmDetailTab::info);
    clickKey(QStringLiteral("fm-detail-tab-history"));
    ASSERT_NE(waitFor(QStringLiteral("fm-history-live")), nullptr);
    EXPECT_EQ(find(QStringLiteral("fm-history-live"))->accessibleName(), QStringLiteral("最后打开 03-02"));

    clickKey(QStringLiteral("fm-detail-red-") + QString::number(b));
    ASSERT_TRUE(waitUntil([&] { return !row(b)->redFlag; }));
    clickKey(QStringLiteral("fm-detail-tab-indexed"));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-index")), nullptr);
    clickKey(QStringLiteral("fm-detail-tab-summary"));
    ASSERT_NE(waitFor(QStringLiteral("fm-detail-summary")), nullptr);
}

TEST_F(FmScreen, TheFolderCardCountsAndAGoneFolderShowsTheRootName)
{
    const QString sub = folder(QStringLiteral("空夹"));
    openCabinet();
    fmSelectFolder(container(), sub, foldersById(allFolders()));
    settle();
    ASSERT_NE(waitFor(QStringLiteral("fm-folder-card")), nullptr);
    QStringList lines;
    for (fm::KvRow *kv : find(QStringLiteral("fm-folder-card"))->findChildren<fm::KvRow *>())
        lines << kv->label() + QLatin1Char('=') + kv->value();
    EXPECT_EQ(lines, (QStringList {QStringLiteral("类型=文件夹"), QStringLiteral("路径=文件柜 / 空夹"), QStringLiteral("子文件夹=0 个"),
                         QStringLiteral("文件=0 个"), QStringLiteral("标红状态=未标红")}));
    // Set on the provider directly, since no click could select a folder that does not exist. The
    // card falls back to the root's name and the breadcrumb has no chain to draw.
    container().read(fmSelectedFolderProvider.notifier()).set(QStringLiteral("fl-nowhere"));
    settle();
    EXPECT_EQ(find<AppText>(QStringLiteral("fm-folder-info-name"))->text(), QStringLiteral("文件柜"));
    EXPECT_TRUE(find<fm::FmPill>(QStringLiteral("fm-breadcrumb-0")) == nullptr) << "no chain, no crumbs";
}
