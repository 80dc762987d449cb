/*
 * Builds ZIP archives, zlib streams and small PDFs in memory, and reads archives back, so that
 * document tests can work on real bytes. Writing and reading ZIPs both go through libzip sources
 * over memory buffers, where the order of keep, close and free decides who owns what. The PDF
 * writer uses the zlib helper for streams that ask for deflate. The last function is the one that
 * touches the disk.
 */
#include "core/logic/documents/doc_fixtures.h"

#include "support/test_env.h"

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace docfixtures {

QList<ZipEntry> readZip(const QByteArray &bytes)
{
    QList<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the memory with the caller: libzip reads straight from bytes,
    // which has to stay unchanged until the archive is discarded.
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!za) {
        // An opened archive owns its source, but after a failed open the source still belongs to
        // the caller and has to be freed here.
        if (src)
            zip_source_free(src);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipEntry e;
        e.name = QString::fromUtf8(st.name);
        e.deflated = st.comp_method == ZIP_CM_DEFLATE;
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (f) {
            e.data.resize(qsizetype(st.size));
            const zip_int64_t got = zip_fread(f, e.data.data(), st.size);
            // Cut to what was really read; a read error gives -1 and so empty data. An entry that
            // cannot be opened is still listed, with its name and no data.
            e.data.resize(got < 0 ? 0 : qsizetype(got));
            zip_fclose(f);
        }
        entries.append(e);
    }
    zip_discard(za);
    return entries;
}

QByteArray writeZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close drops the archive's reference to the source. This extra one keeps the written
    // buffer alive so it can be read afterwards, and the last zip_source_free releases it.
    zip_source_keep(out);
    zip_t *za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    std::vector<QByteArray> keep; // libzip reads the data at close time
    for (const auto &[name, data] : entries) {
        // The vector may move its QByteArray objects as it grows, but their heap data stays where
        // it is, so the pointers already given to libzip remain valid.
        keep.push_back(data);
        zip_source_t *s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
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

QByteArray zlibCompress(const QByteArray &data)
{
    // size goes in as the worst-case room and comes back as the length used, which the resize
    // below then cuts to.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
        uLong(data.size()), Z_BEST_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

QByteArray zlibZeroBomb(qint64 inflatedBytes)
{
    z_stream zs;
    // zlib reads the allocator fields during init; zero there selects its default allocator.
    std::memset(&zs, 0, sizeof zs);
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE); // run-length: quick for zeros
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = inflatedBytes;
    // The body runs at least once, so a request for 0 bytes still gets a finished stream. For 2.5
    // MiB the chunks are 1, 1 and 0.5 MiB, and the last one, with left at 0, is sent with
    // Z_FINISH.
    do {
        const qint64 chunk = qMin<qint64>(left, zeros.size());
        left -= chunk;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = uInt(chunk);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again until some room
        // is left over; by then the chunk is used up.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (left > 0);
    deflateEnd(&zs);
    return out;
}

QByteArray writePdf(const QList<PdfStream> &streams)
{
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    const int pages = int(streams.size());
    // 1: catalog, 2: pages, 3: font, then page and content objects in pairs.
    auto object = [&](int number, const QByteArray &body) {
        // Offsets are stored by position, not by number, so objects must be written in the order
        // 1, 2, 3 and so on without a gap. With two streams the pages are 4 and 6, and their
        // contents 5 and 7.
        offsets.append(pdf.size());
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        object(4 + 2 * i,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents "
                + QByteArray::number(5 + 2 * i) + " 0 R >>");
        const QByteArray data = streams[i].deflate ? zlibCompress(streams[i].content) : streams[i].content;
        // Length is the size as stored, after any deflate, and leaves out the line feed before
        // endstream.
        object(5 + 2 * i,
            "<< /Length " + QByteArray::number(data.size()) + (streams[i].deflate ? " /Filter /FlateDecode" : "")
                + " >>\nstream\n" + data + "\nendstream");
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Readers find entries by multiplication, so each must be exactly 20 bytes: 10 digits, a
    // blank, 5 digits, a blank, n, a blank and a line feed.
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray roundTripFile(const QString &name, const QByteArray &bytes)
{
    const QString path = testsupport::testDir() + QLatin1Char('/') + name;
    {
        // The inner scope closes the file, which flushes it before the second QFile reads it. If
        // either open fails the result is empty, just as for an empty file.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace docfixtures
