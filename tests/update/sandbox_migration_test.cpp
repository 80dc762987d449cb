/*
 * Checks the one-time move of application data from the former sandbox container to the present
 * support folder. Each fixture test gets a private HOME, from which the container path is derived,
 * and the tests fill the former folder, run the migration and look at both sides. A completed move
 * leaves the data in the present folder and the former one renamed with the suffix .migrated; the
 * other cases must leave the former data where it was. HOME and the path override are shared by
 * the whole process, so they have to be put back after use.
 */
#include "core/update/sandbox_migration.h"

#include "platform/paths/standard_paths.h"

#include "support/await_task.h"
#include "support/package_zip.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class SandboxMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved so that TearDown can restore it; later tests in the same process would otherwise
        // see this test's home.
        _oldHome = qgetenv("HOME");
        home = testsupport::testDir() + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        // Computed once from the private home. Tests that later change HOME or the override root
        // still use these two stored paths.
        former = sandboxedAppSupport(home);
        present = paths::applicationSupportDirectory();
    }
    void TearDown() override { qputenv("HOME", _oldHome); }

    QStringList presentEntries() const
    {
        // Without the dot entries an empty folder gives an empty list, and so does a folder that
        // does not exist.
        return QDir(present).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList stagingFolders() const
    {
        // Staging folders are siblings of the present folder, named after it with -migrating- and
        // a suffix that varies, hence the wildcard. For a folder called support the pattern is
        // support-migrating-*.
        return QDir(QFileInfo(present).absolutePath())
            .entryList({QFileInfo(present).fileName() + QStringLiteral("-migrating-*")}, QDir::Dirs);
    }

    QString home;
    QString former;
    QString present;

private:
    QByteArray _oldHome;
};

TEST_F(SandboxMigrationTest, TheFormerFolderLiesInTheContainerOfTheBundle)
{
    // The path is spelled out in full because the bundle identifier occurs in it twice, as the
    // container's name and again inside it. A change to either part would make the migration miss
    // existing data.
    EXPECT_EQ(sandboxedAppSupport(QStringLiteral("/Users/li")),
        QStringLiteral(
            "/Users/li/Library/Containers/com.tolvane.app/Data/Library/Application Support/com.tolvane.app"));
}

TEST_F(SandboxMigrationTest, WithoutAFormerFolderNothingHappens)
{
    testsupport::await(migrateFromSandboxContainer());
    EXPECT_TRUE(presentEntries().isEmpty());
    // The .migrated name marks a finished move, so it must not appear when there was nothing to
    // move.
    EXPECT_FALSE(QFileInfo::exists(former + QStringLiteral(".migrated")));
}

TEST_F(SandboxMigrationTest, MovesTheDataAndRenamesTheFormerFolder)
{
    ASSERT_TRUE(testsupport::writeFile(former + QStringLiteral("/veldo.sqlite3"), "db"));
    // A file two folders deep shows that the copy descends the whole tree.
    ASSERT_TRUE(testsupport::writeFile(former + QStringLiteral("/backups/a/b.txt"), "deep"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), former + QStringLiteral("/outside")));

    testsupport::await(migrateFromSandboxContainer());

    EXPECT_EQ(testsupport::readFile(present + QStringLiteral("/veldo.sqlite3")), "db");
    EXPECT_EQ(testsupport::readFile(present + QStringLiteral("/backups/a/b.txt")), "deep");
    EXPECT_FALSE(QFileInfo::exists(present + QStringLiteral("/outside"))) << "links are not followed out";
    EXPECT_TRUE(stagingFolders().isEmpty());
    // The former folder is renamed, not deleted, so the old data stays on disk, but a later run no
    // longer finds it under its former name.
    EXPECT_FALSE(QFileInfo::exists(former));
    EXPECT_TRUE(QFileInfo(former + QStringLiteral(".migrated")).isDir());
}

TEST_F(SandboxMigrationTest, PresentDataWinsAndTheFormerFolderStays)
{
    ASSERT_TRUE(testsupport::writeFile(former + QStringLiteral("/veldo.sqlite3"), "old"));
    // With data on both sides nothing is merged or overwritten, and the former folder keeps its
    // name because no move took place.
    ASSERT_TRUE(testsupport::writeFile(present + QStringLiteral("/veldo.sqlite3"), "new"));
    testsupport::await(migrateFromSandboxContainer());
    EXPECT_EQ(testsupport::readFile(present + QStringLiteral("/veldo.sqlite3")), "new");
    EXPECT_TRUE(QFileInfo(former).isDir());
    EXPECT_TRUE(stagingFolders().isEmpty());
}

TEST_F(SandboxMigrationTest, WithoutAHomeNothingHappens)
{
    ASSERT_TRUE(testsupport::writeFile(former + QStringLiteral("/veldo.sqlite3"), "db"));
    // Changed after the former data was written, so data is there to move; the migration reads
    // HOME when it runs and not earlier.
    qputenv("HOME", "");
    testsupport::await(migrateFromSandboxContainer());
    EXPECT_FALSE(QFileInfo::exists(present + QStringLiteral("/veldo.sqlite3")));
}

TEST_F(SandboxMigrationTest, AFailureIsSwallowedAndLeavesTheFormerFolder)
{
    ASSERT_TRUE(testsupport::writeFile(former + QStringLiteral("/veldo.sqlite3"), "db"));
    // A file where the present data folder's staging sibling must become a folder.
    paths::setOverrideRoot(testsupport::testDir() + QStringLiteral("/blocked"));
    ASSERT_TRUE(testsupport::writeFile(testsupport::testDir() + QStringLiteral("/blocked/support"), "not a folder"));
    // Returning normally is part of the test: an exception from the migration would come out of
    // the await.
    testsupport::await(migrateFromSandboxContainer());
    EXPECT_TRUE(QFileInfo(former).isDir());
    // The override is process-wide, so it goes back to the usual test folder before the next test
    // resolves its paths.
    paths::setOverrideRoot(testsupport::testDir());
}

} // namespace
