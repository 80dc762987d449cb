/*
 * Checks how the JSON text of a seed marker is read into three sets of row ids. Bad entries are
 * skipped and missing or mistyped sets read as empty, but a marker that is not an object raises
 * SeedMarkerFormatError.
 */
#include "core/sync/seed_row_ids.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

TEST(SeedRowIds, ReadsTheThreeSets)
{
    struct Case
    {
        const char *what;
        QString text;
        SeedRowIds expected;
    };
    // In the second row 1.9 is cut to 1 and coincides with the later 1, leaving 1 and -3; the text
    // "2" is not converted.
    const Case cases[] = {
        {"all three", QStringLiteral(R"({"tasks":[1,2],"logs":[5],"modules":[9]})"), {{1, 2}, {5}, {9}}},
        {"numbers cut to integers, others skipped",
            QStringLiteral(R"({"tasks":[1.9,"2",null,-3,1],"logs":{},"modules":7})"), {{1, -3}, {}, {}}},
        {"missing keys", QStringLiteral(R"({})"), {}},
        {"ids beyond 64 bits name no row", QStringLiteral(R"({"tasks":[18446744073709551615,1e30,4]})"), {{4}, {}, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SeedRowIds::fromJson(c.text), c.expected) << c.what;
}

TEST(SeedRowIds, AValueThatIsNotAnObjectIsAFormatError)
{
    // EXPECT_THROW checks only the type, so the message needs a try block.
    try {
        SeedRowIds::fromJson(QStringLiteral("[1,2]"));
        FAIL() << "a list was accepted";
    } catch (const SeedMarkerFormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("seed marker 不是对象"));
    }
    EXPECT_THROW(SeedRowIds::fromJson(QStringLiteral("not json")), SeedMarkerFormatError);
    EXPECT_THROW(SeedRowIds::fromJson(QString()), SeedMarkerFormatError);
    EXPECT_THROW(SeedRowIds::fromJson(QStringLiteral("\"x\"")), SeedMarkerFormatError);
}
