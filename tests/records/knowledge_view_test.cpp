// The knowledge base over a real database, in the desktop pane and on "/knowledge": what is
// collected with its subtitles and count, the filter chips and the search, the tabs keeping both,
// a row opening the preview, rows refreshed by id, and each showing of the page starting afresh.
#include "records_fixture.h"

#include "app_root/app_routes.h"
#include "design_system/components/app_text.h"
#include "pages/cabinet/attachment_row.h"
#include "pages/knowledge/knowledge_page.h"
#include "pages/knowledge/knowledge_rows.h"
#include "pages/knowledge/knowledge_view.h"
#include "pages/records/records_widgets.h"

using namespace recordstest;
using testsupport::waitUntil;

namespace {

// The ids stay 0 until seed() has run. Apart from them the struct keeps no state: its readers ask
// the view anew on every call, so nothing here holds a chip or row across a rebuild.
struct KnowledgeTest : RecordsFixture
{
    qint64 meeting = 0;
    qint64 taskId = 0;

    // Inserts one attachment and returns its id. The tags go in as raw JSON text. With neither a
    // task nor a module the file belongs to the cabinet, which the expected subtitles show as 文件柜.
    qint64 addFile(const QString &name, const QString &tags, std::optional<qint64> task = std::nullopt,
        std::optional<qint64> module = std::nullopt)
    {
        AttachmentsCompanion row = AttachmentsCompanion::insert(name, QString());
        row.tags = tags;
        row.taskId = task;
        row.moduleItemId = module;
        // A minute passes before each insert, so no two files share a createdAt and the
        // newest-first order the tests compare against is fixed.
        clock.advance(60 * 1000);
        row.createdAt = clock.now();
        return testsupport::await(dao().insertAttachment(row));
    }
    // Four files go in and three are expected in the list. 草稿.docx has no task, no module and only
    // the tag 通知, so it is left out, while 会议通知.pdf, also a cabinet file, is listed with 依据 as its
    // subtitle. The task and the meeting must exist first, because the last two files store their
    // ids.
    void seed()
    {
        taskId = addTask(QStringLiteral("周例会筹备"), QStringLiteral("会议"));
        ModuleItemsCompanion record;
        record.module = WorkModule::meeting;
        record.title = QStringLiteral("周例会");
        record.date = at(2026, 3, 9, 9);
        record.status = TaskStatus::progress;
        record.detail = QStringLiteral("{}");
        meeting = testsupport::await(dao().insertModuleItem(record));
        addFile(QStringLiteral("会议通知.pdf"), QStringLiteral("[\"依据\",\"通知\"]"));
        addFile(QStringLiteral("草稿.docx"), QStringLiteral("[\"通知\"]"));
        addFile(QStringLiteral("议程.docx"), QStringLiteral("[\"会议\"]"), taskId);
        addFile(QStringLiteral("签到表.xlsx"), QStringLiteral("[\"签到\"]"), std::nullopt, meeting);
    }
    KnowledgeView *view() const { return find<KnowledgeView>(QStringLiteral("knowledge-view")); }
    // Dereferences the label without a null check, so call it only once the pane or page is up.
    QString count() const { return find<AppText>(QStringLiteral("kview-count"))->text(); }
    // Reads the view's list model in display order, not the row widgets, so it can be compared
    // before the rows are built.
    QStringList subtitles() const
    {
        QStringList out;
        for (const KnowledgeRow &r : view()->list().shown)
            out << r.attachment.name + QLatin1Char('|') + r.subtitle;
        return out;
    }
    QStringList chipLabels() const
    {
        QStringList out;
        for (auto *chip : view()->chips())
            out << chip->text();
        return out;
    }
    // The chips are fetched at the time of the tap because a filter change alters which ones
    // exist. FAIL leaves this helper alone; the calling test carries on after it.
    void tapChip(const QString &label)
    {
        for (auto *chip : view()->chips())
            if (chip->text() == label)
                return tapWidget(chip);
        FAIL() << "no chip " << label.toStdString();
    }
};

} // namespace

