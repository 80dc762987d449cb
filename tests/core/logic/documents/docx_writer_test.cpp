/*
 * Builds weekly and template documents with the docx writer, reads them back and checks layout and
 * text paragraph by paragraph. readDocx opens the archive, checks its three parts and walks the
 * body into a Doc, whose items keep paragraphs and tables in document order; the tests then
 * compare these by index. The reading helpers share one QXmlStreamReader, so each must leave it on
 * the end tag of the element it was given. Some formatting rules that hold throughout, such as
 * line spacing and preserved blanks, are checked during reading, so a test can fail there before
 * its own expectations run.
 */
#include "core/logic/documents/doc_fixtures.h"
#include "core/logic/documents/docx_writer.h"
#include "core/logic/documents/gov_block.h"

#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Elements are told apart by local name, but attributes are looked up by this namespace, so the
// prefix the writer chooses does not matter.
const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// What one paragraph shows after its runs are merged: the texts are joined, while font, colour and
// size are those of the last run that sets them. Sizes are in half-points, so 32 is 16 pt, and
// indents in twentieths of a point, so 640 is 32 pt, or two characters of that size.
struct Para
{
    QString jc;
    QString font; // all four rFonts attributes must agree, else "mixed"
    QString color;
    QString text;
    int size = 0;
    bool bold = false;
    int firstLine = 0;
    int rightIndent = 0;
    // Set when the bottom border matches in style, width, spacing and colour. One differing
    // attribute leaves it false.
    bool redRule = false;
    // True for a paragraph without any child element, so one that has properties but no text is
    // not empty.
    bool empty = false;
    // Names of the property elements as they appear, because the schema prescribes their sequence.
    QStringList pPrOrder;
};

// Text from several runs or paragraphs of a cell is joined without a separator.
struct Cell
{
    int width = 0;
    QString text;
    bool bold = false;
    int size = 0;
};

// The grid and the cell widths are stored separately, as the file states them twice and a test
// compares the two.
struct Table
{
    int width = 0;
    QList<int> grid;
    // One entry for each row that has row properties, in row order.
    QList<int> heights;
    QList<QList<Cell>> rows;
};

// isTable tells which of the two members was filled; the other keeps its defaults.
struct Item
{
    bool isTable = false;
    Para para;
    Table table;
};

struct Doc
{
    QList<Item> items;
    // Both maps hold the raw attribute strings by local name, so an unexpected attribute makes the
    // comparison fail too.
    QMap<QString, QString> pgSz;
    QMap<QString, QString> pgMar;
};

// A missing attribute gives an empty string, which toInt turns into 0. Absent and zero indents
// therefore look the same to the tests.
QString wAttr(const QXmlStreamReader &r, const char *name)
{
    return r.attributes().value(W, QLatin1String(name)).toString();
}

// Expects the reader on the start of the run and leaves it on its end. Text is appended and bold
// is only ever switched on, so over several runs the caller sees the whole text, and bold if at
// least one run is bold.
void readRun(QXmlStreamReader &r, QString &font, QString &color, QString &text, int &size, bool &bold)
{
    // readNextStartElement returns false at the end of the current element. That works only if
    // each child is fully consumed before the next call, by a skip, by readElementText or by a
    // nested loop.
    while (r.readNextStartElement()) {
        if (r.name() == u"rPr") {
            while (r.readNextStartElement()) {
                if (r.name() == u"rFonts") {
                    const QString a = wAttr(r, "ascii");
                    // A font set for just some of the scripts would show Chinese and Latin text
                    // differently, so any disagreement becomes "mixed" and matches no expected
                    // name.
                    const bool same = a == wAttr(r, "hAnsi") && a == wAttr(r, "eastAsia") && a == wAttr(r, "cs");
                    font = same ? a : QStringLiteral("mixed");
                } else if (r.name() == u"b") {
                    bold = true;
                } else if (r.name() == u"color") {
                    color = wAttr(r, "val");
                } else if (r.name() == u"sz") {
                    size = wAttr(r, "val").toInt();
                }
                // Leaves the property element after its attributes were read; otherwise the next
                // call would look for children inside it.
                r.skipCurrentElement();
            }
        } else if (r.name() == u"t") {
            // Without this attribute a word processor may drop blanks at the edges of a run, and
            // some tests depend on those blanks.
            EXPECT_EQ(
                r.attributes().value(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("space")),
                u"preserve");
            text += r.readElementText();
        } else {
            r.skipCurrentElement();
        }
    }
}

