// The cabinet page: its texts, the count and both empty states, which files it lists, the search
// and the tag chips (selection, a tap on the selected chip, creating and removing tags, the
// selection's reset), the collect buttons carrying the selected tag, and the row actions.
#include "cabinet_fixture.h"

#include "core/utils/date_util.h"
#include "design_system/components/app_text.h"
#include "pages/cabinet/attachment_row.h"
#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/cabinet/cabinet_page.h"
#include "pages/cabinet/cabinet_tag_chips.h"

#include "support/gestures.h"

using namespace cabtest;

namespace {

// Drives the cabinet page as a user would, by typing, clicking and long-pressing widgets found by
// key, and reads the outcome from the view, the chips and the database. Files and tags are written
// through the dao and reach the page with a delay, so the tests wait for them before comparing
// lists. The search text and the selected tag then narrow what the view shows. Scripted answers
// for dialogs and pickers must be set before the click that asks for them, and openPage() must run
// before the helpers that read the view.
struct CabinetPageTest : CabinetFixture
{
    CabinetView *view() const { return find<CabinetView>(QStringLiteral("cabinet-view")); }
    // A missing widget gives an empty string, so a comparison with an expected text fails instead
    // of crashing.
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QString();
    }
    // Keeps the view's own order, which the tests compare as well as the names.
    QStringList shownNames() const
    {
        QStringList names;
        for (const Attachment &a : view()->shownFiles())
            names << a.name;
        return names;
    }
    // Hidden chips are left out, and the labels come in the order of the row's child widgets, "全部"
    // and "+ 标签" included. With two tags the list therefore has four entries.
    QStringList chipLabels() const
    {
        QStringList labels;
        auto *row = find(QStringLiteral("cabinet-chips"));
        for (CabinetTagChip *chip : row->findChildren<CabinetTagChip *>())
            if (chip->isVisibleTo(row))
                labels << chip->text();
        return labels;
    }
    // The assertion on the view guards the helpers that dereference it; it also requires this
    // method to return void.
    void openPage()
    {
        push(routes::cabinet);
        ASSERT_NE(view(), nullptr);
    }
};

} // namespace

TEST_F(CabinetPageTest, TextsCountAndEmptyStates)
{
    start();
    openPage();
    EXPECT_STREQ(nav->currentPage()->metaObject()->className(), "CabinetPage");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("cabinet-search-field"))->placeholderText(),
        QStringLiteral("按文件名 / 标签搜索…"));
    // The count line stands with the empty state too.
    EXPECT_EQ(textOf(QStringLiteral("cabinet-count")), QStringLiteral("共 0 份"));
    EXPECT_TRUE(shown(QStringLiteral("cabinet-empty")));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-empty-title")), QStringLiteral("文件柜还是空的"));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-empty-hint")), QStringLiteral("用上方「拍照 / 相册 / 文件」收录第一份文件"));
    // Blanks filter nothing: still the empty cabinet.
    type(QStringLiteral("cabinet-search-field"), QStringLiteral("   "));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-empty-title")), QStringLiteral("文件柜还是空的"));
    EXPECT_EQ(chipLabels(), (QStringList {QStringLiteral("全部"), QStringLiteral("+ 标签")}));

    // Three files follow: one tied to a task, one to a module record and one to neither. Two of
    // them are expected in the list.
    const qint64 task = addTask(QStringLiteral("任务"));
    const qint64 record = addRecord(WorkModule::trip, QStringLiteral("外出"));
    addFile(QStringLiteral("任务附件.pdf"), QStringLiteral("[]"), task);
    addFile(QStringLiteral("外出照片.jpg"), QStringLiteral("[]"), std::nullopt, record, at(2026, 3, 2));
    addFile(QStringLiteral("通知.docx"), QStringLiteral("[\"人事\"]"), std::nullopt, std::nullopt, at(2026, 3, 4));
    type(QStringLiteral("cabinet-search-field"), QString());
    // The files were added while the page was open, so the list has to catch up with the database
    // first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownNames().size() == 2; }));
    // Newest first; the module record's file is listed, the task's never.
    EXPECT_EQ(shownNames(), (QStringList {QStringLiteral("通知.docx"), QStringLiteral("外出照片.jpg")}));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-count")), QStringLiteral("共 2 份"));
    EXPECT_FALSE(shown(QStringLiteral("cabinet-empty")));

    type(QStringLiteral("cabinet-search-field"), QStringLiteral("没有这个"));
    // The count is that of the filtered list, not of the cabinet: two files exist, yet it reads 0.
    EXPECT_EQ(textOf(QStringLiteral("cabinet-count")), QStringLiteral("共 0 份"));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-empty-title")), QStringLiteral("没有匹配的文件"));
    EXPECT_EQ(textOf(QStringLiteral("cabinet-empty-hint")), QStringLiteral("换个搜索词或标签试试"));
    // The task's file has this word in its name, so an empty result shows that searching does not
    // bring it in either.
    type(QStringLiteral("cabinet-search-field"), QStringLiteral("任务"));
    EXPECT_TRUE(shownNames().isEmpty());
    // A part of a tag finds the file.
    type(QStringLiteral("cabinet-search-field"), QStringLiteral("人"));
    // Neither listed file has this character in its name, so the match can come only from the tag
    // "人事".
    EXPECT_EQ(shownNames(), QStringList {QStringLiteral("通知.docx")});
}

