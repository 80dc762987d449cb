// The full-screen attachment preview: the zoom matrix, rotation, the notes of files that are not
// shown as pictures, the delete with its question, and opening the cloud copy without the token
// ever leaving the program.
#include "evidence_fixture.h"

#include "core/upload/attachment_upload.h"
#include "design_system/app_theme.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "pages/widgets/attachments/attachment_preview_page.h"
#include "providers/task_stage_providers.h"

#include "support/gestures.h"

#include <QFileInfo>

using namespace evidencetest;

namespace {

// Adds a task and a base page to the signed-in fixture and opens attachments the way the program
// does, through openAttachmentPreview.
struct PreviewTest : EvidenceFixture
{
    qint64 taskId = 0;

    void begin(QSize size = QSize(390, 844), bool signedIn = true)
    {
        startSignedIn(size, signedIn);
        // Each call adds a task of its own, so attachments of an earlier round in the same test do
        // not mix with the current ones.
        taskId = addTask(QStringLiteral("防汛检查"), at(2026, 3, 12, 17, 0));
        // A first page beneath, so that the preview can be popped.
        nav->push(new QWidget, {QStringLiteral("/base"), {}});
        settle();
    }
    AttachmentPreviewPage *open(qint64 attachmentId)
    {
        // The id must belong to an existing row, because the result is dereferenced without a
        // check.
        const Attachment a = *testsupport::await(dao().getAttachment(attachmentId));
        openAttachmentPreview(nav, a);
        // A failed EXPECT does not stop the test, so the result may be null and callers check it.
        // An older preview that is still open would satisfy this wait at once.
        EXPECT_TRUE(testsupport::waitUntil([this] { return page() != nullptr; }));
        settle();
        return page();
    }
    AttachmentPreviewPage *page() const
    {
        // A page closed through deleteLater stays in the widget tree until its delete event is
        // handled. Delivering these events first keeps a closed page from being found again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return scope->findChild<AttachmentPreviewPage *>();
    }
    // A file of the account on the loopback server; its stored name as the row keeps it.
    QString uploaded(const QByteArray &bytes, const QString &ext)
    {
        // A client of its own, carrying the account's token whatever sign-in state the screens
        // were given. The returned address is what a row keeps in remoteUrl.
        HttpClient client([t = token] { return std::optional<QString>(t); }, nullptr);
        client.setBaseUrlForTesting(server.baseUrl());
        const HttpReply reply
            = testsupport::await(client.post(QStringLiteral("/api/upload"), HttpBody::bytes(bytes), {{"ext", ext}}));
        return QString::fromStdString(reply.data["url"].get<std::string>());
    }
};

} // namespace

TEST(AttachmentPreviewMatrix, DoubleTapZoomKeepsTheTappedPointUnderThePointer)
{
    struct Case
    {
        QPointF scene;
        QPointF local;
    };
    // In the first three cases the picture is not moved, so scene and pointer position agree. In
    // the last they differ: with scale 2.5 the shift is 300 - 2.5 * 40 = 200 across and 10 - 2.5 *
    // 60 = -140 down, so (40, 60) lands on (300, 10).
    const Case cases[] = {
        {{0, 0}, {0, 0}}, {{100, 200}, {100, 200}}, {{195, 422}, {195, 422}}, {{40, 60}, {300, 10}}};
    for (const Case &c : cases) {
        const QTransform m = m24ZoomToMatrix(c.scene, c.local);
        EXPECT_NEAR(m.map(c.scene).x(), c.local.x(), 1e-9);
        EXPECT_NEAR(m.map(c.scene).y(), c.local.y(), 1e-9);
        EXPECT_DOUBLE_EQ(m.m11(), 2.5);
        EXPECT_DOUBLE_EQ(m.m22(), 2.5);
        EXPECT_DOUBLE_EQ(matrixMaxScale(m), 2.5);
        EXPECT_DOUBLE_EQ(m.dx(), c.local.x() - 2.5 * c.scene.x());
    }
    // The untouched matrix has scale 1, which the double tap can tell from 2.5.
    EXPECT_DOUBLE_EQ(matrixMaxScale(QTransform()), 1);
}

