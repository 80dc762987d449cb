// Hostile JSON through every public decoder that reads stored or received text: nesting far past
// the bound, objects with far too many keys, six-digit years and numbers beyond 64 bits. Each is
// refused or defaulted, quickly and without a crash.
#include "core/backup/backup_codec.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/duty/duty_roster_data.h"
#include "core/logic/documents/weekly_template.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_merge.h"
#include "core/update/update_manifest.h"
#include "core/upload/attachment_upload.h"
#include "core/utils/json_util.h"
#include "core/utils/time_util.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString repeated(const char *piece, int n)
{
    return QString::fromLatin1(QByteArray(piece).repeated(n));
}

// n levels of arrays around a number.
QString deepArrays(int n)
{
    return repeated("[", n) + QStringLiteral("1") + repeated("]", n);
}

// A record whose first member nests n levels deep, followed by another member: the shape that made
// the ordered object copy its deep member when it grew.
QString deepMemberThenAnother(int n)
{
    return QStringLiteral(R"({"id":1,"deep":)") + repeated(R"({"a":)", n) + QStringLiteral("1") + repeated("}", n)
        + QStringLiteral(R"(,"after":2})");
}

QString manyKeys(int n)
{
    QString out = QStringLiteral("{");
    for (int i = 0; i < n; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QStringLiteral("\"k%1\":%1").arg(i);
    }
    return out + QLatin1Char('}');
}

struct Decoder
{
    const char *name;
    std::function<void(const QString &)> run; // must not crash; refusal or a default is fine
};

const std::vector<Decoder> &decoders()
{
    static const std::vector<Decoder> all = {
        {"jsonutil::parse", [](const QString &t) { EXPECT_FALSE(jsonutil::parse(t)); }},
        {"sync merge, local side",
            [](const QString &t) {
                const QString remote = QStringLiteral(R"([{"id":1,"updatedAt":"2026-01-01T00:00:00.000"}])");
                EXPECT_EQ(mergeArrayValues(QLatin1Char('[') + t + QLatin1Char(']'), remote),
                    QLatin1Char('[') + t + QLatin1Char(']'));
            }},
        {"sync merge, remote side",
            [](const QString &t) {
                const QString local = QStringLiteral(R"([{"id":1,"updatedAt":"2026-01-01T00:00:00.000"}])");
                EXPECT_EQ(mergeArrayValues(local, QLatin1Char('[') + t + QLatin1Char(']')), local);
            }},
        {"tombstones",
            [](const QString &t) {
                const QString text = QLatin1Char('[') + t + QLatin1Char(']');
                EXPECT_EQ(applyTombstones(text, {1}), text);
            }},
        {"deletion log",
            [](const QString &t) { EXPECT_TRUE(decodeDeletedLog(QLatin1Char('[') + t + QLatin1Char(']')).isEmpty()); }},
        {"duty roster", [](const QString &t) { DutyRosterData::decode(t); }},
        {"weekly template",
            [](const QString &t) { EXPECT_THROW(WeeklyTemplate::fromJsonText(t), WeeklyTemplateException); }},
        {"update manifest", [](const QString &t) { EXPECT_FALSE(parseUpdateManifest(t)); }},
        {"backup document", [](const QString &t) { EXPECT_THROW(manifestFromBackupJson(t), BackupFormatException); }},
        {"categories row", [](const QString &t) { decodeCustomCategories(t); }},
        {"upload queue row", [](const QString &t) { EXPECT_TRUE(decodeUploadQueue(t).isEmpty()); }},
    };
    return all;
}

} // namespace

