/*
 * Checks the preference stores, the one kept in an INI file and the one in memory, against the
 * same set of values. One helper writes the set and another expects it back, either from the same
 * store or from a second one opened on the same path. Setters return a task that ends with whether
 * the value was stored, while getters answer at once from memory. The remaining tests cover file
 * permissions, writes still under way when the store is destroyed, failed writes, values edited by
 * hand, and files too damaged to read.
 */
#include "platform/paths/standard_paths.h"
#include "platform/plugins/qt/ini_preferences_store.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include "channels_test_support.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <limits>
#include <vector>

using namespace plugins;
using channelstest::awaitTask;

namespace {

// Returns 0 when the file cannot be examined, which never equals the expected 0600, so a missing
// file fails the check as well. The mask keeps the read, write and execute bits and drops the file
// type.
unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Sets twelve keys and removes one, leaving the eleven that expectEverything counts; change the
// two together. The values are chosen to be awkward for an INI file: quotes, a comma, an equals
// sign, an at sign, Chinese text, and empty strings and lists.
void writeEverything(PreferencesStore &prefs)
{
    EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"))));
    EXPECT_TRUE(
        awaitTask(prefs.setString(QStringLiteral("profile.name.v1"), QStringLiteral("张三, \"科员\" = @办公室"))));
    EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("empty"), QString())));
    // Too large for 32 bits, so a store that narrowed integers would be caught here; the smallest
    // qint64 below tests the other end.
    EXPECT_TRUE(awaitTask(prefs.setInt(QStringLiteral("profile.updatedAt.v1"), 1735689600123LL)));
    EXPECT_TRUE(awaitTask(prefs.setInt(QStringLiteral("min"), std::numeric_limits<qint64>::min())));
    EXPECT_TRUE(awaitTask(prefs.setBool(QStringLiteral("auth_guest"), true)));
    EXPECT_TRUE(awaitTask(prefs.setBool(QStringLiteral("guest_guide_done_v1"), false)));
    // The sum is not the same double as 0.3 and is compared exactly later, so the text in the file
    // must carry enough digits to give back the identical value.
    EXPECT_TRUE(awaitTask(prefs.setDouble(QStringLiteral("desktop_side_width"), 0.1 + 0.2)));
    EXPECT_TRUE(awaitTask(prefs.setStringList(QStringLiteral("list.none"), {})));
    // One element that contains a comma, the character that separates list items in QSettings
    // files. Without quoting it would come back as two elements.
    EXPECT_TRUE(awaitTask(prefs.setStringList(QStringLiteral("list.one"), {QStringLiteral("a,b")})));
    EXPECT_TRUE(awaitTask(prefs.setStringList(QStringLiteral("list.two"), {QStringLiteral("甲"), QString()})));
    EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("gone"), QStringLiteral("x"))));
    EXPECT_TRUE(awaitTask(prefs.remove(QStringLiteral("gone"))));
}

// Compares optionals with plain values, so a missing key fails even where the expected value is
// empty: nullopt is not equal to an empty string, list or false.
void expectEverything(const PreferencesStore &prefs)
{
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("张三, \"科员\" = @办公室"));
    EXPECT_EQ(prefs.getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(prefs.getInt(QStringLiteral("profile.updatedAt.v1")), 1735689600123LL);
    EXPECT_EQ(prefs.getInt(QStringLiteral("min")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(prefs.getBool(QStringLiteral("auth_guest")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("guest_guide_done_v1")), false);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("desktop_side_width")), 0.1 + 0.2);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list.none")), QStringList());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list.one")), QStringList {QStringLiteral("a,b")});
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list.two")), (QStringList {QStringLiteral("甲"), QString()}));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("gone")));
    // Also catches stray entries, such as a second copy of a key kept under another type.
    EXPECT_EQ(prefs.keys().size(), 11);
}

} // namespace

