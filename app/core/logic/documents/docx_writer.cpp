/*
 * Builds WordprocessingML as strings and packs it with libzip into an in-memory .docx. Both public
 * builders turn their input into a run of paragraph XML, wrap it as the main document part and
 * hand that to the zip step, which adds two fixed parts. Text is cleaned and escaped where it
 * enters a text element or attribute, so the layout code above passes raw text down. Any packaging
 * failure ends in an AppError, never in partial bytes.
 */
#include "core/logic/documents/docx_writer.h"

#include "core/logic/documents/doc_templates.h"

#include "core/logic/documents/gov_block.h"
#include "core/utils/text_util.h"
#include "platform/async/app_error.h"

#include <zip.h>

#include <optional>

namespace {

const QString kTitleFont = QStringLiteral("方正小标宋简体");
const QString kBodyFont = QStringLiteral("仿宋_GB2312");
const QString kHeadingFont = QStringLiteral("黑体");
const QString kSubHeadingFont = QStringLiteral("楷体_GB2312");
const QString kRed = QStringLiteral("FF0000");
// Font sizes are in half-points: 44 is 22 pt and 32 is 16 pt.
constexpr int kTitleSize = 44;
constexpr int kTextSize = 32;
// In twips, twentieths of a point: 640 is 32 pt, the width of two 16 pt characters. It must change
// together with kTextSize.
constexpr int kTwoCharIndent = 640;

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Text from a PDF or a model may carry characters XML 1.0 cannot hold at all (controls, U+FFFE,
// U+FFFF, halves of surrogate pairs); Word refuses such a document, so they go.
QString withoutXmlForbidden(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            // A complete pair is copied as two units and the index skips its second half; a high
            // half without its partner is dropped by the continue below.
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out.append(text.at(i));
                out.append(text.at(i + 1));
                ++i;
            }
            continue;
        }
        if (QChar::isLowSurrogate(c))
            continue;
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c == 0xFFFE || c == 0xFFFF)
            continue;
        out.append(QChar(c));
    }
    return out;
}

QString _esc(const QString &text)
{
    QString s = withoutXmlForbidden(text);
    // The ampersand must be replaced first. Done later, it would hit the entities made here, and
    // "<" would end up as "&amp;lt;" and show as "&lt;" in Word.
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\'', QStringLiteral("&apos;"));
    return s;
}

// The result starts with a blank, so calls can be chained straight after an element name. Only the
// value is escaped; the name must already be valid XML.
QString attr(const char *name, const QString &value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + _esc(value) + QLatin1Char('"');
}

QString attr(const char *name, int value)
{
    return attr(name, QString::number(value));
}

// Layout choices for one paragraph. They are not all independent: center wins over right, and a
// positive firstLine suppresses rightIndent. With neither alignment flag the paragraph is
// justified. Indents are in twips, and an empty color writes no colour element.
struct ParagraphOptions
{
    bool bold = false;
    bool center = false;
    bool right = false;
    int firstLine = 0;
    int rightIndent = 0;
    QString color;

    static ParagraphOptions centred(const QString &color = QString())
    {
        ParagraphOptions o;
        o.center = true;
        o.color = color;
        return o;
    }
    static ParagraphOptions boldText()
    {
        ParagraphOptions o;
        o.bold = true;
        return o;
    }
    static ParagraphOptions indentedFirstLine(int twips)
    {
        ParagraphOptions o;
        o.firstLine = twips;
        return o;
    }
    static ParagraphOptions rightAligned(int rightIndent)
    {
        ParagraphOptions o;
        o.right = true;
        o.rightIndent = rightIndent;
        return o;
    }
};

// An exact pitch of 560 twips is 28 pt, whatever the font size in the line, so the 22 pt title and
// the 16 pt text share one line grid.
const QString kLineSpacing
    = QStringLiteral("<w:spacing w:line=\"560\" w:lineRule=\"exact\" w:before=\"0\" w:after=\"0\"/>");

