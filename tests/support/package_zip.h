// Update packages written on the fly: ZIP archives through libzip with the entry names, kinds
// and Unix modes a test chooses (folders, files, symbolic links), and the file helpers the
// installer tests share.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

struct PackageEntry
{
    enum Kind { file, folder, link };

    QString name; // as stored; a folder's name ends in "/"
    QByteArray data; // a file's bytes, or a link's target
    Kind kind = file;
    quint32 mode = 0644; // permission bits (set-id bits included when a test wants them)

    static PackageEntry dir(QString name, quint32 mode = 0755) { return {std::move(name), {}, folder, mode}; }
    static PackageEntry symlink(QString name, QByteArray target)
    {
        return {std::move(name), std::move(target), link, 0777};
    }
    static PackageEntry exe(QString name, QByteArray data) { return {std::move(name), std::move(data), file, 0755}; }
};

QByteArray writePackageZip(const QList<PackageEntry> &entries);

// Writes bytes to path (creating its folders); false when that fails.
bool writeFile(const QString &path, const QByteArray &bytes, quint32 mode = 0644);
QByteArray readFile(const QString &path);

// The lower-case hexadecimal SHA-256 of bytes.
QString sha256Hex(const QByteArray &bytes);

} // namespace testsupport