TEST(IniPreferencesStore, TheFileIsCreatedForTheOwnerAloneAndStaysSo)
{
    const QString path = IniPreferencesStore::defaultPath();
    EXPECT_TRUE(path.startsWith(testsupport::testDir())) << path.toStdString();
    EXPECT_TRUE(path.startsWith(paths::applicationConfigDirectory()));
    // Has to come before the store is built, because the constructor alone creates the file.
    EXPECT_FALSE(QFile::exists(path));
    IniPreferencesStore prefs;
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("light"))));
    // Checked again after a write, since saving may replace the file and a replacement could come
    // with wider permissions.
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(IniPreferencesStore, AnExistingLooseFileIsTightened)
{
    const QString path = testsupport::testDir() + QStringLiteral("/loose.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[String]\ntheme_mode=dark\n");
    file.close();
    // Readable by group and others, 0644, as a file copied in by hand might be.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Opening is enough to narrow the mode to 0600; no write is needed, and the values already
    // there stay readable.
    IniPreferencesStore prefs(path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST(IniPreferencesStore, ValuesSurviveANewInstanceWithTheirTypes)
{
    const QString path = testsupport::testDir() + QStringLiteral("/config/preferences.ini");
    {
        // The block ends the first store before the file is read, so what follows depends on the
        // disk alone.
        IniPreferencesStore prefs(path);
        writeEverything(prefs);
        expectEverything(prefs);
    }
    // Written to disk, not only held by QSettings in this process.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("theme_mode=dark")));
    EXPECT_TRUE(text.contains(QStringLiteral("profile.updatedAt.v1=1735689600123")));
    // Neither the removed key nor its value may linger in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("gone")));

    IniPreferencesStore reopened(path);
    expectEverything(reopened);
}

TEST(IniPreferencesStore, ChangesMadeQuicklyReachTheFileInOrderEvenWhenTheStoreGoesFirst)
{
    const QString path = testsupport::testDir() + QStringLiteral("/quick.ini");
    // Declared outside the block so that the tasks outlive the store that made them.
    std::vector<QCoro::Task<bool>> writes;
    {
        IniPreferencesStore prefs(path);
        // Eighty writes are started and none awaited. The last round has i = 39, so n ends as 39
        // and mid_collapsed as false, because 39 % 2 is 1. Writes landing out of order would leave
        // other values in the file.
        for (int i = 0; i < 40; ++i) {
            writes.push_back(prefs.setInt(QStringLiteral("n"), i));
            writes.push_back(prefs.setBool(QStringLiteral("mid_collapsed"), i % 2 == 0));
        }
        writes.push_back(prefs.setString(QStringLiteral("gone"), QStringLiteral("x")));
        // Order matters here as well: if the removal were stored before the value, the key would
        // still be there on reopening.
        writes.push_back(prefs.remove(QStringLiteral("gone")));
        // Set at once, whatever the file is doing meanwhile.
        EXPECT_EQ(prefs.getInt(QStringLiteral("n")), 39);
    }
    // The store went before its writes reported back; their tasks still end, and say they were stored.
    for (auto &write : writes)
        EXPECT_TRUE(awaitTask(std::move(write)));
    IniPreferencesStore reopened(path);
    EXPECT_EQ(reopened.getInt(QStringLiteral("n")), 39);
    EXPECT_EQ(reopened.getBool(QStringLiteral("mid_collapsed")), false);
    EXPECT_FALSE(reopened.containsKey(QStringLiteral("gone")));
}

TEST(IniPreferencesStore, AFileThatCanBeWrittenAgainGetsEverythingHeldMeanwhile)
{
    // A regular file where the folder should be refuses the first write; once the folder can be
    // made, the next write stores the refused value too.
    const QString dir = testsupport::testDir() + QStringLiteral("/later");
    const QString path = dir + QStringLiteral("/preferences.ini");
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IniPreferencesStore prefs(path);
    // The task ends with false, but the value is kept in memory and is still owed to the file.
    EXPECT_FALSE(awaitTask(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"))));
    ASSERT_TRUE(QFile::remove(dir));
    ASSERT_TRUE(QDir().mkpath(dir));
    // Sets only auth_guest, yet the reopened store must find theme_mode too, so a write has to
    // save what is outstanding and not just its own key.
    EXPECT_TRUE(awaitTask(prefs.setBool(QStringLiteral("auth_guest"), true)));
    // A successful write clears the error the refused one left.
    EXPECT_TRUE(prefs.lastError().isEmpty());
    IniPreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("auth_guest")), true);
}

// The section name gives the type a value is read as. Text that does not fit its section makes the
// key absent instead of turning into 0 or false: "twelve" is no integer and "yes" is not accepted
// as a bool. In a list section, a single plain value is a list of one, and QSettings' marker for
// an invalid value reads as an empty list.
TEST(IniPreferencesStore, HandWrittenValuesReadByTheirSection)
{
    const QString path = testsupport::testDir() + QStringLiteral("/hand.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[Int]\na=12\nbroken=twelve\n[Bool]\nb=true\nc=yes\n[Double]\nw=280.5\n[StringList]\none=x\nnone=@Invalid()\n");
    file.close();
    IniPreferencesStore prefs(path);
    EXPECT_EQ(prefs.getInt(QStringLiteral("a")), 12);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("broken")));
    EXPECT_EQ(prefs.getBool(QStringLiteral("b")), true);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("c")));
    EXPECT_EQ(prefs.getDouble(QStringLiteral("w")), 280.5);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("one")), QStringList {QStringLiteral("x")});
    EXPECT_EQ(prefs.getStringList(QStringLiteral("none")), QStringList());
}

