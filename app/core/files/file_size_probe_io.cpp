#include "core/files/file_size_probe_io.h"

#include <QFileInfo>

std::optional<qint64> probeLocalFileSize(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Folders and missing paths give no size; an empty file gives 0.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}
