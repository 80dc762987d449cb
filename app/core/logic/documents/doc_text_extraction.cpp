#include "core/logic/documents/doc_text_extraction.h"

#include "core/utils/text_util.h"

#include <QList>

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr qsizetype kMaxTextLength = 120000;
constexpr qsizetype kPdfScanStop = 240000;
// The stream bytes (inflated) one PDF may have scanned in all: many times the page contents that
// show the text collected below (images and font programs are not scanned), and a fraction of a
// second of work.
constexpr qsizetype kPdfScanBudget = 48 * 1024 * 1024;

// Raised by the readers below for a damaged file; the dispatch turns it into one message.
struct ReadFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

DocTextResult failure(const QString &kind, const QString &message)
{
    return DocTextResult {QString(), kind, message};
}

// ---------------------------------------------------------------- plain text

DocTextResult _extractPlain(const QByteArray &bytes, const QString &kind)
{
    if (bytes.size() >= 4 && ((bytes.at(0) == 'P' && bytes.at(1) == 'K') || bytes.contains('\0')))
        return failure(kind, QStringLiteral("不是文本文件：请选择 txt / md / docx / pdf"));
    QString text = QString::fromUtf8(bytes).left(kMaxTextLength);
    if (textutil::isBlank(text))
        return failure(kind, QStringLiteral("文档内容为空"));
    return DocTextResult {text, kind, std::nullopt};
}

// ---------------------------------------------------------------- docx

// The white space of a regular expression's \s.
bool isRegexSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
        || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

struct ElementSpan
{
    qsizetype innerStart = -1;
    qsizetype innerEnd = -1;
    qsizetype end = -1;
};

// Finds the next "<tag ...>inner</tag >" at or after from, matching the way
// "<tag\b[^>]*>(.*?)</tag\s*>" does, but in one forward pass: when an opening tag has no
// closing one after it, no later opening tag can have one either, so the search ends there
// instead of re-scanning the rest of the text for every opening (quadratic on a document with
// missing closing tags).
std::optional<ElementSpan> nextElement(
    const QString &xml, qsizetype from, qsizetype to, QStringView open, QStringView close)
{
    QStringView text(xml.constData(), to);
    qsizetype pos = from;
    while (true) {
        const qsizetype start = text.indexOf(open, pos);
        if (start < 0)
            return std::nullopt;
        const qsizetype afterName = start + open.size();
        if (afterName < to && isWordChar(text.at(afterName))) {
            pos = start + 1;
            continue;
        }
        const qsizetype gt = text.indexOf(u'>', afterName);
        if (gt < 0)
            return std::nullopt;
        qsizetype search = gt + 1;
        while (true) {
            const qsizetype c = text.indexOf(close, search);
            if (c < 0)
                return std::nullopt;
            qsizetype k = c + close.size();
            while (k < to && isRegexSpace(text.at(k)))
                ++k;
            if (k < to && text.at(k) == u'>')
                return ElementSpan {gt + 1, c, k + 1};
            search = c + 1;
        }
    }
}

char32_t checkedCodePoint(QStringView digits, int base)
{
    char32_t value = 0;
    for (QChar d : digits) {
        const int v = d.isDigit() ? d.unicode() - '0' : (d.toLower().unicode() - 'a' + 10);
        value = value * base + char32_t(v);
        if (value > 0x10FFFF)
            throw ReadFailure("character reference out of range");
    }
    return value;
}

void appendCodePoint(QString &out, char32_t cp)
{
    if (cp > 0xFFFF) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

// One pass of "&#x<hex>;" (hex) or "&#<decimal>;" over the text, left to right.
QString decodeNumericReferences(const QString &s, bool hex)
{
    const QString prefix = hex ? QStringLiteral("&#x") : QStringLiteral("&#");
    if (!s.contains(prefix))
        return s;
    auto isDigitOf = [hex](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
    };
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype at = s.indexOf(prefix, i);
        if (at < 0)
            break;
        out += QStringView(s).mid(i, at - i);
        qsizetype j = at + prefix.size();
        while (j < s.size() && isDigitOf(s.at(j)))
            ++j;
        if (j > at + prefix.size() && j < s.size() && s.at(j) == u';') {
            appendCodePoint(
                out, checkedCodePoint(QStringView(s).mid(at + prefix.size(), j - at - prefix.size()), hex ? 16 : 10));
            i = j + 1;
        } else {
            out += s.at(at);
            i = at + 1;
        }
    }
    out += QStringView(s).mid(i);
    return out;
}

