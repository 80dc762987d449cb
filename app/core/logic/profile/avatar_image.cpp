/*
 * Converts pictures to the avatar's Base64 text and back, and runs the picking that leads there. A
 * camera photo and a chosen file both end as a path, whose bytes are read and passed to the same
 * encoder. A cancelled pick and bytes that are no picture both come back as nothing, while an
 * unreadable file throws.
 */
#include "core/logic/profile/avatar_image.h"

#include "core/files/platform_fs_native.h"
#include "core/utils/text_util.h"

#include "platform/async/app_error.h"
#include "platform/plugins/file_picker.h"
#include "platform/plugins/image_picker.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace {

QString jpegBase64(const QImage &square, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "JPG", quality);
    return QString::fromLatin1(jpeg.toBase64());
}

} // namespace

std::optional<QString> encodeAvatarBase64(const QByteArray &bytes, qsizetype maxChars)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return std::nullopt;
    const int side = std::min(image.width(), image.height());
    // The crop is centred on the longer side: 800 × 600 gives side 600, starting at x = 100 and y
    // = 0. The scaling below also enlarges pictures smaller than the avatar.
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side != kAvatarSide)
        square = square.scaled(kAvatarSide, kAvatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency.
    square = square.convertToFormat(QImage::Format_RGB32);
    QString first;
    // Base64 takes four characters for three bytes, so the default limit of 204,800 characters
    // leaves room for a JPEG of 153,600 bytes.
    for (int quality : {80, 66, 52}) {
        QString text = jpegBase64(square, quality);
        if (text.size() <= maxChars)
            return text;
        if (first.isEmpty())
            first = std::move(text);
    }
    return first;
}

std::optional<QByteArray> decodeAvatarBase64(const QString &text)
{
    const QString t = textutil::trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    // Standard alphabet, padded: anything else is not an avatar text.
    static const QRegularExpression base64(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    // The pattern insists on complete groups of four: "QUI=" passes and decodes to "AB", while the
    // unpadded "QUI" is refused.
    if (!base64.match(t).hasMatch())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QCoro::Task<std::optional<QString>> pickAvatarImage(
    plugins::FilePicker &files, plugins::ImagePicker &images, QString source)
{
    std::optional<QString> path;
    if (source == QLatin1String("camera")) {
        plugins::PickImageOptions options;
        options.source = plugins::ImageSource::Camera;
        options.imageQuality = 80;
        options.maxWidth = 1600;
        auto picking = images.pickImage(options);
        path = co_await picking;
    } else {
        plugins::PickFilesOptions options;
        options.type = plugins::PickFileType::Image;
        auto picking = files.pickFiles(options);
        const QStringList chosen = co_await picking;
        // The picker answers with a list, of which only the first file is used.
        if (!chosen.isEmpty())
            path = chosen.front();
    }
    if (!path)
        co_return std::nullopt;
    auto reading = readAttachmentBytes(*path);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        throw AppError(QStringLiteral("无法读取所选图片"));
    co_return encodeAvatarBase64(*bytes);
}
