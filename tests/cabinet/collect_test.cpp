// Collecting into the cabinet: the sheet's texts, the tags and folder a collected file gets, the
// text-recognition path, a dismissed sheet, a cancelled pick, a missing camera, a screen that is
// gone once the file is picked (no row, no stored copy left), a failing move, and the upload the
// new row is handed to.
#include "cabinet_fixture.h"

#include "core/logic/cabinet/cabinet_file_filter.h"
#include "design_system/components/app_text.h"
#include "pages/cabinet/cabinet_collect.h"

#include "platform/async/spawn.h"

#include <QDirIterator>

using namespace cabtest;

namespace {

struct CollectTest : CabinetFixture
{
    QPointer<QWidget> page;
    bool done = false;

    void open(QStringList tags = {}, std::optional<QString> folder = {})
    {
        if (!page)
            page = show(new QWidget);
        done = false;
        async::spawn([](CollectTest *t, QStringList tags, std::optional<QString> folder) -> QCoro::Task<> {
            auto collecting = showCollectSheet(t->page, t->container(), tags, folder);
            co_await collecting;
            t->done = true;
        }(this, tags, folder), QStringLiteral("[test]"));
        settle();
    }
    void collect(const QString &source, QStringList tags = {}, std::optional<QString> folder = {})
    {
        dialogs->answerDialog(kCollectSheetName, source);
        open(tags, folder);
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        settle();
    }
    static QStringList storedFiles()
    {
        QStringList out;
        QDirIterator it(testsupport::testDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains(QStringLiteral("/attachments/")))
                out << p;
        }
        return out;
    }
};

} // namespace

TEST_F(CollectTest, TheSheetShowsItsSourcesAndTheDefaultTags)
{
    start();
    dialogs->openForReal(kCollectSheetName, nav);
    open({QStringLiteral("人事"), QStringLiteral("财务")});
    EXPECT_EQ(find<AppText>(QStringLiteral("collect-title"))->text(), QStringLiteral("收录到文件柜"));
    EXPECT_EQ(find<AppText>(QStringLiteral("collect-default-tags"))->text(), QStringLiteral("自动打标签：人事 / 财务"));
    const struct
    {
        const char *key;
        const char *label;
    } rows[] = {{"collect-source-camera", "拍照"}, {"collect-source-gallery", "相册（桌面端为文件选择）"},
        {"collect-source-file", "文件导入"}, {"collect-source-ocr", "识别文字（抓取文档内容）"}};
    for (const auto &r : rows) {
        auto *b = find<QAbstractButton>(QString::fromUtf8(r.key));
        ASSERT_NE(b, nullptr) << r.key;
        EXPECT_EQ(b->text(), QString::fromUtf8(r.label));
    }
    // The file source closes the sheet with "file"; the picker is then asked.
    click(QStringLiteral("collect-source-file"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    EXPECT_EQ(files->pickRequests.size(), 1);
    EXPECT_TRUE(allFiles().isEmpty()); // the picker had no answer: cancelled, silently
    EXPECT_TRUE(toasts.messages().isEmpty());

    // Without default tags the line is absent.
    open();
    EXPECT_EQ(find(QStringLiteral("collect-default-tags")), nullptr);
    click(QStringLiteral("collect-source-ocr"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
}

TEST_F(CollectTest, OutcomesOfEachPath)
{
    start();
    const QString folder = testsupport::await(db->cabinetDao().createFolder(QStringLiteral("人事档案")));

    // Into the root with the default tags.
    files->answers.enqueue({textFile(QStringLiteral("通知.docx"))});
    collect(QStringLiteral("file"), {QStringLiteral("人事")});
    ASSERT_TRUE(waitToast(QStringLiteral("已收录")));
    QList<Attachment> rows = allFiles();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("通知.docx"));
    EXPECT_EQ(parseAttachmentTags(rows[0].tags), QStringList {QStringLiteral("人事")});
    EXPECT_FALSE(rows[0].folderId.has_value());
    EXPECT_FALSE(rows[0].taskId.has_value());
    EXPECT_TRUE(QFile::exists(rows[0].path));

    // Into a target folder; the gallery source uses the file picker too.
    files->answers.enqueue({imageFile(QStringLiteral("合照.png"))});
    collect(QStringLiteral("gallery"), {}, folder);
    rows = allFiles();
    ASSERT_EQ(rows.size(), 2);
    const Attachment photo = rows[0].name == QStringLiteral("合照.png") ? rows[0] : rows[1];
    EXPECT_EQ(photo.folderId, std::optional<QString>(folder));
    EXPECT_TRUE(photo.isImage);
    EXPECT_EQ(photo.tags, QStringLiteral("[]"));

    // The camera.
    images->answers.enqueue({imageFile(QStringLiteral("cam.jpg"))});
    collect(QStringLiteral("camera"));
    EXPECT_EQ(allFiles().size(), 3);
    EXPECT_EQ(images->requests.size(), 1);

    // Text recognition stores nothing, whatever the tags and folder.
    toasts.clear();
    collect(QStringLiteral("ocr"), {QStringLiteral("人事")}, folder);
    EXPECT_EQ(allFiles().size(), 3);
    EXPECT_TRUE(toasts.messages().contains(QStringLiteral("当前平台不支持文字识别")));
    EXPECT_FALSE(toasts.messages().contains(QStringLiteral("已收录")));

    // A dismissed sheet and a cancelled pick: nothing, silently.
    toasts.clear();
    dialogs->answerDismiss();
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    collect(QStringLiteral("file"));
    EXPECT_EQ(allFiles().size(), 3);
    EXPECT_TRUE(toasts.messages().isEmpty());

    // No camera on this device.
    images->cameraAvailable = false;
    collect(QStringLiteral("camera"));
    EXPECT_TRUE(waitToast(QStringLiteral("收录失败：当前设备没有可用的相机")));
    EXPECT_EQ(allFiles().size(), 3);
}

TEST_F(CollectTest, AScreenGoneAfterThePickLeavesNoRowAndNoFile)
{
    held = std::make_shared<HeldFilePicker>();
    start();
    const int before = int(storedFiles().size());
    dialogs->answerDialog(kCollectSheetName, QStringLiteral("file"));
    open();
    ASSERT_TRUE(held->pending.has_value());
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());
    held->answer({textFile(QStringLiteral("迟到.pdf"))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    settle();
    EXPECT_TRUE(allFiles().isEmpty());
    EXPECT_EQ(int(storedFiles().size()), before);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(CollectTest, TheNewRowIsHandedToTheUploadService)
{
    start();
    signIn();
    files->answers.enqueue({imageFile(QStringLiteral("scan.png"))});
    collect(QStringLiteral("file"));
    ASSERT_TRUE(waitToast(QStringLiteral("已收录")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.fileNames(QStringLiteral("alice")).isEmpty(); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<Attachment> rows = allFiles();
        return rows.size() == 1 && rows[0].remoteUrl.has_value();
    }));
}