QString _decodeXmlEntities(const QString &text)
{
    QString s = decodeNumericReferences(text, true);
    s = decodeNumericReferences(s, false);
    if (!s.contains(u'&'))
        return s;
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

QString _docxXmlToText(const QString &xml)
{
    static const QString pOpen = QStringLiteral("<w:p");
    static const QString pClose = QStringLiteral("</w:p");
    static const QString tOpen = QStringLiteral("<w:t");
    static const QString tClose = QStringLiteral("</w:t");

    QStringList paragraphs;
    qsizetype pos = 0;
    while (auto p = nextElement(xml, pos, xml.size(), pOpen, pClose)) {
        QString para;
        qsizetype runPos = p->innerStart;
        while (auto r = nextElement(xml, runPos, p->innerEnd, tOpen, tClose)) {
            para += _decodeXmlEntities(xml.mid(r->innerStart, r->innerEnd - r->innerStart));
            runPos = r->end;
        }
        para.remove(QChar(u'\0'));
        para = textutil::trimmed(para);
        if (!para.isEmpty())
            paragraphs.append(para);
        pos = p->end;
    }
    return paragraphs.join(u'\n');
}

struct ZipArchive
{
    zip_t *archive = nullptr;
    ~ZipArchive()
    {
        if (archive)
            zip_discard(archive);
    }
};

struct ZipFile
{
    zip_file_t *file = nullptr;
    ~ZipFile()
    {
        if (file)
            zip_fclose(file);
    }
};

DocTextResult _extractDocx(const QByteArray &bytes)
{
    const QString kind = QStringLiteral("docx");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    ZipArchive zip;
    if (source) {
        zip.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip.archive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!zip.archive)
        return failure(kind, QStringLiteral("不是有效的 docx 文档（可能已损坏或为 doc 旧格式）"));

    const zip_int64_t index = zip_name_locate(zip.archive, "word/document.xml", 0);
    if (index < 0)
        return failure(kind, QStringLiteral("docx 缺少正文部件（word/document.xml）"));

    ZipFile entry;
    entry.file = zip_fopen_index(zip.archive, zip_uint64_t(index), 0);
    if (!entry.file)
        throw ReadFailure("cannot open the document part");
    QByteArray xml;
    char buffer[64 * 1024];
    while (xml.size() < doctext::kMaxDocxBodyInflated) {
        const zip_uint64_t want
            = zip_uint64_t(qMin<qsizetype>(sizeof buffer, doctext::kMaxDocxBodyInflated - xml.size()));
        const zip_int64_t got = zip_fread(entry.file, buffer, want);
        if (got < 0)
            throw ReadFailure("damaged document part");
        if (got == 0)
            break;
        xml.append(buffer, qsizetype(got));
    }

    const QString text = _docxXmlToText(QString::fromUtf8(xml));
    if (textutil::isBlank(text))
        return failure(kind, QStringLiteral("docx 中未提取到文字"));
    return DocTextResult {text.left(kMaxTextLength), kind, std::nullopt};
}

// ---------------------------------------------------------------- PDF
//
// The file is read as Latin-1, one character per byte, so the scanner works on the bytes
// themselves: a QByteArrayView of the file or of an inflated stream is that text.

bool _hasIdeograph(QStringView text)
{
    // Both ranges lie in the Basic Multilingual Plane, where no surrogate can fall into them.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F))
            return true;
    }
    return false;
}

bool _atStreamBoundary(QByteArrayView text, qsizetype position)
{
    if (position == 0)
        return true;
    const char c = text.at(position - 1);
    return c == '\n' || c == '\r' || c == '>' || c == ' ';
}

