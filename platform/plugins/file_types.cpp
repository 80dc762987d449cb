/*
 * Turns file type groups into the filter strings of a Qt file dialog, one for each group that
 * yields a pattern.
 */
#include "platform/plugins/file_types.h"

namespace plugins {

QStringList nameFiltersFor(const QList<FileTypeGroup> &groups)
{
    QStringList filters;
    for (const FileTypeGroup &group : groups) {
        QStringList patterns;
        for (const QString &ext : group.extensions) {
            QString bare = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
            if (bare.isEmpty())
                continue;
            // The file dialog matches case-sensitively on Linux; PHOTO.JPG is still a picture.
            patterns << QStringLiteral("*.") + bare.toLower() << QStringLiteral("*.") + bare.toUpper();
        }
        // Case variants collapse here: "png" and "PNG" give four patterns, of which *.png and
        // *.PNG remain.
        patterns.removeDuplicates();
        // A group that has only MIME types gives no filter.
        if (patterns.isEmpty())
            continue;
        const QString label = group.label.isEmpty() ? QStringLiteral("文件") : group.label;
        filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

} // namespace plugins
