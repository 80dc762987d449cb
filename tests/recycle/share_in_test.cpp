// The share-in page over a real share-in folder and database: the empty state, the tiles' size and
// receive lines, removing, and attaching through the task picker (search, the chosen task, a lost
// staged copy, a refused type, a cancelled pick) with what reaches the task's attachments.
#include "recycle_fixture.h"

#include "core/files/owned_folders.h"
#include "core/logic/cabinet/share_in.h"
#include "design_system/components/app_text.h"
#include "pages/share_in/share_in_page.h"
#include "pages/share_in/task_picker_sheet.h"
#include "providers/share_in_providers.h"

#include <QApplication>

using namespace recycletest;

namespace {

// Puts staged files in front of the real page. Tests call start() first, then stage(), then
// open(), so the page is built over a list that is already loaded. Widget keys are built from the
// entry id, so the tile of entry "in1" is reached as "share-in-attach-in1" or
// "share-in-delete-in1".
struct ShareInScreens : RecycleFixture
{
    // Stages files as the inbox would hold them: a copy in the share-in folder and its entry.
    QList<ShareInItem> stage(const QList<std::pair<QString, QByteArray>> &files, qint64 receivedAt)
    {
        QList<ShareInItem> items;
        // QFile creates a missing file but not a missing folder, so the folder has to exist before
        // the loop opens the copies.
        QDir().mkpath(ownedfs::shareInDir());
        for (int i = 0; i < files.size(); ++i) {
            ShareInItem item;
            // Ids count from one in list order, so the first file is "in1" with its copy at
            // in1.bin. A second call would reuse the same ids and overwrite both the copies and
            // the stored list.
            item.id = QStringLiteral("in%1").arg(i + 1);
            item.name = files[i].first;
            item.path = QDir(ownedfs::shareInDir()).filePath(QStringLiteral("in%1.bin").arg(i + 1));
            item.size = files[i].second.size();
            item.receivedAt = receivedAt;
            // The file closes when f leaves scope at the end of each round, so the bytes are on
            // disk before the list is stored and reloaded.
            QFile f(item.path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(files[i].second);
            items << item;
        }
        // The list is written straight to the preferences, past the notifier, so the write is
        // awaited first and the notifier then told to reload.
        testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems(items)));
        container().read(shareInProvider.notifier()).reload();
        settle();
        return items;
    }
    ShareInPage *open()
    {
        push(QStringLiteral("/share-in"));
        // Yields null when no page was built, which is why callers assert on it or wait for its
        // items before going on.
        return scope->findChild<ShareInPage *>();
    }
    QList<ShareInItem> inbox() { return container().read(shareInProvider); }
    QList<Attachment> attachmentsOf(qint64 taskId) { return testsupport::await(dao().getTaskAttachments(taskId)); }
    QString text(const QString &key) const
    {
        // A missing label gives a marker text, so a comparison fails with a readable message
        // instead of dereferencing null.
        auto *t = find<AppText>(key);
        return t ? t->text() : QStringLiteral("<missing>");
    }
};

} // namespace

