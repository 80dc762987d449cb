// Test doubles of the dialogs: each answers from a queue that the test fills beforehand and records
// the options it was asked with. An empty answer (or an empty queue) is the user cancelling.
//
//   auto picker = std::make_shared<plugins::ScriptedFilePicker>();
//   picker->answers.enqueue({path});        // the next dialog picks path
//   ... picker->pickRequests.size() == 1
#pragma once

#include "platform/plugins/file_picker.h"
#include "platform/plugins/file_selector.h"
#include "platform/plugins/image_picker.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace plugins {

class ScriptedFilePicker final : public FilePicker
{
public:
    // One answer per dialog, in order; saveFile takes the first path of its answer and, like the
    // real dialog, writes the bytes there.
    QQueue<QStringList> answers;
    QList<PickFilesOptions> pickRequests;
    QList<SaveFileOptions> saveRequests;

    QCoro::Task<QStringList> pickFiles(PickFilesOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;
};

class ScriptedFileSelector final : public FileSelector
{
public:
    QQueue<QStringList> answers;
    QList<OpenPanelOptions> openRequests;
    QList<SavePanelOptions> saveRequests;
    QList<DirectoryPanelOptions> directoryRequests;

    QCoro::Task<std::optional<QString>> openFile(OpenPanelOptions options) override;
    QCoro::Task<QStringList> openFiles(OpenPanelOptions options) override;
    QCoro::Task<std::optional<QString>> getSaveLocation(SavePanelOptions options) override;
    QCoro::Task<std::optional<QString>> getDirectoryPath(DirectoryPanelOptions options) override;
};

class ScriptedImagePicker final : public ImagePicker
{
public:
    // A path answer goes through the same scaling as the real picker.
    QQueue<QStringList> answers;
    QList<PickImageOptions> requests;
    bool cameraAvailable = true;

    QCoro::Task<std::optional<QString>> pickImage(PickImageOptions options) override;
};

} // namespace plugins
