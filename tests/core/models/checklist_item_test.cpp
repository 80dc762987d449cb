/*
 * Exercises checklist items from id creation through JSON storage to the list edits: toggle,
 * rename, reorder, attach and detach. The edits take a list and return one, so the tests also look
 * at whether the input stayed unchanged or came back as the very same shared buffer. Reading is
 * lenient about single fields but yields an empty list for text that is not a JSON array. The last
 * test holds the stateful reader to the results of the plain list parser.
 */
#include "core/models/checklist_item.h"

#include "core/local_time.h"

#include "platform/async/clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A ticked item gets the fixed time 9 March 2026 09:00, which the expected JSON below spells out;
// an open item leaves `doneAt` unset.
ChecklistItem item(const QString &id, const QString &text, bool done = false)
{
    ChecklistItem i;
    i.id = id;
    i.text = text;
    i.done = done;
    if (done)
        i.doneAt = at(2026, 3, 9, 9, 0);
    return i;
}

// Reduces a list to its ids so that order can be compared in one expectation.
QStringList ids(const QList<ChecklistItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.id;
    return out;
}

QList<ChecklistItem> abcd()
{
    return {item("A", "a"), item("B", "b"), item("C", "c"), item("D", "d")};
}

} // namespace

TEST(ChecklistItem, NewIdIsCAndTimeAndFiveRandomDigitsInBase36)
{
    async::ManualClock clock(at(2026, 3, 9, 14, 5));
    // The manual clock stands still while this scope lives, so the time part of the id can be
    // predicted. It is declared after the clock and is therefore destroyed before it.
    async::ScopedClock scoped(&clock);
    const QString id = ChecklistItem::newId();
    // Microseconds in base 36 take ten digits for this date, so the total is 1 for the letter, 10
    // for the time and 5 for the suffix, making 16.
    const QString micros = QString::number(at(2026, 3, 9, 14, 5).toMSecsSinceEpoch() * 1000, 36);
    EXPECT_EQ(id.size(), 16);
    EXPECT_TRUE(id.startsWith(QLatin1Char('c') + micros)) << id.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^c[0-9a-z]{15}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(ChecklistItem::newId(), ChecklistItem::newId()); // same instant, different suffix (almost surely)
}

TEST(ChecklistItem, MinimalItemWritesExactlyFourKeys)
{
    // An unset time is still written, as an empty string, whereas empty `attIds` and an unset
    // `stage` leave their keys out.
    EXPECT_EQ(
        jsonutil::dump(item("c1", "a").toJson()), QStringLiteral(R"({"id":"c1","text":"a","done":false,"doneAt":""})"));
}

TEST(ChecklistItem, FullItemWritesKeysInOrder)
{
    ChecklistItem i = item("c1", "写报告", true);
    i.attIds = {3, 4};
    i.stage = QStringLiteral("s1");
    EXPECT_EQ(jsonutil::dump(i.toJson()),
        QStringLiteral(
            R"({"id":"c1","text":"写报告","done":true,"doneAt":"2026-03-09T09:00:00.000","attIds":[3,4],"stage":"s1"})"));
    // This stores an empty string in the optional rather than clearing it, and the key must be
    // left out all the same.
    i.stage = QString();
    EXPECT_FALSE(i.toJson().contains("stage"));
}

TEST(ChecklistItem, RoundTripsThroughListJson)
{
    ChecklistItem a = item("c1", " 有空格的文字 ", true);
    a.attIds = {7};
    // The spaces around text and stage must survive the round trip: blankness is judged without
    // trimming what is stored.
    a.stage = QStringLiteral(" s1 ");
    const ChecklistItem b = item("c2", "b");
    const QString text = ChecklistItem::listToJson({a, b});
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"([{"id":"c1","text":" 有空格的文字 ")"))) << text.toStdString();
    const auto back = ChecklistItem::listFromJson(text);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].id, a.id);
    EXPECT_EQ(back[0].text, a.text);
    EXPECT_TRUE(back[0].done);
    EXPECT_EQ(back[0].doneAt, a.doneAt);
    EXPECT_EQ(back[0].attIds, a.attIds);
    EXPECT_EQ(back[0].stage, a.stage);
    EXPECT_FALSE(back[1].done);
    EXPECT_FALSE(back[1].doneAt);
    EXPECT_TRUE(back[1].attIds.isEmpty());
    EXPECT_FALSE(back[1].stage);
}

