// The outdoor photo section, the strip of staged photos with its preview, and the text-recognition
// entry; the strip and the section also as the task edit sheet shows them.
#include "capture_fixture.h"

#include "pages/task_detail/attachment_thumb.h"

#include <QImage>
#include <QVBoxLayout>

using namespace capturetest;

namespace {

// Adds picture files, staged rows and a form-like column to the fixture. A test writes its files,
// wraps them in rows and hands a widget to place(), which starts the app if needed; find() and
// click() then reach the widget by object name.
struct OutdoorPhotoTest : CaptureFixture
{
    // Null until the first place() creates it; afterwards all placed widgets share it. The page is
    // its parent and deletes it.
    QWidget *host = nullptr;

    // Writes a plain one-colour image below the test directory and returns its path. QImage picks
    // the format from the suffix, so a .jpg name really gives a JPEG file.
    QString picture(const QString &name, QSize size = QSize(400, 300), QColor colour = QColor(0x3F, 0x8F, 0xC9))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = testsupport::testDir() + QStringLiteral("/staged/") + name;
        // QImage::save() does not create missing directories and would just return false.
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path);
        return path;
    }
    // The image mark is set by the caller and not derived from the file, so a test can pair it
    // with a missing file or withhold it from a real picture.
    AttachmentsCompanion row(const QString &name, const QString &path, bool image)
    {
        AttachmentsCompanion r = AttachmentsCompanion::insert(name, path);
        r.isImage = image;
        return r;
    }
    // Puts a widget on the page, as a form would.
    template<typename W> W *place(W *widget)
    {
        if (!root)
            start(QSize(390, 844));
        if (!host) {
            host = new QWidget(page);
            host->setObjectName(QStringLiteral("form"));
            new QVBoxLayout(host);
            // A width of 358 with 16 on the left leaves 16 on the right in a window 390 wide.
            host->setGeometry(16, 40, 358, 400);
            host->show();
        }
        // The layout makes the widget a child of the host, which owns it from then on, so callers
        // pass it without a parent.
        host->layout()->addWidget(widget);
        // A widget added to the layout of a visible parent is shown through a queued call, so
        // events have to run before the caller measures or taps it.
        settle();
        return widget;
    }
};

