/*
 * Checks the name first, then writes the card on a pool thread so that the caller's thread does
 * not wait on the disk. The worker reports failure as a text, empty for success, and the coroutine
 * turns that text into an AppError after the wait.
 */
#include "core/logic/host/event_share_send_native.h"

#include "core/files/owned_folders.h"
#include "platform/async/app_error.h"

#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
QString saveWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier card
    // intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("无法写入文件：%1").arg(f.errorString());
    return {};
}
} // namespace

QCoro::Task<QString> writeEventShareTempFile(QByteArray bytes, QString name)
{
    // The name is ours, but it becomes a path: keep it a plain file name inside the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        throw AppError(QStringLiteral("文件名无效"));
    const QString path = ownedfs::eventCardsDir() + QLatin1Char('/') + name;
    QFuture<QString> future = QtConcurrent::run(saveWhole, path, bytes);
    const QString error = co_await future;
    if (!error.isEmpty())
        throw AppError(error);
    co_return path;
}
