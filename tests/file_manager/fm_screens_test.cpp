// Pictures of the desktop file manager at 1440 × 900 in both themes, for review: the three views
// with the due banner, each detail tab, the folder card, the dialogs and both menus.
#include "fm_screen_fixture.h"

using namespace fmtest;
using testsupport::waitUntil;

namespace {

struct FmPictures : FmScreen
{
    QString sub;
    qint64 first = 0;
    // The files cover the states the pictures should show: overdue, soon due, far off, done,
    // opened, red, with several tags or none, and a name without an extension.
    void fill()
    {
        const QString root = QStringLiteral("cabinet-root");
        sub = folder(QStringLiteral("2025 年公文"));
        const QString meet = folder(QStringLiteral("会议材料"));
        folder(QStringLiteral("上级来文"), sub);
        folder(QStringLiteral("人事档案"));
        testsupport::await(cab().toggleFolderRed(meet));
        testsupport::await(db->taskDao().addCabinetTag(QStringLiteral("财务")));
        testsupport::await(db->taskDao().addCabinetTag(QStringLiteral("人事")));
        testsupport::await(db->taskDao().addCabinetTag(QStringLiteral("上级文件")));
        const QDateTime d = QDateTime(QDate(2025, 3, 6), QTime(0, 0), Qt::LocalTime);
        // Due on 6 March, so 2 days late on the clock's 8 March. Starred, red and with three tags,
        // it is also the file whose detail tabs and menu are pictured, hence its id is kept.
        first = file({QStringLiteral("关于做好春季安全生产检查工作的通知.docx"), root, {QStringLiteral("上级文件"), QStringLiteral("财务"), QStringLiteral("人事")},
            d, true, true, false, ownedFile(QStringLiteral("docx"))});
        // Due on 9 March, a day ahead. The content sits in the path itself as a data URL instead
        // of a file on disk.
        file({QStringLiteral("第三季度预算执行情况.xlsx"), root, {QStringLiteral("财务")}, d.addDays(3), false, false, false,
            QStringLiteral("data:;base64,QUJDREVGR0g=")});
        // Created on 24 February, last opened on 7 March and opened 3 times.
        file({QStringLiteral("会议纪要第十二期.pdf"), root, {}, {}, true, false, false, ownedFile(QStringLiteral("pdf")),
            d.addDays(-10), d.addDays(1), 3});
        file({QStringLiteral("会议纪要第九期.pdf"), root});
        file({QStringLiteral("现场照片.jpg"), root, {QStringLiteral("人事")}, d.addDays(20)});
        file({QStringLiteral("README"), root});
        // Due on 3 March but already done; the banner drops done files, so this one is not counted
        // as overdue.
        file({QStringLiteral("已办结的请示.docx"), root, {}, d.addDays(-3), false, false, true});
    }
};

} // namespace

TEST_F(FmPictures, EveryViewTabDialogAndMenuInBothThemes)
{
    fill();
    openCabinet();
    ASSERT_NE(waitFor(QStringLiteral("fm-due-banner")), nullptr);
    // Light comes first because the switch to dark is not undone. Each pass has to leave the
    // folders and files as it found them, which is why the dialogs below are cancelled.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        if (theme == u"dark")
            dark();
        auto &view = container().read(fmViewModeProvider.notifier());
        for (FmViewMode m : {FmViewMode::thumb, FmViewMode::basic, FmViewMode::indexed}) {
            view.set(m);
            snapFm(QStringLiteral("fm-view-") + enumName(m) + QLatin1Char('-') + theme);
        }
        view.set(FmViewMode::basic);
        // The detail tabs need a selected file; without one the pane shows the folder card.
        container().read(fmSelectedFileProvider.notifier()).set(first);
        settle();
        for (FmDetailTab t : {FmDetailTab::info, FmDetailTab::indexed, FmDetailTab::summary, FmDetailTab::history}) {
            container().read(fmDetailTabProvider.notifier()).set(t);
            snapFm(QStringLiteral("fm-detail-") + enumName(t) + QLatin1Char('-') + theme);
        }
        fmSelectFolder(container(), sub, foldersById(allFolders()));
        snapFm(QStringLiteral("fm-folder-card-") + theme);
        // Back to the root, since the file that is right-clicked next is listed there and not in
        // sub.
        fmSelectFolder(container(), QStringLiteral("cabinet-root"), foldersById(allFolders()));
        settle();

        dialogs->openForReal(fm::kFileMenu, nav());
        rightClick(QStringLiteral("fm-file-row-") + QString::number(first));
        ASSERT_NE(waitFor(QStringLiteral("fm-ctx-open")), nullptr);
        snapFm(QStringLiteral("fm-menu-file-") + theme);
        // The due dialog from the menu.
        dialogs->openForReal(fm::kDueDialog, nav());
        clickKey(QStringLiteral("fm-ctx-due"));
        ASSERT_NE(waitFor(QStringLiteral("fm-due-ok")), nullptr);
        snapFm(QStringLiteral("fm-dialog-due-") + theme);
        clickKey(QStringLiteral("fm-due-cancel"));
        // The dialog must be gone before the next one opens, or both could end up in the next
        // picture.
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-due-ok")) == nullptr; }));

        // Both are set before the first click, because the menu's move item leads straight on to
        // the move dialog.
        dialogs->openForReal(fm::kFolderMenu, nav());
        dialogs->openForReal(fm::kMoveDialog, nav());
        rightClick(QStringLiteral("fm-tree-node-") + sub);
        ASSERT_NE(waitFor(QStringLiteral("fm-ctx-newSub")), nullptr);
        snapFm(QStringLiteral("fm-menu-folder-") + theme);
        clickKey(QStringLiteral("fm-ctx-move"));
        ASSERT_NE(waitFor(QStringLiteral("fm-move-ok")), nullptr);
        // A target is chosen so that the picture shows a selected node; cancelling then leaves the
        // tree unchanged.
        clickKey(QStringLiteral("fm-move-node-cabinet-root"));
        snapFm(QStringLiteral("fm-dialog-move-") + theme);
        clickKey(QStringLiteral("fm-move-cancel"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-move-ok")) == nullptr; }));

        dialogs->openForReal(fm::kNameDialog, nav());
        clickKey(QStringLiteral("fm-tree-new-btn"));
        ASSERT_NE(waitFor(QStringLiteral("fm-name-field")), nullptr);
        snapFm(QStringLiteral("fm-dialog-name-") + theme);
        clickKey(QStringLiteral("fm-name-cancel"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-name-field")) == nullptr; }));

        dialogs->openForReal(fm::kDeleteFolderDialog, nav());
        // The folder menu still opens for real from the setting made earlier in this pass.
        rightClick(QStringLiteral("fm-tree-node-") + sub);
        ASSERT_NE(waitFor(QStringLiteral("fm-ctx-delete")), nullptr);
        clickKey(QStringLiteral("fm-ctx-delete"));
        ASSERT_NE(waitFor(QStringLiteral("fm-delete-folder-ok")), nullptr);
        snapFm(QStringLiteral("fm-dialog-delete-folder-") + theme);
        clickKey(QStringLiteral("fm-delete-folder-cancel"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("fm-delete-folder-ok")) == nullptr; }));
        // Clears the file so that the next pass starts its view pictures without a selection, as
        // the first did.
        container().read(fmSelectedFileProvider.notifier()).set(std::nullopt);
        settle();
    }
}
