// The avatar as it is stored: Base64 text of a JPEG picture, or the empty text.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The picture's bytes; nothing when the trimmed text is empty or is not valid Base64. Never fails.
std::optional<QByteArray> decodeAvatarBase64(const QString &text);
