// Temporary copies of a task's image attachments, named for the share sheet.
#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct Attachment;

struct ShareableFile {
    QString path;
    QString mimeType;
    bool operator==(const ShareableFile &) const = default;
};

// The share-sheet MIME type of an image by its name's extension; anything unknown is JPEG.
QString shareMimeTypeOf(const QString &name);

// One copy per image attachment whose file still exists, in order; what cannot be copied is left out.
QCoro::Task<QList<ShareableFile>> collectAttachmentShareFiles(QList<Attachment> attachments);