// Word picks the font by script, so the same name goes into all four slots. Without eastAsia,
// Chinese characters would fall back to a default font.
QString fontsXml(const QString &font)
{
    return QStringLiteral("<w:rFonts") + attr("w:ascii", font) + attr("w:hAnsi", font) + attr("w:eastAsia", font)
        + attr("w:cs", font) + QStringLiteral("/>");
}

QString textXml(const QString &text)
{
    // Without xml:space="preserve" Word strips blanks at the start and end of the text.
    return QStringLiteral("<w:t xml:space=\"preserve\">") + _esc(text) + QStringLiteral("</w:t>");
}

// Paragraph properties are written in the order the WordprocessingML schema declares them
// (border, spacing, indent, alignment): Word drops or refuses children out of that sequence.
QString _paragraph(const QString &font, int size, const QString &text, const ParagraphOptions &o = {})
{
    const QString jc = o.center ? QStringLiteral("center") : o.right ? QStringLiteral("right") : QStringLiteral("both");
    QString x = QStringLiteral("<w:p><w:pPr>") + kLineSpacing;
    if (o.firstLine >= 1)
        x += QStringLiteral("<w:ind") + attr("w:firstLine", o.firstLine) + QStringLiteral("/>");
    else if (o.rightIndent >= 1)
        x += QStringLiteral("<w:ind") + attr("w:right", o.rightIndent) + QStringLiteral("/>");
    x += QStringLiteral("<w:jc") + attr("w:val", jc) + QStringLiteral("/></w:pPr><w:r><w:rPr>") + fontsXml(font);
    // Run properties follow a schema order as well: fonts, bold, colour, size. The Cs variants
    // repeat bold and size for complex scripts.
    if (o.bold)
        x += QStringLiteral("<w:b/><w:bCs/>");
    if (!o.color.isEmpty())
        x += QStringLiteral("<w:color") + attr("w:val", o.color) + QStringLiteral("/>");
    x += QStringLiteral("<w:sz") + attr("w:val", size) + QStringLiteral("/><w:szCs") + attr("w:val", size)
        + QStringLiteral("/></w:rPr>") + textXml(text) + QStringLiteral("</w:r></w:p>");
    return x;
}

// Carries no properties, so it takes Word's default spacing and not the fixed line pitch.
QString emptyParagraph()
{
    return QStringLiteral("<w:p/>");
}

QString redRule()
{
    // The rule is the bottom border of a paragraph without text. Border widths count eighths of a
    // point, so 18 is 2.25 pt.
    return QStringLiteral("<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"18\" w:space=\"1\" "
                          "w:color=\"FF0000\"/></w:pBdr>")
        + kLineSpacing + QStringLiteral("</w:pPr></w:p>");
}

// One table cell holding one centred 12 pt paragraph on an 18 pt line pitch. The paragraph is
// written even for empty text, because Word requires a cell to contain at least one.
QString signCell(int width, const QString &text, bool bold)
{
    QString x = QStringLiteral("<w:tc><w:tcPr><w:tcW") + attr("w:w", width)
        + QStringLiteral(" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr>"
                         "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"exact\" w:before=\"0\" "
                         "w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>")
        + fontsXml(kBodyFont);
    if (bold)
        x += QStringLiteral("<w:b/><w:bCs/>");
    x += QStringLiteral("<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>") + textXml(text)
        + QStringLiteral("</w:r></w:p></w:tc>");
    return x;
}

