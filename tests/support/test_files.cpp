#include "support/test_files.h"

#include "support/test_env.h"

#include "core/logic/owned_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString writeOutsideFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testDir() + QStringLiteral("/outside/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QString writeAttachmentFile(const QString &prefix, const QString &stamp, const QString &ext, const QByteArray &bytes)
{
    const QString path = ownedfs::createUniqueFile(ownedfs::attachmentsDir(), prefix, stamp, ext);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QString attachmentTagsJson(const QStringList &tags)
{
    QStringList quoted;
    for (const QString &t : tags)
        quoted << QLatin1Char('"') + t + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace testsupport