Para readParagraph(QXmlStreamReader &r)
{
    Para p;
    bool any = false;
    while (r.readNextStartElement()) {
        any = true;
        if (r.name() == u"pPr") {
            while (r.readNextStartElement()) {
                // Recorded before the branches, so properties that are not examined further still
                // count in the order.
                p.pPrOrder << r.name().toString();
                if (r.name() == u"jc") {
                    p.jc = wAttr(r, "val");
                } else if (r.name() == u"ind") {
                    p.firstLine = wAttr(r, "firstLine").toInt();
                    p.rightIndent = wAttr(r, "right").toInt();
                } else if (r.name() == u"spacing") {
                    // Checked wherever spacing occurs: a fixed line height of 560 twentieths of a
                    // point, that is 28 pt, with no gap before or after.
                    EXPECT_EQ(wAttr(r, "line"), u"560");
                    EXPECT_EQ(wAttr(r, "lineRule"), u"exact");
                    EXPECT_EQ(wAttr(r, "before"), u"0");
                    EXPECT_EQ(wAttr(r, "after"), u"0");
                } else if (r.name() == u"pBdr") {
                    // Steps down to the first border. The skip inside this branch leaves that
                    // border and the shared one below leaves pBdr, so both are needed.
                    r.readNextStartElement();
                    p.redRule = r.name() == u"bottom" && wAttr(r, "val") == u"single" && wAttr(r, "sz") == u"18"
                        && wAttr(r, "space") == u"1" && wAttr(r, "color") == u"FF0000";
                    r.skipCurrentElement();
                }
                r.skipCurrentElement();
            }
        } else if (r.name() == u"r") {
            readRun(r, p.font, p.color, p.text, p.size, p.bold);
        } else {
            r.skipCurrentElement();
        }
    }
    // Decided by the presence of children and not by the text, which keeps the rule paragraph
    // apart from a blank one.
    p.empty = !any;
    return p;
}

// Collects widths, row heights and cells, with the same duty to end on the table's end tag.
// Elements it does not know are skipped, not reported.
Table readTable(QXmlStreamReader &r)
{
    Table t;
    while (r.readNextStartElement()) {
        if (r.name() == u"tblPr") {
            while (r.readNextStartElement()) {
                if (r.name() == u"tblW")
                    t.width = wAttr(r, "w").toInt();
                r.skipCurrentElement();
            }
        } else if (r.name() == u"tblGrid") {
            while (r.readNextStartElement()) {
                t.grid << wAttr(r, "w").toInt();
                r.skipCurrentElement();
            }
        } else if (r.name() == u"tr") {
            QList<Cell> row;
            while (r.readNextStartElement()) {
                if (r.name() == u"trPr") {
                    // Enters the first row property to read the height. Two skips must follow, one
                    // for that element and one for trPr; with one fewer, the row loop would end
                    // here and miss the cells.
                    r.readNextStartElement();
                    t.heights << wAttr(r, "val").toInt();
                    EXPECT_EQ(wAttr(r, "hRule"), u"atLeast");
                    r.skipCurrentElement();
                    r.skipCurrentElement();
                } else if (r.name() == u"tc") {
                    Cell c;
                    while (r.readNextStartElement()) {
                        if (r.name() == u"tcPr") {
                            while (r.readNextStartElement()) {
                                if (r.name() == u"tcW")
                                    c.width = wAttr(r, "w").toInt();
                                r.skipCurrentElement();
                            }
                        } else if (r.name() == u"p") {
                            while (r.readNextStartElement()) {
                                if (r.name() == u"r") {
                                    // A cell has no field for font or colour, so the font is
                                    // checked on the spot and the colour is dropped.
                                    QString font, color;
                                    readRun(r, font, color, c.text, c.size, c.bold);
                                    EXPECT_EQ(font, u"仿宋_GB2312");
                                } else {
                                    r.skipCurrentElement();
                                }
                            }
                        } else {
                            r.skipCurrentElement();
                        }
                    }
                    row << c;
                } else {
                    r.skipCurrentElement();
                }
            }
            t.rows << row;
        } else {
            r.skipCurrentElement();
        }
    }
    return t;
}

