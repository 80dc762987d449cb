// The merge of the device's and the server's array of one key, tombstones and the deletion log.
#include "core/sync/sync_merge.h"

#include "core/local_time.h"
#include "core/sync/sync_codecs.h"
#include "core/utils/json_util.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {
// Decodes a UTF-8 literal, so that Chinese ids such as 任务二 in the case tables reach the merge as
// the characters they spell.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The merge's rules written out on whole parsed values, element by element: what any quicker way of
// merging must agree with.
std::optional<std::string> referenceId(const Json &e)
{
    if (!e.is_object() || !e.contains("id") || e["id"].is_null())
        return std::nullopt;
    const Json &id = e["id"];
    if (id.is_string())
        return id.get<std::string>();
    // Integers are formatted from their 64-bit value, not by way of a double: 9007199254740993
    // would round to 9007199254740992 there and could meet another record's id. A number written
    // as 4.0 is no integer to the parser and takes its text form below, as objects and truth
    // values do.
    if (id.is_number_integer())
        return std::to_string(id.get<qint64>());
    return synccodec::textForm(&id)->toStdString();
}

// An absent time, a null one and an empty text all come out as an empty string, which
// referenceMerge reads as "no change time". A numeric time takes its text form, so it counts as
// present and is handed to compareChangeTimes like the others.
QString referenceTime(const Json &e)
{
    if (!e.contains("updatedAt") || e["updatedAt"].is_null())
        return {};
    const Json &ts = e["updatedAt"];
    return ts.is_string() ? jsonutil::toQ(ts.get<std::string>()) : *synccodec::textForm(&ts);
}

// Merges in two passes: the local elements first, which fixes their positions, then the remote
// ones, which replace a record in place, add a new one or, without an id, wait for the end. The
// local text is the fallback whenever either side can't be merged.
QString referenceMerge(const QString &local, const QString &remote)
{
    const std::optional<Json> l = jsonutil::parse(local);
    const std::optional<Json> r = jsonutil::parse(remote);
    // Comes before the tests for emptiness, so an empty local side doesn't let a damaged remote
    // one through: "[]" against [{"id":3},] stays "[]".
    if (!l || !r || !l->is_array() || !r->is_array())
        return local;
    // An empty side gives the other side's text as it was received, before any element is looked
    // at: white space stays, and so do elements without an id.
    if (l->empty())
        return remote;
    if (r->empty())
        return local;
    std::vector<Json> records;
    // Maps an id to its index in records. Records are replaced but never removed or moved, so an
    // index stays valid through both passes.
    std::map<std::string, std::size_t> at;
    Json extras = Json::array();
    // Places one element by its id. The first of an id takes the next free position; a later one
    // can only take over that position, so the order of first appearance holds.
    const auto put = [&](const Json &e, const std::string &id, bool fromRemote) {
        const auto it = at.find(id);
        if (it == at.end()) {
            at.emplace(id, records.size());
            records.push_back(e);
            return;
        }
        // The time is read from the record held now, which may itself be an earlier remote one.
        // Repeated ids on the remote side are therefore judged one after another, not each against
        // the local record.
        const QString held = referenceTime(records[it->second]);
        const QString incoming = referenceTime(e);
        // With both times present, only a strictly later one replaces, so a tie keeps what is
        // held. With either missing, a remote element wins and a local duplicate loses. In the
        // case with duplicates on both sides, local a (2 May) outlasts b (1 May), c (3 May)
        // replaces it, d without a time replaces c, and e then replaces d because the held time is
        // empty.
        if ((fromRemote && (held.isEmpty() || incoming.isEmpty()))
            || (!held.isEmpty() && !incoming.isEmpty() && compareChangeTimes(incoming, held) > 0))
            records[it->second] = e;
    };
    for (const Json &e : *l) {
        const std::optional<std::string> id = referenceId(e);
        // One local element without an id abandons the whole merge, even after others were placed,
        // and nothing of the remote side is taken. The remote pass is more lenient and sets such
        // elements aside.
        if (!id)
            return local;
        put(e, *id, false);
    }
    for (const Json &e : *r) {
        if (const std::optional<std::string> id = referenceId(e))
            put(e, *id, true);
        else
            extras.push_back(e);
    }
    Json out = Json::array();
    for (const Json &e : records)
        out.push_back(e);
    // Elements without an id follow all records, in their remote order: [{"id":1}] with
    // [7,{"id":3},{"x":1},{"id":null}] gives ids 1 and 3, then 7, {"x":1} and {"id":null}.
    for (const Json &e : extras)
        out.push_back(e);
    return jsonutil::dump(out);
}