QString _signTableXml()
{
    // Column widths in twips. They add up to 900 + 2200 + 3400 + 2300 = 8800, the table width
    // written below, and fit the 8845 twips between the page margins. Change a width and the total
    // has to follow.
    static const int widths[4] = {900, 2200, 3400, 2300};
    // A 1.5 pt frame around the table, with 0.75 pt lines inside it.
    const QString outer = QStringLiteral(" w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"000000\"/>");
    const QString inner = QStringLiteral(" w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"000000\"/>");
    // Table properties in schema order too: width, alignment, borders.
    QString x = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"8800\" w:type=\"dxa\"/><w:jc w:val=\"center\"/>"
                               "<w:tblBorders>")
        + QStringLiteral("<w:top") + outer + QStringLiteral("<w:left") + outer + QStringLiteral("<w:bottom") + outer
        + QStringLiteral("<w:right") + outer + QStringLiteral("<w:insideH") + inner + QStringLiteral("<w:insideV")
        + inner + QStringLiteral("</w:tblBorders></w:tblPr><w:tblGrid>");
    // The grid repeats the widths given to the cells, so both must come from the same array.
    for (int w : widths)
        x += QStringLiteral("<w:gridCol") + attr("w:w", w) + QStringLiteral("/>");
    x += QStringLiteral("</w:tblGrid>");

    const QString headers[4]
        = {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("单位"), QStringLiteral("备注")};
    x += QStringLiteral("<w:tr><w:trPr><w:trHeight w:val=\"500\" w:hRule=\"atLeast\"/></w:trPr>");
    for (int c = 0; c < 4; ++c)
        x += signCell(widths[c], headers[c], true);
    x += QStringLiteral("</w:tr>");
    // Fifteen numbered rows with the other cells left blank for writing in. The row height of 680
    // twips, 34 pt, is a minimum, so a row can still grow.
    for (int row = 1; row <= 15; ++row) {
        x += QStringLiteral("<w:tr><w:trPr><w:trHeight w:val=\"680\" w:hRule=\"atLeast\"/></w:trPr>");
        x += signCell(widths[0], QString::number(row), false);
        for (int c = 1; c < 4; ++c)
            x += signCell(widths[c], QString(), false);
        x += QStringLiteral("</w:tr>");
    }
    x += QStringLiteral("</w:tbl>");
    return x;
}

// Official text is indented with ideographic spaces typed at the start; the first-line indent
// replaces them. Ordinary blanks stay.
QString withoutLeadingIdeographicSpaces(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QChar(0x3000))
        ++i;
    return i == 0 ? s : s.mid(i);
}

bool isNumeral(QChar c)
{
    // Covers one to ten only. Compounds such as "二十一" pass because each character is tested alone;
    // "百" or "〇" ends a run.
    static const QString numerals = QStringLiteral("一二三四五六七八九十");
    return numerals.contains(c);
}

// Length of the run of numerals starting at from.
qsizetype numeralRun(const QString &s, qsizetype from)
{
    qsizetype i = from;
    while (i < s.size() && isNumeral(s.at(i)))
        ++i;
    return i - from;
}

// "（一）", "（十二）": a numbered sub-heading.
bool startsWithBracketedNumeral(const QString &s)
{
    if (!s.startsWith(QChar(0xFF08)))
        return false;
    // The run starts after the opening bracket at index 0. For "（十二）" it is 2, so the closing
    // bracket is expected at index 3. "（）" has a run of 0 and fails, and the size check guards
    // text that ends after the numerals.
    const qsizetype run = numeralRun(s, 1);
    return run >= 1 && 1 + run < s.size() && s.at(1 + run) == QChar(0xFF09);
}

// "一、", "十二、": a numbered heading.
bool startsWithNumeralComma(const QString &s)
{
    const qsizetype run = numeralRun(s, 0);
    return run >= 1 && run < s.size() && s.at(run) == QChar(0x3001);
}

// Headings that do not open with a bracketed numeral take the top-level font, numbered or not. The
// test looks at the very first character, so leading blanks prevent the sub-heading style.
QString headingParagraph(const QString &text)
{
    if (startsWithBracketedNumeral(text))
        return _paragraph(kSubHeadingFont, kTextSize, text, ParagraphOptions::boldText());
    return _paragraph(kHeadingFont, kTextSize, text);
}