TEST_F(ShareInScreens, AnEmptyInboxShowsItsEmptyStateAndTheBackButtonLeaves)
{
    start();
    auto *page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown(QStringLiteral("share-in-empty")));
    EXPECT_FALSE(shown(QStringLiteral("share-in-hint")));
    shot(QStringLiteral("share-in-empty-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("share-in-empty-desktop"));
}

TEST_F(ShareInScreens, TilesShowSizeAndReceiveTimeAndRemovingTheLastEmptiesThePage)
{
    start();
    QList<ShareInItem> items = stage({{QStringLiteral("会议纪要.docx"), QByteArray(1536, 'x')},
                                         {QStringLiteral("现场照片.jpg"), QByteArray(1048576, 'y')}},
        at(2026, 3, 4, 16, 5).toMSecsSinceEpoch());
    // One entry from an older copy carries no receive time.
    items[1].receivedAt = 0;
    // stage() has already stored both entries with a time, so the changed list is written and
    // reloaded again before the page opens.
    testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems(items)));
    container().read(shareInProvider.notifier()).reload();
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->items().size() == 2; }));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("share-in-hint")));
    EXPECT_FALSE(shown(QStringLiteral("share-in-empty")));
    // 1536 bytes are 1.5 KB, shown rounded as 2 KB, while 1048576 bytes are exactly 1 MB and keep
    // one decimal. The second entry's time is zero, so its line ends after the size instead of
    // showing a date in 1970.
    EXPECT_EQ(text(QStringLiteral("share-in-size-in1")), QStringLiteral("2 KB · 03-04 16:05 收到"));
    EXPECT_EQ(text(QStringLiteral("share-in-size-in2")), QStringLiteral("1.0 MB"));
    EXPECT_NE(find(QStringLiteral("share-in-attach-in1")), nullptr);
    EXPECT_EQ(find(QStringLiteral("share-in-delete-in2"))->toolTip(), QStringLiteral("移除"));
    shot(QStringLiteral("share-in-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("share-in-desktop"));
    setDark(true);
    shot(QStringLiteral("share-in-desktop-dark"));
    setDark(false);

    // The toast carries the file's name, so waiting for it ties each click to its own removal
    // before the next one starts.
    for (const ShareInItem &item : items) {
        click(QStringLiteral("share-in-delete-") + item.id);
        ASSERT_TRUE(waitToast(QStringLiteral("已移除「") + item.name + QStringLiteral("」")));
        EXPECT_FALSE(QFile::exists(item.path)) << "the staged copy goes with it";
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->items().isEmpty(); }));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("share-in-empty")));
    EXPECT_TRUE(inbox().isEmpty());
}

TEST_F(ShareInScreens, AttachingThroughThePickerMovesTheFileIntoTheTask)
{
    start();
    const qint64 older = addTask(QStringLiteral("Budget 年度预算"), at(2026, 2, 1), std::nullopt, QStringLiteral("任务"),
        QStringLiteral("YS-2026-01"));
    const qint64 newer = addTask(QStringLiteral("周例会"), at(2026, 3, 2));
    // This task has the latest assignment date and also matches the later "budget" search. If
    // deleted tasks were offered, it would change the count and the first entry here, and the
    // search result below.
    const qint64 binned = addTask(QStringLiteral("budget 已删"), at(2026, 3, 3), at(2026, 3, 4));
    const QByteArray bytes("%PDF-1.4 minutes");
    const QList<ShareInItem> items = stage({{QStringLiteral("纪要.pdf"), bytes}}, at(2026, 3, 5, 9).toMSecsSinceEpoch());
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->items().size() == 1; }));

    // Focus is only had in the active window.
    QApplication::setActiveWindow(scope.get());
    // Must come before the click: the sheet is then really built and can be searched. The last
    // test gives canned answers instead.
    dialogs->openForReal(TaskPickerSheet::sheetName, nav);
    click(QStringLiteral("share-in-attach-in1"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return scope->findChild<TaskPickerSheet *>() != nullptr; }));
    auto *picker = scope->findChild<TaskPickerSheet *>();
    settle(20);
    EXPECT_EQ(text(QStringLiteral("share-in-task-title")), QStringLiteral("挂到哪个任务？"));
    QWidget *search = find(QStringLiteral("share-in-task-search"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->findChild<QLineEdit *>()->hasFocus()) << "the search takes the focus";
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->offered().size() == 2; }));
    EXPECT_EQ(picker->offered().first().id, newer) << "newest assignment first";
    EXPECT_EQ(find(QStringLiteral("share-in-task-%1").arg(binned)), nullptr) << "never the recycle bin's";
    EXPECT_EQ(text(QStringLiteral("share-in-task-code-%1").arg(older)), QStringLiteral("YS-2026-01"));
    EXPECT_EQ(find(QStringLiteral("share-in-task-code-%1").arg(newer)), nullptr) << "no code, one line";
    shot(QStringLiteral("share-in-picker-phone"));
    scope->resize(1280, 800);
    shot(QStringLiteral("share-in-picker-desktop"));
    // Back to the phone size, so the search and the choice run in the narrow layout.
    scope->resize(390, 844);
    settle();

    type(QStringLiteral("share-in-task-search"), QStringLiteral("没有这种"));
    EXPECT_TRUE(picker->offered().isEmpty());
    EXPECT_TRUE(shown(QStringLiteral("share-in-task-none")));
    EXPECT_EQ(text(QStringLiteral("share-in-task-none")), QStringLiteral("没有匹配的任务"));
    // Spaces around the query and letter case do not count: "  BUDGET " finds "Budget 年度预算" and
    // leaves out the other live task.
    type(QStringLiteral("share-in-task-search"), QStringLiteral("  BUDGET "));
    ASSERT_EQ(picker->offered().size(), 1);
    click(QStringLiteral("share-in-task-%1").arg(older));

    // Attaching finishes some time after the click, so the database, the inbox and the disk are
    // read only once the toast has appeared.
    ASSERT_TRUE(waitToast(QStringLiteral("已挂到「Budget 年度预算」")));
    const QList<Attachment> attached = attachmentsOf(older);
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached.first().name, QStringLiteral("纪要.pdf"));
    // Reading through the path held in the database shows that the attachment points to a real
    // file with the same bytes, not just to a record.
    QFile stored(attached.first().path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);
    EXPECT_TRUE(inbox().isEmpty());
    EXPECT_FALSE(QFile::exists(items.first().path));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->items().isEmpty(); }));
}