// Each type has its own section in the file, so setting k first as a string and then as an integer
// touches two places. The string entry must be removed, or the reopened store would find k twice
// with different types.
TEST(IniPreferencesStore, AValueChangingTypeLeavesNoOldCopyBehind)
{
    const QString path = testsupport::testDir() + QStringLiteral("/types.ini");
    {
        IniPreferencesStore prefs(path);
        EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("k"), QStringLiteral("12"))));
        EXPECT_TRUE(awaitTask(prefs.setInt(QStringLiteral("k"), 12)));
        EXPECT_EQ(prefs.getString(QStringLiteral("k")), std::nullopt);
        EXPECT_EQ(prefs.getInt(QStringLiteral("k")), 12);
    }
    IniPreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(reopened.getInt(QStringLiteral("k")), 12);
}

TEST(IniPreferencesStore, AFailedWriteIsReportedAndTheValueStaysInMemory)
{
    // A regular file where the folder should be: nothing can be written below it.
    const QString blocker = testsupport::testDir() + QStringLiteral("/blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    IniPreferencesStore prefs(blocker + QStringLiteral("/preferences.ini"));
    // Memory and disk part ways here: the caller is told false, and lastError says why, while the
    // getter already gives the new value.
    EXPECT_FALSE(awaitTask(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"))));
    EXPECT_FALSE(prefs.lastError().isEmpty());
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

// Stored types are not converted on reading: the string "1" is neither an integer nor true, and
// 1.5 is not cut down to 1. The one exception is the integer 280, which reads as 280.0.
TEST(PreferencesStore, ReadingAsAnotherTypeGivesNothingExceptIntegerAsReal)
{
    MemoryPreferencesStore prefs(
        {{QStringLiteral("s"), QStringLiteral("1")}, {QStringLiteral("i"), QVariant(qint64(280))},
            {QStringLiteral("d"), QVariant(1.5)}, {QStringLiteral("b"), QVariant(true)}});
    EXPECT_EQ(prefs.getInt(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("i")), 280.0);
    EXPECT_EQ(prefs.getInt(QStringLiteral("d")), std::nullopt);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("missing")), std::nullopt);
}

TEST(MemoryPreferencesStore, KeepsEverythingAndCanBeToldToFailWrites)
{
    MemoryPreferencesStore prefs;
    writeEverything(prefs);
    expectEverything(prefs);
    // Plays a disk that refuses writes. As with the file store, the new value is still held in
    // memory, so auth_guest reads false after the failed write.
    prefs.failWrites = true;
    EXPECT_FALSE(awaitTask(prefs.setBool(QStringLiteral("auth_guest"), false)));
    EXPECT_FALSE(prefs.lastError().isEmpty());
    EXPECT_EQ(prefs.getBool(QStringLiteral("auth_guest")), false);
    prefs.failWrites = false;
    EXPECT_TRUE(awaitTask(prefs.setBool(QStringLiteral("auth_guest"), true)));
    EXPECT_TRUE(prefs.lastError().isEmpty());
}

// Damage is noticed in the constructor: the unreadable file is moved to a name with a "damaged"
// suffix, the store starts empty, and a flag is raised that reading also clears. A well-formed INI
// file counts as damaged too when its keys lie outside the type sections, as with [General].
TEST(IniPreferencesStore, AnUnreadableFileIsKeptAsideAndTheStoreBeginsAnewSayingSoOnce)
{
    struct Case
    {
        const char *name;
        QByteArray content; // empty: a directory stands in the file's place
    };
    const Case cases[] = {
        {"binary junk", QByteArray("\x01\x02\xff\xfe junk \x00\x9a [[[ = ]]\n\x7f", 26)},
        {"text that is no ini", QByteArray("hello world\nthis is not ini\n")},
        {"an unclosed section", QByteArray("[String\ntheme_mode=dark\n")},
        {"keys outside the type sections", QByteArray("[General]\nfoo=bar\n")},
        {"a directory in its place", QByteArray()},
    };
    const QString dir = testsupport::testDir() + QStringLiteral("/prefs");
    const QString path = dir + QStringLiteral("/preferences.ini");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, or the copy kept by the case before would be counted as
        // well.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        if (c.content.isEmpty()) {
            QDir().mkpath(path);
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        IniPreferencesStore prefs(path);
        EXPECT_TRUE(prefs.keys().isEmpty());
        EXPECT_TRUE(prefs.takeRecoveredFromDamage());
        EXPECT_FALSE(prefs.takeRecoveredFromDamage()) << "the notice is taken once";
        // All kinds of entries are listed because in the last case the thing set aside is a
        // directory.
        const QStringList kept = QDir(dir).entryList({QStringLiteral("preferences.ini.damaged-*")}, QDir::AllEntries);
        // An assertion that stops the test, since the first entry is used just below.
        ASSERT_EQ(kept.size(), 1);
        if (!c.content.isEmpty()) {
            QFile f(dir + QLatin1Char('/') + kept.first());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.content) << "the damaged file is kept byte for byte";
        }
        // The new file works and is read back next time without a notice.
        EXPECT_TRUE(awaitTask(prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"))));
        // Opened on the replacement file, so a notice here would mean the store does not accept
        // its own output.
        IniPreferencesStore again(path);
        EXPECT_EQ(again.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        EXPECT_FALSE(again.takeRecoveredFromDamage());
    }
}

TEST(IniPreferencesStore, AnEmptyOrSoundFileIsNoDamage)
{
    const QString path = testsupport::testDir() + QStringLiteral("/prefs2/preferences.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // Opening for writing and closing again leaves a file of zero bytes, which must count as a
        // fresh start and not as damage.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        IniPreferencesStore prefs(path);
        EXPECT_FALSE(prefs.takeRecoveredFromDamage());
        EXPECT_TRUE(awaitTask(prefs.setBool(QStringLiteral("auth_guest"), true)));
    }
    // The second opening covers the sound file, now holding the value written above.
    IniPreferencesStore prefs(path);
    EXPECT_FALSE(prefs.takeRecoveredFromDamage());
    EXPECT_EQ(prefs.getBool(QStringLiteral("auth_guest")), true);
}
