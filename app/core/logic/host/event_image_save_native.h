// Saving the shareable event card (a PNG) where the user chooses.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class FilePicker;
}

// The chosen path, or nothing when the user cancels.
QCoro::Task<std::optional<QString>> saveEventImage(plugins::FilePicker &picker, QByteArray pngBytes, QString name);
