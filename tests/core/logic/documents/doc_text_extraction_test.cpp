/*
 * Feeds extractDocText plain-text, docx and PDF bytes and pins the text, the kind and the exact
 * message that come back. Small builders wrap body XML or page operators into a complete
 * container, and three case tables built with them run through one parameterized test. The
 * remaining tests hand in hostile input, such as deflate bombs, unclosed tags and streams without
 * operators, and check that the scan copes with it. The tables are namespace-scope objects that
 * copy the message constants while they are initialized, so those constants must stay defined
 * above the tables.
 */
#include "core/local_time.h"
#include "core/logic/documents/doc_fixtures.h"
#include "core/logic/documents/doc_text_extraction.h"
#include "core/logic/documents/docx_writer.h"

#include "support/child_rss.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

using docfixtures::PdfStream;

namespace {

// These messages are compared character for character with the returned error, so a change of
// wording has to be made here as well.
const QString kNotText = QStringLiteral("不是文本文件：请选择 txt / md / docx / pdf");
const QString kEmpty = QStringLiteral("文档内容为空");
const QString kBroken = QStringLiteral("文档读取失败，文件可能已损坏");
const QString kBadDocx = QStringLiteral("不是有效的 docx 文档（可能已损坏或为 doc 旧格式）");
const QString kNoBody = QStringLiteral("docx 缺少正文部件（word/document.xml）");
const QString kDocxNoText = QStringLiteral("docx 中未提取到文字");
const QString kBadPdf = QStringLiteral("不是有效的 PDF 文件（可能已损坏）");
const QString kPdfNoText = QStringLiteral(
    "PDF 没有可提取的文本层（可能是扫描件/图片型 PDF），请改用 docx/txt，或对页面截图后用附件的「识别文字」");
const QString kPdfEncoding = QStringLiteral("该 PDF 的字体编码不支持直接提取文字，请转换为 docx/txt 后再试");

QByteArray docx(const QByteArray &documentXml)
{
    return docfixtures::writeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", documentXml}});
}

// The body goes in unescaped, so a case can pass entities, odd spacing or unclosed tags through to
// the extractor. docxBomb strips the exact closing tags written here, so the two must change
// together.
QByteArray wordXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
}

QByteArray pdf(const QByteArray &content, bool deflate = false)
{
    return docfixtures::writePdf({PdfStream {content, deflate}});
}

// The tables fill this by position, so the order of the fields matters.
struct Case
{
    const char *name;
    QString fileName;
    QByteArray bytes;
    QString text;
    QString kind;
    // nullopt stands for a successful read, in which case ok() must be true.
    std::optional<QString> error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw object bytes instead of its name.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class ExtractDocText : public ::testing::TestWithParam<Case>
{
};

TEST_P(ExtractDocText, GivesTheTextOrTheMessage)
{
    const Case &c = GetParam();
    // Written to disk and read back, the way the sheet hands over a picked file.
    const QByteArray bytes = docfixtures::roundTripFile(QStringLiteral("picked.bin"), c.bytes);
    // Fatal, because the results below would mean nothing if the round trip had altered the bytes.
    ASSERT_EQ(bytes, c.bytes);
    const DocTextResult r = extractDocText(c.fileName, bytes);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.ok(), !c.error.has_value());
}

// Two blanks and then blocks of ten letters: the loop stops at 2 + 20000 * 10 = 200002 bytes and
// the last two are cut off. The leading blanks show whether the text was trimmed before it was
// shortened, since the expected 120000 characters still begin with them.
QByteArray longText()
{
    QByteArray b = "  ";
    while (b.size() < 200000)
        b += "abcdefghij";
    return b.left(200000);
}