TEST_F(KnowledgeTest, ThePaneCollectsFiltersSearchesAndKeepsBothAcrossTabs)
{
    seed();
    startGuest(QSize(1280, 800));
    tap(QStringLiteral("side-entry-knowledge"));
    ASSERT_NE(view(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return count() == QStringLiteral("按时间倒序 · 3 份"); }));
    // Reverse insertion order: 签到表 was added last and comes first. The part after the dot is the
    // meeting's title, the task's title or the cabinet tag.
    EXPECT_EQ(subtitles(), (QStringList {QStringLiteral("签到表.xlsx|来自会议 · 周例会"),
                               QStringLiteral("议程.docx|来自任务 · 周例会筹备"), QStringLiteral("会议通知.pdf|文件柜 · 依据")}));
    // Three fixed chips, then the tags of the listed files in list order: 签到, 会议, and 依据 with 通知
    // from the last file.
    EXPECT_EQ(chipLabels(), (QStringList {QStringLiteral("全部"), QStringLiteral("任务附件"), QStringLiteral("模块附件"),
                                QStringLiteral("签到"), QStringLiteral("会议"), QStringLiteral("依据"), QStringLiteral("通知")}));
    // The row widgets are waited for separately, since the count text above comes from the list
    // and does not prove that rows have been built.
    ASSERT_TRUE(waitUntil([&] { return app->findChild<AttachmentRow *>() != nullptr; }));
    EXPECT_EQ(view()->rows()->liveCount(), 3);
    shot(QStringLiteral("knowledge-pane-desktop"));

    tapChip(QStringLiteral("任务附件"));
    EXPECT_EQ(view()->filterKey(), QStringLiteral("__task"));
    EXPECT_EQ(count(), QStringLiteral("按时间倒序 · 1 份"));
    // mid(3) skips the fixed chips. The tag chips narrow with the source filter, so 议程.docx leaves
    // 会议 as the one tag.
    EXPECT_EQ(chipLabels().mid(3), QStringList {QStringLiteral("会议")});
    tapChip(QStringLiteral("全部"));
    tapChip(QStringLiteral("通知"));
    // 草稿.docx carries this tag too, yet the count is 1: filtering works on the collected files,
    // not on the whole table.
    EXPECT_EQ(count(), QStringLiteral("按时间倒序 · 1 份"));
    tapChip(QStringLiteral("全部"));

    // The query is matched without regard to case or outer spaces: this text finds 议程.docx.
    // settle() lets the change take effect before the count is read.
    view()->searchField()->setText(QStringLiteral("  DOCX "));
    settle();
    EXPECT_EQ(count(), QStringLiteral("按时间倒序 · 1 份"));
    view()->searchField()->setText(QStringLiteral("不存在"));
    settle();
    EXPECT_EQ(count(), QStringLiteral("按时间倒序 · 0 份"));
    EXPECT_TRUE(shown(QStringLiteral("kview-empty")));
    shot(QStringLiteral("knowledge-pane-empty-desktop"));
    // Query and source filter are now both set, and 签到表.xlsx satisfies the two. This is the state
    // that must survive the trip to the templates tab and back.
    view()->searchField()->setText(QStringLiteral("签到"));
    tapChip(QStringLiteral("模块附件"));

    tap(QStringLiteral("kview-tab-1"));
    EXPECT_EQ(view()->tab(), 1);
    EXPECT_TRUE(shown(QStringLiteral("dtpl-panel")));
    EXPECT_FALSE(shown(QStringLiteral("kview-attachments")));
    shot(QStringLiteral("knowledge-templates-desktop"));
    tap(QStringLiteral("kview-tab-0"));
    EXPECT_EQ(view()->filterKey(), QStringLiteral("__module"));
    EXPECT_EQ(view()->searchField()->text(), QStringLiteral("签到"));
    EXPECT_EQ(count(), QStringLiteral("按时间倒序 · 1 份"));
    setDark(true);
    shot(QStringLiteral("knowledge-pane-desktop-dark"));
}

