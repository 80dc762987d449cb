// The phone file manager's pure rules: type labels and colours, due badges, size labels, the
// breadcrumb (with a loop of parent links), finding a node, the red-first order, the type block's
// geometry and next week's Friday on every weekday.
#include "pages/fm_compact/fm_compact_rules.h"

#include "design_system/app_palette.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// The times are local because due days and Fridays are judged by the local calendar. The hour
// matters only to cases near midnight, so the rest take 9:00.
QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// A parent of nullopt makes a root. Tests of sibling order must pass the order themselves, since
// the default gives every folder 0.
Folder folder(const QString &id, std::optional<QString> parent, const QString &name, bool red = false, int order = 0)
{
    Folder f;
    f.id = id;
    f.parentId = std::move(parent);
    f.name = name;
    f.redFlag = red;
    f.sortOrder = order;
    return f;
}

Attachment dueFile(std::optional<QDateTime> due, bool done = false, bool ignored = false)
{
    Attachment a;
    a.id = 1;
    a.name = QStringLiteral("合同.pdf");
    a.dueDate = std::move(due);
    a.doneFlag = done;
    a.ignoreFlag = ignored;
    return a;
}

} // namespace

// The extension is what follows the last dot, in either case. Known types have a fixed label,
// others show up to four capitals (abcdef gives ABCD, key gives KEY), and a name without a usable
// extension shows 文件. A leading dot alone starts no extension, so .bashrc is not BASH.
TEST(FmCompactRules, TypeVisualsFollowTheLastDotAndTheTable)
{
    // The fallback colour is taken from the table through an extension it does not know, so the
    // test holds if the grey changes. Note that 7z has its own label but still this colour.
    const QColor grey = FmTokens::typeColorOf(QStringLiteral("zzz"));
    struct Case
    {
        const char16_t *name;
        const char16_t *label;
        QColor color;
    } const cases[] = {
        {u"报告.DOCX", u"DOC", FmTokens::typeColorOf(QStringLiteral("docx"))},
        {u"a.tar.pdf", u"PDF", FmTokens::typeColorOf(QStringLiteral("pdf"))},
        {u"数据.abcdef", u"ABCD", grey},
        {u"README", u"文件", grey},
        {u"会议.m4a", u"录音", FmTokens::typeColorOf(QStringLiteral("m4a"))},
        {u"访谈.OPUS", u"录音", FmTokens::typeColorOf(QStringLiteral("opus"))},
        {u".bashrc", u"文件", grey},
        {u"memo.", u"文件", grey},
        {u"打包.7z", u"ZIP", grey},
        {u"照片.HEIC", u"IMG", FmTokens::typeColorOf(QStringLiteral("heic"))},
        {u"笔记.md", u"TXT", FmTokens::typeColorOf(QStringLiteral("md"))},
        {u"表.csv", u"XLS", FmTokens::typeColorOf(QStringLiteral("csv"))},
        {u"演示.pptx", u"PPT", FmTokens::typeColorOf(QStringLiteral("pptx"))},
        {u"x.key", u"KEY", grey},
    };
    for (const Case &c : cases) {
        const FmTypeVisual v = fmTypeVisual(QString::fromUtf16(c.name));
        EXPECT_EQ(v.label, QString::fromUtf16(c.label)) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(v.color, c.color) << QString::fromUtf16(c.name).toStdString();
    }
    for (const char *ext : {"m4a", "aac", "mp3", "wav", "amr", "ogg", "flac", "3gp", "opus"})
        EXPECT_TRUE(fmIsAudioExt(QLatin1String(ext))) << ext;
    // The match is on the whole extension: a prefix such as m4, or a name or path ending in mp3,
    // must not pass.
    for (const char *ext : {"", "mp4", "m4", "pdf", "a.mp3", "x/mp3"})
        EXPECT_FALSE(fmIsAudioExt(QLatin1String(ext))) << ext;
}