QString runningText(const QString &text)
{
    return _paragraph(kBodyFont, kTextSize, text, ParagraphOptions::indentedFirstLine(kTwoCharIndent));
}


QString sectionProperties()
{
    // Page size and margins are in twips; 11906 by 16838 is A4. The text width left is 11906 -
    // 1587 - 1474 = 8845.
    return QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"2098\" w:right=\"1474\" "
                          "w:bottom=\"1984\" w:left=\"1587\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
                          "</w:sectPr>");
}

// The body must already be well-formed, since nothing is escaped here. The section properties go
// last because the schema makes them the final child of the body.
QByteArray documentPart(const QString &bodyXml)
{
    return QByteArray(kXmlDeclaration)
        + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                         "<w:body>")
              .toUtf8()
        + bodyXml.toUtf8() + sectionProperties().toUtf8() + QByteArrayLiteral("</w:body></w:document>");
}

QByteArray contentTypesPart()
{
    // The xml default would type the main part as generic XML; the override marks it as a Word
    // document. Its part name must match the entry name in zipPackage.
    return QByteArray(kXmlDeclaration)
        + QByteArrayLiteral(
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
}

// Word finds the main part by following this relationship, so the target has to match the zip
// entry too.
QByteArray relationshipsPart()
{
    return QByteArray(kXmlDeclaration)
        + QByteArrayLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" "
                            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                            "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
}

// Throws, so callers release their libzip objects first. The detail goes only to the debug output;
// the user sees one fixed message.
[[noreturn]] void packageFailed(const char *what)
{
    qDebug() << "[docx] writing the package failed:" << what;
    throw AppError(QStringLiteral("生成 Word 文档失败"));
}

// The three parts, deflated, in the order Word expects to find them listed.
QByteArray zipPackage(const QByteArray &document)
{
    // libzip does not copy these buffers and reads them only when the archive is closed, so the
    // array must outlive zip_close.
    const QByteArray parts[3] = {contentTypesPart(), relationshipsPart(), document};
    const char *names[3] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!out)
        packageFailed("buffer");
    // The archive takes over one reference and drops it on closing. This second one keeps the
    // buffer alive so the finished bytes can be read back.
    zip_source_keep(out);
    zip_t *archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(out);
        packageFailed("open");
    }
    for (int i = 0; i < 3; ++i) {
        zip_source_t *part = zip_source_buffer(archive, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        const zip_int64_t index = part ? zip_file_add(archive, names[i], part, ZIP_FL_ENC_UTF_8) : -1;
        // A successful add hands the part to the archive; after a failed one it still belongs to
        // this function and has to be freed here.
        if (index < 0) {
            if (part)
                zip_source_free(part);
            zip_discard(archive);
            zip_source_free(out);
            packageFailed("add");
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    // The compression and writing happen here. A failed close leaves the archive open, hence the
    // discard.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(out);
        packageFailed("close");
    }

    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is known only now that the archive is written. A short read clears the bytes, so it
    // ends in the same failure as an unreadable buffer and no truncated document gets out.
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t got = zip_source_read(out, bytes.data(), st.size);
        zip_source_close(out);
        if (got != zip_int64_t(st.size))
            bytes.clear();
    }
    zip_source_free(out);
    if (bytes.isEmpty())
        packageFailed("read back");
    return bytes;
}

} // namespace

QByteArray buildWeeklyDocxBytes(const QList<GovBlock> &blocks, const QString &dateLine, const QString &title)
{
    // Both lines are written first, whatever the block list holds, so even an empty list gives a
    // document with a title and date.
    QString body = _paragraph(kTitleFont, kTitleSize, title, ParagraphOptions::centred())
        + _paragraph(kBodyFont, kTextSize, dateLine, ParagraphOptions::centred());
    for (const GovBlock &block : blocks) {
        switch (block.kind) {
        case GovBlockKind::title:
        case GovBlockKind::dateLine:
            break;
        case GovBlockKind::h1:
            body += headingParagraph(block.text);
            break;
        case GovBlockKind::body:
            // Typed indent spaces are removed because runningText sets a first-line indent;
            // keeping both would indent the text twice.
            body += runningText(withoutLeadingIdeographicSpaces(block.text));
            break;
        }
    }
    return zipPackage(documentPart(body));
}

