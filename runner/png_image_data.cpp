/*
 * Looks for an image in mime data and stops at the first source that yields bytes: ready PNG, then
 * Qt's own image, then the other listed image formats.
 */
#include "png_image_data.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

namespace {

std::optional<QByteArray> encodePng(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> pngImageData(const QMimeData *mime)
{
    if (!mime)
        return std::nullopt;
    const QString png = QStringLiteral("image/png");
    if (mime->hasFormat(png)) {
        QByteArray bytes = mime->data(png);
        if (!bytes.isEmpty())
            return bytes;
    }
    if (mime->hasImage()) {
        if (auto bytes = encodePng(qvariant_cast<QImage>(mime->imageData())))
            return bytes;
    }
    // A format that does not decode gives a null image, which encodePng turns into nothing, so the
    // search goes on. PNG is skipped, as its bytes were already found empty above.
    for (const QString &format : mime->formats()) {
        if (!format.startsWith(QLatin1String("image/")) || format == png)
            continue;
        if (auto bytes = encodePng(QImage::fromData(mime->data(format))))
            return bytes;
    }
    return std::nullopt;
}
