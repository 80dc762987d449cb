/*
 * Writes lists of named entries as ZIP archives and reads entries back under a byte budget,
 * wrapping libzip's handles. Both writers share addEntries and report failure as one AppError,
 * with the detail in the debug log. Readers are made by open or openFile, which collect the entry
 * names once; an entry's position in that list is its index in the archive for later calls. read
 * is built on stream, which does the inflating and charges the caller's budget, so one budget
 * variable passed to successive calls limits them together.
 */
#include "core/backup/backup_archive.h"

#include "platform/async/app_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace backupzip {

namespace {

[[noreturn]] void writeFailed(const char *what, zip_t *archive)
{
    qDebug() << "[backup] writing the archive failed:" << what << (archive ? zip_strerror(archive) : "");
    throw AppError(QStringLiteral("打包备份文件失败"));
}

// The upper 16 bits of a ZIP entry's external attributes hold the Unix mode: 0100644 is 0x81A4
// (regular file, rw-r--r--), so the value is 0x81A40000.
constexpr zip_uint32_t kFileMode0644 = 0100644u << 16;

// Adds the entries in order; what failed, or nothing.
const char *addEntries(zip_t *archive, const QList<EntryRef> &entries)
{
    for (const EntryRef &e : entries) {
        // The final 0 of the buffer source keeps libzip from freeing the caller's bytes; length -1
        // takes the file to its end.
        zip_source_t *part = e.bytes
            ? zip_source_buffer(archive, e.bytes->constData(), zip_uint64_t(e.bytes->size()), 0)
            : zip_source_file(archive, QFile::encodeName(e.path).constData(), 0, -1);
        if (!part)
            return "source";
        const QByteArray name = e.name.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), part, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add has succeeded; until then it
            // is freed here.
            zip_source_free(part);
            return "add";
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, kFileMode0644) < 0)
            return "entry attributes";
    }
    return nullptr;
}

} // namespace

void writeArchiveFile(const QString &target, const QList<EntryRef> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        writeFailed("open", nullptr);
    if (const char *what = addEntries(archive, entries)) {
        qDebug() << "[backup] writing the archive failed:" << what << zip_strerror(archive);
        // The error text belongs to the archive, so it is logged before the discard, which drops
        // the changes and frees the handle.
        zip_discard(archive);
        throw AppError(QStringLiteral("打包备份文件失败"));
    }
    if (zip_close(archive) < 0) {
        qDebug() << "[backup] writing the archive failed: close" << zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        throw AppError(QStringLiteral("打包备份文件失败"));
    }
}

QByteArray writeArchive(const QList<EntryRef> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!out)
        writeFailed("buffer", nullptr);
    // zip_close releases the archive's hold on the source; this extra reference keeps the written
    // buffer alive to be read back.
    zip_source_keep(out);
    zip_error_init(&error);
    zip_t *archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(out);
        writeFailed("open", nullptr);
    }
    const auto fail = [&](const char *what) {
        qDebug() << "[backup] writing the archive failed:" << what << zip_strerror(archive);
        // The discard gives up the archive's reference, the free after it the one kept above.
        zip_discard(archive);
        zip_source_free(out);
        throw AppError(QStringLiteral("打包备份文件失败"));
    };
    if (const char *what = addEntries(archive, entries))
        fail(what);
    if (zip_close(archive) < 0)
        fail("close");

    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = false;
    // Only after zip_close does the source hold the finished archive. Size, open and a full read
    // must all succeed; a short read leaves ok false.
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        ok = zip_source_read(out, bytes.data(), st.size) == zip_int64_t(st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    if (!ok)
        writeFailed("read back", nullptr);
    return bytes;
}

