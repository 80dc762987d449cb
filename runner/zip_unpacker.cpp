/*
 * Turns a ZIP archive into a folder tree in passes whose order matters. The first pass checks each
 * entry's name, encryption and type, creates folders and writes files, but only records links and
 * folder modes. Then the links are created and resolved on disk, and folder modes are set last.
 * Refusals and libzip failures leave as ZipUnpackError, with guards closing the archive and open
 * handles on the way out. One running byte total passes through all file writes, so the size limit
 * covers the archive as a whole.
 */
#include "zip_unpacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRefused = 1;
constexpr zip_uint64_t kMaxLinkBytes = 4096;

// A link held back until the files are written. Its text has already passed linkStaysInside;
// topFolder is kept for the second check on disk.
struct PendingLink
{
    QString path; // absolute, below the destination
    QString target; // as stored in the archive
    QString topFolder; // absolute path of the entry's first component
};

// A folder whose final mode waits until everything inside it exists.
struct PendingDir
{
    QString path;
    mode_t mode;
};

[[noreturn]] void refuse(const QString &reason)
{
    throw ZipUnpackError(kRefused, reason);
}

// Must run before za is discarded, since the error belongs to the archive handle. A libzip code of
// 0 becomes kRefused, so the status of a failure is never 0.
[[noreturn]] void libzipFailed(zip_t *za, const QString &what)
{
    zip_error_t *err = zip_get_error(za);
    const int code = err ? zip_error_code_zip(err) : 0;
    throw ZipUnpackError(code ? code : kRefused,
        what + QStringLiteral(": ") + QString::fromUtf8(err ? zip_error_strerror(err) : "unknown"));
}

// The name's segments, or a refusal. A directory entry ends in "/", which is dropped here.
QStringList safeSegments(const QString &name)
{
    // A leading "/" is refused here, so the name "/" never reaches the chop below.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        refuse(QStringLiteral("unsafe entry name: ") + name);
    QString n = name;
    // Only one slash is dropped: "A.app/Contents/" gives two segments, while "A.app//" keeps an
    // empty last segment and is refused.
    if (n.endsWith(QLatin1Char('/')))
        n.chop(1);
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            refuse(QStringLiteral("unsafe entry name: ") + name);
    return parts;
}

// The target of a link at segments, resolved by its text alone, must stay below the entry's
// first folder (the bundle it belongs to).
bool linkStaysInside(const QStringList &segments, const QString &target)
{
    // A link directly in the destination has no bundle folder around it, so fewer than two
    // segments is a refusal whatever the target says.
    if (segments.size() < 2 || target.isEmpty() || target.startsWith(QLatin1Char('/'))
        || target.contains(QLatin1Char('\\')))
        return false;
    QStringList path = segments.mid(0, segments.size() - 1); // the link's folder
    for (const QString &p : target.split(QLatin1Char('/'))) {
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            // The list is never empty here, because it starts with at least one segment and the
            // function returns once it empties. For A.app/F/X/link, the target "../../R" shrinks
            // [A.app, F, X] to [A.app] and then adds R, which passes; a third ".." would empty the
            // list and fail.
            path.removeLast();
            if (path.isEmpty())
                return false;
        } else {
            path.append(p);
        }
    }
    return true;
}

bool isInside(const QString &path, const QString &root)
{
    // The added slash keeps a sibling apart: "/d/A.app2" starts with "/d/A.app" but is not inside
    // it.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

void writeEntry(zip_t *za, zip_uint64_t index, const QString &path, mode_t mode, qint64 &total, qint64 maxTotal)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first. The
    // file stays private at 0600 until its contents are complete.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        refuse(
            QStringLiteral("cannot create ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *f) {
        ::close(*f);
        delete f;
    });
    zip_file_t *zf = zip_fopen_index(za, index, 0);
    if (!zf)
        libzipFailed(za, QStringLiteral("open entry"));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> zfCloser(zf, &zip_fclose);
    std::vector<char> buf(1 << 16);
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0) {
            zip_error_t *err = zip_file_get_error(zf);
            throw ZipUnpackError(err && zip_error_code_zip(err) ? zip_error_code_zip(err) : kRefused,
                QStringLiteral("read entry: ") + QString::fromUtf8(err ? zip_error_strerror(err) : "unknown"));
        }
        if (n == 0)
            break;
        // Counts the bytes really inflated, not the size the archive declares. The check precedes
        // the write, so no byte beyond maxTotal reaches the disk.
        total += n;
        if (total > maxTotal)
            refuse(QStringLiteral("archive inflates past the limit"));
        // write may take only part of the chunk, so the loop resumes at done until all n bytes are
        // out.
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                refuse(
                    QStringLiteral("write ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
            }
            done += w;
        }
    }
    // Setting the mode on the descriptor is unaffected by the umask, unlike the mode given to
    // open.
    if (::fchmod(fd, mode) != 0)
        refuse(QStringLiteral("chmod ") + path);
}

QByteArray readLinkTarget(zip_t *za, zip_uint64_t index, zip_uint64_t size)
{
    // Bounds the allocation below, as size comes from the archive. Lengths from 1 to 4096 bytes
    // pass.
    if (size == 0 || size > kMaxLinkBytes)
        refuse(QStringLiteral("link target of unusable length"));
    zip_file_t *zf = zip_fopen_index(za, index, 0);
    if (!zf)
        libzipFailed(za, QStringLiteral("open link entry"));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> zfCloser(zf, &zip_fclose);
    QByteArray target(qsizetype(size), '\0');
    if (zip_fread(zf, target.data(), size) != zip_int64_t(size))
        refuse(QStringLiteral("short link entry"));
    // symlink takes a C string and would stop at the NUL, creating a shorter target than the one
    // that was checked.
    if (target.contains('\0'))
        refuse(QStringLiteral("link target holds a NUL"));
    return target;
}