// True when the text is byte for byte what dump would write for its value. Text that doesn't parse
// is never compact. The merge test demands equal bytes only where this holds for both sides,
// because the reference result has been through dump.
bool compact(const QString &text)
{
    const std::optional<Json> v = jsonutil::parse(text);
    return v && jsonutil::dump(*v) == text;
}
} // namespace

// Each expected text is written out by hand and compared as bytes, so these cases also pin when a
// side comes back with its own white space. In the universal time case, 02:00Z is 10:00 in the
// tests' local time, eight hours ahead, and so beats the local 09:00; compared as plain text it
// would lose.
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

// Runs referenceMerge and the overloads of mergeArrayValues on the same pairs, damaged ones
// included. A new merging rule has to be added to the reference as well, or the two will disagree
// here.
TEST(SyncMerge, ArrayMergeAgreesWithTheMergeOfWholeValues)
{
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    const std::string tooDeep = std::string(128, '[') + std::string(128, ']');
    struct Case
    {
        const char *what;
        std::string local;
        std::string remote;
    };
    const Case cases[] = {
        {"number and text ids", R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000"},{"id":"2"}])",
            R"([{"id":"1","updatedAt":"2025-05-03T00:00:00.000","v":1},{"id":2,"updatedAt":"2025-05-03T00:00:00.000"}])"},
        {"float, negative and large ids", R"([{"id":4.0},{"id":-3},{"id":9007199254740993}])",
            R"([{"id":4,"v":"r"},{"id":-3.5},{"id":9007199254740993,"updatedAt":"2025-01-01T00:00:00.000"}])"},
        {"missing, empty and null change times",
            R"([{"id":1,"updatedAt":""},{"id":2},{"id":3,"updatedAt":null},{"id":4,"updatedAt":"2025-05-01T00:00:00.000"}])",
            R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000"},{"id":2,"updatedAt":""},{"id":3},{"id":4,"updatedAt":""}])"},
        {"numeric change times", R"([{"id":1,"updatedAt":1714000000000000},{"id":2,"updatedAt":5}])",
            R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000"},{"id":2,"updatedAt":7.5}])"},
        {"remote-only records and remote elements that are no records", R"([{"id":1}])",
            R"([{"id":5},[1,2],"text",null,true,{"id":null},{"x":{"id":1}},{"id":6},-0.5e3])"},
        {"a local record without id", R"([{"id":1},{"name":"x"}])", R"([{"id":2}])"},
        {"a local element that is no record", R"([{"id":1},3])", R"([{"id":2}])"},
        {"duplicates on both sides",
            R"([{"id":1,"updatedAt":"2025-05-02T00:00:00.000","v":"a"},{"id":1,"updatedAt":"2025-05-01T00:00:00.000","v":"b"}])",
            R"([{"id":1,"updatedAt":"2025-05-03T00:00:00.000","v":"c"},{"id":1,"v":"d"},{"id":1,"updatedAt":"2025-05-04T00:00:00.000","v":"e"}])"},
        {"a bad local element", R"([{"id":1},{"id":2,}])", R"([{"id":3}])"},
        {"a bad remote element", R"([{"id":1}])", R"([{"id":3},tru])"},
        {"an empty element", R"([{"id":1},,{"id":2}])", R"([{"id":3}])"},
        {"trailing text after the array", R"([{"id":1}])", R"([{"id":3}] x)"},
        {"not arrays", R"({"id":1})", R"([{"id":3}])"},
        {"a remote object", R"([{"id":1}])", R"({"id":3})"},
        {"empty sides", "[]", "[ ]"},
        {"an empty local side and a bad remote one", "[]", R"([{"id":3},])"},
        {"an empty remote side and a bad local one", R"([{"id":1},{])", "[]"},
        {"nested values and escapes",
            R"([{"id":1,"a":[{"b":"]},\"["}],"s":"\\\"\/\n\u0041","o":{"id":9,"c":[[],{}]},"updatedAt":"2025-05-01T00:00:00.000"}])",
            R"([{"id":1,"a":"{\"[\"","updatedAt":"2025-05-02T00:00:00.000"},{"id":"\u4e2d","t":"\ud83d\ude00"}])"},
        {"Chinese texts and ids", R"([{"id":"任务一","name":"起草通知","updatedAt":"2025-05-02T00:00:00.000"}])",
            R"([{"id":"任务一","name":"报送材料","updatedAt":"2025-05-01T00:00:00.000"},{"id":"任务二","name":"审核"}])"},
        {"white space between and inside elements", " [ {\"id\" : 1 } ,\n\t{\"id\":2, \"v\": [ 1 , 2 ]} ] ",
            "[\n  {\"id\": 2, \"updatedAt\": \"2025-05-01T00:00:00.000\"},\n  {\"id\": 3}\n]\n"},
        {"nesting at the bound", R"([{"id":1,"d":)" + deep.substr(2) + "}]", R"([{"id":2}])"},
        {"nesting beyond the bound", R"([{"id":1}])", R"([{"id":2,"d":)" + tooDeep.substr(1) + "}]"},
        {"a byte order mark", "\xEF\xBB\xBF[{\"id\":1}]", R"([{"id":2}])"},
        {"an id that is an object or a truth value", R"([{"id":{"a":1}},{"id":true}])", R"([{"id":{"a":1},"v":2}])"},
    };
    for (const Case &c : cases) {
        const QString local = QString::fromStdString(c.local);
        const QString remote = QString::fromStdString(c.remote);
        const QString expected = referenceMerge(local, remote);
        const QString merged = mergeArrayValues(local, remote);
        // The same value as the whole-value merge gives, and the same bytes when both sides are
        // compact (as this system writes them).
        const std::optional<Json> expectedValue = jsonutil::parse(expected);
        // When the expected text doesn't parse, as when a damaged local text is handed back, both
        // operands are empty and this check passes by itself. The next one then demands the very
        // same bytes.
        EXPECT_EQ(expectedValue ? jsonutil::parse(merged) : std::optional<Json>(), expectedValue) << c.what;
        EXPECT_TRUE(expectedValue || merged == expected) << c.what;
        // An implication written as an "or": if both sides are compact, the merged bytes must
        // equal the reference's; otherwise only the values have to agree.
        EXPECT_TRUE(!(compact(local) && compact(remote)) || merged == expected) << c.what;
        // Has to outlive remoteBytes, which is only a view into this buffer and is used by the
        // three comparisons that follow.
        const QByteArray utf8 = remote.toUtf8();
        const std::string_view remoteBytes(utf8.constData(), std::size_t(utf8.size()));
        EXPECT_EQ(mergeArrayValues(local, remoteBytes), merged) << c.what;
        // The same bytes from the local text in UTF-8 and from it as held, read element by element.
        EXPECT_EQ(mergeArrayValues(local.toUtf8(), remoteBytes), merged.toUtf8()) << c.what;
        // An empty result means that the local text stands unchanged, so the caller supplies that
        // text itself.
        EXPECT_EQ(mergeArrayValuesToUtf8(local, remoteBytes).value_or(local.toUtf8()), merged.toUtf8()) << c.what;
    }
}