// Inflates a stream body as zlib data. Output stops at cap (what was inflated so far is kept); a
// body that is not zlib data, or is cut short, is returned unchanged.
QByteArray _tryInflate(QByteArrayView body, qsizetype cap)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return body.toByteArray();
    QByteArray out;
    out.resize(qMax<qsizetype>(qMin<qsizetype>(qMax<qsizetype>(body.size() * 4, 4096), cap), 1));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    zs.avail_in = uInt(body.size());
    qsizetype produced = 0;
    int rc = Z_OK;
    while (true) {
        if (produced == out.size()) {
            if (out.size() >= cap)
                break;
            out.resize(qMin<qsizetype>(out.size() * 2, cap));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) // includes Z_BUF_ERROR: input ran out before the end of the data
            break;
    }
    inflateEnd(&zs);
    const bool capped = produced >= cap;
    if (rc != Z_STREAM_END && !capped)
        return body.toByteArray();
    out.truncate(produced);
    return out;
}

// Strict UTF-8: refuses stray continuation bytes, overlong forms, surrogates and values past
// U+10FFFF. The input holds characters up to U+00FF, one byte each.
std::optional<QString> strictUtf8(QStringView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t b0 = bytes.at(i).unicode();
        if (b0 < 0x80) {
            out += QChar(b0);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= n)
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const char16_t b = bytes.at(i + k).unicode();
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        appendCodePoint(out, cp);
        i += extra + 1;
    }
    return out;
}

// A literal string whose bytes are UTF-8 Chinese (written so by some generators) reads as that.
QString _maybeUtf8Literal(const QString &s)
{
    bool ascii = true;
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return s;
        if (c.unicode() > 0x7F)
            ascii = false;
    }
    if (ascii)
        return s;
    const std::optional<QString> decoded = strictUtf8(s);
    if (decoded && _hasIdeograph(*decoded))
        return *decoded;
    return s;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// Starts at "("; returns the string and the position after its closing parenthesis.
std::pair<QString, qsizetype> _readPdfLiteralString(QByteArrayView text, qsizetype position)
{
    QString s;
    const qsizetype n = text.size();
    qsizetype i = position + 1;
    int depth = 1;
    while (i < n) {
        const char c = text.at(i);
        if (c == '\\') {
            if (i + 1 >= n) {
                i = n;
                break;
            }
            const char e = text.at(i + 1);
            switch (e) {
            case 'n':
                s += u'\n';
                i += 2;
                continue;
            case 'r':
                s += u'\r';
                i += 2;
                continue;
            case 't':
                s += u'\t';
                i += 2;
                continue;
            case 'b':
                s += QChar(8);
                i += 2;
                continue;
            case 'f':
                s += QChar(12);
                i += 2;
                continue;
            default:
                break;
            }
            if (isOctal(e)) {
                int value = 0;
                qsizetype k = i + 1;
                while (k < n && k < i + 4 && isOctal(text.at(k))) {
                    value = value * 8 + (text.at(k) - '0');
                    ++k;
                }
                s += QChar(char16_t(value));
                i = k;
                continue;
            }
            s += QChar(uchar(e)); // "(", ")", "\\" and any other character stand for themselves
            i += 2;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 1) {
                ++i;
                break;
            }
            --depth;
        } else {
            // A run of ordinary characters goes in at once.
            qsizetype j = i + 1;
            while (j < n && text.at(j) != '\\' && text.at(j) != '(' && text.at(j) != ')')
                ++j;
            s += QLatin1StringView(text.data() + i, j - i);
            i = j;
            continue;
        }
        s += QChar(uchar(c));
        ++i;
    }
    return {_maybeUtf8Literal(s), i};
}