// Literals holding a NUL need the explicit length, or QByteArray would stop at the NUL. The
// invalid UTF-8 sample is split in two because "\xFFb" would be read as one long hex escape. The
// kind follows the last suffix, so "a.md.txt" is txt, and it is reported even when the content is
// refused.
const Case kPlainCases[] = {
    {"upper-case md extension", "Notes.MD", "# 标题\n正文", "# 标题\n正文", "md", std::nullopt},
    {"markdown extension", "a.markdown", "内容", "内容", "md", std::nullopt},
    {"md before txt is txt", "a.md.txt", "内容", "内容", "txt", std::nullopt},
    {"no extension is txt", "README", "内容", "内容", "txt", std::nullopt},
    {"zip disguised as txt", "a.txt", QByteArray("PK\x03\x04rest", 8), "", "txt", kNotText},
    {"nul byte in md", "a.md", QByteArray("ab\0cd", 5), "", "md", kNotText},
    {"three bytes are decoded whatever they hold", "a.txt", QByteArray("PK\0", 3), QString::fromLatin1("PK\0", 3),
        "txt", std::nullopt},
    {"invalid utf-8 becomes replacement characters", "a.txt",
        "a\xFF"
        "b",
        QStringLiteral("a\uFFFDb"), "txt", std::nullopt},
    {"blank text", "a.txt", " \n\t\xE3\x80\x80", "", "txt", kEmpty},
    {"empty file", "a.md", "", "", "md", kEmpty},
    {"long text is cut, untrimmed", "long.txt", longText(), QString::fromLatin1(longText().left(120000)), "txt",
        std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Plain, ExtractDocText, ::testing::ValuesIn(kPlainCases));

// The first match of the name is the one in the local header. It is 17 characters long, so an
// offset of 40 lands 23 bytes past its end, inside the entry's data.
QByteArray damagedDocx()
{
    QByteArray bytes
        = docx(wordXml(QByteArray("<w:p><w:r><w:t>").repeated(1) + QByteArray(4000, 'x') + "</w:t></w:r></w:p>"));
    // Flip bytes in the middle of the deflated body: inflation or the CRC check fails.
    const qsizetype at = bytes.indexOf("word/document.xml") + 40;
    // XOR with a non-zero constant changes each byte it touches, whatever the byte was.
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = char(bytes[at + i] ^ 0x5A);
    return bytes;
}

// A read that fails as a whole reports kind "txt" together with kBroken, while a recognized docx
// problem keeps "docx". Entities are decoded in a single pass: "&amp;lt;" gives "&lt;" and not
// "<". Both numeric references name the same character, as 0x4E00 is 19968, and 0x110000 is one
// past the last code point. In the writer's own document the blank paragraph and the red rule
// leave no line behind.
const Case kDocxCases[] = {
    {"not a zip", "a.docx", "plain words", "", "docx", kBadDocx},
    {"old binary doc renamed", "a.DOCX", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'), "",
        "docx", kBadDocx},
    {"zip without the main part", "a.docx", docfixtures::writeZip({{"word/other.xml", "<x/>"}}), "", "docx", kNoBody},
    {"two runs with a preserved blank, then an empty paragraph", "a.docx",
        docx(wordXml("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>会议</w:t></w:r><w:r>"
                     "<w:t xml:space=\"preserve\"> 通知</w:t></w:r></w:p><w:p></w:p>")),
        "会议 通知", "docx", std::nullopt},
    {"entities decode once, in order", "a.docx",
        docx(wordXml("<w:p><w:r><w:t>&amp;lt; &#x4E00;&#19968; &lt;&quot;&apos;&gt;</w:t></w:r></w:p>")),
        "&lt; 一一 <\"'>", "docx", std::nullopt},
    {"tab, table and properties are no paragraphs or runs", "a.docx",
        docx(wordXml("<w:tbl><w:tr><w:tc><w:p><w:r><w:tab/><w:t>甲</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                     "<w:p >\n<w:r><w:t>乙</w:t ></w:r></w:p\n>")),
        "甲\n乙", "docx", std::nullopt},
    {"nul characters are removed", "a.docx", docx(wordXml("<w:p><w:r><w:t>a&#0;b</w:t></w:r></w:p>")), "ab", "docx",
        std::nullopt},
    {"reference outside unicode fails the whole read", "a.docx",
        docx(wordXml("<w:p><w:r><w:t>&#x110000;</w:t></w:r></w:p>")), "", "txt", kBroken},
    {"no text", "a.docx", docx(wordXml("<w:p><w:r><w:t>  </w:t></w:r></w:p><w:p/>")), "", "docx", kDocxNoText},
    {"damaged entry", "a.docx", damagedDocx(), "", "txt", kBroken},
    {"a document of our own writer reads back", "notice.docx",
        buildTemplateDocxBytes(QStringLiteral("{{标题}}\n{{内容}}\n{{单位}}"), QStringLiteral("红头文件"),
            QStringLiteral("通知"), {{"内容", "第一段 & <二>\n第二段"}, {"单位", "办公室"}}),
        "通知\n第一段 & <二>\n第二段\n办公室", "docx", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Docx, ExtractDocText, ::testing::ValuesIn(kDocxCases));

// The move with Td separates the two words into lines, while the -20 inside the TJ array is mere
// spacing and must not split "World".
const QByteArray kHelloWorld = "BT /F1 12 Tf (Hello) Tj 0 -14 Td [(Wor) -20 (ld)] TJ ET";

// Hex strings ignore blanks and pad an odd digit with zero, so <41 5> is 41 50, "AP". Without a
// byte-order mark, pairs that form ideographs win: 48656C6C6F is read as 4865 and 6C6C and the odd
// last byte is dropped. A literal is taken as UTF-8 when that yields an ideograph, otherwise each
// byte is one Latin-1 character, so "é" stays two characters.
const Case kPdfCases[] = {
    {"too short", "a.pdf", "%PDF", "", "pdf", kBadPdf},
    {"not a pdf", "a.PDF", "hello world", "", "pdf", kBadPdf},
    {"plain content stream", "a.pdf", pdf(kHelloWorld), "Hello\nWorld\n", "pdf", std::nullopt},
    {"deflated content stream", "a.pdf", pdf(kHelloWorld, true), "Hello\nWorld\n", "pdf", std::nullopt},
    {"escapes and nesting in literals", "a.pdf", pdf("BT (a\\(b\\)c) Tj T* (\\101) Tj T* (x(y)z) Tj ET"),
        "a(b)c\nA\nx(y)z\n", "pdf", std::nullopt},
    {"hex with byte-order mark", "a.pdf", pdf("BT <FEFF4F60597D> Tj ET"), "你好\n", "pdf", std::nullopt},
    {"hex ideographs without mark", "a.pdf", pdf("BT <4F60 597D> Tj ET"), "你好\n", "pdf", std::nullopt},
    {"hex latin bytes", "a.pdf", pdf("BT <414243> Tj <41 5> Tj ET"), "ABCAP\n", "pdf", std::nullopt},
    {"hex that happens to hold an ideograph", "a.pdf", pdf("BT <48656C6C6F> Tj ET"),
        QString(QChar(0x4865)) + QChar(0x6C6C) + "\n", "pdf", std::nullopt},
    {"utf-8 literal of Chinese", "a.pdf", pdf("BT (\xE9\x80\x9A\xE7\x9F\xA5) Tj ET"), "通知\n", "pdf", std::nullopt},
    {"utf-8 literal without ideograph stays latin-1", "a.pdf", pdf("BT (caf\xC3\xA9) Tj ET"),
        QString::fromLatin1("caf\xC3\xA9\n"), "pdf", std::nullopt},
    {"quote operators start a line", "a.pdf", pdf("BT (a) ' (b) \" ET"), "\na\nb\n", "pdf", std::nullopt},
    {"marked-content dictionary is discarded", "a.pdf", pdf("/P <</MCID 0>> BDC BT (X) Tj ET EMC"), "X\n", "pdf",
        std::nullopt},
    {"a line feed drops pending strings", "a.pdf", pdf("BT (lost)\nTj (kept) Tj ET"), "kept\n", "pdf", std::nullopt},
    {"no text operators", "a.pdf", pdf("0 0 m 100 100 l S"), "", "pdf", kPdfNoText},
    {"control characters mostly", "a.pdf", pdf("BT <0001000200030004> Tj ET"), "", "pdf", kPdfEncoding},
    {"body that does not inflate is scanned as it is", "a.pdf",
        "%PDF-1.4\n1 0 obj\n<< /Filter /FlateDecode >>stream\r\nBT (Raw) Tj ET\r\nendstream\n", "Raw\n", "pdf",
        std::nullopt},
    {"xstream and endstream start no stream", "a.pdf", "%PDF-1.4\nxstream\nBT (Hidden) Tj ET\nendstream\n", "", "pdf",
        kPdfNoText},
    {"pages join, long gaps squeeze", "a.pdf",
        docfixtures::writePdf({{"BT (One) Tj T* T* T* T* ET", true}, {"BT (Two) Tj ET", false}}), "One\n\nTwo\n", "pdf",
        std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Pdf, ExtractDocText, ::testing::ValuesIn(kPdfCases));

// ru_maxrss is a high-water mark, counted in kilobytes on Linux, and it never falls. A difference
// of two readings therefore shows growth beyond the highest point reached so far, not current use.
long peakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A ZIP of one stored-by-hand deflated entry: the document part begins with a paragraph and then
// inflates to `padding` blanks, far more than the part may claim.
QByteArray docxBomb(qint64 padding)
{
    // The closing tags are removed so that the blanks follow inside the still open body. The
    // document is never closed, so the extractor has to return the first paragraph from an
    // unfinished part.
    const QByteArray head = wordXml("<w:p><w:r><w:t>炸弹之前</w:t></w:r></w:p>").replace("</w:body></w:document>", "");
    z_stream zs {};
    // Negative window bits give raw deflate without the zlib header and trailer, which is the form
    // a ZIP entry holds. Z_RLE suits input that is one long run of the same byte.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_RLE);
    QByteArray data;
    char out[1 << 16];
    uLong crc = crc32(0, nullptr, 0);
    // The CRC runs over the uncompressed bytes, as ZIP requires, so it is updated before deflate
    // consumes the chunk. The const_cast is for zlib's non-const input pointer.
    auto feed = [&](const QByteArray &chunk, int flush) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        zs.avail_in = uInt(chunk.size());
        // A completely filled output buffer means more may be waiting, so deflate is called again
        // until it leaves room. With Z_FINISH the same loop drives the stream to its end.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            data.append(out, qsizetype(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    const QByteArray blanks(1 << 20, ' ');
    // Feeding blocks of 1 MiB means the padding never exists in memory as a whole, which would
    // raise the peak the test measures. The last block is shortened to what is left.
    for (qint64 left = padding; left > 0; left -= blanks.size())
        feed(blanks.left(qsizetype(qMin<qint64>(left, blanks.size()))), Z_NO_FLUSH);
    // Finishing must come before data.size() is used, as the tail of the stream is written here.
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&zs);
    // The true size is declared: 512 MiB plus the head still fits into 32 bits.
    const quint32 size = quint32(head.size() + padding);

    // ZIP stores its numbers low byte first, whatever the byte order of the machine.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const QByteArray name = "word/document.xml";
    QByteArray zip;
    // Local file header. Method 8 is deflate, and the order of the fields is fixed by the format,
    // so none may be left out or moved.
    le32(zip, 0x04034b50);
    le16(zip, 20), le16(zip, 0), le16(zip, 8), le16(zip, 0), le16(zip, 0x21);
    le32(zip, quint32(crc)), le32(zip, quint32(data.size())), le32(zip, size);
    le16(zip, quint16(name.size())), le16(zip, 0);
    zip += name + data;
    // The archive starts at byte 0, so the current length is the offset of the central directory.
    const quint32 cdOffset = quint32(zip.size());
    // The central directory repeats the CRC and both sizes of the local header. The final zero is
    // the offset of that header, as the entry is first in the archive.
    le32(zip, 0x02014b50);
    le16(zip, 20), le16(zip, 20), le16(zip, 0), le16(zip, 8), le16(zip, 0), le16(zip, 0x21);
    le32(zip, quint32(crc)), le32(zip, quint32(data.size())), le32(zip, size);
    le16(zip, quint16(name.size())), le16(zip, 0), le16(zip, 0), le16(zip, 0), le16(zip, 0);
    le32(zip, 0), le32(zip, 0);
    zip += name;
    // Taken before the end record is appended, which does not belong to the directory.
    const quint32 cdSize = quint32(zip.size()) - cdOffset;
    // The end record closes the archive and leads a reader back to the directory, which holds one
    // entry.
    le32(zip, 0x06054b50);
    le16(zip, 0), le16(zip, 0), le16(zip, 1), le16(zip, 1);
    le32(zip, cdSize), le32(zip, cdOffset), le16(zip, 0);
    return zip;
}

} // namespace

TEST(ExtractDocTextHostile, PdfDeflateBombStaysCappedAndTheScanGoesOn)
{
    const qint64 huge = qint64(512) << 20; // 512 MiB of zeros from about half a megabyte
    QByteArray bomb = docfixtures::zlibZeroBomb(huge);
    // Keeps the input itself below 4 MiB, so it cannot account for the memory growth checked
    // below.
    ASSERT_LT(bomb.size(), 4 << 20);
    // The bomb's zeros come first, then a second content stream with real text.
    QByteArray file = "%PDF-1.4\n1 0 obj\n<< /Filter /FlateDecode >>\nstream\n" + bomb
        + "\nendstream\nendobj\n2 0 obj\n<< >>\nstream\n" + docfixtures::zlibCompress("BT (After) Tj ET")
        + "\nendstream\nendobj\n";
    bomb.clear();
    const long before = peakRssKb();
    const DocTextResult r = extractDocText(QStringLiteral("bomb.pdf"), file);
    const long grownMb = (peakRssKb() - before) / 1024;
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.text, u"After\n");
    // Four times the cap leaves room for buffers and copies on top of a single capped stream.
    EXPECT_LT(grownMb, 4 * doctext::kMaxPdfStreamInflated / (1024 * 1024)) << "inflation was not capped";
}

// A body cut at the cap is no error: the paragraph in front of the padding is returned, although
// the part never reaches its closing tags.
TEST(ExtractDocTextHostile, DocxBodyBombStaysCapped)
{
    const QByteArray file = docxBomb(qint64(512) << 20);
    ASSERT_LT(file.size(), 4 << 20);
    const long before = peakRssKb();
    const DocTextResult r = extractDocText(QStringLiteral("bomb.docx"), file);
    const long grownMb = (peakRssKb() - before) / 1024;
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.text, u"炸弹之前");
    EXPECT_LT(grownMb, 4 * doctext::kMaxDocxBodyInflated / (1024 * 1024)) << "inflation was not capped";
}

// Each of these would take minutes with a matcher that re-scans the rest of the text for every
// opening tag; a forward scan finishes at once.
TEST(ExtractDocTextHostile, UnterminatedTagsStayLinear)
{
    const int n = 400000;
    // No run is ever closed, so the letters count for nothing and the file has no text.
    const DocTextResult paragraphs
        = extractDocText(QStringLiteral("a.docx"), docx(wordXml(QByteArray("<w:p><w:r><w:t>x").repeated(n))));
    EXPECT_EQ(paragraphs.error, kDocxNoText);

    // The search for a run's end must stop at the end of its paragraph. Otherwise the first open
    // run would pair with the closer in the second paragraph.
    const DocTextResult runs = extractDocText(QStringLiteral("a.docx"),
        docx(wordXml("<w:p>" + QByteArray("<w:t>x").repeated(n) + "</w:p><w:p><w:t>末</w:t></w:p>")));
    EXPECT_EQ(runs.text, u"末") << "a paragraph of unclosed runs yields nothing and the next one still reads";

    // Each closer stops short of its ">", a near match that tempts a matcher to look ahead again
    // and again.
    const DocTextResult closers = extractDocText(
        QStringLiteral("a.docx"), docx(wordXml(QByteArray("<w:p>") + QByteArray("</w:p ").repeated(n))));
    EXPECT_EQ(closers.error, kDocxNoText);

    // The openers nest and are never balanced, so what becomes of the tail is left open and the
    // kind alone is checked.
    const QByteArray content = "BT " + QByteArray("[(<").repeated(n) + " (tail) Tj ET";
    const DocTextResult strings = extractDocText(QStringLiteral("a.pdf"), pdf(content, true));
    EXPECT_EQ(strings.kind, u"pdf");

    // "xstream" must not count as the keyword. The real stream that follows has neither an
    // endstream nor a closing parenthesis.
    QByteArray keywords
        = "%PDF-1.4\n" + QByteArray("xstream ").repeated(n) + "\nstream\n" + QByteArray("(").repeated(n);
    const DocTextResult streams = extractDocText(QStringLiteral("a.pdf"), keywords);
    EXPECT_EQ(streams.error, kPdfNoText);
}

TEST(ExtractDocTextHostile, PdfScanStopsOnceEnoughTextIsCollected)
{
    QList<PdfStream> pages;
    const QByteArray line = "BT (" + QByteArray(1000, 'a') + ") Tj ET\n";
    // 400 pages of 1000 letters give far more than the 120000 characters kept, which about 120
    // pages already fill.
    for (int i = 0; i < 400; ++i)
        pages.append({line.repeated(1), true});
    pages.append({"BT (never reached) Tj ET", false});
    const DocTextResult r = extractDocText(QStringLiteral("big.pdf"), docfixtures::writePdf(pages));
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.text.size(), 120000);
    EXPECT_FALSE(r.text.contains(QStringLiteral("never")));
}