TEST_F(CabinetPageTest, ChipsFilterAndManageTheVocabulary)
{
    start();
    testsupport::await(dao().addCabinetTag(QStringLiteral("人事")));
    // Moves the manual clock between the two tags, so that they are not added at the same moment
    // and their order is settled.
    clock.advance(1000);
    testsupport::await(dao().addCabinetTag(QStringLiteral("财务")));
    addFile(QStringLiteral("a.docx"), QStringLiteral("[\"人事\"]"));
    addFile(QStringLiteral("b.docx"), QStringLiteral("[\"财务\",\"人事\"]"));
    // "Finance" is on a file but was never added to the vocabulary, so it gets no chip.
    addFile(QStringLiteral("c.docx"), QStringLiteral("[\"Finance\"]"));
    openPage();
    // Chips and files may arrive separately, so both are awaited: "全部", two tags and "+ 标签" make
    // 4, beside 3 files.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chipLabels().size() == 4 && shownNames().size() == 3; }));
    EXPECT_EQ(chipLabels(), (QStringList {QStringLiteral("全部"), QStringLiteral("人事"), QStringLiteral("财务"),
                                QStringLiteral("+ 标签")}));
    EXPECT_TRUE(find<CabinetTagChip>(QStringLiteral("cabinet-chip-all"))->selectedLook());

    click(QStringLiteral("cabinet-chip-财务"));
    EXPECT_EQ(view()->selectedTag(), QStringLiteral("财务"));
    // a.docx carries only "人事" and drops out; b.docx carries both tags and stays.
    EXPECT_EQ(shownNames(), QStringList {QStringLiteral("b.docx")});
    EXPECT_FALSE(find<CabinetTagChip>(QStringLiteral("cabinet-chip-all"))->selectedLook());
    // A tap on the selected chip keeps it.
    click(QStringLiteral("cabinet-chip-财务"));
    EXPECT_EQ(view()->selectedTag(), QStringLiteral("财务"));
    // This chip opens a dialog and does not take part in the selection.
    EXPECT_FALSE(find<CabinetTagChip>(QStringLiteral("cabinet-chip-add"))->selectedLook());

    // Creating: a name with blanks around an existing one adds nothing; an empty name nothing.
    dialogs->answerText(QStringLiteral("  人事 "));
    click(QStringLiteral("cabinet-chip-add"));
    dialogs->answerText(QStringLiteral("   "));
    click(QStringLiteral("cabinet-chip-add"));
    // Here the dialog gives back no text at all, unlike the blank text before it; this adds
    // nothing either.
    dialogs->answerText(std::nullopt);
    click(QStringLiteral("cabinet-chip-add"));
    dialogs->answerText(QStringLiteral("上级文件"));
    click(QStringLiteral("cabinet-chip-add"));
    // Of the four attempts only the last adds a chip, taking 4 to 5.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chipLabels().size() == 5; }));
    EXPECT_EQ(chipLabels(), (QStringList {QStringLiteral("全部"), QStringLiteral("人事"), QStringLiteral("财务"),
                                QStringLiteral("上级文件"), QStringLiteral("+ 标签")}));
    const auto &req = dialogs->requests().last();
    EXPECT_EQ(req.title, QStringLiteral("新建标签"));
    EXPECT_EQ(req.confirmText, QStringLiteral("创建"));
    // A new tag is not selected on creation; "财务" is still the filter.
    EXPECT_FALSE(find<CabinetTagChip>(QStringLiteral("cabinet-chip-上级文件"))->selectedLook());

    // Removing another tag keeps the selection; "取消" changes nothing.
    dialogs->answerConfirm(false);
    testsupport::longPress(find(QStringLiteral("cabinet-chip-人事")), QPoint(8, 8), &clock);
    settle();
    // The refused dialog leaves the chip in place, so the same chip can be pressed again below.
    EXPECT_TRUE(find(QStringLiteral("cabinet-chip-人事")));
    dialogs->answerConfirm(true);
    testsupport::longPress(find(QStringLiteral("cabinet-chip-人事")), QPoint(8, 8), &clock);
    settle();
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除标签"));
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除「人事」？文件本身不受影响。"));
    EXPECT_EQ(view()->selectedTag(), QStringLiteral("财务"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !chipLabels().contains(QStringLiteral("人事")); }));
    // Deleting the selected tag shows every file again; the files keep their tags.
    dialogs->answerConfirm(true);
    testsupport::longPress(find(QStringLiteral("cabinet-chip-财务")), QPoint(8, 8), &clock);
    settle();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !chipLabels().contains(QStringLiteral("财务")); }));
    // An empty selected tag means no tag filter, the state in which "全部" looks selected.
    EXPECT_EQ(view()->selectedTag(), QString());
    EXPECT_EQ(shownNames().size(), 3);
    EXPECT_TRUE(find<CabinetTagChip>(QStringLiteral("cabinet-chip-all"))->selectedLook());
    type(QStringLiteral("cabinet-search-field"), QStringLiteral("财务"));
    // The tag is gone from the vocabulary but not from b.docx, whose name does not contain the
    // word; the search reads the tags stored with the file.
    EXPECT_EQ(shownNames(), QStringList {QStringLiteral("b.docx")});
    // The search ignores case; the tag filter does not.
    type(QStringLiteral("cabinet-search-field"), QStringLiteral("FINANCE"));
    EXPECT_EQ(shownNames(), QStringList {QStringLiteral("c.docx")});
    // Creating the name again brings the chip back, and it filters the same files.
    type(QStringLiteral("cabinet-search-field"), QString());
    dialogs->answerText(QStringLiteral("人事"));
    click(QStringLiteral("cabinet-chip-add"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chipLabels().contains(QStringLiteral("人事")); }));
    click(QStringLiteral("cabinet-chip-人事"));
    // Both files kept "人事" while its chip was gone. b.docx was added after a.docx and is listed
    // first.
    EXPECT_EQ(shownNames(), (QStringList {QStringLiteral("b.docx"), QStringLiteral("a.docx")}));
}

