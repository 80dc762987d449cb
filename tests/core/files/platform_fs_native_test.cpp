/*
 * Exercises the file stores against real files: attachments, recordings, shared-in documents, the
 * event share card, copies made for sharing and the size probe. Asynchronous calls are run to
 * their end by testsupport::await, while deletes, the size probe and the image provider are called
 * directly. Failure has several forms here: reads and probes give an empty optional, a failed
 * store throws AppError through await, and a refused delete leaves the file where it was.
 */
#include "core/logic/host/event_share_send_native.h"
#include "core/files/owned_folders.h"
#include "core/files/platform_fs_native.h"
#include "core/files/file_size_probe_io.h"
#include "platform/async/app_error.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QString writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open does not create folders, so the parent has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
} // namespace

// The given name contributes at most its last extension: "report.tar.gz" keeps ".gz" and
// "photo.JPG" keeps its capitals. A leading dot does not start an extension, and one with blanks
// or eleven letters is dropped.
TEST(AttachmentStore, StoredNamesAreGeneratedWithASafeExtension)
{
    struct Case {
        const char *name;
        const char *pattern;
    } cases[] = {
        {"photo.JPG", "^a\\d+(-\\d+)?\\.JPG$"},
        {"README", "^a\\d+(-\\d+)?$"},
        {".png", "^a\\d+(-\\d+)?$"},
        {"../../etc/passwd", "^a\\d+(-\\d+)?$"},
        {"report.tar.gz", "^a\\d+(-\\d+)?\\.gz$"},
        {"weird.ext with space", "^a\\d+(-\\d+)?$"},
        {"long.abcdefghijk", "^a\\d+(-\\d+)?$"},
    };
    for (const auto &c : cases) {
        const QString path = testsupport::await(storeAttachmentBytes("x", QString::fromUtf8(c.name)));
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), ownedfs::attachmentsDir()) << c.name;
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(info.fileName()).hasMatch())
            << c.name << " -> " << info.fileName().toStdString();
    }
}

TEST(AttachmentStore, TwoFilesInOneMillisecondNeverReplaceEachOther)
{
    QStringList paths;
    // Each round stores different bytes under the same given name, so a reused path would lose an
    // earlier file's content.
    for (int i = 0; i < 20; ++i)
        paths << testsupport::await(storeAttachmentBytes(QByteArray::number(i), QStringLiteral("scan.png")));
    paths.removeDuplicates();
    // removeDuplicates keeps the first of equal entries in order, so with 20 left, index i still
    // belongs to the bytes of round i. The assertion also guards the indexing below.
    ASSERT_EQ(paths.size(), 20);
    for (int i = 0; i < 20; ++i) {
        QFile f(paths[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray::number(i));
    }
}

TEST(AttachmentStore, ReadGivesBytesOrNothing)
{
    const QString path = testsupport::await(storeAttachmentBytes("hello", QStringLiteral("a.txt")));
    EXPECT_EQ(testsupport::await(readAttachmentBytes(path)), std::optional<QByteArray>("hello"));
    EXPECT_EQ(testsupport::await(readAttachmentBytes(path + QStringLiteral(".gone"))), std::nullopt);
    EXPECT_EQ(testsupport::await(readAttachmentBytes(QString())), std::nullopt);
}

TEST(AttachmentStore, DeletesOnlyInsideTheApplicationsOwnFolders)
{
    const QString own = testsupport::await(storeAttachmentBytes("x", QStringLiteral("a.txt")));
    const QString outside = writeFile(testsupport::testDir() + QStringLiteral("/elsewhere/keep.txt"), "keep");
    // As text this path begins with the attachments folder, so a plain prefix comparison would
    // accept it. It has to be resolved before it is judged.
    const QString climbing = ownedfs::attachmentsDir() + QStringLiteral("/../../elsewhere/keep.txt");
    const QString link = ownedfs::attachmentsDir() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(outside, link));

    deleteAttachmentFile(climbing);
    deleteAttachmentFile(outside);
    deleteAttachmentFile(QString());
    deleteAttachmentFile(QStringLiteral("data:image/png;base64,AAAA"));
    deleteAttachmentFile(ownedfs::attachmentsDir());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(ownedfs::attachmentsDir()).isDir());

    // A link inside our folder that points out resolves outside, so its target stays.
    deleteAttachmentFile(link);
    EXPECT_TRUE(QFileInfo::exists(outside));

    // The counterpart to the refusals: a delete that did nothing at all would pass each check
    // above but fails here.
    deleteAttachmentFile(own);
    EXPECT_FALSE(QFileInfo::exists(own));
    deleteAttachmentFile(own); // already gone: nothing happens
}

