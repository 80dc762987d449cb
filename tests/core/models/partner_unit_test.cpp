/*
 * Pins the JSON form of PartnerUnit and how forgiving its reader is. Units go out through toJson
 * or listToJson and come back through fromJson or listFromJson, and the tests compare either the
 * exact text or the fields after the trip. Unusable entries are dropped one by one, while a
 * headcount of a wrong type empties the whole list. copyWith is checked on its own at the end.
 */
#include "core/models/partner_unit.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

// Whole strings are compared, so key order, empty values and the millisecond form of times are all
// fixed. The first half sets only the name and thereby pins the defaults, such as a headcount of
// 1.
TEST(PartnerUnit, WritesAllSevenKeysInOrder)
{
    PartnerUnit u;
    u.name = QStringLiteral("甲局");
    EXPECT_EQ(PartnerUnit::listToJson({u}),
              QStringLiteral(R"([{"name":"甲局","contact":"","notifiedAt":"","headcount":1,"received":false,"receivedAt":"","feedback":""}])"));
    u.contact = QStringLiteral("张三 138");
    u.notifiedAt = at(2026, 3, 9, 14, 5);
    u.headcount = 3;
    u.received = true;
    u.receivedAt = at(2026, 3, 10, 8, 0, 1, 250);
    u.feedback = QStringLiteral("已收到");
    EXPECT_EQ(jsonutil::dump(u.toJson()),
              QStringLiteral(R"({"name":"甲局","contact":"张三 138","notifiedAt":"2026-03-09T14:05:00.000","headcount":3,"received":true,"receivedAt":"2026-03-10T08:00:01.250","feedback":"已收到"})"));
}

TEST(PartnerUnit, RoundTripsThroughListJson)
{
    PartnerUnit a;
    a.name = QStringLiteral("甲局");
    a.notifiedAt = at(2026, 3, 9, 14, 5);
    a.headcount = 2;
    PartnerUnit b;
    b.name = QStringLiteral("  "); // blank names stay
    b.received = true;
    b.receivedAt = at(2026, 3, 10);
    b.feedback = QStringLiteral("ok");
    const auto back = PartnerUnit::listFromJson(PartnerUnit::listToJson({a, b}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_EQ(back[0].notifiedAt, a.notifiedAt);
    EXPECT_FALSE(back[0].receivedAt);
    EXPECT_EQ(back[0].headcount, 2);
    EXPECT_EQ(back[1].name, b.name);
    EXPECT_TRUE(back[1].received);
    EXPECT_EQ(back[1].receivedAt, b.receivedAt);
    EXPECT_EQ(back[1].feedback, b.feedback);
}

TEST(PartnerUnit, ReadsPlainNamesOfTheOlderFormNextToObjects)
{
    // Five entries give two units: the plain text becomes a unit with just a name and default
    // values, the object is read by its keys, and the empty text, 7 and null are skipped.
    const auto units = PartnerUnit::listFromJson(QStringLiteral(R"(["甲局","",{"name":"乙局","headcount":3},7,null])"));
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].name, QStringLiteral("甲局"));
    EXPECT_EQ(units[0].headcount, 1);
    EXPECT_EQ(units[0].contact, QString());
    EXPECT_FALSE(units[0].received);
    EXPECT_EQ(units[1].name, QStringLiteral("乙局"));
    EXPECT_EQ(units[1].headcount, 3);
}

TEST(PartnerUnit, HeadcountOfAnotherTypeMakesTheWholeListUnreadable)
{
    struct Case {
        const char *json;
        int expectedSize;
        int headcount;
    };
    // A text or boolean headcount loses even the good plain name before it. Null or a missing key
    // gives 1, 2.9 is cut to 2, -4 is kept, and 1e30 is clamped to the largest 32-bit int.
    const Case cases[] = {
        {R"([{"name":"乙局","headcount":"3"}])", 0, 0},
        {R"(["甲局",{"name":"乙局","headcount":true}])", 0, 0},
        {R"([{"name":"乙局","headcount":null}])", 1, 1},
        {R"([{"name":"乙局"}])", 1, 1},
        {R"([{"name":"乙局","headcount":2.9}])", 1, 2},
        {R"([{"name":"乙局","headcount":-4}])", 1, -4},
        {R"([{"name":"乙局","headcount":1e30}])", 1, 2147483647},
    };
    for (const Case &c : cases) {
        const auto units = PartnerUnit::listFromJson(QString::fromUtf8(c.json));
        ASSERT_EQ(units.size(), c.expectedSize) << c.json;
        // An empty list has no units[0] to look at.
        if (c.expectedSize) {
            EXPECT_EQ(units[0].headcount, c.headcount) << c.json;
        }
    }
}

TEST(PartnerUnit, BadTextsReadEmpty)
{
    for (const char *text : {"", "{}", "null", "\"甲局\"", "[", "not json"})
        EXPECT_TRUE(PartnerUnit::listFromJson(QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(PartnerUnit, FieldsAreReadTolerantly)
{
    // Scalars in text fields become text and null becomes an empty one, but received needs a real
    // boolean: the text "true" counts as false. An unreadable time is left unset and does not cost
    // the unit.
    const auto units = PartnerUnit::listFromJson(
        QStringLiteral(R"([{"name":12,"contact":null,"notifiedAt":"","received":"true","receivedAt":"bad","feedback":false}])"));
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].name, QStringLiteral("12"));
    EXPECT_EQ(units[0].contact, QString());
    EXPECT_FALSE(units[0].notifiedAt);
    EXPECT_FALSE(units[0].received);
    EXPECT_FALSE(units[0].receivedAt);
    EXPECT_EQ(units[0].feedback, QStringLiteral("false"));
}

TEST(PartnerUnit, UnitWithoutNotificationWritesEmptyTextAndReadsBackNone)
{
    PartnerUnit u;
    u.name = QStringLiteral("丙局");
    const Json j = u.toJson();
    EXPECT_EQ(j["notifiedAt"], "");
    const auto back = PartnerUnit::fromJson(j);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->notifiedAt);
}

TEST(PartnerUnit, CopyWithReplacesOnlyTheGivenFields)
{
    PartnerUnit u;
    u.name = QStringLiteral("甲局");
    u.notifiedAt = at(2026, 3, 9, 14, 5);
    u.contact = QStringLiteral("张三");
    // Members not named here stay unset, and copyWith keeps the current value for those. C++ wants
    // designated initializers in declaration order.
    const PartnerUnit v = u.copyWith({.headcount = 5, .received = true, .receivedAt = at(2026, 3, 10)});
    EXPECT_EQ(v.name, u.name);
    EXPECT_EQ(v.contact, u.contact);
    EXPECT_EQ(v.notifiedAt, u.notifiedAt);
    EXPECT_EQ(v.headcount, 5);
    EXPECT_TRUE(v.received);
    EXPECT_EQ(v.receivedAt, at(2026, 3, 10));
    const PartnerUnit w = v.copyWith({.contact = QStringLiteral("李四"), .feedback = QStringLiteral("已办")});
    EXPECT_EQ(w.contact, QStringLiteral("李四"));
    EXPECT_EQ(w.feedback, QStringLiteral("已办"));
    EXPECT_EQ(w.headcount, 5);
}
