// Saving a Word document where the user chooses.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class FilePicker;
}

inline constexpr const char *kDocxMimeType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// The chosen path, or nothing when the user cancels.
QCoro::Task<std::optional<QString>> saveDocxBytes(plugins::FilePicker &picker, QByteArray bytes, QString name);
