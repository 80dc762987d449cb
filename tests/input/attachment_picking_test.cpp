/*
 * Follows an attachment from raw bytes or a scripted picker into a stored file and a database row,
 * then checks the naming rules for recordings. importAttachmentBytes() and pickAttachment() both
 * give a row whose path leads to the stored bytes, and the tests read that file back to compare.
 * The scripted pickers use up one queued answer for each pick and keep the requests they received,
 * so a test must enqueue before it picks.
 */
#include "core/logic/attachments/attachment_picking.h"
#include "core/files/owned_folders.h"
#include "core/logic/attachments/recording_names.h"

#include "core/qt_print.h"
#include "platform/async/clock.h"
#include "platform/plugins/testing/scripted_file_dialogs.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Replaces a file of the same name, since WriteOnly truncates. The QFile is closed when the
// function returns, so the bytes are on disk before the caller uses the path.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QStringLiteral("/picked/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(AttachmentPicking, ImageNamesAreKnownByTheirEnding)
{
    // Case does not matter and just the last ending counts: a.jpg.txt is a text file, and "jpg"
    // without a dot has no ending at all.
    for (const char *name : {"PHOTO.HEIC", "a.jpg", "b.JPEG", "c.png", "d.gif", "e.webp", "f.bmp"})
        EXPECT_TRUE(isImageName(QString::fromLatin1(name))) << name;
    for (const char *name : {"photo.tiff", "jpg", "a.jpg.txt", "scan.pdf"})
        EXPECT_FALSE(isImageName(QString::fromLatin1(name))) << name;
}

TEST(AttachmentPicking, ImportedBytesBecomeARowWithTheStoredPath)
{
    // The four bytes "jpeg" are no picture, yet the row is marked as an image: the name decides,
    // not the content.
    const AttachmentsCompanion row = testsupport::await(
        importAttachmentBytes("jpeg", QStringLiteral("现场.JPG"), qint64(7), std::nullopt, {"依据", "外出"}));
    EXPECT_EQ(row.name, Value<QString>(QStringLiteral("现场.JPG")));
    ASSERT_TRUE(row.path.present());
    // The row points into the app's own folder, and the stored file keeps the ending as it was
    // written, capitals included.
    EXPECT_TRUE(ownedfs::isInsideOwnedFolder(row.path.value()));
    EXPECT_TRUE(QFileInfo(row.path.value()).fileName().endsWith(QStringLiteral(".JPG")));
    EXPECT_EQ(fileBytes(row.path.value()), QByteArray("jpeg"));
    EXPECT_EQ(row.isImage, Value<bool>(true));
    EXPECT_EQ(row.taskId, Value<std::optional<qint64>>(qint64(7)));
    EXPECT_EQ(row.moduleItemId, Value<std::optional<qint64>>(std::nullopt)) << "written, also when empty";
    EXPECT_EQ(row.tags, Value<QString>(QStringLiteral(R"(["依据","外出"])")));
    EXPECT_TRUE(row.missingRequired().isEmpty());

    // Without tags the column holds an empty JSON list, so a reader can parse it the same way as a
    // filled one.
    const AttachmentsCompanion plain = testsupport::await(importAttachmentBytes("x", QStringLiteral("notes")));
    EXPECT_EQ(plain.tags, Value<QString>(QStringLiteral("[]")));
    EXPECT_EQ(plain.isImage, Value<bool>(false));
}

