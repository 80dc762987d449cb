// Bringing one file in as an attachment: a photo from the camera or a file the user picks becomes an
// attachment row (not yet inserted) whose bytes are already in the attachment store. No extension
// filter and no size limit apply here; the caller inserts the row.
#pragma once

#include "core/db/attachments.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class FilePicker;
class ImagePicker;
} // namespace plugins

// The row built for a picked file.
struct AttachmentPickResult
{
    AttachmentsCompanion row;

    bool operator==(const AttachmentPickResult &) const = default;
};

// True for names ending, in lower case, in .jpg .jpeg .png .gif .webp .heic or .bmp.
bool isImageName(const QString &name);

// "拍照_" + month, day, "_", hour and minute, each two digits, + ".jpg" (拍照_0503_0905.jpg).
QString cameraPhotoName(const QDateTime &at);

// Copies the bytes into the attachment store and builds the row: the name, the stored path, the image
// flag by name, the task and module item (both written, also when empty), the tags as a JSON array
// ("[]" for none). A failed copy throws.
QCoro::Task<AttachmentsCompanion> importAttachmentBytes(QByteArray bytes, QString name,
    std::optional<qint64> taskId = std::nullopt, std::optional<qint64> moduleItemId = std::nullopt,
    QStringList tags = {});

// Source "camera": a photo at JPEG quality 80, at most 1600 pixels wide, named by cameraPhotoName.
// Any other source: one file of any type from the file picker, under its own name. Nothing chosen
// gives nothing; a failing picker, read or copy throws.
QCoro::Task<std::optional<AttachmentPickResult>> pickAttachment(plugins::FilePicker &files,
    plugins::ImagePicker &images, QString source, std::optional<qint64> taskId = std::nullopt,
    std::optional<qint64> moduleItemId = std::nullopt, QStringList tags = {});