TEST(ChecklistItem, WritingLeavesOutBlankItems)
{
    // The ideographic space U+3000 counts as blank just like ASCII spaces, and a blank item is
    // dropped whole, even though it has an id.
    EXPECT_EQ(ChecklistItem::listToJson({item("c1", "  "), item("c2", "\u3000"), item("c3", "x")}),
        QStringLiteral(R"([{"id":"c3","text":"x","done":false,"doneAt":""}])"));
    EXPECT_EQ(ChecklistItem::listToJson({}), QStringLiteral("[]"));
}

TEST(ChecklistItem, BadOrOddListTextsReadEmpty)
{
    // Covers absent text, valid JSON that is not an array, an array with no objects in it, and
    // broken or cut-off JSON. All give an empty list rather than an error.
    const std::optional<QString> cases[] = {
        std::nullopt,
        QString(),
        QStringLiteral("{}"),
        QStringLiteral("null"),
        QStringLiteral("[1,2]"),
        QStringLiteral("not json"),
        QStringLiteral("[{\"id\":\"c1\",\"text\":\"a\""),
        QStringLiteral("\"text\""),
    };
    for (const auto &c : cases)
        EXPECT_TRUE(ChecklistItem::listFromJson(c).isEmpty()) << (c ? c->toStdString() : "none");
}

