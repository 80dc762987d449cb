// The file picker: choose files to bring in (attachments, a backup to import) and save bytes where
// the user chooses (Word documents, pictures, backups).
#pragma once

#include "platform/plugins/plugin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {

enum class PickFileType { Any, Image, Custom };

struct PickFilesOptions
{
    QString dialogTitle;
    PickFileType type = PickFileType::Any;
    // For Custom: extensions without dots ("tvbak").
    QStringList allowedExtensions;
    bool allowMultiple = false;
    QString initialDirectory;

    bool operator==(const PickFilesOptions &) const = default;
};

struct SaveFileOptions
{
    QString dialogTitle;
    QString fileName;
    QString mimeType;
    QStringList allowedExtensions;
    QString initialDirectory;
    // Written to the chosen file (atomically) when not empty.
    QByteArray bytes;

    bool operator==(const SaveFileOptions &) const = default;
};

class FilePicker : public Plugin
{
public:
    static constexpr const char *kName = "file_picker";

    // The chosen files' full paths; empty when the user cancels.
    virtual QCoro::Task<QStringList> pickFiles(PickFilesOptions options) = 0;
    // The chosen path, or nothing when the user cancels. A failed write of the bytes throws AppError.
    virtual QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) = 0;
};

} // namespace plugins