// Content streams that show nothing: each a run of string operands that no operator ever shows,
// about 32 KB deflated and 32 MiB inflated. Every stream and every operand counts toward the
// scan, and operands waiting for an operator are held only as far as text may be shown.
TEST(ExtractDocTextHostile, StreamsOfOperandsWithoutOperatorsStayBoundedInTimeAndMemory)
{
    // Each operand is 5 bytes long, so one stream holds about 6.7 million of them, and the twenty
    // streams below inflate to some 640 MiB in total.
    const QByteArray operands = docfixtures::zlibCompress(QByteArray("(ab) ").repeated((32 << 20) / 5));
    ASSERT_LT(operands.size(), 64 << 10);
    QByteArray file = "%PDF-1.4\n";
    for (int i = 0; i < 20; ++i)
        file += QByteArray::number(i + 1) + " 0 obj\n<< /Filter /FlateDecode >>\nstream\n" + operands
            + "\nendstream\nendobj\n";
    file += "21 0 obj\n<< >>\nstream\nBT (Last) Tj ET\nendstream\nendobj\n";
    ASSERT_LT(file.size(), 1 << 20);

    QElapsedTimer timer;
    timer.start();
    // The last stream may or may not be reached within the scan's budget, so both its text and
    // kPdfNoText are accepted. Any other error leaves through _exit, which ends the child without
    // running exit handlers.
    const auto run = testsupport::runInChild([&] {
        const DocTextResult r = extractDocText(QStringLiteral("operands.pdf"), file);
        if (!r.ok() && r.error != kPdfNoText)
            _exit(3);
    });
    const qint64 ms = timer.elapsed();
    // Checked first because the result is dereferenced below.
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->exited);
    EXPECT_LT(run->growthMiB, 256);
    // The faults this guards against took many seconds or never ended; the bound leaves room for a loaded machine.
    EXPECT_LT(ms, 5000);
}

// Images and embedded font programs hold no text operators; they are passed over, so their bytes
// neither show up as text nor use up the scan.
TEST(ExtractDocTextHostile, ImageAndFontStreamsAreNotScanned)
{
    // Perfectly readable page text, so it would show up in the result if either of the first two
    // streams were scanned. They differ from the page in their dictionaries: one is marked as an
    // image and the other carries /Length1.
    const QByteArray fake = docfixtures::zlibCompress("BT (not text) Tj ET");
    const QByteArray file = "%PDF-1.4\n1 0 obj\n<< /Type /XObject /Subtype /Image /Filter /FlateDecode >>\nstream\n"
        + fake + "\nendstream\nendobj\n2 0 obj\n<< /Length1 9 /Filter /FlateDecode >>\nstream\n" + fake
        + "\nendstream\nendobj\n3 0 obj\n<< /Filter /FlateDecode >>\nstream\n"
        + docfixtures::zlibCompress("BT (Page) Tj ET") + "\nendstream\nendobj\n";
    const DocTextResult r = extractDocText(QStringLiteral("a.pdf"), file);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.text, u"Page\n");
}