// Parsing stops at the end or at the first error, as atEnd is true in both cases, so hasError is
// what tells them apart. The second check wants the exact declaration with the first tag right
// behind its line break.
void expectWellFormed(const QByteArray &xml, const char *part)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    EXPECT_FALSE(r.hasError()) << part << ": " << r.errorString().toStdString();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<")) << part;
}

// Reads the package back the way a consumer would: libzip for the archive, a namespace-aware XML
// reader for each part.
Doc readDocx(const QByteArray &bytes)
{
    // The order of the entries matters, as the parts are addressed by index from here on.
    const QList<docfixtures::ZipEntry> entries = docfixtures::readZip(bytes);
    Doc doc;
    EXPECT_EQ(entries.size(), 3);
    // A plain return, because ASSERT macros work only in functions returning void. Without it the
    // indexing below could run past the list.
    if (entries.size() != 3)
        return doc;
    EXPECT_EQ(entries[0].name, u"[Content_Types].xml");
    EXPECT_EQ(entries[1].name, u"_rels/.rels");
    EXPECT_EQ(entries[2].name, u"word/document.xml");
    for (const auto &e : entries) {
        EXPECT_TRUE(e.deflated) << e.name.toStdString();
        expectWellFormed(e.data, e.name.toUtf8().constData());
    }
    EXPECT_EQ(entries[2].data.indexOf("> <"), -1) << "no white space between elements";

    QXmlStreamReader r(entries[2].data);
    r.readNextStartElement();
    EXPECT_EQ(r.name(), u"document");
    EXPECT_EQ(r.namespaceUri(), W);
    r.readNextStartElement();
    EXPECT_EQ(r.name(), u"body");
    bool sawSect = false;
    while (r.readNextStartElement()) {
        // Tested at the start of each round, so anything that follows sectPr fails, a second
        // sectPr included.
        EXPECT_FALSE(sawSect) << "sectPr must be the last child of the body";
        if (r.name() == u"p") {
            doc.items.append(Item {false, readParagraph(r), {}});
        } else if (r.name() == u"tbl") {
            doc.items.append(Item {true, {}, readTable(r)});
        } else if (r.name() == u"sectPr") {
            sawSect = true;
            while (r.readNextStartElement()) {
                // Whatever is not pgSz lands in pgMar, so a foreign element would show up there as
                // extra or changed attributes.
                auto &target = r.name() == u"pgSz" ? doc.pgSz : doc.pgMar;
                for (const auto &a : r.attributes())
                    target.insert(a.name().toString(), a.value().toString());
                r.skipCurrentElement();
            }
        } else {
            ADD_FAILURE() << "unexpected body child " << r.name().toString().toStdString();
            r.skipCurrentElement();
        }
    }
    // A parse error also ends the loop above and would otherwise look like a short document.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_TRUE(sawSect);
    return doc;
}

// The defaults mean no right indent and no colour element. The text is added to the messages
// because a helper's failure does not say which paragraph was meant, and the fatal check at the
// start leaves this helper only, not the test.
void expectPara(const Item &item, const QString &font, int size, const QString &jc, const QString &text, bool bold,
    int firstLine, int rightIndent = 0, const QString &color = QString())
{
    ASSERT_FALSE(item.isTable);
    const Para &p = item.para;
    EXPECT_EQ(p.font, font) << p.text.toStdString();
    EXPECT_EQ(p.size, size) << p.text.toStdString();
    EXPECT_EQ(p.jc, jc) << p.text.toStdString();
    EXPECT_EQ(p.text, text);
    EXPECT_EQ(p.bold, bold) << p.text.toStdString();
    EXPECT_EQ(p.firstLine, firstLine) << p.text.toStdString();
    EXPECT_EQ(p.rightIndent, rightIndent) << p.text.toStdString();
    EXPECT_EQ(p.color, color) << p.text.toStdString();
}

const QString kTitle = QStringLiteral("方正小标宋简体");
const QString kFs = QStringLiteral("仿宋_GB2312");
const QString kHei = QStringLiteral("黑体");
const QString kKai = QStringLiteral("楷体_GB2312");

} // namespace