TEST_F(ShareInScreens, ALostCopyIsDroppedARefusedTypeStaysAndACancelledPickChangesNothing)
{
    start();
    const qint64 id = addTask(QStringLiteral("收文登记"), at(2026, 3, 1));
    const QList<ShareInItem> items
        = stage({{QStringLiteral("丢失.pdf"), QByteArray("x")}, {QStringLiteral("安装包.exe"), QByteArray("MZ")}},
            at(2026, 3, 5, 9).toMSecsSinceEpoch());
    // Only the file goes; its entry was stored and loaded before, so the page still lists two
    // items and the loss shows up when attaching.
    QFile::remove(items[0].path);
    auto *page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->items().size() == 2; }));

    // Dismissed: nothing at all.
    dialogs->answerDismiss();
    click(QStringLiteral("share-in-attach-in2"));
    settle(20);
    EXPECT_EQ(inbox().size(), 2);
    EXPECT_TRUE(toasts.messages().isEmpty());

    // The picker is answered with the task's id, so the attempt goes on to the staged file and
    // finds it gone. The entry is dropped, since there is nothing left to retry with.
    dialogs->answerDialog(TaskPickerSheet::sheetName, QVariant(id));
    click(QStringLiteral("share-in-attach-in1"));
    ASSERT_TRUE(waitToast(QStringLiteral("暂存文件已丢失，已移除记录")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return inbox().size() == 1; }));
    EXPECT_EQ(inbox().first().id, QStringLiteral("in2"));

    dialogs->answerDialog(TaskPickerSheet::sheetName, QVariant(id));
    click(QStringLiteral("share-in-attach-in2"));
    // One message covers both the type and the size limit. The file holds two bytes, so here the
    // type is what gets it refused.
    ASSERT_TRUE(waitToast(QStringLiteral("挂载失败（类型受限或超 20MB 上限）")));
    EXPECT_EQ(inbox().size(), 1) << "the refused file stays for another try";
    EXPECT_TRUE(QFile::exists(items[1].path));
    // Checked after both attempts: neither the lost copy nor the refused file left a record on the
    // task.
    EXPECT_TRUE(attachmentsOf(id).isEmpty());
}