TEST_F(CabinetPageTest, CollectButtonsCarryTheSelectedTagAndRowsOpenPreviewAndEditor)
{
    start();
    testsupport::await(dao().addCabinetTag(QStringLiteral("人事")));
    openPage();
    // No tag selected: the sheet gets no default tags.
    dialogs->answerDialog(kCollectSheetName, QVariant());
    click(QStringLiteral("cabinet-collect-camera"));
    EXPECT_EQ(dialogs->requests().last().name, kCollectSheetName);

    click(QStringLiteral("cabinet-chip-人事"));
    // The picker's answer is queued before the click, because the file is asked for while the
    // collecting runs.
    files->answers.enqueue({textFile(QStringLiteral("任免通知.pdf"))});
    dialogs->answerDialog(kCollectSheetName, QStringLiteral("file"));
    click(QStringLiteral("cabinet-collect-file"));
    ASSERT_TRUE(waitToast(QStringLiteral("已收录")));
    // The "人事" filter is still on, so the new file can appear here only if it was stored with that
    // tag.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownNames().size() == 1; }));
    const QList<Attachment> stored = allFiles();
    // Also guards the calls to first() below.
    ASSERT_EQ(stored.size(), 1);
    // The selected tag is stored as a JSON array of one text.
    EXPECT_EQ(stored.first().tags, QStringLiteral("[\"人事\"]"));
    EXPECT_FALSE(stored.first().folderId.has_value());
    EXPECT_EQ(shownNames(), QStringList {QStringLiteral("任免通知.pdf")});

    // The key holds the database id, so the row can be looked up only after the file has been
    // stored.
    const QString rowKey = QStringLiteral("attachment-row-") + QString::number(stored.first().id);
    auto *row = find<AttachmentRow>(rowKey);
    ASSERT_NE(row, nullptr);
    // The creation time is not fixed by the test, so the expected day is worked out from the
    // stored row.
    EXPECT_EQ(row->secondLine(), fmtMd(stored.first().createdAt));
    EXPECT_EQ(row->tagPills(), QStringList {QStringLiteral("人事")});
    // The tags button opens the editor (and not the preview).
    dialogs->answerDialog(kAttachmentTagEditorName, false);
    click(QStringLiteral("attachment-row-tags-") + QString::number(stored.first().id));
    EXPECT_EQ(dialogs->requests().last().name, kAttachmentTagEditorName);
    // The editor is a dialog and leaves the route alone; a tap passed on to the row would have
    // opened the preview route.
    EXPECT_EQ(nav->currentRouteName(), routes::cabinet);
    // A tap elsewhere opens the preview.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_TRUE(testsupport::waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/attachment-preview"); }));
}