// Starts at "("; the position after its closing parenthesis, as _readPdfLiteralString finds it.
qsizetype _skipPdfLiteralString(QByteArrayView text, qsizetype position)
{
    const qsizetype n = text.size();
    qsizetype i = position + 1;
    int depth = 1;
    while (i < n) {
        const char c = text.at(i);
        if (c == '\\') {
            i += 2; // an escape never opens or closes; octal digits after it are ordinary
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return n;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Starts at "<"; returns the string and the position after its ">".
std::pair<QString, qsizetype> _readPdfHexString(QByteArrayView text, qsizetype position)
{
    const qsizetype n = text.size();
    QByteArray digits;
    qsizetype i = position + 1;
    while (i < n && text.at(i) != '>') {
        if (hexValue(text.at(i)) >= 0)
            digits += text.at(i);
        ++i;
    }
    const qsizetype next = i < n ? i + 1 : n;
    if (digits.isEmpty())
        return {QString(), next};
    if (digits.size() % 2)
        digits += '0';
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype k = 0; k < digits.size(); k += 2)
        bytes += char(hexValue(digits.at(k)) * 16 + hexValue(digits.at(k + 1)));

    if (bytes.size() >= 2) {
        QString wide;
        wide.reserve(bytes.size() / 2);
        for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
            wide += QChar(char16_t((uchar(bytes.at(k)) << 8) | uchar(bytes.at(k + 1))));
        const uchar b0 = uchar(bytes.at(0));
        const uchar b1 = uchar(bytes.at(1));
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE))
            return {wide.mid(1), next};
        if (_hasIdeograph(wide))
            return {wide, next};
    }
    return {QString::fromLatin1(bytes), next};
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends s to out as far as out stays within room characters.
void appendWithin(QString &out, QStringView s, qsizetype room)
{
    if (out.size() < room)
        out += s.left(room - out.size());
}

// Reads a "(" literal or a single "<" hex string at i when there is one; returns whether it did.
// The operands waiting for their operator are kept as one text of at most room characters: a
// stream of operands that no operator ever shows costs no more than the text that may be shown.
bool readStringOperand(QByteArrayView text, qsizetype &i, QString &pending, qsizetype room)
{
    const char c = text.at(i);
    if (pending.size() >= room) {
        // Nothing more can be shown: only the end of the operand is looked for.
        if (c == '(') {
            i = _skipPdfLiteralString(text, i);
            return true;
        }
        if (c == '<' && i + 1 < text.size() && text.at(i + 1) != '<') {
            const qsizetype close = text.sliced(i).indexOf('>');
            i = close < 0 ? text.size() : i + close + 1;
            return true;
        }
        return false;
    }
    if (c == '(') {
        auto [s, next] = _readPdfLiteralString(text, i);
        appendWithin(pending, s, room);
        i = next;
        return true;
    }
    if (c == '<' && i + 1 < text.size() && text.at(i + 1) != '<') {
        auto [s, next] = _readPdfHexString(text, i);
        appendWithin(pending, s, room);
        i = next;
        return true;
    }
    return false;
}

// The text shown by one content stream, at most room characters of it.
QString _collectPdfText(QByteArrayView text, qsizetype room)
{
    QString out;
    QString pending;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && out.size() < room) {
        const char c = text.at(i);
        if (readStringOperand(text, i, pending, room))
            continue;
        if (c == '[') {
            int depth = 1;
            ++i;
            while (i < n && depth > 0) {
                if (readStringOperand(text, i, pending, room))
                    continue;
                const char a = text.at(i);
                if (a == '[')
                    ++depth;
                else if (a == ']')
                    --depth;
                ++i;
            }
            continue;
        }
        if (isAsciiLetter(c) || c == '\'' || c == '"') {
            qsizetype end = i + 1;
            if (isAsciiLetter(c)) {
                while (end < n && isAsciiLetter(text.at(end)))
                    ++end;
                if (end < n && text.at(end) == '*')
                    ++end;
            }
            const QByteArrayView op = text.sliced(i, end - i);
            if (op == "Tj" || op == "TJ") {
                appendWithin(out, pending, room);
            } else if (op == "'" || op == "\"") {
                out += u'\n';
                appendWithin(out, pending, room);
            } else if (op == "Td" || op == "TD" || op == "T*" || op == "ET") {
                out += u'\n';
            }
            pending.clear();
            i = end;
            continue;
        }
        if (c == '\n')
            pending.clear();
        ++i;
    }
    return out;
}

// Whether the dictionary in front of the stream keyword at `at` marks an image or an embedded font
// program: such streams hold no text operators, and skipping them keeps the scan budget for the
// page contents of real files. Only the object's own dictionary is looked at.
bool _showsNoText(QByteArrayView file, qsizetype at)
{
    const qsizetype from = qMax<qsizetype>(0, at - 4096);
    QByteArrayView head = file.sliced(from, at - from);
    const qsizetype obj = head.lastIndexOf("obj");
    if (obj >= 0)
        head = head.sliced(obj);
    for (const char *marker :
        {"/Image", "/Length1", "/Length2", "/Length3", "/Type1C", "/CIDFontType0C", "/OpenType"}) {
        if (head.contains(QByteArrayView(marker)))
            return true;
    }
    return false;
}