TEST(SyncMerge, AMergeThatTakesNothingOfTheServersGivesTheLocalTextItself)
{
    struct Case
    {
        const char *what;
        const char *local;
        const char *remote;
        // Whether the merge must hand back the local text instead of building a new one. Equal
        // content isn't enough: [{"id":1}] on both sides is false, since a record without a change
        // time is taken from the server even when it reads the same.
        bool itself;
    };
    const Case cases[] = {
        {"the server's versions older or the same",
            R"([{"id":1,"updatedAt":"2025-05-02T00:00:00.000"},{"id":2,"updatedAt":"2025-05-01T00:00:00.000"}])",
            R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000"},{"id":2,"updatedAt":"2025-05-01T00:00:00.000"}])",
            true},
        {"the server holds fewer records", R"([{"id":1,"updatedAt":"2025-05-02T00:00:00.000"},{"id":"任务二"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T00:00:00.000"}])", true},
        {"the local text is no array", R"({"id":1})", R"([{"id":2}])", true},
        {"the server's text is empty", R"([{"id":1}])", "[]", true},
        {"white space in the local text", R"([{"id":1}, {"id":2}])", R"([{"id":1}])", false},
        {"a duplicate local record", R"([{"id":1},{"id":1}])", R"([{"id":3}])", false},
        {"a record without change time", R"([{"id":1}])", R"([{"id":1}])", false},
        {"a newer server version", R"([{"id":1,"updatedAt":"2025-05-01T00:00:00.000"}])",
            R"([{"id":1,"updatedAt":"2025-05-02T00:00:00.000"}])", false},
        {"a record only the server holds", R"([{"id":1}])", R"([{"id":2}])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString local = q(c.local);
        const std::string_view remote(c.remote);
        const QByteArray utf8 = local.toUtf8();
        // QByteArray shares its buffer between copies, so equal addresses show that no new text
        // was built. Keeping utf8 alive through the comparison rules out an address used again by
        // chance.
        const QByteArray merged = mergeArrayValues(utf8, remote);
        // The text itself exactly where the merge leaves its bytes as they are: no second copy.
        EXPECT_EQ(merged.constData() == utf8.constData(), c.itself);
        EXPECT_EQ(!mergeArrayValuesToUtf8(local, remote).has_value(), c.itself);
    }
}

