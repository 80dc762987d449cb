/*
 * Plays the user's part in the file dialogs. A call first records its options, then takes the next
 * answer from its object's queue and shapes it as the real dialog would. Saving bytes and
 * preparing images do real work on disk, so answers for those must be usable paths.
 */
#include "platform/plugins/testing/scripted_file_dialogs.h"

#include "platform/channels/channel_errors.h"
#include "platform/plugins/qt/qt_file_dialogs.h"

#include <QSaveFile>

namespace plugins {

namespace {

// Takes one answer off the queue per dialog, so the order of calls decides who gets which answer.
// An empty queue reads as a cancel and does not fail.
QStringList nextAnswer(QQueue<QStringList> &answers)
{
    return answers.isEmpty() ? QStringList() : answers.dequeue();
}

std::optional<QString> firstOf(const QStringList &paths)
{
    if (paths.isEmpty() || paths.first().isEmpty())
        return std::nullopt;
    return paths.first();
}

} // namespace

QCoro::Task<QStringList> ScriptedFilePicker::pickFiles(PickFilesOptions options)
{
    pickRequests.append(options);
    QStringList answer = nextAnswer(answers);
    // A single-file dialog cannot return two paths, so the answer {a, b} is cut to {a}.
    if (!options.allowMultiple && answer.size() > 1)
        answer = answer.mid(0, 1);
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::saveFile(SaveFileOptions options)
{
    saveRequests.append(options);
    const auto path = firstOf(nextAnswer(answers));
    // A cancel or empty bytes writes nothing; the path is still returned in the second case.
    if (path && !options.bytes.isEmpty()) {
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(options.bytes) != options.bytes.size() || !file.commit())
            throw channels::PlatformException(
                QStringLiteral("write_failed"), QStringLiteral("保存文件失败：%1").arg(file.errorString()));
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> ScriptedFileSelector::openFile(OpenPanelOptions options)
{
    openRequests.append(options);
    co_return firstOf(nextAnswer(answers));
}

QCoro::Task<QStringList> ScriptedFileSelector::openFiles(OpenPanelOptions options)
{
    openRequests.append(options);
    co_return nextAnswer(answers);
}

QCoro::Task<std::optional<QString>> ScriptedFileSelector::getSaveLocation(SavePanelOptions options)
{
    saveRequests.append(options);
    co_return firstOf(nextAnswer(answers));
}

QCoro::Task<std::optional<QString>> ScriptedFileSelector::getDirectoryPath(DirectoryPanelOptions options)
{
    directoryRequests.append(options);
    co_return firstOf(nextAnswer(answers));
}

QCoro::Task<std::optional<QString>> ScriptedImagePicker::pickImage(PickImageOptions options)
{
    requests.append(options);
    // The request is already recorded at this point, but no answer has been taken, so the queue
    // still serves the next call.
    if (options.source == ImageSource::Camera && !cameraAvailable)
        throw channels::PlatformException(
            QStringLiteral("camera_unavailable"), QStringLiteral("当前设备没有可用的相机"));
    const auto path = firstOf(nextAnswer(answers));
    if (!path)
        co_return std::nullopt;
    // Uses the real picker's function: with a size or quality set, the answer must name a readable
    // picture, or this throws.
    co_return prepareImage(*path, options);
}

} // namespace plugins
