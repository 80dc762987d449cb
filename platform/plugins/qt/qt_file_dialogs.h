// The file picker, file selector and image picker on QFileDialog. Each dialog is opened window-
// modal on the active window and awaited without a nested event loop.
#pragma once

#include "platform/plugins/file_picker.h"
#include "platform/plugins/file_selector.h"
#include "platform/plugins/image_picker.h"

namespace plugins {

class QtFilePicker final : public FilePicker
{
public:
    QCoro::Task<QStringList> pickFiles(PickFilesOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;
};

class QtFileSelector final : public FileSelector
{
public:
    QCoro::Task<std::optional<QString>> openFile(OpenPanelOptions options) override;
    QCoro::Task<QStringList> openFiles(OpenPanelOptions options) override;
    QCoro::Task<std::optional<QString>> getSaveLocation(SavePanelOptions options) override;
    QCoro::Task<std::optional<QString>> getDirectoryPath(DirectoryPanelOptions options) override;
};

// No camera on a desktop: the camera source throws PlatformException("camera_unavailable").
class QtImagePicker final : public ImagePicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage(PickImageOptions options) override;
};

// Scales and re-encodes the picture at path as the options ask, into the temporary folder;
// returns path itself when no change is asked for. Throws AppError when the picture is unreadable.
QString prepareImage(const QString &path, const PickImageOptions &options);

} // namespace plugins
