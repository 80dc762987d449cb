// The attachment row: the second line (subtitle or the day it was added), tag pills from good and
// bad tags texts, the "标签" button only with a tags action, the upload progress only on the row of
// the attachment being sent, and the thumbnail of an image with and without its file.
#include "cabinet_fixture.h"

#include "core/utils/date_util.h"
#include "pages/cabinet/attachment_row.h"

#include <QVBoxLayout>

using namespace cabtest;

namespace {

// Puts real rows on a pushed page and checks what they show after a change in their data, in the
// shared upload progress or in the image file behind them. The path is the same throughout:
// addFile() writes a database row, stored() reads it back, and row() builds the widget in the
// host's column and settles before anything is read. SetUp() calls start() before show(), since
// the host is pushed through the navigator.
struct AttachmentRowTest : CabinetFixture
{
    QWidget *host = nullptr;
    QVBoxLayout *column = nullptr;

    void SetUp() override
    {
        start();
        host = show(new QWidget);
        column = new QVBoxLayout(host);
    }
    // Dereferences the result unchecked, so the id must belong to a row already inserted.
    Attachment stored(qint64 id) { return *testsupport::await(dao().getAttachment(id)); }
    // Without a subtitle the second line falls back to the day added; without onTags the tags
    // button stays hidden.
    AttachmentRow *row(const Attachment &a, std::optional<QString> subtitle = {}, std::function<void()> onTags = {})
    {
        auto *r = new AttachmentRow(a, std::move(subtitle), {}, std::move(onTags), host);
        column->addWidget(r);
        settle();
        return r;
    }
    // The rows follow this same notifier, so a state applied here reaches those already built.
    AttachmentUploadProgressNotifier &progress() { return container().read(attachmentUploadProgressProvider.notifier()); }
};

} // namespace

TEST_F(AttachmentRowTest, SecondLineTagsAndTagsButton)
{
    struct Case
    {
        // A number among the tags becomes its text, as 1 gives "1"; an empty array, an empty text,
        // an object and broken JSON all give no pills.
        QString tags;
        QStringList pills;
    } cases[] = {
        {QStringLiteral("[\"人事\",\"财务\"]"), {QStringLiteral("人事"), QStringLiteral("财务")}},
        {QStringLiteral("[1,\"a\"]"), {QStringLiteral("1"), QStringLiteral("a")}},
        {QStringLiteral("[]"), {}},
        {QString(), {}},
        {QStringLiteral("{\"a\":1}"), {}},
        {QStringLiteral("not json"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags.toStdString());
        const Attachment a = stored(addFile(QStringLiteral("f.pdf"), c.tags, {}, {}, at(2026, 2, 7, 8, 0)));
        AttachmentRow *r = row(a);
        EXPECT_EQ(r->tagPills(), c.pills);
        EXPECT_EQ(r->secondLine(), QStringLiteral("02-07"));
        // Rows of earlier cases stay in the column, so the id in the key picks this row's button.
        // isVisibleTo() asks about hiding within the row, whatever the state of the page around
        // it.
        EXPECT_EQ(find(QStringLiteral("attachment-row-tags-") + QString::number(a.id))->isVisibleTo(r), false);
    }
    const Attachment a = stored(addFile(QStringLiteral("g.pdf")));
    int tagTaps = 0;
    AttachmentRow *r = row(a, QStringLiteral("来自：会议记录"), [&] { ++tagTaps; });
    EXPECT_EQ(r->secondLine(), QStringLiteral("来自：会议记录"));
    click(QStringLiteral("attachment-row-tags-") + QString::number(a.id));
    EXPECT_EQ(tagTaps, 1);

    // A new stored row changes the row in place.
    Attachment changed = a;
    // The id stays the same; the checks follow setAttachment() directly, with no settle between.
    changed.tags = QStringLiteral("[\"新\"]");
    changed.name = QStringLiteral("改名.pdf");
    r->setAttachment(changed);
    EXPECT_EQ(r->tagPills(), QStringList {QStringLiteral("新")});
    EXPECT_EQ(r->accessibleName(), QStringLiteral("改名.pdf"));
}

TEST_F(AttachmentRowTest, ProgressShowsOnlyOnTheRowBeingSent)
{
    const Attachment a = stored(addFile(QStringLiteral("a.jpg")));
    const Attachment b = stored(addFile(QStringLiteral("b.jpg")));
    AttachmentRow *ra = row(a);
    AttachmentRow *rb = row(b);
    EXPECT_EQ(ra->progressText(), QString());

    // The size is given as 0, so no percentage can be worked out and the row shows a plain text
    // instead.
    progress().apply([&](const AttachmentUploadProgress &p) { return p.sending(b.id, b.name, 0); });
    settle();
    EXPECT_EQ(ra->progressText(), QString());
    EXPECT_EQ(rb->progressText(), QStringLiteral("上传中"));
    // The tick brings both numbers: 500 of 1000 gives 50%.
    progress().apply([](const AttachmentUploadProgress &p) { return p.tick(500, 1000); });
    settle();
    EXPECT_EQ(ra->progressText(), QString());
    EXPECT_EQ(rb->progressText(), QStringLiteral("50%"));
    // One step ends b and begins a. With 2000 known from the start and nothing sent, a shows 0%
    // and not the plain text.
    progress().apply([&](const AttachmentUploadProgress &p) { return p.finishOne().sending(a.id, a.name, 2000); });
    settle();
    EXPECT_EQ(rb->progressText(), QString());
    EXPECT_EQ(ra->progressText(), QStringLiteral("0%"));
    progress().apply([](const AttachmentUploadProgress &p) { return p.finishOne(); });
    settle();
    EXPECT_EQ(ra->progressText(), QString());
}

TEST_F(AttachmentRowTest, ImageThumbnailFollowsTheFile)
{
    const QString path = imageFile(QStringLiteral("photo.png"), QSize(400, 300));
    const Attachment shownImage
        = stored(addFile(QStringLiteral("photo.png"), QStringLiteral("[]"), {}, {}, {}, path, true));
    const Attachment missing = stored(addFile(
        QStringLiteral("gone.png"), QStringLiteral("[]"), {}, {}, {}, testsupport::testDir() + "/gone.png", true));
    AttachmentRow *r1 = row(shownImage);
    AttachmentRow *r2 = row(missing);
    AttachmentThumbLoader::instance().waitForDecodesForTesting();
    // The decode can be over before the row has taken the picture, so the kind is polled.
    EXPECT_TRUE(testsupport::waitUntil([&] { return r1->thumbKind() == QStringLiteral("image"); }));
    // Missing, never uploaded, nobody signed in: the file symbol.
    EXPECT_EQ(r2->thumbKind(), QStringLiteral("file"));
    // The picture is decoded at the size shown, not at full size.
    const auto cached = AttachmentThumbLoader::instance().thumbnail(shownImage, std::nullopt, 36);
    // Stops the test here if nothing is cached, as the next line dereferences it.
    ASSERT_TRUE(cached.has_value());
    // 72 is twice the 36 asked for. The shorter side is measured because the picture is not
    // square: undecimated, 400 x 300 would give 300 and fail.
    EXPECT_LE(std::min(cached->width(), cached->height()), 72);
}
