/*
 * Builds ZIP archives byte by byte, so that a header can claim a size its data does not have and
 * the zeros never sit in memory whole. Both writers append local headers and data at the current
 * file position while HandEntry records keep the sizes and offsets, and writeCentralDirectory then
 * turns those records into the directory, so it has to run last. Sizes and offsets are plain
 * 32-bit fields, which keeps a valid archive below 4 GiB.
 */
#include "support/zero_bomb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QList>

#include <zlib.h>

namespace testsupport {

namespace {

void le16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void le32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

struct HandEntry
{
    QByteArray name;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressed = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

QByteArray localHeader(const HandEntry &e)
{
    QByteArray h;
    le32(h, 0x04034b50);
    // Version 2.0 to extract, the flag for UTF-8 names, the method, then time 0 and date 0x21,
    // which is month 1, day 1 (1 << 5 | 1) of the format's first year.
    le16(h, 20), le16(h, 0x0800), le16(h, e.method), le16(h, 0), le16(h, 0x21);
    le32(h, e.crc), le32(h, e.compressed), le32(h, e.size);
    le16(h, quint16(e.name.size())), le16(h, 0);
    return h + e.name;
}

// One raw deflate stream of `each` zeros and its CRC, made a megabyte at a time.
std::pair<QByteArray, uLong> zeroDeflate(qint64 each)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream zs {};
    // Negative window bits give raw deflate without the zlib header and trailer, which is what ZIP
    // method 8 holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray deflated;
    uLong crc = crc32(0, nullptr, 0);
    char out[1 << 16];
    // Zero is let in so that an `each` of 0 still yields a finished, empty stream. For 2.5 MiB the
    // passes take 1, 1 and 0.5 MiB, the last one with Z_FINISH.
    for (qint64 left = each; left >= 0; left -= zeros.size()) {
        const qsizetype n = qsizetype(qMin<qint64>(qMax<qint64>(left, 0), zeros.size()));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(n));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = uInt(n);
        const int flush = left <= zeros.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is pending, so deflate runs again until it
        // leaves room.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            deflated.append(out, qsizetype(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&zs);
    return {deflated, crc};
}

// The central directory of the entries written, and its end record, at the file's position.
void writeCentralDirectory(QFile &f, const QList<HandEntry> &written)
{
    const quint32 cdOffset = quint32(f.pos());
    QByteArray cd;
    for (const HandEntry &e : written) {
        le32(cd, 0x02014b50);
        // The high byte 3 names Unix as the maker, so the upper half of the external attributes
        // below is read as a file mode, 0100644.
        le16(cd, 0x0314), le16(cd, 20), le16(cd, 0x0800), le16(cd, e.method), le16(cd, 0), le16(cd, 0x21);
        le32(cd, e.crc), le32(cd, e.compressed), le32(cd, e.size);
        le16(cd, quint16(e.name.size())), le16(cd, 0), le16(cd, 0), le16(cd, 0), le16(cd, 0);
        le32(cd, 0100644u << 16), le32(cd, e.offset);
        cd += e.name;
    }
    // Taken before the end record joins the same buffer, since the size must cover the directory
    // entries alone.
    const quint32 cdSize = quint32(cd.size());
    le32(cd, 0x06054b50);
    le16(cd, 0), le16(cd, 0), le16(cd, quint16(written.size())), le16(cd, quint16(written.size()));
    le32(cd, cdSize), le32(cd, cdOffset), le16(cd, 0);
    f.write(cd);
}

} // namespace

void writeZeroBombFile(
    const QString &path, const QByteArray &document, int count, qint64 each, std::optional<quint32> declaredEach)
{
    // Kept for the next archive of the same size: deflating is what takes the time.
    static QHash<qint64, std::pair<QByteArray, uLong>> made;
    if (!made.contains(each))
        made.insert(each, zeroDeflate(each));
    const auto [deflated, crc] = made.value(each);

    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QList<HandEntry> written;
    const auto stored = [&](const QByteArray &name, const QByteArray &bytes) {
        HandEntry e {name, 0, quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))),
            quint32(bytes.size()), quint32(bytes.size()), quint32(f.pos())};
        f.write(localHeader(e) + bytes);
        written << e;
    };
    stored("backup.json", document);
    stored("checksum.txt", QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex());
    for (int i = 1; i <= count; ++i) {
        // declaredEach changes only the claimed inflated size, in the local header and the
        // directory alike; the CRC and the compressed length stay those of the real stream.
        HandEntry e {"files/" + QByteArray::number(i), 8, quint32(crc), quint32(deflated.size()),
            declaredEach.value_or(quint32(each)), quint32(f.pos())};
        f.write(localHeader(e));
        f.write(deflated);
        written << e;
    }
    writeCentralDirectory(f, written);
    f.close();
}

void writeSparseStoredBackupFile(const QString &path, const QByteArray &document, qint64 size)
{
    const QByteArray zeros(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 left = size; left > 0; left -= zeros.size())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(qMin<qint64>(left, zeros.size())));

    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QList<HandEntry> written;
    const auto stored = [&](const QByteArray &name, const QByteArray &bytes) {
        HandEntry e {name, 0, quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))),
            quint32(bytes.size()), quint32(bytes.size()), quint32(f.pos())};
        f.write(localHeader(e) + bytes);
        written << e;
    };
    stored("backup.json", document);
    stored("checksum.txt", QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex());
    HandEntry big {"files/1", 0, quint32(crc), quint32(size), quint32(size), quint32(f.pos())};
    f.write(localHeader(big));
    // Seeking past the end writes nothing by itself; the central directory written next extends
    // the file, and the gap reads back as zeros.
    f.seek(f.pos() + size); // the zeros: a hole, written by nobody
    written << big;

    writeCentralDirectory(f, written);
    f.close();
}

} // namespace testsupport
