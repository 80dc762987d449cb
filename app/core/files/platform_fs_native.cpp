/*
 * Stores, reads and deletes the bytes behind attachments, recordings and shared-in files. The
 * storing and whole-file reading coroutines hand the disk work to Qt's thread pool and resume with
 * its result, while deletion and picture decoding block the calling thread. A store picks folder,
 * extension and time stamp before leaving the caller's thread. Workers report failure as text in a
 * WriteResult, which the waiting coroutine turns into an AppError. Deletion goes through one check
 * that limits it to owned folders.
 */
#include "core/files/platform_fs_native.h"

#include "core/files/owned_folders.h"
#include "platform/async/app_error.h"
#include "platform/async/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Result carried back from a worker thread. Callers look at error alone: when it is empty, path
// names the finished file.
struct WriteResult {
    QString path;
    QString error;
};

WriteResult writeNewFile(const QString &dir, const QString &prefix, const QString &stamp, const QString &ext,
                         const QByteArray &bytes)
{
    try {
        const QString path = ownedfs::createUniqueFile(dir, prefix, stamp, ext);
        QFile f(path);
        // A short write counts as a failure, and the flush forces buffered bytes out so that a
        // late disk error is still noticed before success is reported.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
            // The text is taken before close(), which resets the error string.
            const QString err = f.errorString();
            f.close();
            // The unique file exists by now, so a failed write must remove it or a partial file
            // would stay behind.
            QFile::remove(path);
            return {{}, QStringLiteral("无法写入文件：%1").arg(err)};
        }
        return {path, {}};
    } catch (const AppError &e) {
        return {{}, e.message()};
    }
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString millisNow()
{
    return QString::number(async::Clock::current().nowMs());
}

void deleteOwnedFile(const QString &path)
{
    if (!ownedfs::isInsideOwnedFolder(path)) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            qDebug() << "[files] not deleting a file outside the application's folders";
        return;
    }
    QFileInfo info(path);
    // isFile() follows links, so a link whose target is gone needs the second test. Removing a
    // link leaves its target in place.
    if (info.isFile() || info.isSymLink())
        QFile::remove(path);
}

WriteResult moveRecording(const QString &recordedPath, const QString &dir, const QString &stamp, const QString &ext)
{
    // A row pointing at nothing would read as a saved memo: a missing recording is a failure.
    if (!QFileInfo(recordedPath).isFile())
        return {{}, QStringLiteral("录音文件不存在")};
    auto bytes = readWhole(recordedPath);
    if (!bytes)
        return {{}, QStringLiteral("无法读取录音文件")};
    WriteResult w = writeNewFile(dir, QStringLiteral("r"), stamp, ext, *bytes);
    // The source goes last, once the copy is complete, so a failed write leaves the recording
    // where it was. A source outside the owned folders is kept, which makes the move a copy.
    if (w.error.isEmpty())
        deleteOwnedFile(recordedPath);
    return w;
}

} // namespace

QCoro::Task<QString> storeAttachmentBytes(QByteArray bytes, QString name)
{
    const QString dir = ownedfs::attachmentsDir();
    const QString ext = ownedfs::safeExtension(name);
    const QString stamp = millisNow();
    QFuture<WriteResult> future = QtConcurrent::run(writeNewFile, dir, QString(QStringLiteral("a")), stamp, ext, bytes);
    const WriteResult r = co_await future;
    if (!r.error.isEmpty())
        throw AppError(r.error);
    co_return r.path;
}

QCoro::Task<std::optional<QByteArray>> readAttachmentBytes(QString path)
{
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(readWhole, path);
    co_return co_await future;
}

void deleteAttachmentFile(const QString &path)
{
    deleteOwnedFile(path);
}

std::optional<QImage> attachmentImageProvider(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QImageReader reader(path);
    // Applies the orientation stored in the picture's metadata, so that a photo taken sideways
    // comes out upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Qt gives a picture whose base name ends in "@2x" a ratio of 2; resetting it keeps the
    // logical size equal to the pixel size.
    image.setDevicePixelRatio(1.0);
    return image;
}

QCoro::Task<QString> storeRecordingFile(QString recordedPath, QString displayName)
{
    QString ext = ownedfs::safeExtension(displayName);
    // The default carries its dot, as the extension is passed on to the file name as it is.
    if (ext.isEmpty())
        ext = QStringLiteral(".m4a");
    const QString dir = ownedfs::recordingsDir();
    const QString stamp = millisNow();
    QFuture<WriteResult> future = QtConcurrent::run(moveRecording, recordedPath, dir, stamp, ext);
    const WriteResult r = co_await future;
    if (!r.error.isEmpty())
        throw AppError(r.error);
    co_return r.path;
}

QCoro::Task<std::optional<QByteArray>> readShareInBytes(QString path)
{
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(readWhole, path);
    co_return co_await future;
}

QCoro::Task<QString> defaultShareInStoreBytes(QByteArray bytes, QString name)
{
    const QString dir = ownedfs::shareInDir();
    const QString ext = ownedfs::safeExtension(name);
    // Milliseconds scaled by 1000, so 1700000000123 becomes 1700000000123000 and the last three
    // digits are zero.
    const QString stamp = QString::number(async::Clock::current().now().toMSecsSinceEpoch() * 1000);
    QFuture<WriteResult> future = QtConcurrent::run(writeNewFile, dir, QString(QStringLiteral("in")), stamp, ext, bytes);
    const WriteResult r = co_await future;
    if (!r.error.isEmpty())
        throw AppError(r.error);
    co_return r.path;
}

void deleteShareInFile(const QString &path)
{
    deleteOwnedFile(path);
}
