// Real files for the document tests, written on the fly: ZIP packages through libzip, zlib
// streams through zlib, and PDFs with content streams of our choosing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace docfixtures {

struct ZipEntry
{
    QString name;
    QByteArray data;
    bool deflated = false;
};

// Every entry in archive order; an empty list when the bytes are not a readable archive.
QList<ZipEntry> readZip(const QByteArray &bytes);
QByteArray writeZip(const QList<std::pair<QString, QByteArray>> &entries);

QByteArray zlibCompress(const QByteArray &data);
// A zlib stream that inflates to `inflatedBytes` zero bytes, built a chunk at a time so the test
// never holds the inflated data itself.
QByteArray zlibZeroBomb(qint64 inflatedBytes);

struct PdfStream
{
    QByteArray content;
    bool deflate = false;
};
// A minimal PDF: one page object per stream, every stream as written (deflated on request).
QByteArray writePdf(const QList<PdfStream> &streams);

// The file is written into the test's temporary folder and read back, as the app reads a pick.
QByteArray roundTripFile(const QString &name, const QByteArray &bytes);

} // namespace docfixtures
