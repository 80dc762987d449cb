#include "core/logic/tasks/checklist_digest.h"
#include "core/logic/tasks/timeline_records.h"

#include "core/models/checklist_item.h"
#include "core/utils/json_util.h"

#include <gtest/gtest.h>

#include <iterator>

// The streaming reader must see exactly what the full reader sees, for well-formed and odd texts.
TEST(ChecklistDigest, ReadsWhatTheFullReaderReads)
{
    const char *texts[] = {
        "",
        "[]",
        "  [ ]  ",
        "not json",
        "{\"text\":\"a\"}",
        "5",
        "[1, \"x\", null, [\"y\"], {\"text\":\"a\",\"done\":true}]",
        "[{\"text\":\"a\",\"done\":true,\"done\":1}, {\"text\":\"  \",\"done\":true}, {\"done\":true}]",
        "[{\"text\":\"first\",\"text\":\"last\",\"done\":false,\"done\":true}]",
        "[{\"text\":7,\"done\":\"true\"}, {\"text\":true}, {\"text\":null}, {\"text\":-3}]",
        "[{\"text\":1.5}, {\"text\":[1,2]}, {\"text\":{\"a\":1}}]",
        "[{\"id\":\"c1\",\"text\":\"拟稿 "
        "\\\"初稿\\\"\\n\",\"done\":true,\"doneAt\":\"2026-03-01T09:00:00.000\",\"attIds\":[3,4],"
        "\"stage\":\"st1\",\"extra\":{\"text\":\"inner\",\"done\":true}}]",
        "[{\"text\":\"a\",\"done\":{\"x\":true}}, {\"text\":\"b\",\"done\":[true]}]",
        "[{\"text\":\"a\"}] trailing",
        "[{\"text\":\"a\"},]",
        "[[{\"text\":\"nested\"}]]",
    };
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        QList<ChecklistDigestItem> expected;
        for (const ChecklistItem &item : ChecklistItem::listFromJson(text))
            expected.append(ChecklistDigestItem {item.text, item.done});
        EXPECT_EQ(checklistDigest(text), expected) << raw;
        EXPECT_EQ(cachedChecklistDigest(text), expected) << raw;
    }
    EXPECT_TRUE(checklistDigest(std::nullopt).isEmpty());
}

namespace {

// A checklist of two items, the second holding a value nested to depth levels of the whole text
// (the list and the item count as two).
QString checklistNesting(int depth)
{
    const int inner = depth - 2;
    return QStringLiteral(R"([{"text":"甲","done":true},{"text":"乙","x":)") + QString(QLatin1Char('[')).repeated(inner)
        + QString(QLatin1Char(']')).repeated(inner) + QStringLiteral("}]");
}

// One item with n keys besides its text: distinct ones, or the same key again and again.
QString checklistKeys(int n, bool distinct)
{
    QString text = QStringLiteral(R"([{"text":"甲")");
    for (int i = 0; i < n; ++i)
        text += distinct ? QStringLiteral(",\"k%1\":0").arg(i) : QStringLiteral(",\"k\":0");
    return text + QStringLiteral("}]");
}

} // namespace