struct ArchiveReader::Handle
{
    QByteArray bytes; // the archive reads from this copy, which lives as long as the handle
    zip_t *archive = nullptr;
    // The destructor body runs before the members are destroyed, so the archive is closed while
    // bytes still exists; nothing is written back.
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

namespace {

QStringList entryNames(zip_t *archive, bool *ok)
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    *ok = count >= 0;
    if (count < 0)
        return names;
    // The count comes from the file, so the reservation stops at 1,048,576 names; more still fit
    // as the list grows.
    names.reserve(qsizetype(qMin<zip_int64_t>(count, 1 << 20)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An unreadable name still takes a place; skipping it would shift the indexes of the
        // entries after it.
        names << (name ? QString::fromUtf8(name) : QString());
    }
    return names;
}

} // namespace

std::unique_ptr<ArchiveReader> ArchiveReader::open(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source
        = zip_source_buffer_create(handle->bytes.constData(), zip_uint64_t(handle->bytes.size()), 0, &error);
    if (source) {
        handle->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // On success the archive owns the source; on failure it is still ours to free.
        if (!handle->archive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!handle->archive)
        return nullptr;
    bool ok = false;
    QStringList names = entryNames(handle->archive, &ok);
    if (!ok)
        return nullptr;
    return std::unique_ptr<ArchiveReader>(new ArchiveReader(std::move(handle), std::move(names)));
}

std::unique_ptr<ArchiveReader> ArchiveReader::openFile(const QString &path)
{
    // A pipe or a device would block the reader or never end; only regular files are archives.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return nullptr;
    auto handle = std::make_unique<Handle>();
    int error = 0;
    handle->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!handle->archive)
        return nullptr;
    bool ok = false;
    QStringList names = entryNames(handle->archive, &ok);
    if (!ok)
        return nullptr;
    return std::unique_ptr<ArchiveReader>(new ArchiveReader(std::move(handle), std::move(names)));
}

ArchiveReader::ArchiveReader(std::unique_ptr<Handle> handle, QStringList names)
    : _handle(std::move(handle))
    , _names(std::move(names))
{
}

ArchiveReader::~ArchiveReader() = default;

qint64 ArchiveReader::declaredSize(qsizetype index) const
{
    if (index < 0 || index >= _names.size())
        return 0;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_handle->archive, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                        : qint64(st.size);
}

qint64 ArchiveReader::declaredInflatedTotal() const
{
    qint64 total = 0;
    for (qsizetype i = 0; i < _names.size(); ++i) {
        const qint64 size = declaredSize(i);
        // The sum stops at the maximum instead of overflowing: with 10 left below it, a size of 20
        // gives the maximum.
        total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
    }
    return total;
}

ArchiveReader::Status ArchiveReader::stream(
    qsizetype index, qint64 &budget, const std::function<bool(const char *, qint64)> &sink) const
{
    if (index < 0 || index >= _names.size())
        return Status::failed;
    zip_file_t *file = zip_fopen_index(_handle->archive, zip_uint64_t(index), 0);
    if (!file)
        return Status::failed;
    // libzip inflates past the size an entry declares; an entry that does is damaged or built to
    // exhaust the reader, and ends at once.
    zip_stat_t st;
    zip_stat_init(&st);
    const bool sized = zip_stat_index(_handle->archive, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
    zip_uint64_t produced = 0;
    Status status = Status::failed;
    char buffer[64 * 1024];
    for (;;) {
        // One byte more than the budget allows is asked for, so that an entry that would exceed it
        // is noticed without inflating further.
        const qint64 want = qMin<qint64>(qint64(sizeof buffer), budget + 1);
        // budget is -1 after an overrun, which makes want 0, so a later call with the same budget
        // stops here. With a budget of 0, want is 1, and an empty entry still succeeds.
        if (want <= 0) {
            status = Status::overBudget;
            break;
        }
        const zip_int64_t got = zip_fread(file, buffer, zip_uint64_t(want));
        if (got < 0) {
            status = Status::failed;
            break;
        }
        if (got == 0) {
            status = Status::ok;
            break;
        }
        // With 100 bytes left, want is 101; getting 101 proves the entry is too long, and that
        // chunk never reaches sink.
        if (got > budget) {
            budget = -1;
            status = Status::overBudget;
            break;
        }
        produced += zip_uint64_t(got);
        if (sized && produced > st.size) {
            status = Status::failed;
            break;
        }
        budget -= got;
        // The bytes are charged before sink sees them, and chunks already delivered are not taken
        // back if a later one fails.
        if (sink && !sink(buffer, qint64(got))) {
            status = Status::failed;
            break;
        }
    }
    zip_fclose(file);
    return status;
}

ArchiveReader::Read ArchiveReader::read(qsizetype index, qint64 &budget, qint64 maxBytes) const
{
    Read out;
    if (index < 0 || index >= _names.size())
        return out;
    // The entry takes from its own cap and from the shared budget; whichever is smaller stops it.
    qint64 own = qMin(budget, maxBytes);
    const qint64 before = own;
    // The declared size only sizes the first allocation, and never beyond what the caps allow.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_handle->archive, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.bytes.reserve(qsizetype(qMin<qint64>(qint64(qMin<zip_uint64_t>(st.size, 1u << 30)), qMax<qint64>(own, 0))));
    out.status = stream(index, own, [&out](const char *data, qint64 n) {
        out.bytes.append(data, qsizetype(n));
        return true;
    });
    // With a budget of 1000, a cap of 100 and a 60-byte entry, own goes from 100 to 40 and budget
    // to 940. An overrun of either limit leaves budget at -1.
    budget = own < 0 ? -1 : budget - (before - own);
    // A partly inflated entry is never handed out.
    if (out.status != Status::ok)
        out.bytes.clear();
    return out;
}

} // namespace backupzip