TEST(AttachmentPreviewNotes, TheThreeFileNotes)
{
    struct Case
    {
        QString path;
        std::optional<QString> remote;
        QString note;
    };
    // This file is really written below, while the path in gone never is. The note depends on the
    // file being there, not on the path being set.
    const QString stored = testsupport::testDir() + QStringLiteral("/a.pdf");
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
    }
    const QString gone = testsupport::testDir() + QStringLiteral("/synced-from-elsewhere.png");
    // A file on disk wins even when there is a cloud copy, and its path is shown. Otherwise a
    // cloud address decides, and an empty address counts the same as none.
    const Case cases[] = {
        {stored, QStringLiteral("/api/files/x.pdf"), QStringLiteral("非图片文件 · 已存本地\n") + stored},
        // A path whose file is missing is no local copy.
        {gone, QStringLiteral("/api/files/x.png"), QStringLiteral("非图片文件 · 云端副本（其他设备可见）")},
        {gone, std::nullopt, QStringLiteral("仅存在于原设备（未上传云端，其他设备不可见）")},
        {QString(), QStringLiteral("/api/files/x.pdf"), QStringLiteral("非图片文件 · 云端副本（其他设备可见）")},
        {QString(), QStringLiteral(""), QStringLiteral("仅存在于原设备（未上传云端，其他设备不可见）")},
        {QString(), std::nullopt, QStringLiteral("仅存在于原设备（未上传云端，其他设备不可见）")},
    };
    for (const Case &c : cases) {
        Attachment a;
        a.path = c.path;
        a.remoteUrl = c.remote;
        EXPECT_EQ(attachmentFileNote(a), c.note);
    }
}

TEST_F(PreviewTest, DoubleTapZoomsAndReturnsAndFourTurnsComeBackEachUndoingTheZoom)
{
    begin();
    const qint64 att = addAttachment(taskId, QStringLiteral("现场照片.png"), storedImage(800, 600), true);
    AttachmentPreviewPage *p = open(att);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->showsImage());
    QWidget *rotate = find(QStringLiteral("m24-rotate-btn"));
    ASSERT_NE(rotate, nullptr);
    EXPECT_TRUE(rotate->isVisibleTo(p));
    EXPECT_EQ(rotate->toolTip(), QStringLiteral("旋转 90°"));
    EXPECT_EQ(find(QStringLiteral("m24-delete-btn"))->toolTip(), QStringLiteral("删除"));
    QWidget *viewer = find(QStringLiteral("m24-image-viewer"));
    ASSERT_NE(viewer, nullptr);

    const QPoint tap(120, 200);
    // The manual clock is passed along so that the gesture's timing follows it and not the speed
    // of the test machine.
    testsupport::doubleTap(viewer, tap, &clock);
    settle();
    EXPECT_DOUBLE_EQ(matrixMaxScale(p->matrix()), 2.5);
    // From the unzoomed state the shift is 120 - 2.5 * 120 = -180, so x maps to 300 - 180 = 120
    // again; y works the same way.
    EXPECT_EQ(p->matrix().map(QPointF(tap)), QPointF(tap)) << "the tapped point stays under the pointer";
    // A second passes so that the next taps are not taken together with the earlier pair.
    clock.advance(1000);
    // Tapped at another place: returning to the plain view does not depend on where the tap falls.
    testsupport::doubleTap(viewer, QPoint(30, 40), &clock);
    settle();
    EXPECT_TRUE(p->matrix().isIdentity());

    for (int turn = 1; turn <= 4; ++turn) {
        // Zoomed again before each turn, otherwise the identity check after the click would prove
        // nothing.
        p->onDoubleTap(QPointF(50, 50));
        ASSERT_FALSE(p->matrix().isIdentity());
        QTest::mouseClick(rotate, Qt::LeftButton);
        // The count wraps after a full circle: 1, 2, 3 and then 4 % 4 = 0.
        EXPECT_EQ(p->quarterTurns(), turn % 4);
        EXPECT_TRUE(p->matrix().isIdentity()) << "turn " << turn;
    }
    testsupport::saveScreenshot(scope.get(), QStringLiteral("preview_image_390"));
}

