/*
 * Tests how a provider turns a stream into a state: loading until the first event, then data, or
 * an error that keeps the last data. Events are pushed by hand through Sources, and the tests
 * expect them to have arrived when add() returns, with no event loop involved. The main recipe
 * watches a key, so changing the key makes it leave one stream and subscribe to another, which
 * Sources records in its counters. The last test checks AsyncValue on its own, without a
 * container.
 */
#include "platform/state/state.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>

using namespace state;

namespace {

// The test's stand-in for a data layer: one broadcast source per key, so each test can push
// events and see who is listening.
struct Sources
{
    std::map<int, std::unique_ptr<async::StreamController<QString>>> byKey;
    // Filled by the cancel callback that at() installs, one count per key.
    std::map<int, int> cancels;
    // Raised by textsProvider's recipe on each run; the family does not count here.
    int subscribes = 0;

    // Creates the controller on first use, so a test and a recipe may ask for a key in either
    // order and share one. The cancel callback captures this, so a Sources object must stay in
    // place while its controllers live.
    async::StreamController<QString> &at(int key)
    {
        // operator[] adds a null pointer for a new key, which the check below takes as first use.
        auto &c = byKey[key];
        if (!c) {
            c = std::make_unique<async::StreamController<QString>>(true);
            c->setOnCancel([this, key] { ++cancels[key]; });
        }
        return *c;
    }
};

class KeyNotifier : public Notifier<int>
{
public:
    int build() { return 1; }
    void set(int key) { state = key; }
};

const auto sourcesProvider = Provider<Sources *>::mustOverride(QStringLiteral("sourcesProvider 必须 override"));
const auto keyProvider = NotifierProvider<KeyNotifier>();
// Has two dependencies, the sources and the key. A new key reruns the recipe, which then returns
// another controller's stream.
const auto textsProvider = StreamProvider<QString>([](Ref &ref) {
    auto *sources = ref.watch(sourcesProvider);
    ++sources->subscribes;
    return sources->at(ref.watch(keyProvider)).stream();
});
// Falls back to an empty text, so the length is 0 until the first event. While an error or a
// reload keeps the last value, it is the length of that.
const auto lengthProvider
    = Provider<int>([](Ref &ref) { return static_cast<int>(ref.watch(textsProvider).valueOr(QString()).size()); });
// The offset keeps the family's sources apart from keys 1 and 2, which textsProvider uses.
const auto byIdProvider = StreamProvider<QString>::family<int>(
    [](Ref &ref, int id) { return ref.watch(sourcesProvider)->at(100 + id).stream(); });
const auto immediateProvider = StreamProvider<int>([](Ref &) { return async::Stream<int>::fromList({1, 2, 3}); });
// Throws before there is any stream. The return type has to be written out, since there is no
// return statement to deduce it from.
const auto brokenRecipeProvider = StreamProvider<int>([](Ref &ref) -> async::Stream<int> {
    (void)ref.watch(sourcesProvider);
    throw AppError(QStringLiteral("查询失败"));
});

class StateStream : public ::testing::Test
{
protected:
    // Declared before the container so that it is still there when the container cancels its
    // subscriptions.
    Sources sources;
    ProviderContainer c {{sourcesProvider.overrideWithValue(&sources)}};
};

} // namespace

TEST_F(StateStream, GoesFromLoadingToDataToErrorKeepingTheLastValue)
{
    std::vector<AsyncValue<QString>> seen;
    auto sub = c.listen(
        textsProvider, [&](const AsyncValue<QString> &v) { seen.push_back(v); }, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isLoading());
    EXPECT_FALSE(seen[0].hasValue());
    EXPECT_EQ(seen[0].valueOr(QStringLiteral("无")), QStringLiteral("无"));
    // With neither a value nor an error there is nothing to return, so value() throws; valueOr()
    // is the way to ask while loading.
    EXPECT_THROW((void)seen[0].value(), std::logic_error);

    sources.at(1).add(QStringLiteral("第一条"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].isLoading());
    EXPECT_TRUE(seen[1].hasValue());
    EXPECT_EQ(seen[1].value(), QStringLiteral("第一条"));

    sources.at(1).add(QStringLiteral("第一条")); // the same value again: nobody is told
    EXPECT_EQ(seen.size(), 2u);

    sources.at(1).addError(AppError(QStringLiteral("数据库已关闭")));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].hasError());
    EXPECT_FALSE(seen[2].isLoading());
    EXPECT_EQ(seen[2].errorMessage(), QStringLiteral("数据库已关闭"));
    // value() throws only when there is no value: here the error is set, yet the last text is
    // returned.
    EXPECT_EQ(seen[2].value(), QStringLiteral("第一条"));
    EXPECT_EQ(c.read(lengthProvider), 3); // dependants keep working on the last value

    // The error did not end the subscription, and the next event clears it.
    sources.at(1).add(QStringLiteral("恢复"));
    EXPECT_FALSE(c.read(textsProvider).hasError());
    EXPECT_EQ(c.read(textsProvider).value(), QStringLiteral("恢复"));
}

