/*
 * Damages SQLite files and takes away write access, at the level of the disk. Page numbers and
 * sizes are asked of SQLite through a short-lived connection, which is closed again before the
 * bytes are changed with plain file access. ReadOnlyPath combines permission bits with the
 * immutable flag when running as root, and undoes both in release, which the destructor also
 * calls.
 */
#include "support/damaged_db.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Runs a statement and returns the first column of its first row. A failed prepare, an empty
// result and a negative value all leave by the same exception, after the statement and connection
// are closed.
int queryInt(const QString &dbPath, const char *sql, const QString &arg)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the database to damage");
    }
    // Fold a write-ahead log into the file, so that the pages looked up are the pages on disk.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        // A null arg means that the statement has no parameter to bind.
        if (!arg.isNull()) {
            const QByteArray utf8 = arg.toUtf8();
            sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (value < 0)
        throw std::runtime_error("no such page");
    return value;
}

// The file-system flag that even root cannot write through.
bool setImmutable(const QString &path, bool on)
{
    // A read-only descriptor is enough to issue the flag ioctls, and it also opens folders, which
    // refuse to be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

int pageSizeOf(const QString &dbPath)
{
    return queryInt(dbPath, "PRAGMA page_size", QString());
}

int rootPageOf(const QString &dbPath, const QString &objectName)
{
    return queryInt(dbPath, "SELECT rootpage FROM sqlite_master WHERE name = ?", objectName);
}

QByteArray overwritePage(const QString &dbPath, int page)
{
    const int size = pageSizeOf(dbPath);
    QFile f(dbPath);
    // Pages count from 1: with 4096-byte pages, page 3 starts at 2 * 4096 = 8192.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * size))
        throw std::runtime_error("cannot write the page");
    const QByteArray before = f.read(size);
    QByteArray junk(size, '\0');
    // The junk is the same on each run: bytes 0, 1 and 2 become 11, 48 and 85.
    for (int i = 0; i < size; ++i)
        junk[i] = char((i * 37 + 11) & 0xff);
    f.seek(qint64(page - 1) * size);
    f.write(junk);
    return before;
}

void writePage(const QString &dbPath, int page, const QByteArray &bytes)
{
    QFile f(dbPath);
    // The offset is worked out from the length of bytes, so bytes must be exactly one whole page,
    // as overwritePage returns it.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * bytes.size()))
        throw std::runtime_error("cannot write the page");
    f.write(bytes);
}

ReadOnlyPath::ReadOnlyPath(QString path)
    : _path(std::move(path))
{
    const bool dir = QFileInfo(_path).isDir();
    QFile::setPermissions(_path,
        dir ? (QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup) : QFile::ReadOwner);
    // The flag goes on after the permissions, because an immutable file refuses a change of mode.
    if (::geteuid() == 0) {
        _immutable = setImmutable(_path, true);
        if (!_immutable)
            throw std::runtime_error("cannot make the path read-only for root");
    }
    _held = true;
}

ReadOnlyPath::~ReadOnlyPath()
{
    release();
}

// Clears the immutable flag before the permissions, since the mode cannot be changed while it is
// set. _held makes a second call, such as the destructor's after an explicit release, do nothing.
void ReadOnlyPath::release()
{
    if (!_held)
        return;
    if (_immutable)
        setImmutable(_path, false);
    const bool dir = QFileInfo(_path).isDir();
    QFile::setPermissions(_path,
        dir ? (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) : (QFile::ReadOwner | QFile::WriteOwner));
    _held = false;
}

} // namespace testsupport
