/*
 * Puts test bytes on disk and reads ZIP entries back. The writers return a path once their QFile
 * has gone out of scope, so the bytes are flushed by then. writeOutsideFile needs a running test,
 * since testDir() is empty between tests.
 */
#include "support/test_files.h"

#include "support/test_env.h"

#include "core/files/owned_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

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

// Tags go in unescaped, so they must hold no quote or backslash: a and b give ["a","b"], and an
// empty list gives [].
QString attachmentTagsJson(const QStringList &tags)
{
    QStringList quoted;
    for (const QString &t : tags)
        quoted << QLatin1Char('"') + t + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
}

QByteArray zipEntry(const QString &path, const char *entry)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, entry, 0)) {
        char buf[4096];
        zip_int64_t n;
        // zip_fread gives 0 at the end and -1 on an error; both stop the loop, and the bytes read
        // so far are returned.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<qsizetype>(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

} // namespace testsupport
