/*
 * Creates the package folder, or accepts an existing one only after checking its type, owner and
 * permissions.
 */
#include "core/update/update_cache_dir.h"

#include "platform/async/app_error.h"
#include "platform/paths/standard_paths.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString updatePackageDirectory()
{
    const QString temp = paths::temporaryDirectory();
    if (temp.isEmpty() || !QDir().mkpath(temp))
        throw AppError(QStringLiteral("存储目录不可用"));
    const QString dir = temp + QStringLiteral("/tolvane-update-cache");
    const QByteArray native = QFile::encodeName(dir);
    // An existing entry is let through here because the checks below judge it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("存储目录不可用"));
    struct stat st
    {
    };
    // lstat does not follow a link, so a link fails the directory test.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw AppError(QStringLiteral("存储目录不可用"));
    // 077 covers the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw AppError(QStringLiteral("存储目录不可用"));
    return dir;
}
