/*
 * Asks the picker for a destination, then writes the bytes there on a thread of the global pool,
 * so disk work does not block the awaiting thread. The worker reports through a text, empty for
 * success and a message otherwise, which the coroutine turns into AppError.
 */
#include "core/logic/host/save_bytes_native.h"

#include "platform/async/app_error.h"
#include "platform/plugins/file_picker.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
QString writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("无法保存文件：%1").arg(f.errorString());
    if (f.write(bytes) != bytes.size()) {
        // QSaveFile writes to a temporary file that only commit() renames over path, so giving up
        // here leaves an earlier file as it was.
        f.cancelWriting();
        return QStringLiteral("无法保存文件：%1").arg(f.errorString());
    }
    if (!f.commit())
        return QStringLiteral("无法保存文件：%1").arg(f.errorString());
    return {};
}
} // namespace

QCoro::Task<std::optional<QString>> saveBytesWithDialog(plugins::FilePicker &picker, QByteArray bytes,
                                                        QString suggestedName, QString mimeType)
{
    plugins::SaveFileOptions options;
    options.fileName = suggestedName;
    options.mimeType = mimeType;
    const QString ext = QFileInfo(suggestedName).suffix();
    if (!ext.isEmpty())
        options.allowedExtensions = {ext};
    // The dialog only chooses the place; the bytes are written below, whatever is already there.
    auto chosenTask = picker.saveFile(options);
    const std::optional<QString> chosen = co_await std::move(chosenTask);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    const QString path = *chosen;
    // run() copies path and bytes for the worker, which therefore holds no reference into this
    // coroutine's frame.
    QFuture<QString> future = QtConcurrent::run(writeAtomically, path, bytes);
    const QString error = co_await future;
    if (!error.isEmpty())
        throw AppError(error);
    co_return path;
}
