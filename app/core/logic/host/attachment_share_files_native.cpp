#include "core/logic/host/attachment_share_files_native.h"

#include "core/db/attachments.h"
#include "core/files/owned_folders.h"
#include "core/utils/text_util.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// The name a user gave an attachment becomes a file name here (the share sheet shows it), so only
// its last path segment is used and nothing can point the copy outside the share folder.
QString plainFileName(const QString &name)
{
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return {};
    return base;
}

// The extension from the last "." on; a name that starts with its only dot has none.
QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot);
}

QList<ShareableFile> copyForSharing(const QList<Attachment> &attachments)
{
    QList<ShareableFile> out;
    QSet<QString> used;
    const QString folder = ownedfs::shareAttachmentsDir();
    for (const Attachment &a : attachments) {
        if (!a.isImage || a.path.isEmpty() || !QFileInfo(a.path).isFile())
            continue;
        QFile source(a.path);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = source.readAll();

        const QString name = plainFileName(a.name);
        const QString ext = extensionOf(name);
        QString base = name.left(name.size() - ext.size());
        if (textutil::isBlank(base))
            base = QStringLiteral("附件");
        QString fileName = base + ext;
        for (int n = 1; used.contains(fileName); ++n)
            fileName = base + QStringLiteral(" (%1)").arg(n) + ext;
        used.insert(fileName);

        const QString target = folder + QLatin1Char('/') + fileName;
        QSaveFile copy(target);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
            continue;
        out.append({target, shareMimeTypeOf(a.name)});
    }
    return out;
}

} // namespace

QString shareMimeTypeOf(const QString &name)
{
    const QString ext = extensionOf(plainFileName(name)).toLower();
    if (ext == QLatin1String(".png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String(".gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String(".webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String(".bmp"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

QCoro::Task<QList<ShareableFile>> collectAttachmentShareFiles(QList<Attachment> attachments)
{
    QFuture<QList<ShareableFile>> future = QtConcurrent::run(copyForSharing, attachments);
    co_return co_await future;
}