// Works line by line. A line that is a single placeholder selects a layout by its name; other
// lines are filled in and styled by how they begin. Blank template lines are dropped, so they add
// no vertical space.
QByteArray buildTemplateDocxBytes(
    const QString &templateBody, const QString &category, const QString &name, const QMap<QString, QString> &values)
{
    const bool redHead = textutil::trimmed(category) == QStringLiteral("红头文件");
    // The red rule stands below the title and number, above the first line of any other kind.
    bool rulePending = redHead;
    QString body;
    // Draws the rule at most once. The title and number branches do not call it, so a template of
    // title, number and content gives title, number, rule, content.
    auto flushRule = [&] {
        if (rulePending)
            body += redRule();
        rulePending = false;
    };

    const QStringList lines = templateBody.split(u'\n');
    for (const QString &line : lines) {
        const QString t = textutil::trimmed(line);
        if (t.isEmpty())
            continue;
        // An empty optional equals none of the names, so ordinary text falls through to the last
        // branch, and *n is read only after a match.
        const std::optional<QString> n = singleDocPlaceholderName(t);
        if (n == QStringLiteral("标题")) {
            // A missing or blank title value falls back to the template's name.
            QString titleText = textutil::trimmed(values.value(QStringLiteral("标题")));
            if (titleText.isEmpty())
                titleText = name;
            body
                += _paragraph(kTitleFont, kTitleSize, titleText, ParagraphOptions::centred(redHead ? kRed : QString()));
            if (redHead)
                body += emptyParagraph();
        } else if (n == QStringLiteral("编号")) {
            // Without a value this still writes an empty centred line, unlike the content
            // placeholders, which then write nothing.
            body += _paragraph(kBodyFont, kTextSize, values.value(QStringLiteral("编号")), ParagraphOptions::centred());
        } else if (n == QStringLiteral("签到表")) {
            flushRule();
            body += _signTableXml() + emptyParagraph();
        } else if (n == QStringLiteral("单位") || n == QStringLiteral("日期")) {
            flushRule();
            body += _paragraph(
                kBodyFont, kTextSize, fillDocPlaceholders(t, values), ParagraphOptions::rightAligned(kTwoCharIndent));
        } else if (n == QStringLiteral("内容") || n == QStringLiteral("要点") || n == QStringLiteral("议程")
            || n == QStringLiteral("参会单位")) {
            flushRule();
            // Each line of the value becomes its own paragraph, and blank ones are skipped. "a",
            // an empty line and "b" give two paragraphs.
            const QStringList pieces = values.value(*n).split(u'\n');
            for (const QString &piece : pieces) {
                const QString p = textutil::trimmed(withoutLeadingIdeographicSpaces(piece));
                if (!p.isEmpty())
                    body += runningText(p);
            }
        } else {
            flushRule();
            // Fills the untrimmed line, so ordinary leading blanks survive. They also keep the
            // line from matching a heading: " 一、" becomes running text.
            const QString x = withoutLeadingIdeographicSpaces(fillDocPlaceholders(line, values));
            // The rule has already been drawn by now, so a line whose placeholders fill to nothing
            // still fixes its position.
            if (textutil::isBlank(x))
                continue;
            if (startsWithBracketedNumeral(x))
                body += _paragraph(kSubHeadingFont, kTextSize, x, ParagraphOptions::boldText());
            else if (startsWithNumeralComma(x))
                body += _paragraph(kHeadingFont, kTextSize, x);
            else
                body += runningText(x);
        }
    }
    // A red-head template with nothing after its title and number gets its rule here.
    flushRule();
    return zipPackage(documentPart(body));
}