TEST(AttachmentStore, ImageProviderDecodesAtScaleOne)
{
    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QString path = testsupport::testDir() + QStringLiteral("/p.png");
    ASSERT_TRUE(img.save(path));
    auto decoded = attachmentImageProvider(path);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(4, 3));
    // A ratio of 1.0 keeps the logical size equal to the pixel size.
    EXPECT_EQ(decoded->devicePixelRatio(), 1.0);
    EXPECT_FALSE(attachmentImageProvider(path + QStringLiteral("x")).has_value());
}

TEST(RecordingStore, MovesTheRecordingIntoItsFolder)
{
    const QString tmp = writeFile(ownedfs::recordingsDir() + QStringLiteral("/pending.tmp"), "pcm");
    const QString stored = testsupport::await(storeRecordingFile(tmp, QStringLiteral("会议录音")));
    EXPECT_TRUE(stored.endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(QFileInfo(stored).fileName().startsWith(QLatin1Char('r')));
    // The temporary file must be gone, so a call consumes its source. The last check relies on
    // this by passing the same path again.
    EXPECT_FALSE(QFileInfo::exists(tmp));
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("pcm"));

    // A recording that is gone is a failure, not a path to nothing.
    EXPECT_THROW(testsupport::await(storeRecordingFile(tmp, QStringLiteral("x.wav"))), AppError);
}

TEST(ShareInStore, StoresUnderInPrefixAndDeletesOnlyItsOwn)
{
    const QString path = testsupport::await(defaultShareInStoreBytes("doc", QStringLiteral("合同.pdf")));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("in")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(testsupport::await(readShareInBytes(path)), std::optional<QByteArray>("doc"));
    deleteShareInFile(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(testsupport::await(readShareInBytes(path)), std::nullopt);
}

// Unlike in the attachment store, equal names lead to one path here, so a path handed out earlier
// shows the newer bytes after the next write. A name with a folder part is refused with AppError
// rather than cut down to its last part.
TEST(EventShareFile, ReplacesAnEarlierCardAndRefusesPathsInTheName)
{
    const QString first = testsupport::await(writeEventShareTempFile("one", QStringLiteral("card.png")));
    const QString second = testsupport::await(writeEventShareTempFile("two", QStringLiteral("card.png")));
    EXPECT_EQ(first, second);
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("two"));
    EXPECT_THROW(testsupport::await(writeEventShareTempFile("x", QStringLiteral("../evil.png"))), AppError);
}

TEST(FileSizeProbe, SizeOrNothing)
{
    const QString path = writeFile(testsupport::testDir() + QStringLiteral("/s.bin"), QByteArray(1234, 'x'));
    EXPECT_EQ(probeLocalFileSize(path), std::optional<qint64>(1234));
    EXPECT_EQ(probeLocalFileSize(path + QStringLiteral("x")), std::nullopt);
    // A folder exists but is no file to measure, so it gives nothing, just like a missing path.
    EXPECT_EQ(probeLocalFileSize(testsupport::testDir()), std::nullopt);
}

#include "core/db/attachments.h"
#include "core/logic/host/attachment_share_files_native.h"

namespace {
Attachment imageAt(const QString &name, const QString &path, bool isImage = true)
{
    Attachment a;
    a.name = name;
    a.path = path;
    a.isImage = isImage;
    return a;
}
} // namespace

TEST(ShareCopies, NamesAreMadeUniqueAndTypesFollowTheExtension)
{
    // One source with three plain bytes serves nearly the whole list, so the expected names and
    // types cannot come from the content.
    const QString src = writeFile(testsupport::testDir() + QStringLiteral("/src.bin"), "img");
    const QList<Attachment> input = {
        imageAt(QStringLiteral("scan.png"), src),
        imageAt(QStringLiteral("scan.png"), src),
        imageAt(QStringLiteral("scan.png"), src),
        imageAt(QStringLiteral("photo.heic"), src),
        imageAt(QStringLiteral(".png"), src),
        imageAt(QStringLiteral("notes.txt"), src, /*isImage=*/false),
        imageAt(QStringLiteral("gone.png"), src + QStringLiteral(".missing")),
        imageAt(QStringLiteral("../../escape.png"), src),
    };
    const auto files = testsupport::await(collectAttachmentShareFiles(input));
    QStringList names, types;
    for (const auto &f : files) {
        names << QFileInfo(f.path).fileName();
        types << f.mimeType;
        EXPECT_EQ(QFileInfo(f.path).absolutePath(), ownedfs::shareAttachmentsDir());
    }
    // Eight entries go in and six come out, in input order: notes.txt is no image and gone.png has
    // no source file. Repeats are numbered before the extension, and "../../escape.png" loses its
    // folders.
    EXPECT_EQ(names, (QStringList{"scan.png", "scan (1).png", "scan (2).png", "photo.heic", ".png", "escape.png"}));
    // "photo.heic" is given image/jpeg, and so is ".png", whose leading dot does not count as
    // starting an extension.
    EXPECT_EQ(types, (QStringList{"image/png", "image/png", "image/png", "image/jpeg", "image/jpeg", "image/png"}));
}
