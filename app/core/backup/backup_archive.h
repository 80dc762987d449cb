// The ZIP container of a backup, over libzip: writing entries in a given order, and reading entries
// back with a budget of inflated bytes that is counted while inflating, so that a small file cannot
// make the reader inflate more than the budget whatever sizes its headers declare.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace backupzip {

// One entry to write: its name and its bytes (not copied: they must live until the archive is
// written), or, without bytes, the file at path, read only while the archive is written.
struct EntryRef
{
    QString name;
    const QByteArray *bytes = nullptr;
    QString path;
};

// The archive holding the entries in the given order, each deflated, named in UTF-8 and with the
// file mode 0644. Throws AppError when libzip fails.
QByteArray writeArchive(const QList<EntryRef> &entries);
// The same archive written to a file: libzip writes beside it and renames, so the file appears
// whole or not at all, and no entry is held in memory whole.
void writeArchiveFile(const QString &target, const QList<EntryRef> &entries);

class ArchiveReader
{
public:
    enum class Status { ok, failed, overBudget };
    struct Read
    {
        Status status = Status::failed;
        QByteArray bytes;
    };

    // Nothing when the bytes are not a ZIP archive (an empty file is none, though libzip would
    // take it for an archive without entries).
    static std::unique_ptr<ArchiveReader> open(const QByteArray &bytes);
    // The same over a file that is read as entries are inflated, never whole: nothing when the path
    // is not a regular file or not a ZIP archive.
    static std::unique_ptr<ArchiveReader> openFile(const QString &path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The entry names in archive order (an unreadable name is the empty text).
    const QStringList &names() const { return _names; }
    // The sum of the sizes the entries declare once inflated. A header can lie, so this only refuses
    // early what inflating would refuse later; the budget of read and stream is what holds.
    qint64 declaredInflatedTotal() const;
    // The size one entry declares once inflated, 0 when it declares none.
    qint64 declaredSize(qsizetype index) const;
    // The first entry with exactly this name, or -1.
    qsizetype indexOf(const QString &name) const { return _names.indexOf(name); }

    // Inflates one entry. Every byte inflated is taken from budget; the entry is abandoned, with
    // overBudget, as soon as it would take more than is left or more than maxBytes of its own.
    Read read(qsizetype index, qint64 &budget, qint64 maxBytes = std::numeric_limits<qint64>::max()) const;
    // Inflates one entry chunk by chunk into sink (a chunk of at most 64 KiB at a time; a sink that
    // returns false stops it with failed), taking from budget as read does, so that no entry is
    // ever held whole. A null sink only counts.
    Status stream(qsizetype index, qint64 &budget, const std::function<bool(const char *, qint64)> &sink) const;

private:
    struct Handle;
    explicit ArchiveReader(std::unique_ptr<Handle> handle, QStringList names);
    std::unique_ptr<Handle> _handle;
    QStringList _names;
};

} // namespace backupzip
