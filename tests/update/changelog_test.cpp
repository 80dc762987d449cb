/*
 * Checks the built-in release list against fixed facts, namely its size, order, build numbers,
 * dates and some of its notes, and then against the version this program is built as. Adding a
 * release therefore means changing the totals and first-entry values here together with the list
 * itself.
 */
#include "core/update/changelog.h"
#include "core/update/version_label.h"

#include "build_info.h"

#include <QDate>
#include <QSet>
#include <QVersionNumber>

#include <gtest/gtest.h>

namespace {

// The numbers support each other: builds 20 to 107 are 88 numbers, and leaving out the six skipped
// ones gives the 82 entries expected here.
TEST(Changelog, HoldsEveryPublishedVersionNewestFirst)
{
    ASSERT_EQ(kChangelog.size(), 82);
    int lines = 0;
    QSet<int> builds;
    for (int i = 0; i < kChangelog.size(); ++i) {
        const ChangelogEntry &e = kChangelog[i];
        lines += int(e.notes.size());
        EXPECT_GE(e.notes.size(), 1) << e.version.toStdString();
        EXPECT_LE(e.notes.size(), 5) << e.version.toStdString();
        EXPECT_TRUE(QDate::fromString(e.date, QStringLiteral("yyyy-MM-dd")).isValid());
        EXPECT_FALSE(builds.contains(e.build)) << "one card key per build";
        builds.insert(e.build);
        if (i > 0) {
            const ChangelogEntry &newer = kChangelog[i - 1];
            // Versions are compared as numbers because as text 2.2.9 would sort above 2.2.10.
            // Dates in year-month-day form do sort correctly as text, and they may be equal, since
            // several versions can share a day.
            EXPECT_GT(QVersionNumber::fromString(newer.version), QVersionNumber::fromString(e.version));
            EXPECT_GT(newer.build, e.build);
            EXPECT_GE(newer.date, e.date);
        }
    }
    // The sum catches a note lost or added within the limits of one to five per entry.
    EXPECT_EQ(lines, 195);
    EXPECT_EQ(kChangelog.first().version, QStringLiteral("2.2.47"));
    EXPECT_EQ(kChangelog.first().build, 107);
    EXPECT_EQ(kChangelog.first().date, QStringLiteral("2026-10-09"));
    EXPECT_EQ(kChangelog.last().version, QStringLiteral("1.4.8"));
    EXPECT_EQ(kChangelog.last().build, 20);
    EXPECT_EQ(kChangelog.last().date, QStringLiteral("2026-10-02"));
    for (int skipped : {39, 41, 45, 52, 92, 95})
        EXPECT_FALSE(builds.contains(skipped)) << skipped;
    for (int b = 20; b <= 107; ++b) {
        if (!QList<int> {39, 41, 45, 52, 92, 95}.contains(b)) {
            EXPECT_TRUE(builds.contains(b)) << b;
        }
    }
}

TEST(Changelog, PinsTheBuildsAndDatesOfKnownVersions)
{
    const std::tuple<const char *, int, const char *> known[]
        = {{"2.0.0", 38, "2026-10-05"}, {"2.0.1", 40, "2026-10-05"}, {"2.0.4", 44, "2026-10-05"},
            {"2.0.7", 48, "2026-10-05"}, {"2.1.2", 51, "2026-10-06"}, {"2.2.0", 60, "2026-10-06"},
            {"2.2.6", 66, "2026-10-06"}, {"2.2.7", 67, "2026-10-07"}, {"2.2.13", 73, "2026-10-07"},
            {"2.2.17", 77, "2026-10-08"}, {"2.2.33", 93, "2026-10-09"}, {"2.2.36", 96, "2026-10-09"},
            {"2.2.41", 101, "2026-10-09"}, {"1.5.2", 23, "2026-10-02"}, {"1.5.3", 24, "2026-10-03"},
            {"1.7.5", 35, "2026-10-03"}, {"1.8.0", 36, "2026-10-04"}};
    for (const auto &[version, build, date] : known) {
        const auto it = std::find_if(kChangelog.begin(), kChangelog.end(),
            [&](const ChangelogEntry &e) { return e.version == QLatin1String(version); });
        // Stops the test before the end iterator would be dereferenced.
        ASSERT_NE(it, kChangelog.end()) << version;
        EXPECT_EQ(it->build, build) << version;
        EXPECT_EQ(it->date, QLatin1String(date)) << version;
    }
    // Going by their neighbours, 2.2.33 as build 93 and 2.2.36 as build 96, these two would be
    // builds 95 and 92, which the first test requires to be absent.
    for (const char *missing : {"2.2.35", "2.2.32"})
        EXPECT_TRUE(std::none_of(kChangelog.begin(), kChangelog.end(),
            [&](const ChangelogEntry &e) { return e.version == QLatin1String(missing); }));
    // Returns a copy and dereferences without a check, so it may only be called with versions that
    // are in the list.
    const auto find = [](const char *v) {
        return *std::find_if(kChangelog.begin(), kChangelog.end(),
            [&](const ChangelogEntry &e) { return e.version == QLatin1String(v); });
    };
    // Two releases may carry identical notes; only builds and versions have to be unique.
    EXPECT_EQ(find("2.2.4").notes, find("2.2.3").notes);
    EXPECT_EQ(find("2.2.4").notes.size(), 3);
    EXPECT_EQ(find("1.4.8").notes,
        (QStringList {QStringLiteral("超期节点红边提醒"), QStringLiteral("状态筛选 chips 选中态")}));
}

TEST(Changelog, TheNewestEntryIsTheVersionThisProgramIsBuiltAs)
{
    // The release notes and the build's own version record must never drift apart.
    EXPECT_EQ(kChangelog.first().version, QStringLiteral(TOLVANE_VERSION));
    // The build number arrives as text and is converted and reduced before it can be compared with
    // an entry.
    EXPECT_EQ(kChangelog.first().build, reducedBuildNumber(QStringLiteral(TOLVANE_BUILD_NUMBER).toLongLong()));
    // For build 107 this gives "2.2.47 (107)", so the fallback label has to move with each release
    // as well.
    const QString label = kChangelog.first().version + QStringLiteral(" (") + QString::number(kChangelog.first().build)
        + QLatin1Char(')');
    EXPECT_EQ(label, kFallbackVersionLabel);
}

} // namespace
