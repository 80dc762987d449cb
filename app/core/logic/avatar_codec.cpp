/*
 * Decodes the stored avatar strictly: one invalid character rejects the whole text. Whether the
 * bytes form a picture is not checked.
 */
#include "core/logic/avatar_codec.h"

#include "core/utils/text_util.h"

std::optional<QByteArray> decodeAvatarBase64(const QString &text)
{
    const QString trimmed = textutil::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}