// With no blocks at all, the title and the date line are still written, so the document has two
// paragraphs.
TEST(DocxWriter, PackageHasThreeWellFormedPartsWithA4PageAndOfficialMargins)
{
    const QByteArray bytes = buildWeeklyDocxBytes(
        {}, QStringLiteral("（2026年03月09日 — 2026年03月13日）"), QStringLiteral("工作梳理汇总"));
    const QList<docfixtures::ZipEntry> entries = docfixtures::readZip(bytes);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].data.contains(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"));
    EXPECT_TRUE(entries[1].data.contains(
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"));

    const Doc doc = readDocx(bytes);
    // Measured in twentieths of a point: 11906 by 16838 is 210 by 297 mm, and the top, right,
    // bottom and left margins come to about 37, 26, 35 and 28 mm.
    EXPECT_EQ(doc.pgSz, (QMap<QString, QString> {{"w", "11906"}, {"h", "16838"}}));
    EXPECT_EQ(doc.pgMar,
        (QMap<QString, QString> {{"top", "2098"}, {"right", "1474"}, {"bottom", "1984"}, {"left", "1587"},
            {"header", "851"}, {"footer", "992"}, {"gutter", "0"}}));
    ASSERT_EQ(doc.items.size(), 2);
    expectPara(doc.items[0], kTitle, 44, "center", QStringLiteral("工作梳理汇总"), false, 0);
    expectPara(doc.items[1], kFs, 32, "center", QStringLiteral("（2026年03月09日 — 2026年03月13日）"), false, 0);
}

TEST(DocxWriter, WeeklyBlocksBecomeHeadingsAndRunningText)
{
    struct Case
    {
        GovBlock block;
        QString font;
        bool bold;
        int firstLine;
        QString text;
    };
    // A heading is set in bold Kai type when it starts with Chinese numerals in full-width
    // brackets; a digit or nothing between the brackets gives the plain heading font. Leading
    // full-width blanks of running text are replaced by the first-line indent, while ASCII blanks
    // are kept. A line break inside a block stays in its one paragraph.
    const Case cases[] = {
        {{GovBlockKind::h1, QStringLiteral("（一）重点工作")}, kKai, true, 0, QStringLiteral("（一）重点工作")},
        {{GovBlockKind::h1, QStringLiteral("一、本周工作概述")}, kHei, false, 0, QStringLiteral("一、本周工作概述")},
        {{GovBlockKind::h1, QStringLiteral("（十二）其他")}, kKai, true, 0, QStringLiteral("（十二）其他")},
        {{GovBlockKind::h1, QStringLiteral("（1）其他")}, kHei, false, 0, QStringLiteral("（1）其他")},
        {{GovBlockKind::h1, QStringLiteral("（）空")}, kHei, false, 0, QStringLiteral("（）空")},
        {{GovBlockKind::body, QStringLiteral("　　正文两格")}, kFs, false, 640, QStringLiteral("正文两格")},
        {{GovBlockKind::body, QStringLiteral("  正文半角空格")}, kFs, false, 640, QStringLiteral("  正文半角空格")},
        {{GovBlockKind::body, QStringLiteral("甲 & 乙 <丙> \"丁\" '戊'")}, kFs, false, 640,
            QStringLiteral("甲 & 乙 <丙> \"丁\" '戊'")},
        {{GovBlockKind::body, QStringLiteral("第一行\n第二行")}, kFs, false, 640, QStringLiteral("第一行\n第二行")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block.text.toStdString());
        const Doc doc = readDocx(buildWeeklyDocxBytes({c.block}, QStringLiteral("日期"), QStringLiteral("标题")));
        // Title and date line come first, so the block under test is the third item.
        ASSERT_EQ(doc.items.size(), 3);
        expectPara(doc.items[2], c.font, 32, "both", c.text, c.bold, c.firstLine);
    }
}

// The skipped blocks stand between the two that are kept, which also shows that the rest move up
// in their original order.
TEST(DocxWriter, TitleAndDateLineBlocksAreSkippedForTheArguments)
{
    const QList<GovBlock> blocks
        = {{GovBlockKind::h1, QStringLiteral("一、概述")}, {GovBlockKind::title, QStringLiteral("不该出现的标题")},
            {GovBlockKind::dateLine, QStringLiteral("不该出现的日期")}, {GovBlockKind::body, QStringLiteral("正文")}};
    const Doc doc = readDocx(buildWeeklyDocxBytes(blocks, QStringLiteral("（日期行）"), QStringLiteral("周报")));
    ASSERT_EQ(doc.items.size(), 4);
    EXPECT_EQ(doc.items[0].para.text, u"周报");
    EXPECT_EQ(doc.items[1].para.text, u"（日期行）");
    EXPECT_EQ(doc.items[2].para.text, u"一、概述");
    EXPECT_EQ(doc.items[3].para.text, u"正文");
}

TEST(DocxWriter, CharactersXmlCannotHoldAreRemovedAndTheRestKept)
{
    const QString loneHigh(QChar(0xD83D));
    const QString loneLow(QChar(0xDE00));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a valid surrogate pair
    // Each half of a surrogate pair stands alone once, and the lone low half is directly followed
    // by a complete pair, so a filter that pairs wrongly would damage the emoji. Tab and line feed
    // are legal in XML 1.0 and must survive; the other control characters and U+FFFE and U+FFFF
    // must go.
    const QString text = QStringLiteral("a") + QChar(1) + QChar(0x1F) + QStringLiteral("b\tc") + QChar(0xFFFE)
        + QChar(0xFFFF) + loneHigh + QStringLiteral("d") + loneLow + emoji + QChar(0x0B) + QStringLiteral("e\n");
    // The date line gets a control character as well, so the filter is shown to cover the
    // arguments and not just the blocks.
    const QByteArray bytes = buildWeeklyDocxBytes(
        {{GovBlockKind::body, text}}, QStringLiteral("日期") + QChar(0x7), QStringLiteral("标题"));
    const Doc doc = readDocx(bytes);
    ASSERT_EQ(doc.items.size(), 3);
    EXPECT_EQ(doc.items[1].para.text, u"日期");
    EXPECT_EQ(doc.items[2].para.text, QStringLiteral("ab\tcd") + emoji + QStringLiteral("e\n"));
}

TEST(DocxWriter, ParagraphPropertiesFollowTheSchemaSequence)
{
    const Doc doc = readDocx(buildTemplateDocxBytes(QStringLiteral("{{标题}}\n正文\n{{单位}}"),
        QStringLiteral("红头文件"), QStringLiteral("通知"), {{"单位", "办公室"}}));
    // The five items are the title, a blank paragraph, the red rule, the text line and the
    // signature. The title and the rule are followed by checks on the others, and between them the
    // lists cover the sequence pBdr, spacing, ind, jc.
    ASSERT_EQ(doc.items.size(), 5);
    EXPECT_EQ(doc.items[0].para.pPrOrder, (QStringList {"spacing", "jc"}));
    EXPECT_EQ(doc.items[2].para.pPrOrder, (QStringList {"pBdr", "spacing"}));
    EXPECT_EQ(doc.items[3].para.pPrOrder, (QStringList {"spacing", "ind", "jc"}));
    EXPECT_EQ(doc.items[4].para.pPrOrder, (QStringList {"spacing", "ind", "jc"}));
}

namespace {

// Each placeholder has a line to itself, which is what gives it its own layout.
QString builtinRedBody()
{
    return QStringLiteral("{{标题}}\n{{编号}}\n{{内容}}\n{{单位}}\n{{日期}}");
}

} // namespace

TEST(DocxWriter, BuiltInRedHeadReadsTitleNumberRuleContentAndSignature)
{
    // The content starts with two full-width blanks and has an empty line in the middle. The
    // blanks turn into the indent and the empty line disappears, so it yields two paragraphs.
    const QMap<QString, QString> values = {{"标题", "关于开展安全检查的通知"}, {"编号", "办发〔2026〕3号"},
        {"内容", "　　第一段。\n\n第二段。"}, {"单位", "综合办公室"}, {"日期", "2026年03月09日"}};
    const Doc doc = readDocx(
        buildTemplateDocxBytes(builtinRedBody(), QStringLiteral("红头文件"), QStringLiteral("红头文件"), values));
    // Title, blank, number, rule, two content paragraphs, unit and date. The rule comes after the
    // number and before the content, and the title is the supplied value, not the template name.
    ASSERT_EQ(doc.items.size(), 8);
    expectPara(doc.items[0], kTitle, 44, "center", QStringLiteral("关于开展安全检查的通知"), false, 0, 0, "FF0000");
    EXPECT_TRUE(doc.items[1].para.empty);
    expectPara(doc.items[2], kFs, 32, "center", QStringLiteral("办发〔2026〕3号"), false, 0);
    EXPECT_TRUE(doc.items[3].para.redRule);
    expectPara(doc.items[4], kFs, 32, "both", QStringLiteral("第一段。"), false, 640);
    expectPara(doc.items[5], kFs, 32, "both", QStringLiteral("第二段。"), false, 640);
    // The signature lines are right-aligned and held off the margin by 640, two characters at this
    // size, instead of having a first-line indent.
    expectPara(doc.items[6], kFs, 32, "right", QStringLiteral("综合办公室"), false, 0, 640);
    expectPara(doc.items[7], kFs, 32, "right", QStringLiteral("2026年03月09日"), false, 0, 640);
}

// Here no title value is given, so the template name stands in for it. In the second document that
// name equals the red-head category and must still have no effect.
TEST(DocxWriter, RedHeadIsDecidedByTheTrimmedCategoryAlone)
{
    const QString body = QStringLiteral("{{标题}}");
    const Doc red = readDocx(buildTemplateDocxBytes(body, QStringLiteral("  红头文件 "), QStringLiteral("任意"), {}));
    ASSERT_EQ(red.items.size(), 3);
    expectPara(red.items[0], kTitle, 44, "center", QStringLiteral("任意"), false, 0, 0, "FF0000");
    EXPECT_TRUE(red.items[1].para.empty);
    EXPECT_TRUE(red.items[2].para.redRule) << "a rule still pending is written at the end";

    const Doc plain = readDocx(buildTemplateDocxBytes(body, QStringLiteral("通知"), QStringLiteral("红头文件"), {}));
    ASSERT_EQ(plain.items.size(), 1);
    expectPara(plain.items[0], kTitle, 44, "center", QStringLiteral("红头文件"), false, 0);
}

TEST(DocxWriter, SignInPlaceholderOnItsOwnLineYieldsTheTable)
{
    // Blanks around the line and inside the braces do not stop the placeholder from being
    // recognized.
    const Doc doc = readDocx(buildTemplateDocxBytes(QStringLiteral("会议时间：{{时间}}\n  {{ 签到表 }}  "),
        QStringLiteral("会议"), QStringLiteral("签到表"), {{"时间", "下午三点"}}));
    ASSERT_EQ(doc.items.size(), 3);
    expectPara(doc.items[0], kFs, 32, "both", QStringLiteral("会议时间：下午三点"), false, 640);
    ASSERT_TRUE(doc.items[1].isTable);
    // The table is followed by an empty paragraph.
    EXPECT_TRUE(doc.items[2].para.empty);

    const Table &t = doc.items[1].table;
    EXPECT_EQ(t.width, 8800);
    // The columns add up to the table width, 900 + 2200 + 3400 + 2300 = 8800, and fit the 8845
    // that the page leaves between its side margins.
    EXPECT_EQ(t.grid, (QList<int> {900, 2200, 3400, 2300}));
    // One header row and fifteen numbered rows. The check is fatal because the loops below index
    // them directly.
    ASSERT_EQ(t.rows.size(), 16);
    EXPECT_EQ(t.heights.first(), 500);
    EXPECT_EQ(t.heights.last(), 680);
    const QStringList headers = {"序号", "姓名", "单位", "备注"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.rows[0][c].text, headers[c]);
        EXPECT_TRUE(t.rows[0][c].bold);
        EXPECT_EQ(t.rows[0][c].width, t.grid[c]);
        EXPECT_EQ(t.rows[0][c].size, 24);
    }
    for (int row = 1; row <= 15; ++row) {
        // The cells are indexed next, so a short row has to end the test here.
        ASSERT_EQ(t.rows[row].size(), 4);
        EXPECT_EQ(t.rows[row][0].text, QString::number(row));
        EXPECT_FALSE(t.rows[row][0].bold);
        EXPECT_EQ(t.rows[row][3].text, QString());
    }
}

TEST(DocxWriter, TemplateLinesFollowTheirKind)
{
    struct Case
    {
        const char *name;
        QString body;
        QMap<QString, QString> values;
        QStringList texts; // "" marks an empty paragraph, "#" a table, "—" the red rule
    };
    // The overlong name has 21 characters and is left as typed. In "{{{x}}}" the inner two pairs
    // form the placeholder and one brace on each side remains. A line that is blank or becomes
    // empty yields no paragraph, whereas the number line keeps the blanks around its value.
    const Case cases[] = {
        {"sign-in inside a line is an ordinary placeholder", QStringLiteral("签到：{{签到表}}"), {}, {"签到："}},
        {"blank lines yield nothing", QStringLiteral("\n  \n　\n正文\n\n"), {}, {"正文"}},
        {"content value of three lines, middle blank", QStringLiteral("{{内容}}"), {{"内容", "甲\n \n乙"}},
            {"甲", "乙"}},
        {"meeting notice line keeps its indent as first-line indent",
            QStringLiteral("　　现将{{标题}}有关事项通知如下："), {{"标题", "春季运动会"}},
            {"现将春季运动会有关事项通知如下："}},
        {"empty ordinary value yields nothing", QStringLiteral("{{地点}}"), {}, {}},
        {"too long a placeholder stays as typed", QStringLiteral("{{一二三四五六七八九十一二三四五六七八九十一}}"), {},
            {"{{一二三四五六七八九十一二三四五六七八九十一}}"}},
        {"three braces keep the outer ones", QStringLiteral("{{{x}}}"), {{"x", "值"}}, {"{值}"}},
        {"number line keeps its value unchanged", QStringLiteral("{{编号}}"), {{"编号", " 〔1〕 "}}, {" 〔1〕 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Doc doc
            = readDocx(buildTemplateDocxBytes(c.body, QStringLiteral("通知"), QStringLiteral("名"), c.values));
        QStringList texts;
        // The order of the tests matters: a rule has no text of its own, so it must be recognized
        // before the text is used.
        for (const Item &i : doc.items)
            texts << (i.isTable ? "#" : i.para.redRule ? "—" : i.para.empty ? "" : i.para.text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(DocxWriter, TemplateHeadingsAndTheRedRuleBeforeAnEmptyPlaceholder)
{
    // The second line has no value and yields no paragraph of its own, yet it releases the rule
    // that waits behind the title. "（1）" starts ordinary text here, because template lines are
    // judged by their wording, while a weekly block brings its kind along.
    const QString body = QStringLiteral("{{标题}}\n{{地点}}\n（一）分项\n二、要求\n（1）说明");
    const Doc doc = readDocx(buildTemplateDocxBytes(body, QStringLiteral("红头文件"), QStringLiteral("名"), {}));
    ASSERT_EQ(doc.items.size(), 6);
    EXPECT_TRUE(doc.items[2].para.redRule) << "an empty placeholder line still writes the pending rule";
    expectPara(doc.items[3], kKai, 32, "both", QStringLiteral("（一）分项"), true, 0);
    expectPara(doc.items[4], kHei, 32, "both", QStringLiteral("二、要求"), false, 0);
    expectPara(doc.items[5], kFs, 32, "both", QStringLiteral("（1）说明"), false, 640);
}

// LibreOffice is large and not part of the build machine; when a copy is present the document
// must convert without complaint.
TEST(DocxWriter, LibreOfficeOpensTheDocumentWhenInstalled)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString dir = testsupport::testDir();
    const QString path = dir + QStringLiteral("/report.docx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(buildTemplateDocxBytes(
        builtinRedBody(), QStringLiteral("红头文件"), QStringLiteral("红头文件"), {{"内容", "正文"}}));
    // Closing flushes the buffer; the other process would otherwise find an incomplete file.
    f.close();
    QProcess p;
    p.start(soffice, {"--headless", "--convert-to", "txt", "--outdir", dir, path});
    // Waits up to two minutes, and is also false when the program could not be started.
    ASSERT_TRUE(p.waitForFinished(120000));
    // The converter names its output after the input, so report.docx becomes report.txt in the
    // same directory.
    QFile txt(dir + QStringLiteral("/report.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(txt.readAll()).contains(QStringLiteral("正文")));
}