TEST_F(StateStream, ResubscribesWhenADependencyChangesAndCancelsTheOldSubscription)
{
    // Reading the dependant is enough to subscribe to the stream behind it.
    EXPECT_EQ(c.read(lengthProvider), 0);
    sources.at(1).add(QStringLiteral("一二"));
    EXPECT_EQ(c.read(lengthProvider), 2);
    EXPECT_EQ(sources.subscribes, 1);
    EXPECT_TRUE(sources.at(1).hasListener());

    // Nothing is read between this call and the checks, so the old subscription is cancelled and
    // the new one made within set().
    c.read(keyProvider.notifier()).set(2);
    EXPECT_EQ(sources.subscribes, 2);
    EXPECT_EQ(sources.cancels[1], 1);
    EXPECT_FALSE(sources.at(1).hasListener());
    EXPECT_TRUE(sources.at(2).hasListener());

    // Reloading: loading again, with the last value kept meanwhile.
    const auto reloading = c.read(textsProvider);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_EQ(reloading.value(), QStringLiteral("一二"));
    EXPECT_EQ(c.read(lengthProvider), 2);

    // The source still exists and accepts events, but its text must not replace the value kept for
    // the new key.
    sources.at(1).add(QStringLiteral("旧源的迟到事件"));
    EXPECT_EQ(c.read(textsProvider).value(), QStringLiteral("一二"));

    sources.at(2).add(QStringLiteral("一二三"));
    EXPECT_FALSE(c.read(textsProvider).isLoading());
    EXPECT_EQ(c.read(lengthProvider), 3);

    // The same key again changes nothing: no new subscription.
    c.read(keyProvider.notifier()).set(2);
    EXPECT_EQ(sources.subscribes, 2);
}

TEST_F(StateStream, EventsDeliveredWhileSubscribingAreTheFirstState)
{
    std::vector<AsyncValue<int>> seen;
    auto sub = c.listen(
        immediateProvider, [&](const AsyncValue<int> &v) { seen.push_back(v); }, true);
    // 1, 2 and 3 all arrive during the subscription, so the first report is already 3, with no
    // loading state or earlier number before it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], AsyncValue<int>::data(3));
}

TEST_F(StateStream, ARecipeThatThrowsGivesTheErrorState)
{
    // The read itself does not throw: the exception is kept in the state, and value() raises it
    // because there is no earlier value.
    const auto v = c.read(brokenRecipeProvider);
    EXPECT_TRUE(v.hasError());
    EXPECT_FALSE(v.hasValue());
    EXPECT_EQ(v.errorMessage(), QStringLiteral("查询失败"));
    EXPECT_THROW((void)v.value(), AppError);
}

TEST_F(StateStream, FamilyMembersListenToTheirOwnKey)
{
    (void)c.read(byIdProvider(1));
    (void)c.read(byIdProvider(2));
    // Key 1 maps to source 101 and key 2 to source 102.
    sources.at(101).add(QStringLiteral("甲"));
    sources.at(102).add(QStringLiteral("乙"));
    EXPECT_EQ(c.read(byIdProvider(1)).value(), QStringLiteral("甲"));
    EXPECT_EQ(c.read(byIdProvider(2)).value(), QStringLiteral("乙"));
}

TEST_F(StateStream, OverrideWithAFixedStateOrAnotherStream)
{
    // This container has no sources override, so the length of 2 can come only from the fixed
    // value.
    ProviderContainer fixed({textsProvider.overrideWithValue(AsyncValue<QString>::data(QStringLiteral("固定")))});
    EXPECT_EQ(fixed.read(lengthProvider), 2);

    ProviderContainer other({textsProvider.overrideWith(
        [](Ref &) { return async::Stream<QString>::fromValue(QStringLiteral("四个字符")); })});
    // The single event arrives while the holder subscribes, so the first read already sees all
    // four characters.
    EXPECT_EQ(other.read(lengthProvider), 4);
}

TEST_F(StateStream, DestroyingTheContainerCancelsTheSubscription)
{
    // Outlives the scoped container, so its listener state can be checked after the container is
    // gone.
    Sources local;
    {
        ProviderContainer scoped({sourcesProvider.overrideWithValue(&local)});
        (void)scoped.read(textsProvider);
        EXPECT_TRUE(local.at(1).hasListener());
    }
    EXPECT_FALSE(local.at(1).hasListener());
    local.at(1).add(QStringLiteral("无人接收")); // must not reach a destroyed element
}

TEST(AsyncValue, EqualityCoversStateValueAndError)
{
    const auto data = AsyncValue<int>::data(1);
    EXPECT_EQ(data, AsyncValue<int>::data(1));
    EXPECT_NE(data, AsyncValue<int>::data(2));
    // The loading flag takes part in equality. Holders drop equal states, so otherwise listeners
    // would not hear of a reload.
    EXPECT_NE(data, data.reloading());
    EXPECT_EQ(data.reloading().value(), 1);
    EXPECT_NE(AsyncValue<int>::loading(), data);
    const auto failed = data.withError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(failed.hasError());
    // The error is added beside the value 1, so the fallback 0 is not used.
    EXPECT_EQ(failed.valueOr(0), 1);
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("x"));
    const auto recovered = failed.withData(5);
    EXPECT_FALSE(recovered.hasError());
    // New data leaves no trace of the earlier error, so the result equals a freshly made value.
    EXPECT_EQ(recovered, AsyncValue<int>::data(5));
}
