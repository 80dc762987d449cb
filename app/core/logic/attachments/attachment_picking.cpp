/*
 * Turns a camera photo or a picked file into an attachment row that is ready to insert.
 * pickAttachment gets a path from one of the two pickers, reads the bytes through readPicked and
 * passes them with a display name to importAttachmentBytes. That step stores the bytes first and
 * builds the row around the resulting path, so a failed store produces no row. Backing out of a
 * picker is an empty result, whereas failures travel as exceptions.
 */
#include "core/logic/attachments/attachment_picking.h"

#include "core/files/platform_fs_native.h"
#include "core/utils/json_util.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"

#include <QFileInfo>

namespace {

// Turns the store's empty answer for an unreadable file into an AppError, so that it cannot be
// mistaken for a cancelled pick.
QCoro::Task<QByteArray> readPicked(QString path)
{
    auto reading = readAttachmentBytes(path);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        throw AppError(QStringLiteral("无法读取所选文件"));
    co_return *bytes;
}

} // namespace

bool isImageName(const QString &name)
{
    const QString lower = name.toLower();
    // Wider than the upload list: "a.gif" is shown as an image, yet uploadableExtOf gives nothing
    // for it.
    for (const char *ext : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".heic", ".bmp"}) {
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    }
    return false;
}

QString cameraPhotoName(const QDateTime &at)
{
    return QStringLiteral("拍照_") + at.toString(QStringLiteral("MMdd_HHmm")) + QStringLiteral(".jpg");
}

QCoro::Task<AttachmentsCompanion> importAttachmentBytes(
    QByteArray bytes, QString name, std::optional<qint64> taskId, std::optional<qint64> moduleItemId, QStringList tags)
{
    auto storing = storeAttachmentBytes(bytes, name);
    const QString path = co_await storing;
    AttachmentsCompanion row = AttachmentsCompanion::insert(name, path);
    row.isImage = isImageName(name);
    row.taskId = taskId;
    row.moduleItemId = moduleItemId;
    Json list = Json::array();
    // The tags "a" and "b" become the text ["a","b"], the form parseAttachmentTags reads back.
    for (const QString &tag : tags)
        list.push_back(jsonutil::toStd(tag));
    row.tags = jsonutil::dump(list);
    co_return row;
}

QCoro::Task<std::optional<AttachmentPickResult>> pickAttachment(plugins::FilePicker &files,
    plugins::ImagePicker &images, QString source, std::optional<qint64> taskId, std::optional<qint64> moduleItemId,
    QStringList tags)
{
    QByteArray bytes;
    QString name;
    if (source == QLatin1String("camera")) {
        plugins::PickImageOptions options;
        options.source = plugins::ImageSource::Camera;
        options.imageQuality = 80;
        options.maxWidth = 1600;
        auto picking = images.pickImage(options);
        const std::optional<QString> path = co_await picking;
        if (!path)
            co_return std::nullopt;
        auto reading = readPicked(*path);
        bytes = co_await reading;
        // The photo is named by the clock after its bytes are read, not by the name of the
        // camera's file.
        name = cameraPhotoName(async::Clock::current().now());
    } else {
        plugins::PickFilesOptions options;
        options.type = plugins::PickFileType::Any;
        auto picking = files.pickFiles(options);
        const QStringList chosen = co_await picking;
        if (chosen.isEmpty())
            co_return std::nullopt;
        // If the picker returns several paths, the first is imported and the others are ignored.
        auto reading = readPicked(chosen.front());
        bytes = co_await reading;
        name = QFileInfo(chosen.front()).fileName();
    }
    auto building = importAttachmentBytes(bytes, name, taskId, moduleItemId, tags);
    AttachmentsCompanion row = co_await building;
    co_return AttachmentPickResult {std::move(row)};
}
