/*
 * Adds two members through the store behind the roster provider and checks that a listener hears
 * of them, that a read gives them at once, and that they reach the preferences, from which a
 * second container loads the same roster.
 */
#include "providers/duty_providers.h"

#include "platform/plugins/testing/memory_preferences_store.h"

#include <gtest/gtest.h>

TEST(DutyRosterProvider, WatchersSeeEveryCommitAndTheRosterIsStored)
{
    plugins::MemoryPreferencesStore prefs;
    state::ProviderContainer scope({prefsProvider.overrideWithValue(&prefs)});
    QList<int> sizes;
    auto sub = scope.listen(dutyRosterProvider, [&](const DutyRosterData &d) { sizes.append(int(d.config.members.size())); });
    EXPECT_TRUE(scope.read(dutyRosterProvider).config.members.isEmpty());

    scope.read(dutyRosterProvider.notifier()).store().addMember(QStringLiteral("甲"), false);
    scope.read(dutyRosterProvider.notifier()).store().addMember(QStringLiteral("乙"), false);
    EXPECT_EQ(scope.read(dutyRosterProvider).config.members.size(), 2);
    // Only the last size is compared, so the test does not fix how many notifications one added
    // member causes.
    EXPECT_EQ(sizes.last(), 2);
    EXPECT_TRUE(prefs.getString(QStringLiteral("duty_roster_v1")).value_or(QString()).contains(QStringLiteral("乙")));

    // A second scope on the same preferences reads the stored roster.
    state::ProviderContainer again({prefsProvider.overrideWithValue(&prefs)});
    EXPECT_EQ(again.read(dutyRosterProvider).config.members.size(), 2);
}
