/*
 * Maps a name's ending, in any letter case, to the upload type; "Scan.JPEG" gives "jpg", while a
 * bare "jpg" without its dot gives nothing.
 */
#include "core/files/uploadable_ext.h"

std::optional<QString> uploadableExtOf(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return QStringLiteral("jpg");
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("png");
    if (lower.endsWith(QLatin1String(".webp")))
        return QStringLiteral("webp");
    if (lower.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("pdf");
    return std::nullopt;
}