TEST(JsonGate, HostileTextsAreRefusedQuicklyByEveryDecoder)
{
    struct Case
    {
        const char *what;
        QString text;
    };
    const Case cases[] = {
        {"arrays nested 100,000 deep", deepArrays(100'000)},
        {"objects nested 100,000 deep, then another member", deepMemberThenAnother(100'000)},
        {"one past the depth bound", deepArrays(jsonutil::kMaxParseDepth + 1)},
        {"200,000 keys in one object", manyKeys(200'000)},
    };
    for (const Case &c : cases) {
        for (const Decoder &d : decoders()) {
            QElapsedTimer timer;
            timer.start();
            d.run(c.text);
            // The faults this guards against took many seconds or never ended; the bound leaves room for a loaded
            // machine.
            EXPECT_LT(timer.elapsed(), 5000) << c.what << " through " << d.name;
        }
    }
}

TEST(JsonGate, ValuesWithinTheBoundsParseAndDumpBackUnchanged)
{
    const QString deep = deepArrays(jsonutil::kMaxParseDepth);
    const auto parsed = jsonutil::parse(deep);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(jsonutil::dump(*parsed), deep);

    // Keys up to the bound, in linear time: the old parser took seconds here.
    const QString keys = manyKeys(int(jsonutil::kMaxObjectKeys));
    QElapsedTimer timer;
    timer.start();
    const auto wide = jsonutil::parse(keys);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), jsonutil::kMaxObjectKeys);
    EXPECT_EQ(jsonutil::dump(*wide), keys) << "insertion order kept";
    EXPECT_LT(timer.elapsed(), 5000);

    // A repeated key keeps its first place and takes its last value, as before: in a small object,
    // in one of a record's size (looked up along the members) and in a wider one (through the index).
    EXPECT_EQ(
        jsonutil::dump(*jsonutil::parse(QStringLiteral(R"({"a":1,"b":2,"a":3})"))), QStringLiteral(R"({"a":3,"b":2})"));
    for (const int n : {20, 32, 33, 40}) {
        QStringList members;
        for (int i = 0; i < n; ++i)
            members.append(QStringLiteral(R"("k%1":%1)").arg(i));
        QStringList expected = members;
        expected[1] = QStringLiteral(R"("k1":"last")");
        const QString text = QLatin1Char('{') + members.join(QLatin1Char(',')) + QStringLiteral(R"(,"k1":"last"})");
        EXPECT_EQ(jsonutil::dump(*jsonutil::parse(text)),
            QLatin1Char('{') + expected.join(QLatin1Char(',')) + QLatin1Char('}'))
            << n;
    }
    // A deep record inside the bound still merges.
    const QString record = QStringLiteral(R"([{"id":1,"updatedAt":"2026-01-02T00:00:00.000","x":)") + deepArrays(100)
        + QStringLiteral("}]");
    EXPECT_EQ(mergeArrayValues(record, QStringLiteral(R"([{"id":1,"updatedAt":"2026-01-01T00:00:00.000"}])")), record);
}

TEST(JsonGate, ParseFailuresSayWhereTheTextStopped)
{
    jsonutil::ParseFailure failure;
    EXPECT_FALSE(jsonutil::parse(QByteArray("{\"a\":1,}"), &failure));
    EXPECT_EQ(failure.byte, 8u);
    EXPECT_FALSE(failure.overBounds);
    EXPECT_FALSE(jsonutil::parse(deepArrays(200).toUtf8(), &failure));
    EXPECT_TRUE(failure.overBounds);
    try {
        WeeklyTemplate::fromJsonText(QStringLiteral(R"({"sections":)") + deepArrays(200) + QLatin1Char('}'));
        ADD_FAILURE() << "a template nested 200 deep was taken";
    } catch (const WeeklyTemplateException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("JSON 解析失败：嵌套层级或字段数量超出上限"));
    }
}

TEST(JsonGate, NumbersBeyondSixtyFourBitsAreNoIntegers)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"9.3e18", std::nullopt},
        {"9223372036854775808.0", std::nullopt}, // 2^63
        {"18446744073709551615", std::nullopt}, // 2^64 - 1, unsigned
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9.2e18", qint64(9'200'000'000'000'000'000)},
        {"1.9", 1},
        {"-1.9", -1},
        {"\"7\"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto value = jsonutil::parse(QByteArray(c.text));
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(jsonutil::integerOf(*value), c.expected) << c.text;
        const Json object = {{"n", *value}};
        EXPECT_EQ(jsonutil::intOr(object, "n", -7), c.expected.value_or(-7)) << c.text;
        EXPECT_EQ(backupjson::numberOf(&object["n"]), c.expected) << c.text;
    }
}

TEST(JsonGate, SixDigitYearsBeyondMicrosecondRangeAreNoTimes)
{
    EXPECT_FALSE(timeutil::parseIsoMicros(QStringLiteral("+999999-12-31T23:59:59.999999")));
    EXPECT_FALSE(timeutil::parseIsoMicros(QStringLiteral("-999999-01-01T00:00:00.000")));
    EXPECT_FALSE(timeutil::parseIsoMicros(QStringLiteral("+300000-01-01T00:00:00Z")));
    EXPECT_TRUE(timeutil::parseIsoMicros(QStringLiteral("+200000-01-01T00:00:00Z")));
    EXPECT_TRUE(timeutil::parseIsoMicros(QStringLiteral("-200000-01-01T00:00:00Z")));

    // The merge compares such times without overflowing: the record with a usable time and the
    // one without stay decided the same way on every run.
    const QString local = QStringLiteral(R"([{"id":1,"updatedAt":"+999999-01-01T00:00:00.000"}])");
    const QString remote = QStringLiteral(R"([{"id":1,"updatedAt":"2026-01-01T00:00:00.000"}])");
    const QString merged = mergeArrayValues(local, remote);
    EXPECT_EQ(merged, mergeArrayValues(local, remote));
    EXPECT_TRUE(merged == local || merged == remote);
}

TEST(JsonGate, SyncRecordsWithNumbersOrYearsBeyondRangeAreNoRecords)
{
    struct Case
    {
        const char *record;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"id":1e300,"name":"甲","deadline":"2026-01-01"})", false},
        {R"({"id":18446744073709551615,"name":"甲","deadline":"2026-01-01"})", false},
        {R"({"id":-1e300,"name":"甲","deadline":"2026-01-01"})", false},
        {R"({"id":3,"name":"甲","deadline":"+999999-01-01T00:00:00.000"})", true},
        {R"({"id":3,"name":"甲","deadline":"2026-01-01","updatedAt":"-999999-01-01T00:00:00.000"})", true},
        {R"({"id":3,"name":"甲","deadline":"2026-01-01"})", true},
    };
    for (const Case &c : cases) {
        const auto record = jsonutil::parse(QByteArray(c.record));
        ASSERT_TRUE(record) << c.record;
        std::optional<TasksCompanion> task;
        try {
            task = decodeTaskCompanion(*record);
        } catch (const std::exception &) {
        }
        if (!c.decodes) {
            EXPECT_FALSE(task) << c.record;
        } else if (task) {
            EXPECT_EQ(task->id.value(), 3) << c.record;
        }
    }
}