TEST_F(PreviewTest, AnImageWithoutFileOrUsableCloudCopyShowsTheFileLayout)
{
    struct Case
    {
        const char *what;
        bool signedIn;
        std::optional<QString> remote;
        bool cloudButton;
        QString note;
    };
    // The note and the button are decided separately. Any cloud address gives the cloud note, but
    // the button also needs an address of the accepted form and a token, so none of these cases
    // has one.
    const Case cases[] = {
        {"no copy anywhere", true, std::nullopt, false, QStringLiteral("仅存在于原设备（未上传云端，其他设备不可见）")},
        {"a remote name of the wrong form", true, QStringLiteral("/elsewhere/x.png"), false,
            QStringLiteral("非图片文件 · 云端副本（其他设备可见）")},
        {"a copy but no token", false, QStringLiteral("/api/files/abc-1.png"), false,
            QStringLiteral("非图片文件 · 云端副本（其他设备可见）")},
    };
    for (const Case &c : cases) {
        // Tears the old screens down before new ones are built, so that the page of the previous
        // case cannot be found in place of the new one.
        scope.reset();
        settle();
        begin(QSize(390, 844), c.signedIn);
        const qint64 att = addAttachment(taskId, QStringLiteral("丢失.png"), QString(), true, c.remote);
        AttachmentPreviewPage *p = open(att);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_FALSE(p->showsImage()) << c.what;
        // The rotate button stays in the page and is only hidden, so its visibility is checked.
        // The cloud button is checked for existence instead.
        EXPECT_FALSE(find(QStringLiteral("m24-rotate-btn"))->isVisibleTo(p)) << c.what;
        auto *note = find<AppText>(QStringLiteral("m24-file-note"));
        ASSERT_NE(note, nullptr) << c.what;
        EXPECT_EQ(note->text(), c.note) << c.what;
        EXPECT_EQ(find(QStringLiteral("m24-cloud-open")) != nullptr, c.cloudButton) << c.what;
    }
}

TEST_F(PreviewTest, DeleteAsksThenRemovesRowBindingAndFileAndCloses)
{
    begin();
    const QString key = taskKeyOf(taskId);
    const TaskStageRecord first = testsupport::await(enableMultiStages(*db, key));
    const QString path = storedFile("%PDF-1.4 test", ".pdf");
    const qint64 att = addAttachment(taskId, QStringLiteral("通报.pdf"), path, false);
    // Binds the attachment to the first stage in the database and in the provider state, so the
    // delete has both to clean up.
    applyStageRecord(container(), key, testsupport::await(setAttachmentStage(*db, key, att, first.list[0].id)));
    AttachmentPreviewPage *p = open(att);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(find(QStringLiteral("m24-rotate-btn"))->isVisibleTo(p));
    EXPECT_EQ(find<AppText>(QStringLiteral("m24-file-note"))->text(), QStringLiteral("非图片文件 · 已存本地\n") + path);

    // The refusal comes first, because it must leave everything in place for the second try.
    dialogs->answerConfirm(false);
    click(QStringLiteral("m24-delete-btn"));
    settle();
    ASSERT_EQ(dialogs->requests().size(), 1);
    EXPECT_EQ(dialogs->requests()[0].title, QStringLiteral("删除附件"));
    EXPECT_EQ(dialogs->requests()[0].message, QStringLiteral("删除「通报.pdf」？文件本体将一并移除。"));
    EXPECT_EQ(attachments(taskId).size(), 1);
    EXPECT_NE(page(), nullptr);

    dialogs->answerConfirm(true);
    click(QStringLiteral("m24-delete-btn"));
    // Only the closing is waited for. The row, the file and the stage binding are checked right
    // after it, so they must be gone before the page closes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page() == nullptr; }));
    EXPECT_TRUE(attachments(taskId).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(stageRecord(taskId)->att.contains(QString::number(att)));
    // The provider state is checked besides the database, as open screens read the binding from
    // there.
    EXPECT_EQ(container().read(taskStagesProvider(key))->att.contains(QString::number(att)), false);
}

TEST_F(PreviewTest, TheCloudCopyOpensFromAnOwnedFolderAndNoTokenReachesTheLauncher)
{
    begin();
    const QByteArray bytes = "%PDF-1.4 cloud copy";
    const QString remote = uploaded(bytes, QStringLiteral("pdf"));
    // The path is empty, so the cloud copy is the only one and the page has to fetch it before
    // opening.
    const qint64 att = addAttachment(taskId, QStringLiteral("会议纪要.pdf"), QString(), false, remote);
    AttachmentPreviewPage *p = open(att);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(find<AppText>(QStringLiteral("m24-file-note"))->text(), QStringLiteral("非图片文件 · 云端副本（其他设备可见）"));
    ASSERT_NE(find(QStringLiteral("m24-cloud-open")), nullptr);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("preview_file_390"));
    click(QStringLiteral("m24-cloud-open"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opener->opened.isEmpty(); }));
    const QString opened = opener->opened[0];
    // The slash is added so that a neighbouring folder whose name merely begins the same way does
    // not pass.
    EXPECT_TRUE(opened.startsWith(ownedfs::cloudCopiesDir() + QLatin1Char('/'))) << opened.toStdString();
    EXPECT_TRUE(opened.endsWith(QStringLiteral(".pdf")));
    // The attachment's display name must not become part of the path on disk.
    EXPECT_FALSE(opened.contains(QStringLiteral("会议纪要")));
    EXPECT_TRUE(isOpenableOwnedFile(opened));
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The opened file holds exactly the uploaded bytes, so neither an error page nor a partial
    // download was saved.
    EXPECT_EQ(f.readAll(), bytes);
    settle();
    EXPECT_TRUE(toasts.messages().isEmpty()) << toasts.messages().join("|").toStdString();
    // Comes before the check for an empty list so that, if something was launched, the failure
    // names the address carrying the token.
    for (const QUrl &u : launcher->launched)
        EXPECT_FALSE(u.toString().contains(QStringLiteral("token="))) << u.toString().toStdString();
    EXPECT_TRUE(launcher->launched.isEmpty());

    // A copy the server no longer has: the failure is told, nothing is opened.
    const qint64 gone = addAttachment(taskId, QStringLiteral("旧.pdf"), QString(), false, QStringLiteral("/api/files/0-9.pdf"));
    // The first preview must be gone before the next one opens, or open() would return the old
    // page.
    nav->pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page() == nullptr; }));
    open(gone);
    click(QStringLiteral("m24-cloud-open"));
    // No toast has appeared so far, as checked above, so the first one found here belongs to the
    // failed download.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lastToast() != nullptr; }));
    EXPECT_TRUE(lastToast()->message.startsWith(QStringLiteral("打开失败："))) << lastToast()->message.toStdString();
    // Still the one entry from the successful copy. The recorder notes refused paths too, so the
    // opener was not even asked this time.
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_TRUE(launcher->launched.isEmpty());
}