TEST(ChecklistItem, ReadingDropsBlankTextAndTakesOnlyTrueAsDone)
{
    // Of the four elements, the blank one and the bare string are skipped. The number 1 does not
    // count as done, and an item without an id is kept with an empty one.
    const auto items = ChecklistItem::listFromJson(
        QStringLiteral(R"([{"id":"x","text":"  "},{"id":"c1","text":"a","done":1},"skip",{"text":"b","done":true}])"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, QStringLiteral("c1"));
    EXPECT_EQ(items[0].text, QStringLiteral("a"));
    EXPECT_FALSE(items[0].done);
    EXPECT_EQ(items[1].id, QString());
    EXPECT_TRUE(items[1].done);
}

TEST(ChecklistItem, FieldsAreReadTolerantly)
{
    struct Case
    {
        const char *json;
        QString id;
        QList<qint64> attIds;
        std::optional<QString> stage;
        std::optional<QDateTime> doneAt;
    };
    // A numeric id or stage becomes its text, and a null id becomes empty. In `attIds`, 4.9 is cut
    // to 4 while strings and nulls are skipped, so `[3,4.9,"5",null]` reads as 3 and 4. A time may
    // use "T" or a space and may omit seconds; a number or other words give none. `doneAt` is read
    // even when `done` is absent.
    const Case cases[] = {
        {R"({"id":5,"text":"t","attIds":[3,4.9,"5",null]})", "5", {3, 4}, std::nullopt, std::nullopt},
        {R"({"id":null,"text":"t","attIds":"3"})", "", {}, std::nullopt, std::nullopt},
        {R"({"text":"t","stage":"  "})", "", {}, std::nullopt, std::nullopt},
        {R"({"text":"t","stage":" s1 "})", "", {}, QStringLiteral(" s1 "), std::nullopt},
        {R"({"text":"t","stage":7})", "", {}, QStringLiteral("7"), std::nullopt},
        {R"({"text":"t","doneAt":"2026-03-09T09:30:00.000"})", "", {}, std::nullopt, at(2026, 3, 9, 9, 30)},
        {R"({"text":"t","doneAt":"2026-03-09 09:30"})", "", {}, std::nullopt, at(2026, 3, 9, 9, 30)},
        {R"({"text":"t","doneAt":""})", "", {}, std::nullopt, std::nullopt},
        {R"({"text":"t","doneAt":"later"})", "", {}, std::nullopt, std::nullopt},
        {R"({"text":"t","doneAt":1741483800000})", "", {}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Starting from a QByteArray makes each `+` join bytes; two bare C strings could not be
        // added.
        const auto list = ChecklistItem::listFromJson(QString::fromUtf8(QByteArray("[") + c.json + "]"));
        ASSERT_EQ(list.size(), 1) << c.json;
        EXPECT_EQ(list[0].id, c.id) << c.json;
        EXPECT_EQ(list[0].attIds, c.attIds) << c.json;
        EXPECT_EQ(list[0].stage, c.stage) << c.json;
        EXPECT_EQ(list[0].doneAt, c.doneAt) << c.json;
    }
}

TEST(ChecklistItem, ToggleTicksWithNowAndUntickClearsTheTime)
{
    const QList<ChecklistItem> list {item("c1", "a"), item("c2", "b")};
    const auto ticked = ChecklistItem::toggle(list, QStringLiteral("c1"), at(2026, 3, 9, 9, 30));
    EXPECT_TRUE(ticked[0].done);
    EXPECT_EQ(ticked[0].doneAt, at(2026, 3, 9, 9, 30));
    EXPECT_FALSE(ticked[1].done);
    EXPECT_FALSE(list[0].done); // the input stays as it was
    // The time passed in matters only when ticking; here 10:00 is ignored and the stored time is
    // cleared.
    const auto unticked = ChecklistItem::toggle(ticked, QStringLiteral("c1"), at(2026, 3, 9, 10, 0));
    EXPECT_FALSE(unticked[0].done);
    EXPECT_FALSE(unticked[0].doneAt);
    // An unknown id changes nothing.
    const auto same = ChecklistItem::toggle(list, QStringLiteral("nope"), at(2026, 3, 9));
    EXPECT_EQ(ids(same), ids(list));
    EXPECT_FALSE(same[0].done);
}

TEST(ChecklistItem, RenameTrimsAndIgnoresBlankText)
{
    ChecklistItem a = item("c1", "旧", true);
    a.stage = QStringLiteral("s1");
    const QList<ChecklistItem> list {a};
    EXPECT_EQ(ChecklistItem::rename(list, QStringLiteral("c1"), QStringLiteral("   "))[0].text, QStringLiteral("旧"));
    // U+FEFF is not whitespace to QString::trimmed(), so blankness here has to cover more than
    // that call strips.
    EXPECT_EQ(ChecklistItem::rename(list, QStringLiteral("c1"), QStringLiteral("\uFEFF\u3000"))[0].text,
        QStringLiteral("旧"));
    const auto renamed = ChecklistItem::rename(list, QStringLiteral("c1"), QStringLiteral("  新名 "));
    EXPECT_EQ(renamed[0].text, QStringLiteral("新名"));
    EXPECT_TRUE(renamed[0].done);
    EXPECT_EQ(renamed[0].doneAt, a.doneAt);
    EXPECT_EQ(renamed[0].stage, a.stage);
}

TEST(ChecklistItem, ReorderMovesAmongShownItemsOnly)
{
    struct Case
    {
        int from;
        int to;
        // No value means every item is shown; an empty list means none is, so no `from` index is
        // valid.
        std::optional<QStringList> visible;
        QStringList expected;
    };
    // `from` and `to` index the shown items, and hidden ones keep their places. With B and D
    // shown, 1 to 0 gives D, B, which go back into slots 1 and 3: A, D, C, B. The list's own order
    // counts, not that of `visible`: for {"C", "A"} the shown order is A, C, so 0 to 1 yields C,
    // B, A, D. A bad `from` changes nothing, while `to` is clamped, so 9 means last and -5 first.
    // It is the position after removal: 0 to 2 puts A behind C.
    const Case cases[] = {
        {1, 0, QStringList {"B", "D"}, {"A", "D", "C", "B"}},
        {0, 9, std::nullopt, {"B", "C", "D", "A"}},
        {4, 0, std::nullopt, {"A", "B", "C", "D"}},
        {-1, 0, std::nullopt, {"A", "B", "C", "D"}},
        {3, -5, std::nullopt, {"D", "A", "B", "C"}},
        {0, 2, std::nullopt, {"B", "C", "A", "D"}},
        {0, 0, QStringList {}, {"A", "B", "C", "D"}},
        {0, 1, QStringList {"C", "A"}, {"C", "B", "A", "D"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(ChecklistItem::reorder(abcd(), c.from, c.to, c.visible)), c.expected) << c.from << "->" << c.to;
}

TEST(ChecklistItem, ReorderOutOfRangeReturnsTheInputItself)
{
    const auto list = abcd();
    // isSharedWith compares buffers, so an equal copy would not pass. Index 4 is one past the last
    // of four items.
    EXPECT_TRUE(ChecklistItem::reorder(list, 4, 0).isSharedWith(list));
}

TEST(ChecklistItem, AttachingTwiceAddsOnceAndDetachingNothingReturnsTheInput)
{
    const QList<ChecklistItem> list {item("c1", "a"), item("c2", "b")};
    auto once = ChecklistItem::attachImage(list, QStringLiteral("c1"), 7);
    auto twice = ChecklistItem::attachImage(once, QStringLiteral("c1"), 7);
    EXPECT_EQ(twice[0].attIds, QList<qint64> {7});
    EXPECT_TRUE(twice[1].attIds.isEmpty());
    twice = ChecklistItem::attachImage(twice, QStringLiteral("c1"), 9);
    twice = ChecklistItem::attachImage(twice, QStringLiteral("c1"), 11);
    EXPECT_EQ(twice[0].attIds, (QList<qint64> {7, 9, 11}));

    // With no ids to remove, the same buffer must come back.
    EXPECT_TRUE(ChecklistItem::detachImages(twice, QStringLiteral("c1"), {}).isSharedWith(twice));
    // 99 was never attached and is ignored; the order of what remains is kept.
    const auto detached = ChecklistItem::detachImages(twice, QStringLiteral("c1"), {7, 11, 99});
    EXPECT_EQ(detached[0].attIds, QList<qint64> {9});
    EXPECT_EQ(twice[0].attIds, (QList<qint64> {7, 9, 11}));
}

TEST(ChecklistItem, SummaryCountsTickedItems)
{
    EXPECT_EQ(
        ChecklistItem::summary({item("1", "a", true), item("2", "b"), item("3", "c", true)}), std::make_pair(2, 3));
    // An empty checklist has no summary at all, which differs from zero of zero.
    EXPECT_EQ(ChecklistItem::summary({}), std::nullopt);
}

TEST(ChecklistReader, ReadsTextAfterTextAsTheWholeTextReadsAndKeepsTheRowsLeftAsTheyWere)
{
    const QString a = QStringLiteral(R"({"id":"a","text":"一","done":false,"doneAt":""})");
    const QString aTicked = QStringLiteral(R"({"id":"a","text":"一","done":true,"doneAt":"2026-03-09T09:00:00.000"})");
    const QString b = QStringLiteral(R"({"id":"b","text":"\u4e8c","attIds":[3,4.9,"x"],"stage":"s1"})");
    const QString c = QStringLiteral(R"({"id":"c","text":"三","done":"yes"})");
    auto list = [](const QStringList &parts) -> QString { return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']'); };
    // An element nested as deep as a stored value may be, counting the list around it, and one
    // level deeper.
    auto deep = [](int levels) -> QString {
        return QStringLiteral(R"({"id":"d","text":"深","x":)") + QString(levels, QLatin1Char('['))
            + QString(levels, QLatin1Char(']')) + QLatin1Char('}');
    };
    // The surrounding list and the object itself use up two levels, leaving the limit minus two
    // for the nested brackets.
    const int deepest = jsonutil::kMaxParseDepth - 2;
    // Read one after another by the same reader, as a card reads its task's stored rows.
    const std::optional<QString> texts[] = {
        list({a, b, c}),
        list({aTicked, b, c}),
        list({c, aTicked, b}),
        list({c, QStringLiteral("5"), QStringLiteral(R"({"id":"x","text":"  "})"), b, b}),
        list({a, QStringLiteral(R"({"id":)")}),
        list({a, b, c}),
        QStringLiteral(" [ ") + a + QStringLiteral(" ,\n") + b + QStringLiteral(" ] "),
        QStringLiteral("[") + a + QStringLiteral(",,") + b + QStringLiteral("]"),
        QStringLiteral("[") + a + QStringLiteral("] x"),
        QChar(0xFEFF) + list({a}),
        list({a, deep(deepest)}),
        list({a, deep(deepest + 1)}),
        QStringLiteral("{}"),
        QStringLiteral("[]"),
        QString(),
        std::nullopt,
        list({a, b}),
    };
    // One reader serves all texts, so their order matters: rows get ticked, moved, duplicated and
    // dropped, and broken texts come between good ones. Whatever it remembers from earlier reads
    // must not show in the result.
    ChecklistReader reader;
    for (const auto &text : texts) {
        const QList<ChecklistItem> read = reader.read(text);
        const QList<ChecklistItem> whole = ChecklistItem::listFromJson(text);
        const std::string shown = text ? text->left(80).toStdString() : "none";
        // Stops here on a size mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(read.size(), whole.size()) << shown;
        for (qsizetype i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].id, whole[i].id) << shown;
            EXPECT_EQ(read[i].text, whole[i].text) << shown;
            EXPECT_EQ(read[i].done, whole[i].done) << shown;
            EXPECT_EQ(read[i].doneAt, whole[i].doneAt) << shown;
            EXPECT_EQ(read[i].attIds, whole[i].attIds) << shown;
            EXPECT_EQ(read[i].stage, whole[i].stage) << shown;
        }
    }
    // The rows whose stored text stayed are the very rows read before, not read again.
    const QList<ChecklistItem> before = reader.read(list({a, b, c}));
    const QList<ChecklistItem> after = reader.read(list({aTicked, b, c}));
    ASSERT_EQ(after.size(), 3);
    EXPECT_TRUE(after[0].done);
    // Row a's text is equal in both reads, but its JSON changed, so it was parsed into a new
    // buffer. Equal addresses for b and c show that their strings are shared. `before` keeps the
    // old buffers alive, so a freed address cannot be reused and match by chance.
    EXPECT_NE(after[0].text.constData(), before[0].text.constData());
    EXPECT_EQ(after[1].text.constData(), before[1].text.constData());
    EXPECT_EQ(after[2].text.constData(), before[2].text.constData());
}
