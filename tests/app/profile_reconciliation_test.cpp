// The profile kept in step between the preferences store and the stored synchronised copy when a
// user who is not a guest signs in: the later time of change wins, and only a newer local profile
// is written and pushed.
#include "app_root/profile_reconciliation.h"
#include "core/db/task_dao.h"

#include "root_fixture.h"
#include "core/logic/settings/settings_rows.h"

using rootfixture::RootFixture;
using testsupport::await;
using testsupport::waitUntil;

namespace {

const QString kUpdatedAt = QStringLiteral("profile.updatedAt.v1");

enum class Entry { signIn, guest, signedInAtStart };

struct Case
{
    const char *what;
    std::optional<qint64> localAt; // "profile.updatedAt.v1"
    std::optional<qint64> storedAt; // the stored synchronised profile's time, none for no row
    Entry entry;
    bool pushes;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

struct ProfileReconciliationTest : RootFixture, ::testing::WithParamInterface<Case>
{
    UserProfileKv storedProfile(qint64 at) const
    {
        UserProfileKv p;
        p.name = QStringLiteral("旧名");
        p.org = QStringLiteral("旧单位");
        p.updatedAt = at;
        return p;
    }
    std::optional<UserProfileKv> stored() { return await(settingsrows::getUserProfileKv(db->taskDao())); }
};

} // namespace

TEST_P(ProfileReconciliationTest, OnlyANewerLocalProfileIsWrittenAndPushed)
{
    const Case &c = GetParam();
    await(prefs.setString(QStringLiteral("profile.name.v1"), QStringLiteral("王敏")));
    await(prefs.setString(QStringLiteral("profile.org.v1"), QStringLiteral("办公室")));
    if (c.localAt)
        await(prefs.setInt(kUpdatedAt, *c.localAt));
    if (c.storedAt)
        await(settingsrows::saveUserProfileKv(db->taskDao(), storedProfile(*c.storedAt)));
    if (c.entry == Entry::signedInAtStart)
        secure.entries.insert(
            QStringLiteral("auth_token"), server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1")));
    start();
    if (c.entry == Entry::signedInAtStart)
        ASSERT_TRUE(authState().loggedIn && !authState().guest);
    else if (c.entry == Entry::signIn)
        signIn();
    else
        await(auth().enterAsGuest());

    if (c.pushes) {
        ASSERT_TRUE(waitUntil([&] { return !pushes->items.isEmpty(); }));
        EXPECT_EQ(pushes->items, QStringList {QStringLiteral("user_profile")});
        const auto row = stored();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->updatedAt, *c.localAt);
        EXPECT_EQ(row->name, QStringLiteral("王敏"));
        EXPECT_EQ(row->org, QStringLiteral("办公室"));
        // The write comes back through the watch and is not newer: the preferences keep their time.
        settle();
        EXPECT_EQ(prefs.getInt(kUpdatedAt), c.localAt);
    } else {
        waitUntil([] { return false; }, 300);
        EXPECT_TRUE(pushes->items.isEmpty());
        const auto row = stored();
        ASSERT_EQ(row.has_value(), c.storedAt.has_value());
        if (row) {
            EXPECT_EQ(row->updatedAt, *c.storedAt);
            EXPECT_EQ(row->name, QStringLiteral("旧名"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReconciliationTest,
    ::testing::Values(Case {"newer than the stored profile", 2000, 1000, Entry::signIn, true},
        Case {"no stored profile", 2000, std::nullopt, Entry::signIn, true},
        Case {"as new as the stored profile", 2000, 2000, Entry::signIn, false},
        Case {"older than the stored profile", 2000, 3000, Entry::signIn, false},
        Case {"no local time", std::nullopt, 1000, Entry::signIn, false},
        Case {"a guest", 2000, 1000, Entry::guest, false},
        Case {"signed in before the start", 2000, 1000, Entry::signedInAtStart, false}));

struct ProfileAdoptionTest : RootFixture
{
};

TEST_F(ProfileAdoptionTest, AStoredProfileThatArrivesNewerIsAdoptedWhileSignedIn)
{
    await(prefs.setInt(kUpdatedAt, 1000));
    start();
    signIn();
    UserProfileKv cloud;
    cloud.name = QStringLiteral("李华");
    cloud.org = QStringLiteral("综合处");
    cloud.updatedAt = 5000;
    // What a pull writes: the row changes and the root hands it to the account controller.
    await(settingsrows::saveUserProfileKv(db->taskDao(), cloud));
    ASSERT_TRUE(waitUntil([&] { return prefs.getInt(kUpdatedAt) == 5000; }));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.name.v1")), QStringLiteral("李华"));
    EXPECT_EQ(prefs.getString(QStringLiteral("profile.org.v1")), QStringLiteral("综合处"));
}
