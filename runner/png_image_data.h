// The image a drag or the clipboard carries, as PNG bytes: PNG data as it is, any other image the
// image readers decode (TIFF, JPEG, BMP, Qt's own image) encoded as PNG.
#pragma once

#include <QByteArray>

#include <optional>

class QMimeData;

std::optional<QByteArray> pngImageData(const QMimeData *mime);
