#include "platform/sql/database_files.h"

#include "platform/async/app_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace sql {

namespace {

const char *const kSideSuffixes[] = {"-wal", "-shm", "-journal"};

bool exists(const QString &path)
{
    // A dangling link or a directory counts too: whatever stands there is moved, never replaced.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// A rename that fails rather than replace what is at the target.
bool moveNoReplace(const QString &from, const QString &to, QString *why)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
            RENAME_NOREPLACE)
        == 0)
        return true;
    *why = QString::fromLocal8Bit(strerror(errno));
    return false;
}

} // namespace

QString setDatabaseAside(const QString &path, const QDateTime &at)
{
    const QString stem = path + QStringLiteral(".damaged-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2;; ++n) {
        bool free = !exists(aside);
        for (const char *suffix : kSideSuffixes)
            free = free && !exists(aside + QLatin1String(suffix));
        if (free)
            break;
        aside = stem + QLatin1Char('-') + QString::number(n);
    }
    QString why;
    // The side files first: a database file moved without its log would lose what the log holds.
    for (const char *suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (exists(side) && !moveNoReplace(side, aside + QLatin1String(suffix), &why)) {
            qWarning().noquote() << "[sql] cannot move" << side << "aside:" << why;
            throw AppError(QStringLiteral("无法移开损坏的数据库文件：%1").arg(QDir::toNativeSeparators(side)));
        }
    }
    if (exists(path) && !moveNoReplace(path, aside, &why)) {
        qWarning().noquote() << "[sql] cannot move" << path << "aside:" << why;
        throw AppError(QStringLiteral("无法移开损坏的数据库文件：%1").arg(QDir::toNativeSeparators(path)));
    }
    qWarning().noquote() << "[sql] damaged database kept as" << aside;
    return aside;
}

} // namespace sql