TEST(OwnedFileOpener, OnlyOwnedFilesOfTheFourTypesAreOpenable)
{
    // createUniqueFile puts the file on disk, so the first two paths exist and differ only in
    // folder rules not at all: just the ending decides between them.
    const QString inside = ownedfs::createUniqueFile(ownedfs::cloudCopiesDir(), "c", "1", ".pdf");
    const QString insideExe = ownedfs::createUniqueFile(ownedfs::cloudCopiesDir(), "c", "2", ".sh");
    const QString outside = testsupport::testDir() + QStringLiteral("/outside.pdf");
    // Creates an empty file that exists and has an accepted ending, so only its folder can be the
    // reason for the refusal.
    QFile(outside).open(QIODevice::WriteOnly);
    EXPECT_TRUE(isOpenableOwnedFile(inside));
    EXPECT_FALSE(isOpenableOwnedFile(insideExe));
    EXPECT_FALSE(isOpenableOwnedFile(outside));
    // The right folder and ending are not enough when the file is missing, and the folder itself
    // is no file.
    EXPECT_FALSE(isOpenableOwnedFile(ownedfs::cloudCopiesDir() + QStringLiteral("/missing.pdf")));
    EXPECT_FALSE(isOpenableOwnedFile(ownedfs::cloudCopiesDir()));
}

TEST_F(PreviewTest, Screenshots)
{
    struct Shot
    {
        QSize size;
        bool dark;
        bool image;
        const char *name;
    };
    const Shot shots[] = {
        {QSize(390, 844), true, true, "preview_image_390_dark"},
        {QSize(1440, 900), false, true, "preview_image_1440"},
        {QSize(1440, 900), false, false, "preview_file_1440"},
        {QSize(390, 844), false, false, "preview_file_local_390"},
    };
    for (const Shot &s : shots) {
        // Each shot starts from fresh screens. begin() makes a new theme as well, so a dark shot
        // does not colour the next one.
        scope.reset();
        settle();
        begin(s.size);
        if (s.dark)
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
        // The picture shots show the image layout, the others the file layout with a local copy.
        // The long names also show how the title copes with its width.
        const qint64 att = s.image
            ? addAttachment(taskId, QStringLiteral("2026-03-12 现场检查照片（东片区）.png"), storedImage(900, 600), true)
            : addAttachment(taskId, QStringLiteral("关于开展防汛检查的通知.pdf"), storedFile("%PDF", ".pdf"), false);
        open(att);
        settle(20);
        testsupport::saveScreenshot(scope.get(), QString::fromLatin1(s.name));
    }
}
