// The profile avatar as text: a picked picture becomes a centred square of 512 × 512 pixels, encoded
// as JPEG and then as Base64 of at most 204,800 characters (qualities 80, 66 and 52 are tried).
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {
class FilePicker;
class ImagePicker;
} // namespace plugins

inline constexpr int kAvatarSide = 512;
inline constexpr qsizetype kAvatarMaxBase64 = 204800;

// The avatar text of a picture in any format the image readers know; nothing for bytes that are no
// picture. When even quality 52 is longer than maxChars, the quality-80 text is the result.
std::optional<QString> encodeAvatarBase64(const QByteArray &bytes, qsizetype maxChars = kAvatarMaxBase64);
// The bytes of an avatar text; nothing for a blank text or one that is not valid Base64.
std::optional<QByteArray> decodeAvatarBase64(const QString &text);

// Source "camera": a photo at JPEG quality 80, at most 1600 pixels wide; any other source: one image
// file from the file picker. Nothing picked, or no picture, gives nothing; a failing picker or read
// throws.
QCoro::Task<std::optional<QString>> pickAvatarImage(
    plugins::FilePicker &files, plugins::ImagePicker &images, QString source);
