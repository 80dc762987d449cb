/*
 * Checks where a login token is kept, how it is read back and when it is dropped, using in-memory
 * stores in place of the real ones. Both stores outlive the TokenStore built on them, so a second
 * TokenStore over the same pair stands for the next run of the program. The token belongs in the
 * secure store and the user's JSON in the preferences; several checks make sure the token isn't
 * left in the preferences. Loading, saving and clearing are coroutines, which two helpers run to
 * their end before the next check.
 */
#include "core/network/token_store.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "support/task_probe.h"

#include <gtest/gtest.h>

namespace {

template<typename T> T await(QCoro::Task<T> task)
{
    testsupport::TaskProbe<T> probe(std::move(task));
    EXPECT_TRUE(probe.waitDone());
    EXPECT_FALSE(probe.failed());
    return probe.value();
}

// A task without a result gives await() nothing to return, so it is wrapped in one that yields
// true. The inner task is passed as a parameter, which puts it in the wrapper coroutine's own
// frame.
void awaitVoid(QCoro::Task<> task)
{
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await(wrap(std::move(task)));
}

} // namespace

TEST(TokenStore, SavesTheTokenInTheSecureStoreAndTheUserInPreferences)
{
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    TokenStore store(&prefs, &secure);
    EXPECT_EQ(await(store.load()), std::nullopt);
    awaitVoid(store.save(QStringLiteral("tok+1/2"), QStringLiteral(R"({"id":1,"username":"a"})")));
    EXPECT_EQ(store.token(), QStringLiteral("tok+1/2"));
    EXPECT_EQ(secure.entries.value(QStringLiteral("auth_token")), QStringLiteral("tok+1/2"));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("auth_token")));
    EXPECT_EQ(prefs.getString(QStringLiteral("auth_user_json")), QStringLiteral(R"({"id":1,"username":"a"})"));

    // A later run reads it back, and keeps it after answering (a second load, every request).
    TokenStore again(&prefs, &secure);
    EXPECT_EQ(await(again.load()), QStringLiteral("tok+1/2"));
    EXPECT_EQ(again.token(), QStringLiteral("tok+1/2"));
    EXPECT_EQ(await(again.load()), QStringLiteral("tok+1/2"));
    EXPECT_EQ(again.token(), QStringLiteral("tok+1/2"));

    awaitVoid(again.clear());
    EXPECT_EQ(again.token(), std::nullopt);
    EXPECT_TRUE(secure.entries.isEmpty());
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("auth_user_json")));
}

TEST(TokenStore, ALegacyPreferenceTokenMovesIntoTheSecureStore)
{
    // The token starts out in the preferences under the same key that the secure store uses.
    plugins::MemoryPreferencesStore prefs({{QStringLiteral("auth_token"), QStringLiteral("old-token")}});
    plugins::MemorySecureStore secure;
    TokenStore store(&prefs, &secure);
    EXPECT_EQ(store.token(), QStringLiteral("old-token")); // usable before the move has finished
    EXPECT_EQ(await(store.load()), QStringLiteral("old-token"));
    EXPECT_EQ(secure.entries.value(QStringLiteral("auth_token")), QStringLiteral("old-token"));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("auth_token")));
}

TEST(TokenStore, WithoutACredentialStoreTheTokenIsForThisSessionOnly)
{
    plugins::MemoryPreferencesStore prefs({{QStringLiteral("auth_token"), QStringLiteral("old-token")}});
    plugins::MemorySecureStore secure;
    // The old token can't be moved now. It is still answered from memory, but its plain copy must
    // go all the same.
    secure.unavailable = true;
    TokenStore store(&prefs, &secure);
    EXPECT_EQ(await(store.load()), QStringLiteral("old-token"));
    EXPECT_FALSE(store.persistent());
    // Never left in clear.
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("auth_token")));

    awaitVoid(store.save(QStringLiteral("new-token"), QStringLiteral("{}")));
    EXPECT_EQ(store.token(), QStringLiteral("new-token"));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("auth_token")));
    EXPECT_EQ(prefs.getString(QStringLiteral("auth_user_json")), QStringLiteral("{}"));

    // Neither store holds the token, so the next run finds none, although the user's JSON is still
    // in the preferences.
    TokenStore nextRun(&prefs, &secure);
    EXPECT_EQ(await(nextRun.load()), std::nullopt);

    // A null secure store must act like an unavailable one.
    TokenStore noStore(&prefs, nullptr);
    awaitVoid(noStore.save(QStringLiteral("t"), QStringLiteral("{}")));
    EXPECT_EQ(noStore.token(), QStringLiteral("t"));
    EXPECT_FALSE(noStore.persistent());
}

TEST(TokenStore, AnEmptyTokenReadsAsNothing)
{
    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    // The entry exists but is empty, which must read as signed out rather than as a token of no
    // characters.
    secure.entries.insert(QStringLiteral("auth_token"), QString());
    TokenStore store(&prefs, &secure);
    EXPECT_EQ(await(store.load()), std::nullopt);
}
