// The attachment store: where an attachment's, a recording's or a shared-in file's bytes live on disk.
// Stored names are generated here; the name a user sees stays in the row.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Writes bytes to a new file in the attachments folder ("a", the epoch milliseconds and the name's
// extension) and returns its full path. A failed write throws AppError.
QCoro::Task<QString> storeAttachmentBytes(QByteArray bytes, QString name);
// The file's bytes, or nothing when it is missing or unreadable.
QCoro::Task<std::optional<QByteArray>> readAttachmentBytes(QString path);
// Deletes the file when it exists inside the application's own folders; every failure is ignored.
void deleteAttachmentFile(const QString &path);
// The picture at path decoded at scale 1, or nothing when there is no readable image.
std::optional<QImage> attachmentImageProvider(const QString &path);

// Moves a finished recording into the recordings folder ("r", the epoch milliseconds and the display
// name's extension, ".m4a" without one) and returns the new path. A recording that is not there (or
// cannot be read or written) throws AppError.
QCoro::Task<QString> storeRecordingFile(QString recordedPath, QString displayName);

// Files shared in from another application.
QCoro::Task<std::optional<QByteArray>> readShareInBytes(QString path);
QCoro::Task<QString> defaultShareInStoreBytes(QByteArray bytes, QString name);
void deleteShareInFile(const QString &path);
