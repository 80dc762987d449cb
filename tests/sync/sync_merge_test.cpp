// The merge of the device's and the server's array of one key, tombstones and the deletion log.
#include "core/sync/sync_merge.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {
QString q(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TEST(SyncMerge, ArraysMergeByIdAndChangeTime)
{
    struct Case
    {
        const char *what;
        const char *local;
        const char *remote;
        const char *expected;
    };
    const Case cases[] = {
        {"empty local gives the remote text", "[]", R"([{"id":1}])", R"([{"id":1}])"},
        {"empty remote gives the local text", R"([ {"id":1} ])", "[]", R"([ {"id":1} ])"},
        {"a local element without id keeps the local text", R"([{"name":"x"}])", R"([{"id":2}])", R"([{"name":"x"}])"},
        {"a local null id keeps the local text", R"([{"id":null}])", R"([{"id":2}])", R"([{"id":null}])"},
        {"not arrays keep the local text", R"({"id":1})", R"([{"id":2}])", R"({"id":1})"},
        {"malformed remote keeps the local text", R"([{"id":1}])", "[{", R"([{"id":1}])"},
        {"newer remote wins in the local position",
            R"([{"id":1,"updatedAt":"2025-05-01T10:00:00.000","v":"l"},{"id":2}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"r"},{"id":2}])"},
        {"newer local stays", R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])",
            R"([{"id":1,"updatedAt":"2025-05-01T10:00:00.000","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])"},
        {"equal times keep the local record", R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])"},
        {"a remote record without time wins", R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])",
            R"([{"id":1,"v":"r"}])", R"([{"id":1,"v":"r"}])"},
        {"a local record without time loses", R"([{"id":1,"v":"l"}])",
            R"([{"id":1,"updatedAt":"2025-05-01T10:00:00.000","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-01T10:00:00.000","v":"r"}])"},
        {"remote extras come last", R"([{"id":1}])", R"([7,{"id":3},{"x":1},{"id":null}])",
            R"([{"id":1},{"id":3},7,{"x":1},{"id":null}])"},
        {"microseconds count", R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000123","v":"l"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000123","v":"l"}])"},
        {"a universal time is compared as the instant it names",
            R"([{"id":1,"updatedAt":"2025-05-02T09:00:00.000","v":"l"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T02:00:00.000Z","v":"r"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T02:00:00.000Z","v":"r"}])"},
        {"two local records of one id: the newer one",
            R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000","v":"a"},)"
            R"({"id":1,"updatedAt":"2025-05-03T00:00:00.000","v":"b"}])",
            R"([{"id":9}])", R"([{"id":1,"updatedAt":"2025-05-03T00:00:00.000","v":"b"},{"id":9}])"},
        {"text and number ids are one id", R"([{"id":"4","updatedAt":"2025-05-01T00:00:00.000"}])",
            R"([{"id":4,"updatedAt":"2025-05-02T00:00:00.000"}])",
            R"([{"id":4,"updatedAt":"2025-05-02T00:00:00.000"}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergeArrayValues(q(c.local), q(c.remote)), q(c.expected)) << c.what;
}

TEST(SyncMerge, ChangeTimesOrderAsInstants)
{
    EXPECT_LT(compareChangeTimes(q("2025-05-01T10:00:00.000"), q("2025-05-01T10:00:00.001")), 0);
    EXPECT_GT(compareChangeTimes(q("2025-05-01T10:00:00.000+01:00"), q("2025-05-01T10:00:00.000+02:00")), 0);
    EXPECT_EQ(compareChangeTimes(q("2025-05-01T10:00:00.000"), q("2025-05-01T02:00:00Z")), 0);
}

TEST(SyncMerge, TombstonesRemoveRecordsByNumericId)
{
    EXPECT_EQ(applyTombstones(q(R"([{"id":3},{"id":4},"x",{"id":3.0},{"n":1}])"), {3}), q(R"([{"id":4},"x",{"n":1}])"));
    EXPECT_EQ(applyTombstones(q(R"([{"id":"3"},{"id":4}])"), {3}), q(R"([{"id":"3"},{"id":4}])"));
    EXPECT_EQ(applyTombstones(q(R"([ {"id":3} ])"), {}), q(R"([ {"id":3} ])"));
    EXPECT_EQ(applyTombstones(q("not json"), {3}), q("not json"));
}

TEST(SyncMerge, DeletionLogs)
{
    EXPECT_EQ(decodeDeletedLog(q(R"([{"kind":"task","id":5.7,"at":100},{"kind":"","id":1,"at":1},)"
                                 R"({"kind":"task","id":2,"at":"9"},{"kind":"seal","id":3,"at":7},4])")),
        (QList<DeletedLogEntry> {{QStringLiteral("task"), 5, 100}, {QStringLiteral("seal"), 3, 7}}));
    EXPECT_TRUE(decodeDeletedLog(q("{}")).isEmpty());
    EXPECT_TRUE(decodeDeletedLog(q("")).isEmpty());

    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100}])"), {{QStringLiteral("task"), 5, 90}}),
        q(R"([{"kind":"task","id":5,"at":100}])"));
    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100}])"), {{QStringLiteral("attachment"), 5, 120}}),
        q(R"([{"kind":"task","id":5,"at":100},{"kind":"attachment","id":5,"at":120}])"));
    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100},{"kind":"task","id":6,"at":1}])"),
                  {{QStringLiteral("task"), 5, 150}}),
        q(R"([{"kind":"task","id":5,"at":150},{"kind":"task","id":6,"at":1}])"));
    EXPECT_EQ(
        mergeDeletedLogs(std::nullopt, {{QStringLiteral("task"), 1, 2}}), q(R"([{"kind":"task","id":1,"at":2}])"));
}
