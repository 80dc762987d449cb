// The file selector: the open panel (one or several files), the save panel (a location only; the
// caller writes) and the directory picker.
#pragma once

#include "platform/plugins/file_types.h"
#include "platform/plugins/plugin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {

struct OpenPanelOptions
{
    QList<FileTypeGroup> acceptedTypes;
    QString initialDirectory;
    QString confirmButtonText;

    bool operator==(const OpenPanelOptions &) const = default;
};

struct SavePanelOptions
{
    QList<FileTypeGroup> acceptedTypes;
    QString initialDirectory;
    QString suggestedName;
    QString confirmButtonText;

    bool operator==(const SavePanelOptions &) const = default;
};

struct DirectoryPanelOptions
{
    QString initialDirectory;
    QString confirmButtonText;

    bool operator==(const DirectoryPanelOptions &) const = default;
};

class FileSelector : public Plugin
{
public:
    static constexpr const char *kName = "file_selector";

    // Each returns nothing (or an empty list) when the user cancels.
    virtual QCoro::Task<std::optional<QString>> openFile(OpenPanelOptions options) = 0;
    virtual QCoro::Task<QStringList> openFiles(OpenPanelOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> getSaveLocation(SavePanelOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> getDirectoryPath(DirectoryPanelOptions options) = 0;
};

} // namespace plugins
