/*
 * Covers the names of the downloaded packages, the choice of the expected digest and the SHA-256
 * comparison itself. One byte constant stands for the package both in memory and on disk. Each
 * digest case runs through the direct check and the asynchronous file check, so the two have to
 * agree on trimming, letter case and unusable digests.
 */
#include "core/update/update_package.h"

#include "support/await_task.h"
#include "support/package_zip.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kBytes = QByteArrayLiteral("tolvane package bytes");

TEST(UpdatePackage, NamesCarryVersionAndBuild)
{
    UpdateManifest m;
    m.version = QStringLiteral("2.2.47");
    m.build = 107;
    EXPECT_EQ(predownloadMacZipName(m), QStringLiteral("tolvane-mac-v2.2.47-b107.zip"));
    EXPECT_EQ(predownloadApkName(m), QStringLiteral("tolvane-update-v2.2.47-b107.apk"));
}

TEST(UpdatePackage, TheDigestMatchesWhateverItsLetterCaseAndSurroundingBlanks)
{
    const QString digest = testsupport::sha256Hex(kBytes);
    struct Case
    {
        const char *what;
        std::optional<QString> expected;
        bool matches;
    } cases[] = {
        {"lower case", digest, true},
        {"upper case with a trailing line break", digest.toUpper() + QLatin1Char('\n'), true},
        {"blanks around", QStringLiteral("  ") + digest + QStringLiteral("\t"), true},
        {"missing", std::nullopt, false},
        {"empty", QString(), false},
        {"only blanks", QStringLiteral(" \n"), false},
        {"another file's digest", testsupport::sha256Hex("other"), false},
        {"cut short", digest.left(63), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sha256Matches(c.expected, kBytes), c.matches) << c.what;
        // Each round rewrites the same path with the same bytes, so only the expected digest
        // differs between cases.
        const QString path = testsupport::testDir() + QStringLiteral("/pkg.zip");
        ASSERT_TRUE(testsupport::writeFile(path, kBytes));
        EXPECT_EQ(testsupport::await(fileSha256Matches(c.expected, path)), c.matches) << c.what << " (file)";
    }
    // The digest here is the right one, so the false result can come only from the file.
    EXPECT_FALSE(testsupport::await(fileSha256Matches(digest, testsupport::testDir() + QStringLiteral("/none.zip"))))
        << "a file that cannot be read never matches";
}

TEST(UpdatePackage, TheDesktopTakesTheZipPackageAndItsDigest)
{
    EXPECT_TRUE(kUpdaterUsesMacPackage);
    UpdateManifest m;
    m.macSha256 = QStringLiteral("mac");
    m.apkSha256 = QStringLiteral("apk");
    // Two different plain words show which field was picked: true selects the zip digest, false
    // the apk one.
    EXPECT_EQ(expectedPackageSha256(m, true), QStringLiteral("mac"));
    EXPECT_EQ(expectedPackageSha256(m, false), QStringLiteral("apk"));
}

} // namespace
