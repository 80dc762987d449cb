// PNGs of the phone file manager and its sheets at 390 × 844 and 420 × 860, light and dark, for
// review (build/ci/screens/fm_compact_*.png).
#include "fm_fixture.h"

#include "core/logic/cabinet/share_in.h"
#include "pages/fm_compact/fm_compact_actions.h"
#include "pages/fm_compact/fm_due_sheet.h"
#include "pages/fm_compact/fm_tree_sheets.h"
#include "pages/fm_compact/fm_view_parts.h"
#include "providers/fm_compact_providers.h"
#include "providers/share_in_providers.h"

#include "platform/async/spawn.h"

using namespace fmtest;

namespace {

// Renders the phone file manager in its main states and saves each one as a light and a dark
// picture, once per screen size. A test opens the page, fills the cabinet with the same sample
// data, then changes the search text, the current folder or the open sheet between pictures. The
// two tests share that sample data through the fixture, which keeps the folder and file that the
// sheets are later opened on. Apart from the fixture's own checks nothing is asserted, so a wrong
// layout shows only in the pictures.
struct Size
{
    QSize size;
    const char *tag;
};

struct FmGallery : FmFixture, ::testing::WithParamInterface<Size>
{
    QString staged;
    qint64 contract = 0;
    QString docs;

    // Has to run before start(), since it writes the stored inbox list directly and tells no
    // running provider to read it again. The record says 1310720 bytes (1.25 MB) while the file on
    // disk holds three.
    void seed()
    {
        ShareInItem item;
        item.id = QStringLiteral("in1");
        item.name = QStringLiteral("微信转发_会议通知.pdf");
        item.path = QDir(ownedfs::shareInDir()).filePath(QStringLiteral("s1.pdf"));
        item.size = 1310720;
        QFile f(item.path);
        f.open(QIODevice::WriteOnly);
        f.write("pdf");
        f.close();
        testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems({item})));
    }
    // Needs a started page, and sets docs and contract for the caller. The contract falls due on 8
    // April and the budget sheet on 12 April, so the pictures hold both a past and a coming date
    // around the fixture's 10 April.
    void fill()
    {
        docs = addFolder(QStringLiteral("公文收文"));
        const QString meetings = addFolder(QStringLiteral("会议纪要"));
        addFolder(QStringLiteral("2026 年度考核"), docs);
        testsupport::await(cabinet().toggleFolderRed(meetings));
        addFolder(QStringLiteral("合同台账"));
        contract = addFile(QStringLiteral("采购合同（定稿）.pdf"));
        const qint64 rec = addFile(QStringLiteral("录音_0409_1530.m4a"));
        const qint64 sheet = addFile(QStringLiteral("经费预算表.xlsx"));
        addFile(QStringLiteral("关于做好春季安全生产工作的通知.docx"));
        addFile(QStringLiteral("现场照片.jpg"));
        addFile(QStringLiteral("第二十五期简报.pptx"), docs);
        testsupport::await(cabinet().setDueDate(contract, at(2026, 4, 8)));
        testsupport::await(cabinet().setDueDate(sheet, at(2026, 4, 12)));
        testsupport::await(cabinet().toggleStar(rec));
        testsupport::await(cabinet().toggleStar(sheet));
        testsupport::await(cabinet().toggleRed(sheet));
        testsupport::await(cabinet().recordOpen(sheet));
        flush();
    }
    // Goes back to light at the end, so whatever is built next starts from the same theme.
    void both(const QString &name)
    {
        setDark(false);
        shot(name + QStringLiteral("_light"));
        setDark(true);
        shot(name + QStringLiteral("_dark"));
        setDark(false);
    }
};

} // namespace

TEST_P(FmGallery, ViewStates)
{
    const Size s = GetParam();
    const QString tag = QString::fromLatin1(s.tag);
    {
        {
            seed();
            start(s.size);
            both(QStringLiteral("fm_compact_view_empty_cabinet_") + tag);
            fill();
            both(QStringLiteral("fm_compact_view_root_") + tag);
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            both(QStringLiteral("fm_compact_view_root_scrolled_") + tag);
            page->verticalScrollBar()->setValue(0);
            // One of the six sample files has this word in its name; the staged PDF has it too but
            // is not in the cabinet yet.
            view->toolBar()->search()->field()->setText(QStringLiteral("通知"));
            both(QStringLiteral("fm_compact_view_search_") + tag);
            view->toolBar()->search()->field()->setText(QStringLiteral("不存在的文件"));
            both(QStringLiteral("fm_compact_view_search_empty_") + tag);
            // Ends the search first, as results would otherwise stand in place of the folder's own
            // sections.
            view->toolBar()->search()->field()->clear();
            const QString empty = addFolder(QStringLiteral("空文件夹"), docs);
            container().read(fmCurrentFolderProvider.notifier()).set(empty);
            both(QStringLiteral("fm_compact_view_empty_folder_") + tag);
            container().read(fmCurrentFolderProvider.notifier()).set(docs);
            both(QStringLiteral("fm_compact_view_subfolder_") + tag);
        }
    }
}

TEST_P(FmGallery, Sheets)
{
    const Size s = GetParam();
    const QString tag = QString::fromLatin1(s.tag);
    {
        start(s.size);
        fill();
        for (const char *name :
            {"fm-folder-actions", "fm-file-actions", "fm-tree-sheet", "fm-move-sheet", "fm-due-sheet"})
            dialogs->openForReal(QLatin1String(name), nav);

        // Spawned rather than awaited: the sheet must stay open while both pictures are taken, and
        // the pop below closes it before the next one opens.
        async::spawn(showFmFolderActions(view, docs), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_folder_actions_") + tag);
        nav->pop();
        flush();
        async::spawn(showFmFolderActions(view, QStringLiteral("cabinet-root")), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_root_actions_") + tag);
        nav->pop();
        flush();
        async::spawn(showFmFileActions(view, *file(contract)), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_file_actions_") + tag);
        nav->pop();
        flush();
        container().read(fmCurrentFolderProvider.notifier()).set(docs);
        flush();
        async::spawn(showFmTreeDrawer(view, docs), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_tree_") + tag);
        nav->pop();
        flush();
        async::spawn(showFmMovePicker(view, std::nullopt, docs), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_move_folder_") + tag);
        nav->pop();
        flush();
        // The contract has a due date, so the sheet also shows its current-date line and the done
        // tile.
        async::spawn(showFmDueSheet(view, *file(contract)), QStringLiteral("[test]"));
        both(QStringLiteral("fm_compact_sheet_due_") + tag);
        nav->pop();
        flush();
    }
}

// The tag names the test case as well as the pictures, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, FmGallery,
    ::testing::Values(Size {QSize(390, 844), "390"}, Size {QSize(420, 860), "420"}),
    [](const auto &info) { return std::string(info.param.tag); });