// Handed out a part at a time, the ranges come with the index of each part's first element, and
// together they are the ranges of the whole list, in order.
TEST(JsonGate, ArrayElementPartsCarryTheIndexOfTheirFirstElement)
{
    const std::string text = R"([1, "two", {"three":[3]}, [4,4], null, 6.5, "se,ven", {}, [], 10, 11])";
    const auto whole = jsonutil::arrayElementRanges(text.data(), text.data() + text.size(), 8);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 11u);
    EXPECT_EQ(text.substr((*whole)[6].first, (*whole)[6].second - (*whole)[6].first), R"("se,ven")");
    for (const std::size_t part : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4), std::size_t(10),
             std::size_t(11), std::size_t(50)}) {
        std::vector<std::size_t> firsts;
        std::vector<std::pair<std::size_t, std::size_t>> joined;
        const auto count = jsonutil::arrayElementRanges(text.data(), text.data() + text.size(), 8, part,
            [&](std::size_t first, std::vector<std::pair<std::size_t, std::size_t>> ranges) {
                EXPECT_EQ(first, joined.size()) << "part size " << part;
                EXPECT_FALSE(ranges.empty()) << "part size " << part;
                EXPECT_LE(ranges.size(), part);
                firsts.push_back(first);
                joined.insert(joined.end(), ranges.begin(), ranges.end());
            });
        ASSERT_EQ(count, std::optional<std::size_t>(11)) << "part size " << part;
        EXPECT_EQ(joined, *whole) << "part size " << part;
        EXPECT_EQ(firsts.size(), (11 + part - 1) / part) << "part size " << part;
    }
}