TEST(SyncMerge, ChangeTimesOrderAsInstants)
{
    EXPECT_LT(compareChangeTimes(q("2025-05-01T10:00:00.000"), q("2025-05-01T10:00:00.001")), 0);
    // The first is 09:00 in universal time and the second 08:00, so the first is later although
    // both show ten o'clock.
    EXPECT_GT(compareChangeTimes(q("2025-05-01T10:00:00.000+01:00"), q("2025-05-01T10:00:00.000+02:00")), 0);
    // A time without an offset is read as local time. This holds only while the tests run in a
    // zone eight hours ahead of universal time; a missing fraction counts as zero.
    EXPECT_EQ(compareChangeTimes(q("2025-05-01T10:00:00.000"), q("2025-05-01T02:00:00Z")), 0);
}

TEST(SyncMerge, TombstonesRemoveRecordsByNumericId)
{
    // The number decides, not its spelling, so 3.0 goes along with 3, while elements without an id
    // stay.
    EXPECT_EQ(applyTombstones(q(R"([{"id":3},{"id":4},"x",{"id":3.0},{"n":1}])"), {3}), q(R"([{"id":4},"x",{"n":1}])"));
    // A text id is left alone here, unlike in the array merge, where "4" and 4 are one record.
    EXPECT_EQ(applyTombstones(q(R"([{"id":"3"},{"id":4}])"), {3}), q(R"([{"id":"3"},{"id":4}])"));
    // With no ids to remove, the text comes back with its white space, not written anew.
    EXPECT_EQ(applyTombstones(q(R"([ {"id":3} ])"), {}), q(R"([ {"id":3} ])"));
    EXPECT_EQ(applyTombstones(q("not json"), {3}), q("not json"));
}

TEST(SyncMerge, DeletionLogs)
{
    // Unusable entries are dropped singly and the rest kept: the empty kind, the time given as
    // text and the bare 4 go. The fractional id 5.7 is cut to 5.
    EXPECT_EQ(decodeDeletedLog(q(R"([{"kind":"task","id":5.7,"at":100},{"kind":"","id":1,"at":1},)"
                                 R"({"kind":"task","id":2,"at":"9"},{"kind":"seal","id":3,"at":7},4])")),
        (QList<DeletedLogEntry> {{QStringLiteral("task"), 5, 100}, {QStringLiteral("seal"), 3, 7}}));
    EXPECT_TRUE(decodeDeletedLog(q("{}")).isEmpty());
    EXPECT_TRUE(decodeDeletedLog(q("")).isEmpty());

    // An entry is known by kind and id together, and the later time wins: 90 doesn't lower 100,
    // while 150 below replaces it in place. The same id under another kind is a separate entry,
    // added at the end.
    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100}])"), {{QStringLiteral("task"), 5, 90}}),
        q(R"([{"kind":"task","id":5,"at":100}])"));
    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100}])"), {{QStringLiteral("attachment"), 5, 120}}),
        q(R"([{"kind":"task","id":5,"at":100},{"kind":"attachment","id":5,"at":120}])"));
    EXPECT_EQ(mergeDeletedLogs(q(R"([{"kind":"task","id":5,"at":100},{"kind":"task","id":6,"at":1}])"),
                  {{QStringLiteral("task"), 5, 150}}),
        q(R"([{"kind":"task","id":5,"at":150},{"kind":"task","id":6,"at":1}])"));
    // A log that was never stored counts as an empty one.
    EXPECT_EQ(
        mergeDeletedLogs(std::nullopt, {{QStringLiteral("task"), 1, 2}}), q(R"([{"kind":"task","id":1,"at":2}])"));
}