TEST_F(OutdoorPhotoTest, TheSectionReportsTheSourceAndIgnoresTapsWhileBusy)
{
    QStringList picked;
    auto *section = place(new OutdoorPhotoSection([&](QString s) { picked.append(s); }, true, false));
    section->setObjectName(QStringLiteral("edit-outdoor-photo-section"));
    EXPECT_EQ(find(QStringLiteral("outdoor-photo-gallery")), nullptr)
        << "the caller allows the gallery button but this platform's entry offers none";
    auto *button = find<QAbstractButton>(QStringLiteral("outdoor-photo-btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->height(), 42);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("添加现场照片 · 现场活动留档"));
    click(QStringLiteral("outdoor-photo-btn"));
    // With no separate gallery button, the main button itself reports the gallery as its source.
    EXPECT_EQ(picked, QStringList({QStringLiteral("gallery")}));

    section->setBusy(true);
    click(QStringLiteral("outdoor-photo-btn"));
    // The tap above goes through mouse events and this call goes straight to the button; neither
    // may reach the callback while the section is busy.
    button->click();
    EXPECT_EQ(picked.size(), 1) << "busy: taps do nothing";
    section->setBusy(false);
    click(QStringLiteral("outdoor-photo-btn"));
    EXPECT_EQ(picked.size(), 2);
    testsupport::saveScreenshot(host, QStringLiteral("outdoor_photo_section_390x844_light"));
}

TEST_F(OutdoorPhotoTest, RemovingTheMiddleOfThreeReportsItsIndexAndTheKeysFollowThePositions)
{
    QList<AttachmentsCompanion> rows {row(QStringLiteral("一.png"), picture(QStringLiteral("1.png")), true),
        row(QStringLiteral("二.png"), picture(QStringLiteral("2.png")), true),
        row(QStringLiteral("三.png"), picture(QStringLiteral("3.png")), true)};
    QList<int> removed;
    OutdoorStagedPhotoStrip *strip = place(new OutdoorStagedPhotoStrip(rows, [&](int i) { removed.append(i); }));
    for (int i = 0; i < 3; ++i) {
        QWidget *thumb = find(QStringLiteral("outdoor-staged-thumb-") + QString::number(i));
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->size(), QSize(36, 36));
        QWidget *badge = find(QStringLiteral("outdoor-staged-remove-") + QString::number(i));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->size(), QSize(15, 15));
        // The badge sits over the tile's top-right corner, 5 beyond its edges.
        const QRect t = QRect(thumb->mapTo(strip, QPoint(0, 0)), thumb->size());
        // Both rectangles are mapped to the strip so that they can be compared. For a tile at 0,0
        // the right edge is 35, so the badge of 15 ends at 40, starts at 26 and has its top at -5.
        const QRect b = QRect(badge->mapTo(strip, QPoint(0, 0)), badge->size());
        EXPECT_EQ(b.right(), t.right() + 5);
        EXPECT_EQ(b.top(), t.top() - 5);
    }
    const QRect first(find(QStringLiteral("outdoor-staged-thumb-0"))->mapTo(strip, QPoint(0, 0)), QSize(36, 36));
    const QRect second(find(QStringLiteral("outdoor-staged-thumb-1"))->mapTo(strip, QPoint(0, 0)), QSize(36, 36));
    // QRect::right() is the last pixel inside, hence the extra 1: with the first tile at 0 and the
    // second at 42, 42 - 35 - 1 gives 6.
    EXPECT_EQ(second.left() - first.right() - 1, 6) << "tiles 6 apart";
    testsupport::saveScreenshot(host, QStringLiteral("outdoor_strip_390x844_light"));

    click(QStringLiteral("outdoor-staged-remove-1"));
    EXPECT_EQ(removed, QList<int>({1}));
    EXPECT_NE(find(QStringLiteral("outdoor-staged-thumb-2")), nullptr) << "the strip changes nothing itself";

    // The caller removes the row and builds the strip again.
    rows.removeAt(1);
    strip->hide();
    // Taking the strip out of the tree at once matters, because deleteLater() only acts when
    // events run and the old tiles use the same object names as the new ones.
    strip->setParent(nullptr);
    strip->deleteLater();
    settle();
    place(new OutdoorStagedPhotoStrip(rows, [&](int i) { removed.append(i); }));
    EXPECT_EQ(find(QStringLiteral("outdoor-staged-thumb-2")), nullptr);
    ASSERT_NE(find(QStringLiteral("outdoor-staged-thumb-1")), nullptr);
    // The third picture has moved up to position 1, so the names count positions and do not stay
    // with a row.
    EXPECT_EQ(find(QStringLiteral("outdoor-staged-thumb-1"))->accessibleName(), QStringLiteral("三.png"));
}

