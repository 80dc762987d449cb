/*
 * Creates the application's folders, decides whether a path lies inside one of them, and names new
 * files. The containment check compares canonical paths on both sides, and asking for the folder
 * list creates the folders, so their roots can be resolved. safeExtension and createUniqueFile
 * work on names and directories given by the caller and do not consult that check.
 */
#include "core/files/owned_folders.h"

#include "platform/async/app_error.h"
#include "platform/paths/standard_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ownedfs {

namespace {
QString ensureDir(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

bool isAsciiAlnum(QChar c)
{
    // Plain ranges, because QChar's own letter test would also accept non-ASCII letters.
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The canonical form of a path that may not exist yet: its nearest existing ancestor resolved,
// the rest appended.
QString canonicalOf(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString parent = info.absolutePath();
    // The root is its own parent; stopping here ends the recursion.
    if (parent == info.absoluteFilePath())
        return {};
    // With /d/a existing but /d/a/x missing, /d/a/x/f.txt becomes the canonical form of /d/a plus
    // /x/f.txt.
    const QString parentCanonical = canonicalOf(parent);
    return parentCanonical.isEmpty() ? QString() : parentCanonical + QLatin1Char('/') + info.fileName();
}
} // namespace

QString attachmentsDir()
{
    return ensureDir(paths::documentsDirectory() + QStringLiteral("/attachments"));
}
QString recordingsDir()
{
    return ensureDir(paths::documentsDirectory() + QStringLiteral("/recordings"));
}
QString shareInDir()
{
    return ensureDir(paths::documentsDirectory() + QStringLiteral("/share_in"));
}
QString shareAttachmentsDir()
{
    return ensureDir(paths::temporaryDirectory() + QStringLiteral("/share_attachments"));
}
QString eventCardsDir()
{
    return ensureDir(paths::temporaryDirectory() + QStringLiteral("/event_cards"));
}

QString cloudCopiesDir()
{
    return ensureDir(paths::temporaryDirectory() + QStringLiteral("/cloud_copies"));
}

QStringList ownedFolders()
{
    return {attachmentsDir(), recordingsDir(), shareInDir(), shareAttachmentsDir(), eventCardsDir(), cloudCopiesDir()};
}

bool isInsideOwnedFolder(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("data:")))
        return false;
    const QString target = canonicalOf(path);
    if (target.isEmpty())
        return false;
    for (const QString &folder : ownedFolders()) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps a sibling such as attachments2 from matching attachments, and
        // excludes the folder itself.
        if (!root.isEmpty() && target.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString safeExtension(const QString &name)
{
    const QString base = name.section(QLatin1Char('/'), -1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot (0): "a.tar.gz" goes on to give ".gz", ".profile" gives
    // nothing.
    if (dot <= 0)
        return {};
    const QString ext = base.mid(dot + 1);
    if (ext.isEmpty() || ext.size() > 10)
        return {};
    for (QChar c : ext) {
        if (!isAsciiAlnum(c))
            return {};
    }
    return QLatin1Char('.') + ext;
}

QString createUniqueFile(const QString &dir, const QString &prefix, const QString &stamp, const QString &ext)
{
    ensureDir(dir);
    for (int n = 0; n < 1000; ++n) {
        const QString name = prefix + stamp + (n == 0 ? QString() : QStringLiteral("-%1").arg(n)) + ext;
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        // NewOnly checks and creates in one step, so two callers cannot both obtain the same name.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // An existing path means a clash, so the next suffix is tried, "-1" up to "-999";
        // otherwise another name would not help.
        if (!QFileInfo::exists(path))
            throw AppError(QStringLiteral("无法写入文件：%1").arg(f.errorString()));
    }
    throw AppError(QStringLiteral("无法写入文件"));
}

} // namespace ownedfs