void makeDir(const QString &path)
{
    // isSymLink is asked separately because isDir follows links. An existing real folder is
    // accepted, so entries may share parents and folders may be listed twice.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        refuse(QStringLiteral("not a folder: ") + path);
    if (!QDir().mkpath(path))
        refuse(QStringLiteral("cannot create folder ") + path);
}

} // namespace

void unpackZipArchive(const QString &zipPath, const QString &destination, ZipUnpackLimits limits)
{
    int openError = 0;
    const QByteArray nativeZip = QFile::encodeName(zipPath);
    zip_t *za = zip_open(nativeZip.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, openError);
        // The text has to be copied before zip_error_fini releases what it may point to.
        const QString reason = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        throw ZipUnpackError(openError ? openError : kRefused, QStringLiteral("open archive: ") + reason);
    }
    // The archive is only read, so it is discarded rather than closed with a write-back.
    std::unique_ptr<zip_t, void (*)(zip_t *)> closer(za, [](zip_t *z) { zip_discard(z); });

    // Cleaned and absolute, so that appending "/" and the segments gives the path of each entry.
    const QString root = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0)
        libzipFailed(za, QStringLiteral("count entries"));
    if (count > limits.maxEntries)
        refuse(QStringLiteral("too many entries"));

    std::vector<PendingLink> links;
    std::vector<PendingDir> dirs;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            libzipFailed(za, QStringLiteral("stat entry"));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            refuse(QStringLiteral("encrypted entry"));
        const QString name = QString::fromUtf8(st.name);
        const QStringList segments = safeSegments(name);
        const QString path = root + QLatin1Char('/') + segments.join(QLatin1Char('/'));

        zip_uint8_t opsys = ZIP_OPSYS_DEFAULT;
        // These defaults hold when no attributes are obtained: mode 0, which is treated below as a
        // regular file or, with a trailing slash, a folder.
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes);
        // Unix archives keep the mode in the upper 16 bits: 0100755 there splits into type 0100000
        // and permissions 0755.
        const mode_t unixMode = opsys == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        const bool hasMode = (unixMode & 0777) != 0;
        const mode_t type = unixMode & S_IFMT;
        const bool isDir = name.endsWith(QLatin1Char('/')) || type == S_IFDIR;
        const bool isLink = !isDir && type == S_IFLNK;
        if (!isDir && !isLink && type != 0 && type != S_IFREG)
            refuse(QStringLiteral("special file: ") + name);

        // Parents are created even when the archive has no entry for them or lists them later.
        makeDir(segments.size() > 1 ? QFileInfo(path).absolutePath() : root);
        if (isDir) {
            makeDir(path);
            // The owner always keeps full access: 0555 becomes 0755, and 0775 loses its group
            // write bit to become 0755.
            dirs.push_back({path, mode_t(((hasMode ? unixMode : 0755) & 0755) | 0700)});
        } else if (isLink) {
            const QString target = QString::fromUtf8(readLinkTarget(za, zip_uint64_t(i), st.size));
            if (!linkStaysInside(segments, target))
                refuse(QStringLiteral("link points outside its bundle: ") + name);
            links.push_back({path, target, root + QLatin1Char('/') + segments.first()});
        } else {
            // The mask takes write from group and others and drops set-id bits: 0666 becomes 0644,
            // and 04755 becomes 0755.
            writeEntry(za, zip_uint64_t(i), path, (hasMode ? unixMode : 0644) & 0755, total, limits.maxTotalBytes);
        }
    }

    // Links come last, so no file of the archive is ever written through one.
    for (const PendingLink &link : links) {
        if (::symlink(QFile::encodeName(link.target).constData(), QFile::encodeName(link.path).constData()) != 0)
            refuse(QStringLiteral("cannot create link ") + link.path + QStringLiteral(": ")
                + QString::fromLocal8Bit(strerror(errno)));
    }
    // Resolved on disk too: a chain of links can leave where each one's text alone stays.
    for (const PendingLink &link : links) {
        // Suppose A.app/p/q/up points to "../..", which is A.app, and A.app/e points to
        // "p/q/up/../B". By text, e stays in A.app/p/q, but on disk it reaches B beside A.app and
        // is refused if B exists. A dangling link resolves to an empty path and is let through on
        // its text alone.
        const QString resolved = QFileInfo(link.path).canonicalFilePath();
        const QString top = QFileInfo(link.topFolder).canonicalFilePath();
        if (!resolved.isEmpty() && (top.isEmpty() || !isInside(resolved, top)))
            refuse(QStringLiteral("link points outside its bundle: ") + link.path);
    }
    // Deepest first, so narrowing a folder never stops the next one from being changed.
    std::sort(dirs.begin(), dirs.end(), [](const PendingDir &a, const PendingDir &b) { return a.path > b.path; });
    for (const PendingDir &dir : dirs)
        if (::chmod(QFile::encodeName(dir.path).constData(), dir.mode) != 0)
            refuse(QStringLiteral("chmod ") + dir.path);
}