TEST_F(OutdoorPhotoTest, PicturesAndOtherFilesInTheStripAndThePreview)
{
    const QString photo = picture(QStringLiteral("现场.jpg"), QSize(800, 400));
    const QString gone = testsupport::testDir() + QStringLiteral("/staged/已删除.jpg");
    const QString pdf = writeFile(QStringLiteral("说明.pdf"), "%PDF-1.4\n%%EOF\n");
    // A row counts as a picture only if it is marked as an image and its file still exists; the
    // three checks that follow each break one of these or both.
    EXPECT_TRUE(stagedRowIsPicture(row(QStringLiteral("现场.jpg"), photo, true)));
    EXPECT_FALSE(stagedRowIsPicture(row(QStringLiteral("已删除.jpg"), gone, true))) << "a file gone from disk";
    EXPECT_FALSE(stagedRowIsPicture(row(QStringLiteral("说明.pdf"), pdf, false)));
    EXPECT_FALSE(stagedRowIsPicture(row(QStringLiteral("现场.jpg"), photo, false))) << "not marked as an image";
    const std::optional<QPixmap> thumb = stagedThumbnail(photo, 2.0);
    ASSERT_TRUE(thumb.has_value());
    // The tile is 36 wide and the scale is 2.0, so 72 pixels each way, although the source is 800
    // by 400.
    EXPECT_EQ(thumb->size(), QSize(72, 72)) << "decoded at tile size, cropped to the square";

    place(new OutdoorStagedPhotoStrip(
        {row(QStringLiteral("现场.jpg"), photo, true), row(QStringLiteral("说明.pdf"), pdf, false)}, [](int) {}));

    // A PDF: the file form with its name.
    click(QStringLiteral("outdoor-staged-thumb-1"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("staged-preview")) != nullptr; }));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("staged-preview-name")), QStringLiteral("说明.pdf"));
    EXPECT_EQ(textOf(QStringLiteral("staged-preview-hint")), QStringLiteral("非图片文件 · 保存记录后进附件区管理"));
    EXPECT_EQ(find(QStringLiteral("staged-preview-image")), nullptr);
    EXPECT_EQ(find(QStringLiteral("staged-preview"))->size(), nav->size()) << "the preview takes the whole window";
    QWidget *close = find(QStringLiteral("staged-preview-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry().top(), 8);
    // As right() is the last pixel inside, 1 more is taken off to get the true gap of 10 to the
    // window's edge.
    EXPECT_EQ(find(QStringLiteral("staged-preview"))->width() - close->geometry().right() - 1, 10);
    shot(QStringLiteral("staged_preview_file_390x844_light"));
    click(QStringLiteral("staged-preview-close"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("staged-preview")) == nullptr; }));

    // A picture: fitted, zoomable up to five times, closed by a tap on it.
    click(QStringLiteral("outdoor-staged-thumb-0"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("staged-preview-image")) != nullptr; }));
    settle();
    auto *view = find<AttachmentZoomView>(QStringLiteral("staged-preview-image"));
    ASSERT_NE(view, nullptr);
    view->zoomBy(3, QPointF(100, 100));
    // Two steps of 3 would make 9, so the result of exactly 5 shows the upper limit at work.
    view->zoomBy(3, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(view->scale(), 5.0);
    shot(QStringLiteral("staged_preview_picture_390x844_light"));
    click(QStringLiteral("staged-preview-image"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("staged-preview")) == nullptr; }));

    // A picture gone from disk shows the file form.
    place(new OutdoorStagedPhotoStrip({row(QStringLiteral("已删除.jpg"), gone, true)}, [](int) {}));
    // The first strip is still in the column, so two tiles now share this name and find() could
    // return the wrong one. The newer strip was added later and its tile comes last in the list.
    QList<QWidget *> thumbs = nav->findChildren<QWidget *>(QStringLiteral("outdoor-staged-thumb-0"));
    ASSERT_EQ(thumbs.size(), 2);
    QTest::mouseClick(thumbs.last(), Qt::LeftButton, {}, thumbs.last()->rect().center());
    ASSERT_TRUE(testsupport::waitUntil([this] { return find(QStringLiteral("staged-preview")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("staged-preview-image")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("staged-preview-name")), QStringLiteral("已删除.jpg"));
}

TEST_F(OutdoorPhotoTest, TextRecognitionOnlySaysItIsNotAvailable)
{
    start();
    const int before = int(attachments().size());
    // No target at all, a task with a stage, and a module alone: the target must make no
    // difference to the outcome.
    const struct
    {
        std::optional<qint64> task;
        std::optional<QString> stage;
        std::optional<qint64> module;
    } calls[] = {{}, {12, QStringLiteral("s1"), std::nullopt}, {std::nullopt, std::nullopt, 7}};
    for (const auto &c : calls)
        testsupport::await(showOcrCaptureFlow(page, c.task, c.stage, c.module));
    // Each call is awaited to its end, so one toast per call is already there without any further
    // wait.
    ASSERT_EQ(toasts.shown().size(), 3);
    for (const AppToast::Shown &s : toasts.shown()) {
        EXPECT_EQ(s.message, QStringLiteral("当前平台不支持文字识别"));
        EXPECT_EQ(s.icon, QStringLiteral("info_outline"));
    }
    EXPECT_EQ(int(attachments().size()), before);
    EXPECT_TRUE(dialogs->requests().isEmpty());
}

TEST_F(OutdoorPhotoTest, Screens)
{
    start(QSize(390, 844));
    // A landscape picture, a portrait one in another colour and a file that is no picture, so the
    // shots show both croppings and the file form of a tile.
    const QList<AttachmentsCompanion> rows {row(QStringLiteral("一.png"), picture(QStringLiteral("a.png")), true),
        row(QStringLiteral("二.png"), picture(QStringLiteral("b.png"), QSize(300, 500), QColor(0xE0, 0x9A, 0x3B)), true),
        row(QStringLiteral("说明.pdf"), writeFile(QStringLiteral("说明.pdf"), "%PDF"), false)};
    place(new OutdoorPhotoSection([](QString) {}, true, false));
    place(new OutdoorPhotoSection([](QString) {}, true, true));
    place(new OutdoorStagedPhotoStrip(rows, [](int) {}));
    // The widgets are placed once and stay alive through all four rounds, so the shots also show
    // whether they follow a change of theme. The host keeps its fixed width of 358 in the wide
    // window too.
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(390, 844), QSize(1440, 900)}) {
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
                dark ? AppThemeMode::dark : AppThemeMode::light);
            root->resize(size);
            settle();
            shot(QStringLiteral("outdoor_section_strip_%1x%2_%3")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

} // namespace
