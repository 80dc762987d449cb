// The file managers' pure rules: the orders with their number reading, the name filter, extensions,
// the desktop due badge, size and type texts, data URL sizes, the quick due days and folder paths.
#include "core/logic/cabinet/cabinet_files.h"

#include "core/local_time.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Sets just the fields that the order and label tests need. Files made without a date share the
// same one, so the date cannot decide between them.
Attachment file(qint64 id, const QString &name, bool red = false, QDateTime created = at(2025, 3, 1, 9, 0))
{
    Attachment a;
    a.id = id;
    a.name = name;
    a.redFlag = red;
    a.createdAt = created;
    return a;
}

QStringList names(const QList<Attachment> &files)
{
    QStringList out;
    for (const Attachment &f : files)
        out << f.name;
    return out;
}

// Used where names repeat, because only the ids can show how equal names were ordered.
QList<qint64> ids(const QList<Attachment> &files)
{
    QList<qint64> out;
    for (const Attachment &f : files)
        out << f.id;
    return out;
}

} // namespace

TEST(CabinetFileOrder, NameIsByCodeUnitsSmartReadsTheNumber)
{
    const QList<Attachment> files {file(1, QStringLiteral("文件9")), file(2, QStringLiteral("文件10")),
        file(3, QStringLiteral("a")), file(4, QStringLiteral("B"))};
    // By code units B (0x42) comes before a (0x61), and both before Chinese text. 文件10 precedes
    // 文件9 because the character 1 is lower than 9.
    EXPECT_EQ(names(sortCabinetFiles(files, FmSortMode::name)),
        (QStringList {"B", "a", QStringLiteral("文件10"), QStringLiteral("文件9")}));
    // Smart order compares the numbers as values, 9 before 10, and puts the names without a number
    // last, in plain name order.
    EXPECT_EQ(names(sortCabinetFiles(files, FmSortMode::smart)),
        (QStringList {QStringLiteral("文件9"), QStringLiteral("文件10"), "B", "a"}));
    EXPECT_EQ(names(files).first(), QStringLiteral("文件9")) << "the input list is left as it was";
}

TEST(CabinetFileOrder, ChineseNumeralsComeBeforeNamesWithoutANumber)
{
    const QList<Attachment> files {
        file(1, QStringLiteral("附录")), file(2, QStringLiteral("第十章")), file(3, QStringLiteral("第三章"))};
    // The names read as 3, 10 and no number, so 附录 goes last.
    EXPECT_EQ(names(sortCabinetFiles(files, FmSortMode::smart)),
        (QStringList {QStringLiteral("第三章"), QStringLiteral("第十章"), QStringLiteral("附录")}));
}

TEST(CabinetFileOrder, RedFirstInEveryModeThenTheModeThenTheId)
{
    // The red files 9 and 8 carry the oldest dates and the last names, so only the red flag can
    // bring them to the front. Files 3 and 4 are equal in name and date, which leaves the id to
    // decide.
    const QList<Attachment> files {file(5, "b", false, at(2025, 3, 3)), file(3, "a", false, at(2025, 3, 1)),
        file(4, "a", false, at(2025, 3, 1)), file(9, "z", true, at(2025, 1, 1)), file(8, "y", true, at(2025, 2, 1))};
    EXPECT_EQ(ids(sortCabinetFiles(files, FmSortMode::name)), (QList<qint64> {8, 9, 3, 4, 5}));
    // Date order is newest first: 8 (February) before 9 (January) among the red files, then 5 (3
    // March) before 3 and 4 (1 March).
    EXPECT_EQ(ids(sortCabinetFiles(files, FmSortMode::date)), (QList<qint64> {8, 9, 5, 3, 4}));
    EXPECT_EQ(ids(sortCabinetFiles(files, FmSortMode::smart)), (QList<qint64> {8, 9, 3, 4, 5}));
}

TEST(CabinetFileOrder, LabelsOfTheModes)
{
    EXPECT_EQ(enumLabel(FmSortMode::name), QStringLiteral("名称"));
    EXPECT_EQ(enumLabel(FmSortMode::date), QStringLiteral("日期"));
    EXPECT_EQ(enumLabel(FmSortMode::smart), QStringLiteral("智能排序"));
    EXPECT_EQ(enumLabel(FmViewMode::thumb), QStringLiteral("缩略图"));
    EXPECT_EQ(enumLabel(FmViewMode::basic), QStringLiteral("基本信息"));
    EXPECT_EQ(enumLabel(FmViewMode::indexed), QStringLiteral("索引信息"));
}