TEST_F(KnowledgeTest, NewRowsJoinWithoutRebuildingTheOthersAndARowOpensThePreview)
{
    seed();
    startGuest(QSize(1280, 800));
    tap(QStringLiteral("side-entry-knowledge"));
    ASSERT_TRUE(waitUntil([&] { return view() && view()->rows()->liveCount() == 3; }));
    // The baseline is taken after all three rows are live; read earlier, it would miss their first
    // builds and spoil the difference checked below.
    const int builds = view()->rows()->rowBuilds();
    // A task in the recycle bin still has its attachment listed, now without the task's name.
    testsupport::await(dao().softDeleteTask(taskId));
    // The tag is stored with JSON escapes, while the expected subtitle shows 依据. Tags therefore
    // have to be parsed as JSON; comparing the raw text would leave this file out of the list.
    const qint64 late = addFile(QStringLiteral("批示.pdf"), QStringLiteral("[\"\\u4f9d\\u636e\"]"));
    ASSERT_TRUE(waitUntil([&] { return count() == QStringLiteral("按时间倒序 · 4 份"); }));
    ASSERT_TRUE(waitUntil([&] { return view()->rows()->liveCount() == 4; }));
    // Four rows are live but the counter rises by two, for 批示.pdf and 议程.docx. A full rebuild
    // would add four.
    EXPECT_EQ(view()->rows()->rowBuilds(), builds + 2) << "the new row and the one whose subtitle changed";
    // Without a task title the separator goes as well, leaving just the source.
    EXPECT_TRUE(subtitles().contains(QStringLiteral("议程.docx|来自任务")));
    EXPECT_EQ(subtitles().first(), QStringLiteral("批示.pdf|文件柜 · 依据"));

    // Row object names end in the attachment id, so the new row is found by the id addFile()
    // returned, wherever it stands in the list.
    QWidget *row = find(QStringLiteral("kview-row-") + QString::number(late));
    ASSERT_NE(row, nullptr);
    tapWidget(row->findChild<AttachmentRow *>());
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/attachment-preview"); }));
}

TEST_F(KnowledgeTest, TheRouteStartsAfreshAtEachShowing)
{
    seed();
    startGuest();
    // The push is spawned, not awaited, and the test polls the current route to learn that the
    // page is up.
    async::spawn(nav()->pushNamed(routes::knowledge), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == routes::knowledge; }));
    auto *page = qobject_cast<KnowledgePage *>(nav()->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return count() == QStringLiteral("按时间倒序 · 3 份"); }));
    shot(QStringLiteral("knowledge-page-phone"));
    // Leaves a different tab and a query behind, so that state carried over to the next showing
    // would be seen.
    tap(QStringLiteral("kview-tab-1"));
    view()->searchField()->setText(QStringLiteral("x"));
    // The pop has to come before the second push. With the first page still current, the wait for
    // a KnowledgePage would succeed at once on the old one.
    nav()->pop();
    settle();
    async::spawn(nav()->pushNamed(routes::knowledge), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KnowledgePage *>(nav()->currentPage()) != nullptr; }));
    settle();
    EXPECT_EQ(view()->tab(), 0);
    EXPECT_EQ(view()->filterKey(), QString());
    EXPECT_EQ(view()->query(), QString());
    setDark(true);
    shot(QStringLiteral("knowledge-page-phone-dark"));
}

TEST_F(KnowledgeTest, ThePageOnAWideWindow)
{
    seed();
    startGuest(QSize(1280, 800));
    async::spawn(nav()->pushNamed(routes::knowledge), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KnowledgePage *>(nav()->currentPage()) != nullptr; }));
    auto *page = qobject_cast<KnowledgePage *>(nav()->currentPage());
    // Reads through the page pointer instead of the name lookup, so the list checked is that of
    // the routed page.
    ASSERT_TRUE(waitUntil([&] { return page->view()->list().shown.size() == 3; }));
    shot(QStringLiteral("knowledge-page-desktop"));
}