TEST(AttachmentPicking, TheCameraNamesItsPhotoAndTheFilePickerKeepsTheName)
{
    // The fixed clock makes the photo's name predictable: 3 May, 09:05:07 becomes 0503_0905, with
    // the seconds dropped. ScopedClock holds a pointer to the clock, so the clock is declared
    // first and outlives it.
    async::ManualClock clock(QDateTime(QDate(2026, 5, 3), QTime(9, 5, 7)));
    async::ScopedClock scoped(&clock);
    plugins::ScriptedFilePicker files;
    plugins::ScriptedImagePicker images;

    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::green);
    const QString shot = testsupport::testDir() + QStringLiteral("/shot.jpg");
    ASSERT_TRUE(photo.save(shot, "JPG"));
    // One answer for one pick. Once it is used the queue is empty, which is how the last camera
    // pick of this test comes back as cancelled.
    images.answers.enqueue({shot});
    const auto camera = testsupport::await(pickAttachment(files, images, QStringLiteral("camera"), qint64(3)));
    ASSERT_TRUE(camera.has_value());
    EXPECT_EQ(camera->row.name, Value<QString>(QStringLiteral("拍照_0503_0905.jpg")));
    EXPECT_EQ(camera->row.isImage, Value<bool>(true));
    ASSERT_EQ(images.requests.size(), 1);
    EXPECT_EQ(images.requests[0].source, plugins::ImageSource::Camera);
    EXPECT_EQ(images.requests[0].imageQuality, 80);
    EXPECT_EQ(images.requests[0].maxWidth, 1600);

    // Two files are offered though the request asks for one; the first becomes the row and the
    // second is ignored.
    files.answers.enqueue({writeFile(QStringLiteral("合同.pdf"), "%PDF"), writeFile(QStringLiteral("x.txt"), "x")});
    const auto picked
        = testsupport::await(pickAttachment(files, images, QStringLiteral("gallery"), std::nullopt, qint64(9)));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->row.name, Value<QString>(QStringLiteral("合同.pdf")));
    EXPECT_EQ(fileBytes(picked->row.path.value()), QByteArray("%PDF"));
    EXPECT_EQ(picked->row.moduleItemId, Value<std::optional<qint64>>(qint64(9)));
    EXPECT_EQ(files.pickRequests.at(0).type, plugins::PickFileType::Any);
    EXPECT_FALSE(files.pickRequests.at(0).allowMultiple);

    // Cancelled pickers give nothing.
    EXPECT_EQ(testsupport::await(pickAttachment(files, images, QStringLiteral("camera"))), std::nullopt);
    EXPECT_EQ(testsupport::await(pickAttachment(files, images, QStringLiteral("file"))), std::nullopt);
}

TEST(RecordingNames, ExtensionsLabelsAndNames)
{
    EXPECT_EQ(recordingExtOf(QStringLiteral("a/b/memo.M4A")), QStringLiteral("m4a"));
    EXPECT_TRUE(isRecordingName(QStringLiteral("a/b/memo.M4A")));
    // Three names with a dot but no extension: nothing before the dot, nothing after it, and a dot
    // that belongs to the folder. Each gives an empty string.
    EXPECT_EQ(recordingExtOf(QStringLiteral(".m4a")), QString());
    EXPECT_EQ(recordingExtOf(QStringLiteral("memo.")), QString());
    EXPECT_EQ(recordingExtOf(QStringLiteral("dir.v2/memo")), QString());
    EXPECT_TRUE(isRecordingName(QStringLiteral("x.opus")));
    EXPECT_FALSE(isRecordingName(QStringLiteral("x.mp4")));

    // Minutes are not carried into hours, and seconds get two digits only once there is a minute:
    // 65 is 1 × 60 + 5, shown as 1′05″, and 3661 is 61 × 60 + 1, shown as 61′01″.
    const std::pair<qint64, const char *> labels[]
        = {{0, "0″"}, {45, "45″"}, {59, "59″"}, {60, "1′00″"}, {65, "1′05″"}, {3661, "61′01″"}};
    for (const auto &[seconds, label] : labels)
        EXPECT_EQ(recordingDurationLabel(seconds), QString::fromUtf8(label)) << seconds;

    // Unlike the camera's name, this one includes the seconds, so 09:05:07 gives 090507.
    EXPECT_EQ(
        recordingDisplayName(QDateTime(QDate(2026, 5, 3), QTime(9, 5, 7))), QStringLiteral("录音_0503_090507.m4a"));

    const AttachmentsCompanion cabinet = buildRecordingCompanion("录音_0503_090507.m4a", std::nullopt, "/r/r1.m4a");
    EXPECT_EQ(cabinet.isImage, Value<bool>(false));
    // The field is absent here, whereas the import above writes it with an empty value. Value
    // keeps the two states apart, so present() is the right check, not a comparison with nullopt.
    EXPECT_FALSE(cabinet.moduleItemId.present()) << "no module item: a cabinet file";
    EXPECT_FALSE(cabinet.taskId.present());
    const AttachmentsCompanion meeting = buildRecordingCompanion("录音.m4a", qint64(12), "/r/r2.m4a");
    EXPECT_EQ(meeting.moduleItemId, Value<std::optional<qint64>>(qint64(12)));
    EXPECT_EQ(meeting.path, Value<QString>(QStringLiteral("/r/r2.m4a")));
}