bool isBadPdfChar(char32_t cp)
{
    return (cp < 32 && cp != 10) || (cp >= 0xE000 && cp <= 0xF8FF);
}

DocTextResult _extractPdf(const QByteArray &bytes)
{
    const QString kind = QStringLiteral("pdf");
    if (bytes.size() < 5 || !bytes.startsWith("%PDF"))
        return failure(kind, QStringLiteral("不是有效的 PDF 文件（可能已损坏）"));

    const QByteArrayView file(bytes);
    QStringList pieces;
    qsizetype collected = 0;
    qsizetype scanned = 0;
    qsizetype pos = 0;
    while (true) {
        const qsizetype hit = file.indexOf("stream", pos);
        if (hit < 0)
            break;
        pos = hit + 6;
        if (!_atStreamBoundary(file, hit))
            continue;
        if (pos < file.size() && file.at(pos) == '\r')
            ++pos;
        if (pos < file.size() && file.at(pos) == '\n')
            ++pos;
        const qsizetype end = file.indexOf("endstream", pos);
        if (end < 0)
            break;
        const QByteArrayView body = file.sliced(pos, end - pos);
        pos = end + 9;
        if (body.isEmpty() || _showsNoText(file, hit))
            continue;
        // Every stream scanned takes from the budget, whether it shows text or not (images, fonts
        // and streams built to show nothing included), so the work is bounded whatever the file.
        const QByteArray content
            = _tryInflate(body, qMin<qsizetype>(doctext::kMaxPdfStreamInflated, kPdfScanBudget - scanned));
        scanned += qMax<qsizetype>(content.size(), 1);
        const QString text = _collectPdfText(content, kPdfScanStop + 1 - collected);
        if (!textutil::isBlank(text)) {
            pieces.append(text);
            collected += text.size();
        }
        if (collected > kPdfScanStop || scanned >= kPdfScanBudget)
            break;
    }

    QString text = pieces.join(u'\n');
    // Runs of three or more line feeds become one blank line.
    if (text.contains(QStringLiteral("\n\n\n"))) {
        QString squeezed;
        squeezed.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype run = text.indexOf(QStringLiteral("\n\n\n"), i);
            if (run < 0) {
                squeezed += QStringView(text).mid(i);
                break;
            }
            squeezed += QStringView(text).mid(i, run - i);
            squeezed += QStringLiteral("\n\n");
            i = run;
            while (i < text.size() && text.at(i) == u'\n')
                ++i;
        }
        text = squeezed;
    }
    text.truncate(kMaxTextLength);

    if (textutil::isBlank(text))
        return failure(kind,
            QStringLiteral("PDF 没有可提取的文本层（可能是扫描件/图片型 PDF），请改用 docx/txt，"
                           "或对页面截图后用附件的「识别文字」"));

    qsizetype bad = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (isBadPdfChar(cp))
            ++bad;
    }
    if (double(bad) / double(text.size()) > 0.2)
        return failure(kind, QStringLiteral("该 PDF 的字体编码不支持直接提取文字，请转换为 docx/txt 后再试"));
    return DocTextResult {text, kind, std::nullopt};
}

} // namespace

bool DocTextResult::ok() const
{
    return !error && !textutil::isBlank(text);
}

DocTextResult extractDocText(const QString &fileName, const QByteArray &bytes)
{
    const QString name = fileName.toLower();
    try {
        if (name.endsWith(QStringLiteral(".docx")))
            return _extractDocx(bytes);
        if (name.endsWith(QStringLiteral(".pdf")))
            return _extractPdf(bytes);
        if (name.endsWith(QStringLiteral(".md")) || name.endsWith(QStringLiteral(".markdown")))
            return _extractPlain(bytes, QStringLiteral("md"));
        return _extractPlain(bytes, QStringLiteral("txt"));
    } catch (...) {
        return failure(QStringLiteral("txt"), QStringLiteral("文档读取失败，文件可能已损坏"));
    }
}
