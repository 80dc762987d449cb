// Saving bytes where the user chooses: the save dialog picks the place, and the bytes are always
// written there (atomically), so success is reported only for bytes that reached the disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class FilePicker;
}

// The chosen path, or nothing when the user cancels. A failed dialog or write throws AppError.
QCoro::Task<std::optional<QString>> saveBytesWithDialog(plugins::FilePicker &picker, QByteArray bytes,
                                                        QString suggestedName, QString mimeType);
