// The size of a local file for the file manager; never fails.
#pragma once

#include <QString>

#include <optional>

std::optional<qint64> probeLocalFileSize(const QString &path);