// Days are counted by calendar date, not by hours. 23:59 on the 13th is still 3 days on, while one
// minute later is 4 and has no badge; 23:59 yesterday is only about eight hours ago and already 1
// day overdue. Done comes before ignored, and both before the date, but without a due date there
// is no badge at all.
TEST(FmCompactRules, DueBadgesWordedForThePhone)
{
    async::ManualClock clock(at(2026, 4, 10, 8, 0));
    const QDateTime now = clock.now();
    struct Case
    {
        const char *what;
        Attachment file;
        std::optional<FmRecordsDueBadge> badge;
    } const cases[] = {
        {"today 18:00", dueFile(at(2026, 4, 10, 18)),
            FmRecordsDueBadge {QStringLiteral("今天到期"), FmDueBadgeKind::soon}},
        {"tomorrow", dueFile(at(2026, 4, 11)), FmRecordsDueBadge {QStringLiteral("剩 1 天"), FmDueBadgeKind::soon}},
        {"three days on", dueFile(at(2026, 4, 13, 23, 59)),
            FmRecordsDueBadge {QStringLiteral("剩 3 天"), FmDueBadgeKind::soon}},
        {"four days on", dueFile(at(2026, 4, 14, 0, 0)), std::nullopt},
        {"yesterday", dueFile(at(2026, 4, 9, 23, 59)),
            FmRecordsDueBadge {QStringLiteral("超期 1 天"), FmDueBadgeKind::overdue}},
        {"two days ago", dueFile(at(2026, 4, 8)),
            FmRecordsDueBadge {QStringLiteral("超期 2 天"), FmDueBadgeKind::overdue}},
        {"done beats ignored and overdue", dueFile(at(2026, 4, 1), true, true),
            FmRecordsDueBadge {QStringLiteral("已办结"), FmDueBadgeKind::done}},
        {"ignored", dueFile(at(2026, 4, 11), false, true),
            FmRecordsDueBadge {QStringLiteral("已忽略"), FmDueBadgeKind::ignored}},
        {"done without a date", dueFile(std::nullopt, true), std::nullopt},
        {"no date", dueFile(std::nullopt), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmRecordsDueBadgeOf(c.file, now), c.badge) << c.what;
}

// 1535 bytes are 1.499 KB and give 1, while 2560 are exactly 2.5 and give 3, where rounding half
// to even would give 2. The unit is chosen from the bytes before rounding, so 1048575 reads 1024
// KB and not 1.0 MB. MB is the largest unit.
TEST(FmCompactRules, StagingSizeLabelsRoundHalfUp)
{
    struct Case
    {
        qint64 bytes;
        const char *label;
    } const cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {2560, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1310720, "1.3 MB"},
        {5347738, "5.1 MB"},
        {1073741824, "1024.0 MB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmStagingSizeLabel(c.bytes), QLatin1String(c.label)) << c.bytes;
}

// The path runs from the root down to the folder asked for. A missing folder and no folder both
// give an empty path.
TEST(FmCompactRules, BreadcrumbWalksUpAndEndsOnALoop)
{
    const QList<Folder> folders {folder(QStringLiteral("cabinet-root"), std::nullopt, QStringLiteral("文件柜")),
        folder(QStringLiteral("a"), QStringLiteral("cabinet-root"), QStringLiteral("公文")),
        folder(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("2026")),
        folder(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("甲")),
        folder(QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("乙"))};
    auto ids = [](const QList<Folder> &path) {
        QStringList out;
        for (const Folder &f : path)
            out << f.id;
        return out;
    };
    EXPECT_EQ(
        ids(fmBreadcrumbPath(QStringLiteral("cabinet-root"), folders)), QStringList {QStringLiteral("cabinet-root")});
    EXPECT_EQ(ids(fmBreadcrumbPath(QStringLiteral("b"), folders)),
        (QStringList {QStringLiteral("cabinet-root"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(fmBreadcrumbPath(QStringLiteral("gone"), folders).isEmpty());
    EXPECT_TRUE(fmBreadcrumbPath(std::nullopt, folders).isEmpty());
    // x and y are each other's parent, so the walk never meets a root and must be cut off. With 5
    // folders it stops at 6 entries, one more than any path without a loop could need, and x,
    // where it began, is still last.
    const QList<Folder> loop = fmBreadcrumbPath(QStringLiteral("x"), folders);
    EXPECT_EQ(loop.size(), folders.size() + 1);
    EXPECT_EQ(loop.last().id, QStringLiteral("x"));
}

// Nodes are found at any depth, here three levels below the root. The red-first sort is stable: a,
// b, c, d with b and d red becomes b, d, a, c, so each group keeps its order.
TEST(FmCompactRules, FindNodeAndRedFirstOrder)
{
    const QList<Folder> folders {folder(QStringLiteral("cabinet-root"), std::nullopt, QStringLiteral("文件柜")),
        folder(QStringLiteral("a"), QStringLiteral("cabinet-root"), QStringLiteral("甲"), false, 1),
        folder(QStringLiteral("b"), QStringLiteral("cabinet-root"), QStringLiteral("乙"), true, 2),
        folder(QStringLiteral("c"), QStringLiteral("cabinet-root"), QStringLiteral("丙"), false, 3),
        folder(QStringLiteral("d"), QStringLiteral("cabinet-root"), QStringLiteral("丁"), true, 4),
        folder(QStringLiteral("a1"), QStringLiteral("a"), QStringLiteral("甲一")),
        folder(QStringLiteral("a11"), QStringLiteral("a1"), QStringLiteral("甲一一"))};
    const QList<FolderNode> forest = buildFolderForest(folders);
    ASSERT_TRUE(fmFindNode(forest, QStringLiteral("cabinet-root")));
    EXPECT_EQ(fmFindNode(forest, QStringLiteral("cabinet-root"))->children.size(), 4);
    ASSERT_TRUE(fmFindNode(forest, QStringLiteral("a11")));
    EXPECT_EQ(fmFindNode(forest, QStringLiteral("a11"))->folder.name, QStringLiteral("甲一一"));
    EXPECT_FALSE(fmFindNode(forest, QStringLiteral("zz")));

    auto ids = [](const QList<FolderNode> &nodes) {
        QStringList out;
        for (const FolderNode &n : nodes)
            out << n.folder.id;
        return out;
    };
    const QList<FolderNode> children = fmFindNode(forest, QStringLiteral("cabinet-root"))->children;
    EXPECT_EQ(ids(fmSortFolderNodesRedFirst(children)),
        (QStringList {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c")}));
    // With no red folder among them, the sort must leave the list exactly as it came.
    QList<FolderNode> plain;
    for (const FolderNode &n : children)
        if (!n.folder.redFlag)
            plain << n;
    EXPECT_EQ(ids(fmSortFolderNodesRedFirst(plain)), ids(plain));
}

// The sizes are shares of the height: for 26 the width is 0.86 × 26 = 22.36, and fold and font are
// both 0.3 × 26 = 7.8.
TEST(FmCompactRules, TypeBlockGeometryScalesWithItsSize)
{
    const FmTypeBlockGeometry g = fmTypeBlockGeometry(26);
    EXPECT_DOUBLE_EQ(g.width, 22.36);
    EXPECT_DOUBLE_EQ(g.height, 26);
    EXPECT_DOUBLE_EQ(g.radius, 0.22 * 26);
    EXPECT_DOUBLE_EQ(g.fold, 7.8);
    EXPECT_DOUBLE_EQ(g.fontSize, 7.8);
    EXPECT_DOUBLE_EQ(g.foldOpacity, 0.42);
    // A label that fits keeps its size, one too wide shrinks to the room, and nothing grows.
    EXPECT_DOUBLE_EQ(fmTypeBlockLabelSize(g, 10), 7.8);
    // The room for a label is the width less 3, so 19.36. A label measuring 38.72 is twice that,
    // so the font halves from 7.8 to 3.9.
    EXPECT_NEAR(fmTypeBlockLabelSize(g, 38.72), 7.8 * (22.36 - 3) / 38.72, 1e-9);
}

// The result is the Friday of the week after, with weeks starting on Monday. From Monday the 6th
// to Friday the 10th it is the 17th, so a Friday gives 7 days on and not the same day. Saturday
// and Sunday still belong to the old week in that count but get the 24th, 13 and 12 days on.
TEST(FmCompactRules, NextFridayOnEveryWeekday)
{
    // Monday 6 April 2026 to Sunday 12 April 2026.
    const int added[] = {11, 10, 9, 8, 7, 13, 12};
    for (int i = 0; i < 7; ++i) {
        // The late hour shows that the time of day is dropped: the result is the start of that
        // Friday in local time.
        const QDateTime day = at(2026, 4, 6 + i, 22, 30);
        const QDateTime friday = fmNextFriday(day);
        EXPECT_EQ(friday, QDate(2026, 4, 6 + i).addDays(added[i]).startOfDay(Qt::LocalTime)) << i;
        EXPECT_EQ(friday.date().dayOfWeek(), 5);
        EXPECT_EQ(friday.time(), QTime(0, 0));
    }
    // Month and day are both padded to two digits, and the year is left out.
    EXPECT_EQ(fmtDueShort(at(2026, 4, 24)), QStringLiteral("04-24"));
    EXPECT_EQ(fmtDueShort(at(2026, 12, 3)), QStringLiteral("12-03"));
}
