/*
 * Builds a ZIP archive entirely in memory through libzip and returns its bytes, with small helpers
 * to put bytes on disk, read them back and hash them. Entries are only queued while the archive is
 * open; closing it produces the output, which is then read from the same in-memory source.
 */
#include "support/package_zip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>
#include <vector>

namespace testsupport {

QByteArray writePackageZip(const QList<PackageEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive takes over one reference and drops it on close; this second one keeps the buffer
    // readable afterwards.
    zip_source_keep(out);
    zip_t *za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    std::vector<QByteArray> keep; // libzip reads the data when the archive is closed
    keep.reserve(size_t(entries.size()));
    for (const PackageEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t idx = -1;
        quint32 type = S_IFREG;
        if (e.kind == PackageEntry::folder) {
            QByteArray dirName = name;
            if (dirName.endsWith('/'))
                dirName.chop(1);
            idx = zip_dir_add(za, dirName.constData(), ZIP_FL_ENC_UTF_8);
            type = S_IFDIR;
        } else {
            keep.push_back(e.data);
            zip_source_t *s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            // A repeated file name replaces the earlier entry, whereas a repeated folder gets -1
            // and is left without attributes.
            idx = zip_file_add(za, name.constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (e.kind == PackageEntry::link)
                type = S_IFLNK;
            else
                zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
        }
        if (idx >= 0)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (type | e.mode) << 16);
    }
    zip_close(za);
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(out, &st);
    zip_source_open(out);
    bytes.resize(qsizetype(st.size));
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes, quint32 mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Set explicitly after closing, so the umask cannot trim the mode and no later write can clear
    // set-id bits.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace testsupport
