// The tag editor of one file: the vocabulary's chips and their order, tags outside the
// vocabulary kept, a tag chosen again moving to the end, the new-tag field writing the vocabulary
// at once, saving without changes, and cancelling.
#include "cabinet_fixture.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "pages/cabinet/attachment_tag_editor.h"

#include "platform/async/spawn.h"

using namespace cabtest;

namespace {

// Holds what the editor tests share: `open` starts the editor in a coroutine, `finish` presses one
// of its buttons, and `done` joins the two, cleared before the editor starts and set once its
// coroutine has run out. A test therefore calls `open` before `finish`, and reads the database
// again with `stored` afterwards.
struct TagEditorTest : CabinetFixture
{
    QWidget *page = nullptr;
    bool done = false;

    void SetUp() override
    {
        start();
        // The order of insertion matters: the tests expect the chips in it. The clock moves on
        // between inserts so that the three do not share one moment.
        for (const char *name : {"人事", "财务", "上级文件"}) {
            testsupport::await(dao().addCabinetTag(QString::fromUtf8(name)));
            clock.advance(1000);
        }
        dialogs->openForReal(kAttachmentTagEditorName, nav);
        page = show(new QWidget);
    }
    // Dereferences the result directly, so the id must belong to an existing row.
    Attachment stored(qint64 id) { return *testsupport::await(dao().getAttachment(id)); }
    void open(const Attachment &file)
    {
        done = false;
        // The lambda captures nothing and takes the fixture and the file as parameters: parameters
        // live in the coroutine's frame, while captures would go with the temporary lambda at the
        // first suspension.
        async::spawn([](TagEditorTest *t, Attachment f) -> QCoro::Task<> {
            auto editing = editAttachmentTags(t->page, t->container(), f);
            co_await editing;
            t->done = true;
        }(this, file), QStringLiteral("[test]"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("tag-editor")); }));
        settle();
    }
    QStringList chips() const
    {
        QStringList names;
        // Hidden buttons are skipped, and the names come in the order of the child widgets, not by
        // position on screen.
        for (QAbstractButton *b : find(QStringLiteral("tag-editor-chips"))->findChildren<QAbstractButton *>())
            if (b->isVisible())
                names << b->text();
        return names;
    }
    void finish(const QString &key)
    {
        click(key);
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        settle();
    }
};

} // namespace

TEST_F(TagEditorTest, SelectionOrderOutsideTagsAndNewTags)
{
    // "旧标签" is no longer in the vocabulary; "人事" is stored twice.
    const qint64 id = addFile(QStringLiteral("a.pdf"), QStringLiteral("[\"人事\",\"旧标签\",\"人事\",\"财务\"]"));
    open(stored(id));
    // The chips follow the vocabulary, not the file's stored order, and "旧标签" gets none.
    EXPECT_EQ(chips(), (QStringList {QStringLiteral("人事"), QStringLiteral("财务"), QStringLiteral("上级文件")}));
    // Deselect and select again: it goes to the end.
    click(QStringLiteral("tag-editor-chip-人事"));
    click(QStringLiteral("tag-editor-chip-人事"));
    click(QStringLiteral("tag-editor-chip-上级文件"));
    type(QStringLiteral("tag-editor-new-field"), QStringLiteral("  专项  "));
    QTest::keyClick(find(QStringLiteral("tag-editor-new-field")), Qt::Key_Return);
    settle();
    // The new name is in the vocabulary at once, before any save, and shown as a chip.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Finding "专项" at the end also shows that the spaces typed around it were trimmed.
        return testsupport::await(cabinetVocabularyNow(container())).endsWith(QStringLiteral("专项"));
    }));
    EXPECT_EQ(chips().last(), QStringLiteral("专项"));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("tag-editor-new-field"))->text().isEmpty());
    // An empty submission does nothing.
    QTest::keyClick(find(QStringLiteral("tag-editor-new-field")), Qt::Key_Return);
    settle();
    finish(QStringLiteral("tag-editor-save"));
    // From 人事, 旧标签, 财务 (the repeat dropped), the first click removes 人事 and the second appends it:
    // 旧标签, 财务, 人事. Then 上级文件 and 专项 follow in the order they were chosen.
    EXPECT_EQ(parseAttachmentTags(stored(id).tags),
        (QStringList {QStringLiteral("旧标签"), QStringLiteral("财务"), QStringLiteral("人事"), QStringLiteral("上级文件"),
            QStringLiteral("专项")}));
}

TEST_F(TagEditorTest, CancelKeepsTheFileButNotTheNewVocabulary)
{
    const qint64 id = addFile(QStringLiteral("a.pdf"), QStringLiteral("[\"财务\"]"));
    const Attachment before = stored(id);
    open(before);
    click(QStringLiteral("tag-editor-chip-人事"));
    type(QStringLiteral("tag-editor-new-field"), QStringLiteral("临时"));
    QTest::keyClick(find(QStringLiteral("tag-editor-new-field")), Qt::Key_Return);
    settle();
    finish(QStringLiteral("tag-editor-cancel"));
    // A chip was toggled and a tag added, yet the record read back must equal the one read before
    // the editor opened.
    EXPECT_EQ(stored(id), before);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return testsupport::await(cabinetVocabularyNow(container())).contains(QStringLiteral("临时"));
    }));
}

TEST_F(TagEditorTest, SavingWithoutChangesRewritesTheTagsAndRefreshesTheRow)
{
    AttachmentsCompanion row = AttachmentsCompanion::insert(QStringLiteral("a.pdf"), QString());
    row.tags = QStringLiteral("[\"财务\",\"人事\"]");
    // A date well in the past, so that a fresh stamp written by the save is certain to be later.
    row.updatedAt = at(2025, 1, 1);
    const qint64 id = testsupport::await(dao().insertAttachment(row));
    const Attachment before = stored(id);
    // Checks that the insert kept the given date; otherwise the comparison after the save would
    // prove nothing.
    ASSERT_EQ(before.updatedAt, at(2025, 1, 1));
    open(before);
    finish(QStringLiteral("tag-editor-save"));
    const Attachment after = stored(id);
    // The stored order is the reverse of the vocabulary's, so a save that sorted by chips would
    // show here.
    EXPECT_EQ(parseAttachmentTags(after.tags), (QStringList {QStringLiteral("财务"), QStringLiteral("人事")}));
    EXPECT_GT(after.updatedAt, before.updatedAt);
}
