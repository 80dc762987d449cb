// Text out of a multi-page PDF: our own content-stream scanner next to poppler's pdftotext on the
// same file (when it is installed). The PDF is written here: deflated page streams of ordinary
// text-showing operators in a standard font, so both readers see the same text layer.
#include "core/logic/documents/doc_text_extraction.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// zlib data as a PDF FlateDecode filter expects it (qCompress puts a 4-byte length in front).
QByteArray zlib(const QByteArray &data)
{
    return qCompress(data, 6).mid(4);
}

// Plain Tj lines, with a kerned TJ line after each line whose number divides by five. Thirty lines
// give 36 in all; at a leading of 14 they run from y = 790 down to 300 and stay on the 842-high
// page.
QByteArray pageContent(int page, int lines)
{
    QByteArray c = "BT /F1 11 Tf 56 790 Td 14 TL\n";
    for (int l = 0; l < lines; ++l) {
        // The doubled backslashes leave escaped parentheses in the stream, so a reader has to
        // resolve escapes inside a string.
        c += "(Page " + QByteArray::number(page) + " line " + QByteArray::number(l)
            + ": the quarterly inspection of fire exits \\(east wing\\)) Tj T*\n";
        // TJ numbers are subtracted in thousandths of the font size: -120 moves the next piece
        // away, 40 pulls it closer. A reader has to join the three pieces again.
        if (l % 5 == 0)
            c += "[(Kern) -120 (ed ) 40 (words)] TJ T*\n";
    }
    c += "ET\n";
    return c;
}

// Objects 1 to 3 are the catalog, the page tree and the font; page i, counted from 0, is object 4
// + 2i and its content 5 + 2i. Ten pages therefore end at object 23. The page tree names its pages
// before they are written, so both places must use the same formula.
QByteArray buildPdf(int pages, int lines)
{
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    // Notes the offset before appending the object. The xref table goes by position in this list,
    // so objects must be added in number order, from 1 and without gaps.
    auto object = [&](int number, const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        object(4 + 2 * i,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents "
                + QByteArray::number(5 + 2 * i) + " 0 R >>");
        const QByteArray data = zlib(pageContent(i + 1, lines));
        object(5 + 2 * i,
            "<< /Length " + QByteArray::number(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data
                + "\nendstream");
    }
    // Taken before the xref keyword is appended, because startxref must give the byte offset of
    // that keyword.
    const qsizetype xref = pdf.size();
    // One more than the objects written, for the free entry 0 that heads the table.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // An xref entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter n, and a space with the newline.
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    explicit Fixture(int pages)
    {
        bytes = buildPdf(pages, 30);
        path = dir.path() + QStringLiteral("/bench.pdf");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

Fixture &fixture(int pages)
{
    // One file per page count, kept for the whole run, so both readers work on the same bytes. A
    // new key starts as a null pointer, which the check below fills.
    static std::map<int, std::unique_ptr<Fixture>> all;
    auto &f = all[pages];
    if (!f)
        f = std::make_unique<Fixture>(pages);
    return *f;
}

// What the app does: read the picked file and extract, in one call.
void BM_extractDocText(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    qsizetype chars = 0;
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        const DocTextResult r = extractDocText(QStringLiteral("bench.pdf"), file.readAll());
        chars = r.text.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["chars"] = double(chars);
    state.counters["file_kb"] = double(f.bytes.size()) / 1024.0;
}

void BM_pdftotext(benchmark::State &state)
{
    // Looked up before the fixture is asked for, so a run without the tool builds no PDF for it.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        state.SkipWithError("pdftotext is not installed (poppler-utils)");
        return;
    }
    Fixture &f = fixture(int(state.range(0)));
    qsizetype chars = 0;
    for (auto _ : state) {
        QProcess p;
        // The final dash sends the text to standard output, and the UTF-8 option matches the
        // decoding below. Each round also pays for starting the process.
        p.start(
            tool, {QStringLiteral("-q"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), f.path, QStringLiteral("-")});
        // -1 waits without a time limit, so a slow run is not cut off at the default of 30
        // seconds.
        p.waitForFinished(-1);
        chars = QString::fromUtf8(p.readAllStandardOutput()).size();
    }
    state.counters["chars"] = double(chars);
    state.counters["file_kb"] = double(f.bytes.size()) / 1024.0;
}

} // namespace

// The arguments are page counts, read through state.range(0). Both benchmarks use real time
// because CPU time would miss the work pdftotext does in its own process.
BENCHMARK(BM_extractDocText)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pdftotext)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return benchsupport::run(argc, argv);
}