TEST(CabinetFileNumbers, FirstNumberOfAName)
{
    struct Case
    {
        const char16_t *name;
        // No value means the name has no usable number, which differs from a number of 0.
        std::optional<qint64> number;
    };
    // A malformed Chinese run does not hide a later number: 一二十页第5版 gives 5. An ASCII run too
    // large for 64 bits does end the search, so the 7 after it is not used. Full-width digits do
    // not count, and Chinese digits without 十 are read by place, 二零二四 as 2024.
    const Case cases[] = {
        {u"第三章", 3},
        {u"附件12.pdf", 12},
        {u"2024年总结", 2024},
        {u"第二十五期", 25},
        {u"说明.docx", std::nullopt},
        {u"第一二十页", std::nullopt},
        {u"一二十页第5版", 5},
        {u"x12345678901234567890 then 7", std::nullopt},
        {u"9223372036854775807", INT64_MAX},
        {u"9223372036854775808", std::nullopt},
        {u"１２３", std::nullopt},
        {u"二零二四", 2024},
        {u"零五", 5},
        {u"", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(firstLeadingNumber(name), c.number) << name.toStdString();
    }
}

TEST(CabinetFileNumbers, ChineseRuns)
{
    struct Case
    {
        const char16_t *run;
        std::optional<qint64> value;
    };
    // A digit before 十 multiplies it and a digit after is added: 二十 is 2 × 10, 十五 is 10 + 5, 零十 is
    // 0 × 10. A second 十 adds another ten. Two digits before 十 have no reading.
    const Case cases[] = {
        {u"十", 10},
        {u"十五", 15},
        {u"二十", 20},
        {u"九十九", 99},
        {u"零十", 0},
        {u"十十", 20},
        {u"三", 3},
        {u"一二十", std::nullopt},
        // 19 digits fit, 20 do not: the numeral run overflows like an ASCII run.
        {u"九二二三三七二零三六八五四七七五八零七", INT64_MAX},
        {u"九二二三三七二零三六八五四七七五八零八", std::nullopt},
        {u"一二三四五六七八九零一二三四五六七八九零", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString run = QString::fromUtf16(c.run);
        EXPECT_EQ(parseCnRun(run), c.value) << run.toStdString();
    }
}

TEST(CabinetFileFilter, BlankQueryGivesTheListCaseIsIgnored)
{
    const QList<Attachment> files {file(1, "a.pdf"), file(2, "b.docx")};
    // A query of spaces only is blank after trimming and filters nothing, while " PDF " is trimmed
    // and matches a.pdf whatever the case.
    EXPECT_EQ(ids(filterFilesByName(files, QStringLiteral("  "))), (QList<qint64> {1, 2}));
    EXPECT_EQ(ids(filterFilesByName(files, QStringLiteral(" PDF "))), (QList<qint64> {1}));
    EXPECT_TRUE(filterFilesByName(files, QStringLiteral("xls")).isEmpty());
}

TEST(CabinetFileLabels, ExtensionsAndTypeTexts)
{
    struct Case
    {
        const char *name;
        const char *ext;
    };
    // The extension is what follows the last dot, in lower case. A leading dot counts, so .bashrc
    // gives bashrc; no dot, or a dot at the end, gives an empty extension.
    const Case exts[] = {
        {"Report.PDF", "pdf"}, {"a.tar.gz", "gz"}, {".bashrc", "bashrc"}, {"README", ""}, {"end.", ""}};
    for (const Case &c : exts)
        EXPECT_EQ(fileExtOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;

    struct Label
    {
        const char *ext;
        const char16_t *category;
        const char *type;
    };
    // The type text folds old formats into the newer name (doc to DOCX, jpeg to JPG) and cuts
    // unknown extensions to four letters, markdown to MARK. The category keeps an unknown
    // extension whole, and an empty one falls back to 文件 and FILE.
    const Label labels[] = {
        {"doc", u"Word 文档", "DOCX"},
        {"docx", u"Word 文档", "DOCX"},
        {"pdf", u"PDF 文档", "PDF"},
        {"pd", u"PD", "PD"},
        {"csv", u"Excel 表格", "CSV"},
        {"xls", u"Excel 表格", "XLSX"},
        {"ppt", u"PPT 演示", "PPTX"},
        {"jpeg", u"图片", "JPG"},
        {"heic", u"图片", "HEIC"},
        {"png", u"图片", "PNG"},
        {"md", u"文本", "MD"},
        {"txt", u"文本", "TXT"},
        {"markdown", u"MARKDOWN", "MARK"},
        {"", u"文件", "FILE"},
        {"zip", u"ZIP", "ZIP"},
    };
    for (const Label &l : labels) {
        const QString ext = QString::fromUtf8(l.ext);
        EXPECT_EQ(typeCategoryLabel(ext), QString::fromUtf16(l.category)) << l.ext;
        EXPECT_EQ(typeLabelOf(ext), QString::fromUtf8(l.type)) << l.ext;
    }
    EXPECT_EQ(typeLabelOf(QStringLiteral("PDF")), QStringLiteral("PDF")) << "an upper-case extension is no known one";
    // The lookup expects the lower-case form that fileExtOf gives: Doc misses the entry for doc
    // and is merely upper-cased to DOC, not DOCX.
    EXPECT_EQ(typeLabelOf(QStringLiteral("Doc")), QStringLiteral("DOC"));
}

TEST(CabinetFileLabels, SizeTexts)
{
    struct Case
    {
        qint64 bytes;
        const char *text;
    };
    // Below 10 KB one decimal is shown, from 10240 bytes on none. The unit is chosen before
    // rounding: 10239 bytes still has its decimal and rounds to 10.0 KB, and 1048575 stays in KB
    // as 1024. A negative size gives a dash.
    const Case cases[] = {{-1, "—"}, {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {9728, "9.5 KB"},
        {10239, "10.0 KB"}, {10240, "10 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"},
        {1073741824, "1.00 GB"}};
    for (const Case &c : cases)
        EXPECT_EQ(formatFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(CabinetFileLabels, StoredSizes)
{
    // The size is worked out from the text after the comma: four base64 characters make three
    // bytes, less one for each padding sign. QUJD gives 3, QUI= gives 2 and QQ== gives 1.
    EXPECT_EQ(dataUrlBytes(QStringLiteral("data:text/plain;base64,QUJD")), 3);
    EXPECT_EQ(dataUrlBytes(QStringLiteral("data:;base64,QQ==")), 1);
    EXPECT_EQ(dataUrlBytes(QStringLiteral("data:;base64,QUI=")), 2);
    EXPECT_EQ(dataUrlBytes(QStringLiteral("no comma")), std::nullopt);

    Attachment a = file(1, "a.docx");
    EXPECT_EQ(attachmentSizeBytes(a), std::nullopt) << "no path";
    a.path = QStringLiteral("data:x,QUJD");
    EXPECT_EQ(attachmentSizeBytes(a), 3);
    // The same path is asked twice, before and after the file is written, so the size must be read
    // from disk at each call. The file is closed first so that its five bytes are there to be
    // counted.
    a.path = testsupport::testDir() + QStringLiteral("/missing.docx");
    EXPECT_EQ(attachmentSizeBytes(a), std::nullopt);
    QFile f(a.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(attachmentSizeBytes(a), 5);
}

TEST(CabinetFileDue, DesktopBadge)
{
    const QDateTime now = at(2025, 3, 7, 8, 0);
    struct Case
    {
        std::optional<QDateTime> due;
        bool done;
        bool ignored;
        std::optional<FmDueBadge> badge;
    };
    // Days are counted by calendar date, not by hours: 23:59 the evening before is already one day
    // overdue at 08:00, and 23:00 today has 0 days left. The badge starts 3 days ahead; at 4 days
    // there is none. Done wins over ignored, ignored over the dates, and without a due date even a
    // done file has no badge.
    const Case cases[] = {
        {std::nullopt, true, true, std::nullopt},
        {at(2025, 3, 7, 23, 0), false, false, FmDueBadge {FmDueBadgeStyle::soon, QStringLiteral("剩 0 天")}},
        {at(2025, 3, 6, 23, 59), false, false, FmDueBadge {FmDueBadgeStyle::overdue, QStringLiteral("已超期 1 天")}},
        {at(2025, 3, 5), false, false, FmDueBadge {FmDueBadgeStyle::overdue, QStringLiteral("已超期 2 天")}},
        {at(2025, 3, 10), false, false, FmDueBadge {FmDueBadgeStyle::soon, QStringLiteral("剩 3 天")}},
        {at(2025, 3, 11), false, false, std::nullopt},
        {at(2025, 3, 1), true, true, FmDueBadge {FmDueBadgeStyle::done, QStringLiteral("已办结")}},
        {at(2025, 3, 1), false, true, FmDueBadge {FmDueBadgeStyle::ignored, QStringLiteral("已忽略")}},
    };
    for (const Case &c : cases) {
        Attachment a = file(1, "a");
        a.dueDate = c.due;
        a.doneFlag = c.done;
        a.ignoreFlag = c.ignored;
        EXPECT_EQ(fmDueBadgeOf(a, now), c.badge) << (c.due ? c.due->toString().toStdString() : "none");
    }
}

TEST(CabinetFileDue, NextFridayAndQuickOptions)
{
    // Monday 3 March 2025 … Sunday 9 March.
    const int added[] = {11, 10, 9, 8, 7, 13, 12};
    // The result is the coming Friday plus a week, with a Friday counting as its own coming one.
    // Monday the 3rd gives 4 + 7 = 11 days, the 14th; Friday gives 7, also the 14th; Saturday
    // gives 6 + 7 = 13, the 21st. The time of 17:30 is dropped, since due days start at midnight.
    for (int i = 0; i < 7; ++i) {
        const QDateTime t = at(2025, 3, 3 + i, 17, 30);
        EXPECT_EQ(nextFriday(t), at(2025, 3, 3 + i).addDays(added[i])) << i;
        EXPECT_EQ(nextFriday(t).date().dayOfWeek(), 5);
    }
    // Late on Saturday the 8th the options still count from that date: the 9th, the 11th and the
    // 21st, each at midnight.
    const QList<QuickDueOption> q = quickDueOptions(at(2025, 3, 8, 22, 0));
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(q[0], (QuickDueOption {QStringLiteral("明天"), at(2025, 3, 9)}));
    EXPECT_EQ(q[1], (QuickDueOption {QStringLiteral("3 天后"), at(2025, 3, 11)}));
    EXPECT_EQ(q[2], (QuickDueOption {QStringLiteral("下周五"), at(2025, 3, 21)}));
}

TEST(CabinetFolderPath, ChainsStopAtMissingParentsAndLoops)
{
    auto folder = [](const char *id, std::optional<QString> parent) {
        Folder f;
        f.id = QString::fromUtf8(id);
        f.name = QString::fromUtf8(id);
        f.parentId = std::move(parent);
        return f;
    };
    QHash<QString, Folder> map;
    // The map holds three shapes: a sound chain from cabinet-root to b, an orphan whose parent is
    // not in the map, and the loop x to y to z and back to x.
    for (const Folder &f : {folder("cabinet-root", std::nullopt), folder("a", QStringLiteral("cabinet-root")),
             folder("b", QStringLiteral("a")), folder("orphan", QStringLiteral("gone")),
             folder("x", QStringLiteral("y")), folder("y", QStringLiteral("z")), folder("z", QStringLiteral("x"))})
        map.insert(f.id, f);
    auto chain = [&](const char *id) {
        QStringList out;
        for (const Folder &f : pathChainOf(QString::fromUtf8(id), map))
            out << f.id;
        return out;
    };
    // The walk goes from the folder up to its parents, but the result lists the topmost first.
    // From x it meets y and z, then x again and stops, which gives z, y, x. An id not in the map
    // gives an empty chain.
    EXPECT_EQ(chain("b"), (QStringList {"cabinet-root", "a", "b"}));
    EXPECT_EQ(chain("orphan"), (QStringList {"orphan"}));
    EXPECT_EQ(chain("x"), (QStringList {"z", "y", "x"})) << "each folder of the loop once";
    EXPECT_TRUE(chain("nowhere").isEmpty());
}
