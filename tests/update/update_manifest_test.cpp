/*
 * Checks how the update manifest is parsed and written, and how download addresses are built and
 * admitted. A table of JSON texts covers what is accepted or refused, and further tests look at
 * single fields, key order and equality. Addresses pass through two separate steps, resolving
 * against the download host and then the check of scheme and host. Most tests here use the
 * built-in host; the last one overrides it inside a block and checks that it comes back.
 */
#include "core/update/download_host.h"
#include "core/update/update_manifest.h"

#include "platform/async/clock.h"

#include <QUrlQuery>

#include <cctype>

#include <gtest/gtest.h>

namespace {

// Members without the outer braces and without a build, so that each table row can supply its own
// build.
const char *kBase
    = R"("version":"2.2.48","publishedAt":"2026-10-10","apk":"/downloads/a.apk","mac":"/downloads/m.zip")";

std::string with(const std::string &extra)
{
    // The comma is added only when something follows. An empty extra thus gives valid JSON that
    // merely lacks the build, and the refusal is due to that and not to a syntax error.
    return "{" + std::string(kBase) + (extra.empty() ? "" : "," + extra) + "}";
}

struct AcceptCase
{
    const char *what;
    std::string text;
    bool accepted;
    // Compared only for accepted rows; refused rows leave it at 0.
    qint64 build = 0; // when accepted
};

class ManifestAcceptance : public ::testing::TestWithParam<AcceptCase>
{
};

TEST_P(ManifestAcceptance, FollowsEveryRule)
{
    const AcceptCase &c = GetParam();
    const auto m = parseUpdateManifest(QString::fromStdString(c.text));
    EXPECT_EQ(m.has_value(), c.accepted) << c.what;
    // Both conditions are needed: a wrongly refused row has no value to read, and a wrongly
    // accepted one has already failed above.
    if (m && c.accepted) {
        EXPECT_EQ(m->build, c.build) << c.what;
    }
}

// The build must be a positive integer or decimal text: 107.0 is refused although it is whole, and
// so is "0x6B", which is 107 in hexadecimal. Version and both the apk and mac addresses must be
// non-empty text, whatever the platform, and a version may not hold a slash or backslash. Optional
// fields are lenient: a win, size or digest of the wrong type does not spoil the manifest. Notes
// may be null or a mixed list, but not a single text.
INSTANTIATE_TEST_SUITE_P(Table, ManifestAcceptance,
    ::testing::Values(AcceptCase {"integer build", with(R"("build":108)"), true, 108},
        AcceptCase {"build as the text 107", with(R"("build":"107")"), true, 107},
        AcceptCase {"build as the real number 107.0", with(R"("build":107.0)"), false},
        AcceptCase {"build null", with(R"("build":null)"), false}, AcceptCase {"build missing", with(""), false},
        AcceptCase {"build 0", with(R"("build":0)"), false},
        AcceptCase {"build negative", with(R"("build":-3)"), false},
        AcceptCase {"build as hexadecimal text", with(R"("build":"0x6B")"), false},
        AcceptCase {
            "notes with a number, a text and null", with(R"("build":108,"notes":[1,"修复：x",null])"), true, 108},
        AcceptCase {"notes as a text", with(R"("build":108,"notes":"修复：x")"), false},
        AcceptCase {"notes null", with(R"("build":108,"notes":null)"), true, 108},
        AcceptCase {"win as a number", with(R"("build":108,"win":5)"), true, 108},
        AcceptCase {
            "sizes and digests of the wrong type", with(R"("build":108,"macSizeMB":"30","macSha256":7)"), true, 108},
        AcceptCase {"version with a slash", R"({"version":"2.2/48","build":108,"apk":"a","mac":"m"})", false},
        AcceptCase {"version with a backslash", R"({"version":"2.2\\48","build":108,"apk":"a","mac":"m"})", false},
        AcceptCase {"version empty", R"({"version":"","build":108,"apk":"a","mac":"m"})", false},
        AcceptCase {"version a number", R"({"version":2,"build":108,"apk":"a","mac":"m"})", false},
        AcceptCase {
            "publishedAt a number", R"({"version":"2","publishedAt":1,"build":108,"apk":"a","mac":"m"})", false},
        AcceptCase {"empty apk, even on the desktop", R"({"version":"2","build":108,"apk":"","mac":"m"})", false},
        AcceptCase {"no mac", R"({"version":"2","build":108,"apk":"a"})", false},
        AcceptCase {"not an object", R"([{"version":"2","build":108,"apk":"a","mac":"m"}])", false},
        AcceptCase {"not JSON", "{\"version\":", false}, AcceptCase {"empty text", "", false}),
    [](const ::testing::TestParamInfo<AcceptCase> &info) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores in these names, so "build 0"
        // becomes build_0. Two descriptions that differ only in punctuation would get the same
        // name, which is not allowed. The cast matters because isalnum is undefined for negative
        // char values.
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(UpdateManifest, ReadsEachKeyAsTheTableSays)
{
    const auto m = parseUpdateManifest(QString::fromStdString(
        with(R"("build":"108","notes":[1,"修复：x",null,"新增：y"],"win":5,"macSizeMB":30,"apkSizeMB":"12",)"
             R"("macSha256":"AB","apkSha256":null,"winSha256":"cd","winSizeMB":1.5)")));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, QStringLiteral("2.2.48"));
    // The number and the null are dropped, and the remaining texts keep their order.
    EXPECT_EQ(m->notes, (QStringList {QStringLiteral("修复：x"), QStringLiteral("新增：y")}));
    EXPECT_EQ(m->win, QString());
    EXPECT_EQ(m->macSizeMB, 30.0);
    // The text "12" is not converted to a number; the size counts as absent, just as the null
    // digest does. The digest "AB" keeps its capitals.
    EXPECT_FALSE(m->apkSizeMB);
    EXPECT_EQ(m->macSha256, QStringLiteral("AB"));
    EXPECT_FALSE(m->apkSha256);
    EXPECT_EQ(m->winSha256, QStringLiteral("cd"));
    EXPECT_EQ(m->winSizeMB, 1.5);
}

TEST(UpdateManifest, WritesItsKeysInTheFixedOrderAndOnlyThoseItHas)
{
    UpdateManifest m;
    m.version = QStringLiteral("2.2.48");
    m.build = 108;
    m.apk = QStringLiteral("/a.apk");
    m.mac = QStringLiteral("/m.zip");
    m.macSizeMB = 30.5;
    m.macSha256 = QStringLiteral("ab");
    m.notes = {QStringLiteral("修复：x")};
    // publishedAt is written even when empty, while win and the unset sizes and digests are left
    // out altogether.
    EXPECT_EQ(m.toJson().dump(),
        R"({"version":"2.2.48","build":108,"publishedAt":"","apk":"/a.apk","mac":"/m.zip","macSizeMB":30.5,)"
        R"("macSha256":"ab","notes":["修复：x"]})");

    m.win = QStringLiteral("/w.zip");
    m.apkSizeMB = 12.0;
    m.winSizeMB = 40.0;
    m.apkSha256 = QStringLiteral("cd");
    m.winSha256 = QStringLiteral("ef");
    const Json j = m.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The order is neither alphabetical nor the order of assignment above, so the JSON type must
    // keep the order in which toJson inserts the keys.
    EXPECT_EQ(keys,
        (std::vector<std::string> {"version", "build", "publishedAt", "apk", "mac", "win", "apkSizeMB", "macSizeMB",
            "winSizeMB", "apkSha256", "macSha256", "winSha256", "notes"}));
    // Compares the JSON rather than the manifests, because manifest equality looks at version and
    // build only and would miss a lost field.
    EXPECT_EQ(UpdateManifest::fromJson(j)->toJson(), j) << "what it writes it reads back";
}

TEST(UpdateManifest, IsEqualByVersionAndBuildAlone)
{
    UpdateManifest a;
    a.version = QStringLiteral("2.2.48");
    a.build = 108;
    UpdateManifest b = a;
    b.mac = QStringLiteral("/other.zip");
    b.notes = {QStringLiteral("x")};
    EXPECT_EQ(a, b);
    // Equal values must hash alike, so the hash may not take in the address or the notes, which
    // differ here.
    EXPECT_EQ(qHash(a), qHash(b));
    b.build = 109;
    EXPECT_NE(a, b);
}

TEST(DownloadHost, ResolvesRelativePackageAddressesAgainstTheHost)
{
    EXPECT_EQ(resolveDownloadUrl(QStringLiteral("/downloads/m.zip")),
        QString::fromLatin1(kDownloadBaseUrl) + QStringLiteral("/downloads/m.zip"));
    EXPECT_EQ(resolveDownloadUrl(QStringLiteral("https://cdn.example.com/m.zip")),
        QStringLiteral("https://cdn.example.com/m.zip"));
    // Resolving leaves an absolute address as it is, even with plain http; refusing it is the task
    // of isAllowedUpdateUrl.
    EXPECT_EQ(resolveDownloadUrl(QStringLiteral("http://cdn.example.com/m.zip")),
        QStringLiteral("http://cdn.example.com/m.zip"));
    UpdateManifest m;
    m.mac = QStringLiteral("/downloads/m.zip");
    m.apk = QStringLiteral("https://cdn.example.com/a.apk");
    EXPECT_EQ(m.macUrl(), QString::fromLatin1(kDownloadBaseUrl) + QStringLiteral("/downloads/m.zip"));
    EXPECT_EQ(m.apkUrl(), QStringLiteral("https://cdn.example.com/a.apk"));
    EXPECT_EQ(downloadPageUrl(), QString::fromLatin1(kDownloadBaseUrl) + QStringLiteral("/downloads/"));
}

TEST(DownloadHost, TheManifestAddressCarriesTheTimeSoNoCacheAnswersIt)
{
    // Fixes the time so the whole address can be compared; ts is that time in milliseconds since
    // the epoch.
    async::ManualClock clock(QDateTime::fromMSecsSinceEpoch(1790000000123));
    async::ScopedClock scoped(&clock);
    const QUrl first = manifestUrl();
    EXPECT_EQ(first.toString(),
        QString::fromLatin1(kDownloadBaseUrl) + QStringLiteral("/downloads/manifest.json?ts=1790000000123"));
    // One millisecond is enough for a different address, as ts becomes 1790000000124.
    clock.advance(1);
    EXPECT_NE(manifestUrl(), first);
}

TEST(DownloadHost, OnlyHttpsIsAcceptedExceptLoopbackWhileATestOwnsTheHost)
{
    EXPECT_TRUE(isAllowedUpdateUrl(QUrl(QStringLiteral("https://download.tolvane.com/m.zip"))));
    EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QStringLiteral("http://download.tolvane.com/m.zip"))));
    EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/m.zip"))))
        << "plain http is refused in the real program, loopback included";
    EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QStringLiteral("file:///tmp/m.zip"))));
    EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QStringLiteral("ftp://download.tolvane.com/m.zip"))));
    {
        // The override lasts for this block and its destructor brings back the built-in host. The
        // trailing slash is dropped, so appending /downloads/ does not give a double slash.
        ScopedDownloadBaseUrlForTesting host(QStringLiteral("http://127.0.0.1:8080/"));
        EXPECT_EQ(downloadBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
        EXPECT_TRUE(isAllowedUpdateUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/m.zip"))));
        // The exception is for loopback alone: another private address stays refused over http
        // even during the override.
        EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QStringLiteral("http://10.0.0.8/m.zip"))));
    }
    EXPECT_EQ(downloadBaseUrl(), QString::fromLatin1(kDownloadBaseUrl));
}

} // namespace
