/*
 * Checks how the cache of downloaded installers is kept: names are parsed, sizes formatted, the
 * folder scanned and files deleted. The scan and delete tests put real files into the update
 * package directory and then run the service on it. What a file is called decides whether it is
 * listed or may be deleted, so the parsing cases also explain the results of those later tests.
 * The expected counts hold only if the folder starts out without other installers.
 */
#include "core/update/pkg_space_service.h"
#include "core/update/update_cache_dir.h"

#include "support/package_zip.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

QString dir()
{
    return updatePackageDirectory();
}

// Creates a file of the given size and sets its times explicitly, because files written in quick
// succession could not be relied on to sort by age. A failed assertion in here ends only this
// helper, not the test that called it.
void place(const QString &name, qint64 bytes, qint64 modifiedSecs)
{
    const QString path = dir() + QLatin1Char('/') + name;
    ASSERT_TRUE(testsupport::writeFile(path, QByteArray(qsizetype(bytes), 'x')));
    struct utimbuf times
    {
        // Access time first, then modification time, both in whole seconds.
        time_t(modifiedSecs), time_t(modifiedSecs)
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Matching ignores letter case. The .part ending is accepted on the full name with version and
// build, but not on tolvane-setup.zip.
TEST(PkgSpaceService, ReadsInstallerNames)
{
    // Version and build are optional separately. The twenty-digit build does not fit into 64 bits,
    // so it is dropped while the version before it is kept, and the label then shows the version
    // alone.
    struct Case
    {
        const char *name;
        bool installer;
        std::optional<QString> version;
        std::optional<qint64> build;
        bool partial;
        const char *label;
    } cases[] = {
        {"tolvane-mac-v2.2.47-b107.zip", true, QStringLiteral("2.2.47"), 107, false, "v2.2.47 (b107)"},
        {"TOLVANE-MAC-V2.2.46-B106.ZIP.PART", true, QStringLiteral("2.2.46"), 106, true, "v2.2.46 (b106)"},
        {"tolvane-update-v2.2.40-b100.apk", true, QStringLiteral("2.2.40"), 100, false, "v2.2.40 (b100)"},
        {"tolvane-mac-v2.2.47-b107.dmg", true, QStringLiteral("2.2.47"), 107, false, "v2.2.47 (b107)"},
        {"tolvane-2.2.40-macos.dmg", true, QStringLiteral("2.2.40"), std::nullopt, false, "v2.2.40"},
        {"tolvane-setup.zip", true, QStringLiteral("setup"), std::nullopt, false, "vsetup"},
        {"tolvane-mac-v2.2.47-b99999999999999999999.zip", true, QStringLiteral("2.2.47"), std::nullopt, false,
            "v2.2.47"},
        {"tolvane-backup-notes.txt", false, std::nullopt, std::nullopt, false, ""},
        {"tolvane-setup.zip.part", false, std::nullopt, std::nullopt, false, ""},
        {"other.zip", false, std::nullopt, std::nullopt, false, ""},
    };
    for (const Case &c : cases) {
        const auto pkg = parseInstallerName(QString::fromLatin1(c.name));
        ASSERT_EQ(pkg.has_value(), c.installer) << c.name;
        if (!pkg)
            continue;
        EXPECT_EQ(pkg->version, c.version) << c.name;
        EXPECT_EQ(pkg->build, c.build) << c.name;
        EXPECT_EQ(pkg->isPartial, c.partial) << c.name;
        EXPECT_EQ(pkg->versionLabel(), QString::fromLatin1(c.label)) << c.name;
        // Parsing sees only the name, so size, path and time keep their empty defaults until a
        // scan has a real file to read them from.
        EXPECT_EQ(pkg->bytes, 0);
        EXPECT_TRUE(pkg->path.isEmpty());
        EXPECT_EQ(pkg->modified.toMSecsSinceEpoch(), 0);
    }
    InstallerPkg unknown;
    EXPECT_EQ(unknown.versionLabel(), QStringLiteral("未知版本"));
}

// The unit is chosen before rounding, which is why 1048575 bytes, one short of a megabyte, read
// 1024.0KB and not 1.0MB. Gigabytes get two decimals, the smaller units one, and plain bytes none.
TEST(PkgSpaceService, FormatsSizes)
{
    const std::pair<qint64, const char *> cases[] = {{0, "0B"}, {1023, "1023B"}, {1024, "1.0KB"}, {1048575, "1024.0KB"},
        {1048576, "1.0MB"}, {13212057, "12.6MB"}, {2147483648, "2.00GB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(PkgSpaceService, ListsOnlyInstallerFilesNewestFirst)
{
    place(QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), 3000, 1790000300);
    place(QStringLiteral("TOLVANE-MAC-V2.2.46-B106.ZIP.PART"), 2000, 1790000200);
    place(QStringLiteral("tolvane-2.2.40-macos.dmg"), 1000, 1790000100);
    // The newest file of all, so it would come first if names were not filtered.
    place(QStringLiteral("tolvane-backup-notes.txt"), 50, 1790000400);
    QDir(dir()).mkdir(QStringLiteral("tolvane-extract-1"));
    // The link's name has the same shape as tolvane-setup.zip, so it must be left out for being a
    // link. Following it would count the 3000 bytes of its target twice.
    QFile::link(dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"), dir() + QStringLiteral("/tolvane-link.zip"));

    const PkgScanResult r = PkgSpaceService().scan();
    ASSERT_EQ(r.packages.size(), 3);
    EXPECT_EQ(r.packages[0].versionLabel(), QStringLiteral("v2.2.47 (b107)"));
    EXPECT_EQ(r.packages[1].fileName, QStringLiteral("TOLVANE-MAC-V2.2.46-B106.ZIP.PART"));
    EXPECT_TRUE(r.packages[1].isPartial);
    EXPECT_EQ(r.packages[2].versionLabel(), QStringLiteral("v2.2.40"));
    EXPECT_EQ(r.packages[0].path, dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"));
    EXPECT_EQ(r.packages[0].modified.toSecsSinceEpoch(), 1790000300);
    // 3000 + 2000 + 1000, without the 50 bytes of the text file.
    EXPECT_EQ(r.totalBytes, 6000);
    EXPECT_FALSE(r.isEmpty());
}

// The folder lookup can be replaced through the constructor. A lookup that throws must give an
// empty scan instead of passing the exception on, and an empty path must make deletion do nothing.
TEST(PkgSpaceService, AnUnavailableFolderIsAnEmptyCache)
{
    const PkgScanResult r = PkgSpaceService([]() -> QString { throw std::runtime_error("no folder"); }).scan();
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.totalBytes, 0);
    EXPECT_EQ(PkgSpaceService([] { return QString(); }).deleteFiles({QStringLiteral("/tmp/x")}), 0);
}

TEST(PkgSpaceService, DeletesOnlyInstallerFilesOfItsOwnFolder)
{
    place(QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), 10, 1790000000);
    place(QStringLiteral("tolvane-mac-v2.2.46-b106.zip"), 10, 1790000000);
    place(QStringLiteral("notes.txt"), 10, 1790000000);
    // The name is a valid installer name, so only its location can keep this file from being
    // deleted.
    const QString outside = testsupport::testDir() + QStringLiteral("/tolvane-mac-v1.0.0-b1.zip");
    ASSERT_TRUE(testsupport::writeFile(outside, "keep"));
    const PkgSpaceService service;

    // Of the five paths, the first counts and its repeat does not. The text file has the wrong
    // name and the fourth path lies elsewhere. The last one leaves the folder and comes back into
    // it, so it counts once resolved, which makes 2.
    EXPECT_EQ(service.deleteFiles({dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"),
                  dir() + QStringLiteral("/tolvane-mac-v2.2.47-b107.zip"), dir() + QStringLiteral("/notes.txt"),
                  outside, dir() + QStringLiteral("/../tolvane-update-cache/tolvane-mac-v2.2.46-b106.zip")}),
        2)
        << "the second delete of one file finds it gone";
    EXPECT_TRUE(QFile::exists(dir() + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(service.scan().isEmpty());
}

} // namespace
