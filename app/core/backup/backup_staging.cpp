/*
 * Gives each import a private folder for its files, with a lock file beside it, and clears up
 * after imports that never finished. create takes the lock before it makes the folder, newFile
 * hands out pairs of staged and final paths, and either commit or discard ends the staging; the
 * destructor discards if neither ran. recoverLeftOverStaging takes the same locks, so it passes
 * over folders of running imports. The shared base folder is removed with rmdir, which fails
 * harmlessly while anything is still inside.
 */
#include "core/backup/backup_staging.h"

#include "platform/async/app_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

namespace backupstaging {

namespace {

QString baseOf(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kStagingFolder);
}

// A lock that only a living process holds: a lock file left by a dead one is taken over whatever
// its age, and a live import is never taken for dead however long it runs.
std::unique_ptr<QLockFile> tryLock(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    // Zero switches off the age limit, which by default would let a lock count as stale after 30
    // seconds.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// The files a staging folder holds (links among them, never followed), its folders left out.
QFileInfoList stagedFiles(const QString &dir)
{
    return QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

std::unique_ptr<ImportStaging> ImportStaging::create(const QString &folder)
{
    const QString base = baseOf(folder);
    if (!QDir().mkpath(base))
        return nullptr;
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    // The lock must exist before the folder does. In the other order, a recovery in another
    // process could find the new folder unlocked and remove it.
    std::unique_ptr<QLockFile> lock = tryLock(base + QLatin1Char('/') + token + QStringLiteral(".lock"));
    if (!lock)
        return nullptr;
    const QString dir = base + QLatin1Char('/') + token;
    if (!QDir().mkdir(dir))
        return nullptr; // the lock goes with its object
    return std::unique_ptr<ImportStaging>(new ImportStaging(folder, dir, std::move(lock)));
}

ImportStaging::ImportStaging(QString folder, QString dir, std::unique_ptr<QLockFile> lock)
    : _folder(std::move(folder))
    , _dir(std::move(dir))
    , _lock(std::move(lock))
{
}

ImportStaging::~ImportStaging()
{
    if (!_closed)
        discard();
}

// Names look like "a1700-i0.png" for stamp 1700 and extension ".png". The counter lives in the
// object and never goes back, so later calls continue from the last number even after a drop.
std::pair<QString, QString> ImportStaging::newFile(const QString &stamp, const QString &ext)
{
    for (int tries = 0; tries < 1000; ++tries) {
        const QString name = QStringLiteral("a") + stamp + QStringLiteral("-i") + QString::number(_next++) + ext;
        const QString finalPath = _folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(finalPath) || _staged.contains(finalPath))
            continue;
        const QString staged = _dir + QLatin1Char('/') + name;
        QFile f(staged);
        // NewOnly makes the open fail if the name exists, so the check and the creation are one
        // step. The file stays empty and is closed on return; the caller writes to it by path.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            _staged.insert(finalPath, staged);
            return {staged, finalPath};
        }
        // If the name is not there after a failed open, a collision was not the cause and another
        // number would not help, so the error is thrown at once.
        if (!QFileInfo::exists(staged))
            throw AppError(QStringLiteral("无法写入文件：%1").arg(f.errorString()));
    }
    throw AppError(QStringLiteral("无法写入文件"));
}

void ImportStaging::drop(const QString &finalPath)
{
    const auto it = _staged.find(finalPath);
    if (it == _staged.end())
        return;
    QFile::remove(*it);
    _staged.erase(it);
}

// An empty keep set removes every staged file. Paths in keep that were never staged are ignored.
QSet<QString> ImportStaging::commit(const QSet<QString> &keep)
{
    QSet<QString> moved;
    bool leftBehind = false;
    for (auto it = _staged.begin(); it != _staged.end();) {
        if (!keep.contains(it.key())) {
            QFile::remove(it.value());
            it = _staged.erase(it);
            continue;
        }
        // QFile::rename never replaces a file; a name taken meanwhile keeps the file staged, and the
        // next start tries again.
        if (QFile::rename(it.value(), it.key())) {
            moved.insert(it.key());
            it = _staged.erase(it);
        } else {
            qDebug() << "[backup] a restored file could not be moved into place";
            leftBehind = true;
            ++it;
        }
    }
    // Set even if some files could not be moved, so that the destructor does not discard them. The
    // lock is then released with the object, and recoverLeftOverStaging can pick the folder up.
    _closed = true;
    if (!leftBehind) {
        QDir().rmdir(_dir);
        _lock.reset(); // unlocking removes the lock file
        // The lock file lies in the base folder, so this can only succeed after the reset above.
        // It fails, as intended, while another import has a folder there.
        QDir().rmdir(QFileInfo(_dir).absolutePath());
    }
    return moved;
}

// Can be called again without harm: the map is empty by then and the rmdir calls find nothing to
// remove.
void ImportStaging::discard()
{
    for (const QString &staged : std::as_const(_staged))
        QFile::remove(staged);
    _staged.clear();
    _closed = true;
    QDir().rmdir(_dir);
    _lock.reset();
    QDir().rmdir(QFileInfo(_dir).absolutePath());
}

bool hasStaging(const QString &folder)
{
    // An empty folder is refused first, because baseOf would turn it into a path at the root of
    // the file system.
    return !folder.isEmpty() && QFileInfo(baseOf(folder)).isDir();
}

int recoverLeftOverStaging(const QString &folder, const std::function<bool(const QString &finalPath)> &referenced)
{
    const QString base = baseOf(folder);
    if (!QFileInfo(base).isDir())
        return 0;
    int moved = 0;
    const QDir baseDir(base);
    for (const QFileInfo &entry : baseDir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A link to a folder is not entered, so files outside the staging area are not handled as
        // leftovers.
        if (entry.isSymLink())
            continue;
        const std::unique_ptr<QLockFile> lock = tryLock(entry.absoluteFilePath() + QStringLiteral(".lock"));
        if (!lock)
            continue; // an import under way in another copy of the program
        for (const QFileInfo &file : stagedFiles(entry.absoluteFilePath())) {
            const QString finalPath = folder + QLatin1Char('/') + file.fileName();
            // The order matters: referenced is asked only when the final path is free. Without a
            // callback no file is moved, and every leftover is removed.
            if (!file.isSymLink() && referenced && !QFileInfo::exists(finalPath) && referenced(finalPath)
                && QFile::rename(file.absoluteFilePath(), finalPath)) {
                ++moved;
                continue;
            }
            QFile::remove(file.absoluteFilePath());
        }
        QDir().rmdir(entry.absoluteFilePath());
    }
    // Lock files of staging folders already gone.
    for (const QFileInfo &entry : baseDir.entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        // The returned lock is dropped at once, and its destructor deletes the lock file. A live
        // import that has its lock but not yet its folder keeps the file, since tryLock then
        // fails.
        if (!QFileInfo::exists(entry.absolutePath() + QLatin1Char('/') + entry.completeBaseName()))
            tryLock(entry.absoluteFilePath());
    }
    QDir().rmdir(base);
    return moved;
}

} // namespace backupstaging