// The list and the detail read one stored text; at the bounds of the parser they still agree.
TEST(ChecklistDigest, AgreesWithTheDetailAtTheBoundsOfTheParser)
{
    struct Case
    {
        const char *what;
        QString text;
        qsizetype items;
    };
    const Case cases[] = {
        {"nested to the depth bound", checklistNesting(jsonutil::kMaxParseDepth), 2},
        {"nested one past the depth bound", checklistNesting(jsonutil::kMaxParseDepth + 1), 0},
        {"nested 100,000 deep", checklistNesting(100'000), 0},
        {"as many distinct keys as the bound takes", checklistKeys(int(jsonutil::kMaxObjectKeys) - 1, true), 1},
        {"one distinct key past the bound", checklistKeys(int(jsonutil::kMaxObjectKeys), true), 0},
        {"a key repeated past the bound", checklistKeys(int(jsonutil::kMaxObjectKeys) + 10, false), 1},
    };
    for (const Case &c : cases) {
        QList<ChecklistDigestItem> detail;
        for (const ChecklistItem &item : ChecklistItem::listFromJson(c.text))
            detail.append(ChecklistDigestItem {item.text, item.done});
        EXPECT_EQ(detail.size(), c.items) << c.what;
        EXPECT_EQ(checklistDigest(c.text), detail) << c.what;
    }
}

// A row's checklist texts, remembered with the digest: the counter, the joined item texts and
// whether all are done, nothing without items; two rows of the same checklist share them, and two
// made apart are equal when they show the same.
TEST(ChecklistDigest, RowTextsCountJoinAndAreShared)
{
    struct Case
    {
        const char *text;
        RowChecklist row;
    };
    const Case cases[] = {
        {"[]", RowChecklist()},
        {"not json", RowChecklist()},
        {"[{\"text\":\"  \",\"done\":true}]", RowChecklist()},
        {"[{\"text\":\"订会场\",\"done\":true}]", RowChecklist(QStringLiteral("子任务 1/1"), QStringLiteral("订会场"), true)},
        {"[{\"text\":\"订会场\",\"done\":true},{\"text\":\"发通知 Send\",\"done\":false},{\"text\":\"签到\"}]",
            RowChecklist(QStringLiteral("子任务 1/3"), QStringLiteral("订会场 发通知 Send 签到"), false)},
        {"[{\"text\":\"a\",\"done\":false},{\"text\":\"b\",\"done\":false}]",
            RowChecklist(QStringLiteral("子任务 0/2"), QStringLiteral("a b"), false)},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const RowChecklist first = cachedRowChecklist(text);
        EXPECT_EQ(first, c.row) << c.text;
        EXPECT_EQ(bool(first), bool(c.row)) << c.text;
        EXPECT_EQ(first.summary(), c.row.summary()) << c.text;
        EXPECT_EQ(first.text(), c.row.text()) << c.text;
        EXPECT_EQ(first.complete(), c.row.complete()) << c.text;
        EXPECT_EQ(first, rowChecklist(checklistDigest(text))) << c.text;
        // A text equal to it but made apart finds the same texts.
        const RowChecklist second = cachedRowChecklist(QString(text.constData(), text.size()));
        EXPECT_EQ(first.summary().constData(), second.summary().constData()) << c.text;
        EXPECT_EQ(first.text().constData(), second.text().constData()) << c.text;
    }
    EXPECT_NE(RowChecklist(QStringLiteral("子任务 1/2"), QStringLiteral("a b"), false),
        RowChecklist(QStringLiteral("子任务 1/2"), QStringLiteral("a b"), true));
    EXPECT_NE(RowChecklist(QStringLiteral("子任务 1/2"), QStringLiteral("a b"), false), RowChecklist());
}

// A text found again where it lies gives what its characters say now: a text changed after it was
// read is read anew, whether it owns its characters (a change makes it a copy of its own) or only
// looks at characters held elsewhere, which may change in place.
TEST(ChecklistDigest, ATextChangedWhereItLiesIsReadAnew)
{
    const auto one = [](const char16_t *item) {
        return RowChecklist(QStringLiteral("子任务 1/1"), QString::fromUtf16(item), true);
    };
    QString owned = QStringLiteral(R"([{"text":"甲","done":true}])");
    owned.detach();
    EXPECT_EQ(cachedRowChecklist(owned), one(u"甲"));
    owned[10] = QChar(u'乙');
    EXPECT_EQ(cachedRowChecklist(owned), one(u"乙"));

    char16_t held[] = u"[{\"text\":\"丙\",\"done\":true}]";
    const QString view = QString::fromRawData(reinterpret_cast<const QChar *>(held), qsizetype(std::size(held)) - 1);
    EXPECT_EQ(cachedRowChecklist(view), one(u"丙"));
    held[10] = u'丁';
    EXPECT_EQ(cachedRowChecklist(view), one(u"丁"));
    EXPECT_EQ(cachedChecklistDigest(view), checklistDigest(QString(view.constData(), view.size())));

    // Texts of one length made and let go in turn, as rows are read again: where one lay, the
    // next may lie.
    for (int i = 0; i < 50; ++i) {
        const QString item = QString::number(10 + i);
        const QString text = QStringLiteral(R"([{"text":"%1","done":true}])").arg(item);
        EXPECT_EQ(cachedRowChecklist(text), RowChecklist(QStringLiteral("子任务 1/1"), item, true)) << i;
    }
}

// Each read of the rows anew hands out new copies of the same texts; the cache keeps no more of
// them than the latest beside the one it first met.
TEST(ChecklistDigest, ANewCopyOfATextLetsTheOneFoundBeforeItGo)
{
    const QString first = QStringLiteral(R"([{"text":"复核台账","done":false}])");
    const auto copy = [&] { return QString(first.constData(), first.size()); };
    const RowChecklist row = cachedRowChecklist(first);
    QString older = copy();
    EXPECT_EQ(cachedRowChecklist(older), row);
    EXPECT_FALSE(older.isDetached());
    QString newer = copy();
    EXPECT_EQ(cachedRowChecklist(newer), row);
    EXPECT_TRUE(older.isDetached());
    EXPECT_FALSE(newer.isDetached());
}
