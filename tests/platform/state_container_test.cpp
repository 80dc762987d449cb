/*
 * Exercises a reactive state container: providers declared at namespace scope are only recipes,
 * and a ProviderContainer builds and keeps its own values from them. A counter notifier feeds
 * derived recipes that meet again in a sum, so a test can change the root with set() and then
 * check values, listener calls and how often recipes ran. The run counts live in a global that the
 * fixture resets before each test, while containers are local to a test, so no holder state passes
 * between tests. Later tests cover overrides, keyed families, clean-up, dependency circles and
 * listeners that write to other holders.
 */
#include "platform/state/state.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>

using namespace state;

namespace {

// Starts at 1, and the expected numbers below build on that: doubled 2, plus one 2, sum 4.
class CounterNotifier : public Notifier<int>
{
public:
    int build() { return 1; }
    void set(int v) { state = v; }
};

struct Counts
{
    // Runs per recipe, not values; keyed adds up the runs for all keys of labelFamily.
    int parity = 0, doubled = 0, plusOne = 0, sum = 0, keyed = 0;
};
// The recipes are lambdas without captures, so they report their runs through a global.
Counts g_counts;

const auto counterProvider = NotifierProvider<CounterNotifier>();
// Folds the counter into two values, so a change from 1 to 3 reruns it and gives false again. That
// is the case needed to show a cascade stopping.
const auto parityProvider = Provider<bool>([](Ref &ref) {
    ++g_counts.parity;
    return ref.watch(counterProvider) % 2 == 0;
});
// Depends on the parity alone, so it has a reason to rerun only when the bool flips.
const auto parityTextProvider = Provider<QString>(
    [](Ref &ref) { return ref.watch(parityProvider) ? QStringLiteral("双") : QStringLiteral("单"); });
const auto doubledProvider = Provider<int>([](Ref &ref) {
    ++g_counts.doubled;
    return ref.watch(counterProvider) * 2;
});
const auto plusOneProvider = Provider<int>([](Ref &ref) {
    ++g_counts.plusOne;
    return ref.watch(counterProvider) + 1;
});
// Both inputs come from the counter, so one change reaches the sum by two paths. For a counter n
// the result is 2n + (n + 1): 1 gives 4, 2 gives 7, 10 gives 31.
const auto sumProvider = Provider<int>([](Ref &ref) {
    ++g_counts.sum;
    return ref.watch(doubledProvider) + ref.watch(plusOneProvider);
});

const auto baseUrlProvider = Provider<QString>([](Ref &) { return QStringLiteral("https://example.invalid"); });
// The stated return type forces a QString even where Qt is configured to make operator+ return a
// lazy string builder.
const auto endpointProvider
    = Provider<QString>([](Ref &ref) -> QString { return ref.watch(baseUrlProvider) + QStringLiteral("/api"); });

// Has no recipe to fall back on: a read without an override throws an error that carries this
// text.
const auto dbLikeProvider = Provider<int *>::mustOverride(QStringLiteral("dbProvider 必须在启动时 override 注入"));
// Dereferences the pointer without a check, so an override must supply a non-null one that is
// still alive when this runs.
const auto usesDbProvider = Provider<int>([](Ref &ref) { return *ref.watch(dbLikeProvider) + 1; });

// The text holds both the key and the counter, so a mixed-up key and a stale dependency would each
// show in the result.
const auto labelFamily = Provider<QString>::family<qint64>([](Ref &ref, qint64 id) {
    ++g_counts.keyed;
    return QStringLiteral("任务%1-%2").arg(id).arg(ref.watch(counterProvider));
});

class StateContainer : public ::testing::Test
{
protected:
    void SetUp() override { g_counts = {}; }
};

} // namespace

TEST_F(StateContainer, StateIsCreatedOnFirstReadOnly)
{
    ProviderContainer c;
    // Asking isCreated() must not build the holder itself; the zero run count confirms it.
    EXPECT_FALSE(c.isCreated(sumProvider));
    EXPECT_EQ(g_counts.sum, 0);
    EXPECT_EQ(c.read(sumProvider), 4);
    EXPECT_TRUE(c.isCreated(sumProvider));
    // Nobody read the counter directly: building the sum pulled it in through its two inputs.
    EXPECT_TRUE(c.isCreated(counterProvider));
    EXPECT_EQ(c.read(sumProvider), 4);
    EXPECT_EQ(g_counts.sum, 1);
}

TEST_F(StateContainer, PlainHolderRecomputesWhenAWatchedHolderChanges)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(doubledProvider), 2);
    c.read(counterProvider.notifier()).set(5);
    EXPECT_EQ(c.read(doubledProvider), 10);
    // One run for each counter value seen, 1 and 5; reading alone adds none.
    EXPECT_EQ(g_counts.doubled, 2);
}

TEST_F(StateContainer, AnEqualValueNotifiesNobodyAndStopsTheCascade)
{
    ProviderContainer c;
    std::vector<QString> seen;
    // Listening builds the whole chain without reporting the current text. The first parity run
    // happens here and is included in the counts below.
    auto sub = c.listen(parityTextProvider, [&](const QString &v) { seen.push_back(v); });
    std::vector<int> counterSeen;
    auto counterSub = c.listen(counterProvider, [&](const int &v) { counterSeen.push_back(v); });
    auto &n = c.read(counterProvider.notifier());

    n.set(1); // same state: nothing recomputes
    EXPECT_EQ(g_counts.parity, 1);
    EXPECT_TRUE(counterSeen.empty());

    n.set(3); // odd again: parity recomputes to the same value, its dependant does not
    EXPECT_EQ(g_counts.parity, 2);
    EXPECT_TRUE(seen.empty());

    // 3 to 4 flips the parity, so the text changes for the first time. The counter's own listener
    // got 3 and 4, but not the repeated 1.
    n.set(4);
    EXPECT_EQ(seen, (std::vector<QString> {QStringLiteral("双")}));
    EXPECT_EQ(counterSeen, (std::vector<int> {3, 4}));
}

TEST_F(StateContainer, DiamondComputesTheJoinOnceFromTheNewValues)
{
    ProviderContainer c;
    std::vector<int> seen;
    // The trailing true asks for a call with the current value too, which is why the list starts
    // with 4.
    auto sub = c.listen(
        sumProvider, [&](const int &v) { seen.push_back(v); }, true);
    EXPECT_EQ(g_counts.sum, 1);

    // Doubled becomes 4 and plus one 3, giving 7. Running the sum after just one input had changed
    // would give 4 + 2 = 6 and a second run, which the count and the list both rule out.
    c.read(counterProvider.notifier()).set(2);
    EXPECT_EQ(g_counts.sum, 2);
    EXPECT_EQ(seen, (std::vector<int> {4, 7}));

    c.read(counterProvider.notifier()).set(10);
    EXPECT_EQ(g_counts.sum, 3);
    EXPECT_EQ(seen, (std::vector<int> {4, 7, 31}));
    EXPECT_EQ(g_counts.doubled, 3);
    EXPECT_EQ(g_counts.plusOne, 3);
}

TEST_F(StateContainer, ListenersSeeAConsistentGraph)
{
    ProviderContainer c;
    // While told about the counter, every holder read must already reflect it.
    std::vector<std::pair<int, int>> seen;
    auto sub = c.listen(counterProvider, [&](const int &v) { seen.emplace_back(v, c.read(sumProvider)); });
    (void)c.read(sumProvider);
    // The sum already exists with its old value 4, so the listener meets a kept value that has to
    // be refreshed. For 3 it must read 6 + 4 = 10.
    c.read(counterProvider.notifier()).set(3);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{3, 10}}));
}

TEST_F(StateContainer, OverrideReplacesARootValueAndDependantsComputeFromIt)
{
    ProviderContainer plain;
    EXPECT_EQ(plain.read(endpointProvider), QStringLiteral("https://example.invalid/api"));

    // The endpoint recipe is the same in both containers; only the value it watches differs.
    ProviderContainer c({baseUrlProvider.overrideWithValue(QStringLiteral("http://127.0.0.1:8080"))});
    EXPECT_EQ(c.read(endpointProvider), QStringLiteral("http://127.0.0.1:8080/api"));
    EXPECT_EQ(c.read(baseUrlProvider), QStringLiteral("http://127.0.0.1:8080"));
}

TEST_F(StateContainer, OverrideWithAnotherRecipeCanWatch)
{
    // The replacement's watch call counts as a dependency of the holder: 100 + 2 = 102 at first,
    // then 200 + 3 = 203 after the counter moves to 2.
    ProviderContainer c({doubledProvider.overrideWith([](Ref &ref) { return ref.watch(counterProvider) * 100; })});
    EXPECT_EQ(c.read(sumProvider), 102);
    c.read(counterProvider.notifier()).set(2);
    EXPECT_EQ(c.read(sumProvider), 203);
}

TEST_F(StateContainer, OverridingAHolderTwiceIsRefused)
{
    // The constructor throws, so neither of the two values silently wins.
    EXPECT_THROW(ProviderContainer({baseUrlProvider.overrideWithValue(QStringLiteral("a")),
                     baseUrlProvider.overrideWithValue(QStringLiteral("b"))}),
        std::logic_error);
}

TEST_F(StateContainer, ReadingAMustOverrideHolderWithoutOverrideThrowsItsOwnMessage)
{
    ProviderContainer c;
    // The second round checks that a failed build leaves the holder able to fail again in the same
    // way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)c.read(dbLikeProvider);
            FAIL() << "no exception";
        } catch (const UnimplementedError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("dbProvider 必须在启动时 override 注入"));
            // what() carries the message as UTF-8, so it survives handlers that know only
            // std::exception.
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("dbProvider 必须在启动时 override 注入"));
        }
    }
    // A dependant fails with the same error.
    try {
        (void)c.read(usesDbProvider);
        FAIL() << "no exception";
    } catch (const AppError &e) {
        // The dependant's recipe catches nothing, so the error raised by its watch call passes out
        // through the read.
        EXPECT_EQ(e.message(), QStringLiteral("dbProvider 必须在启动时 override 注入"));
    }

    // Declared before the container that keeps its address, so it is destroyed after it. The
    // recipe gives 41 + 1.
    int db = 41;
    ProviderContainer overridden({dbLikeProvider.overrideWithValue(&db)});
    EXPECT_EQ(overridden.read(usesDbProvider), 42);
}

TEST_F(StateContainer, FamilyKeepsOneHolderPerKey)
{
    // Addresses are compared, not values: a family call refers to one lasting provider per key
    // instead of making a new one each time.
    EXPECT_EQ(&labelFamily(7), &labelFamily(7));
    EXPECT_NE(&labelFamily(7), &labelFamily(8));

    ProviderContainer c;
    EXPECT_EQ(c.read(labelFamily(7)), QStringLiteral("任务7-1"));
    EXPECT_EQ(c.read(labelFamily(7)), QStringLiteral("任务7-1"));
    EXPECT_EQ(g_counts.keyed, 1);
    EXPECT_EQ(c.read(labelFamily(8)), QStringLiteral("任务8-1"));
    EXPECT_EQ(g_counts.keyed, 2);

    // Each key's state is kept and follows its own dependencies.
    c.read(counterProvider.notifier()).set(2);
    // Two first builds plus one rerun for each key, already done when set() returns. The reads
    // that follow add no run.
    EXPECT_EQ(g_counts.keyed, 4);
    EXPECT_EQ(c.read(labelFamily(7)), QStringLiteral("任务7-2"));
    EXPECT_EQ(c.read(labelFamily(8)), QStringLiteral("任务8-2"));
    EXPECT_EQ(g_counts.keyed, 4);

    // Another container has its own state for the same holder.
    ProviderContainer other;
    // This container's counter is still 1, although the first one's is 2.
    EXPECT_EQ(other.read(labelFamily(7)), QStringLiteral("任务7-1"));
}

TEST_F(StateContainer, FamilyOverridesApplyToEveryKeyOrToOne)
{
    // The replacement gets the key as its argument, so one override serves the whole family.
    ProviderContainer whole(
        {labelFamily.overrideWith([](Ref &, qint64 id) { return QStringLiteral("假%1").arg(id); })});
    EXPECT_EQ(whole.read(labelFamily(1)), QStringLiteral("假1"));
    EXPECT_EQ(whole.read(labelFamily(2)), QStringLiteral("假2"));

    // Overrides the provider of key 2 alone; key 1 still runs the family's own recipe.
    ProviderContainer one({labelFamily(2).overrideWithValue(QStringLiteral("固定"))});
    EXPECT_EQ(one.read(labelFamily(1)), QStringLiteral("任务1-1"));
    EXPECT_EQ(one.read(labelFamily(2)), QStringLiteral("固定"));
}

namespace {

// The fixture does not reset this log, so the test that uses it clears it first.
std::vector<QString> g_log;

// Reruns on each counter change. The clean-up captures the value of its own build, so the log
// tells which build has ended.
const auto trackedProvider = Provider<int>([](Ref &ref) {
    const int v = ref.watch(counterProvider);
    g_log.push_back(QStringLiteral("build %1").arg(v));
    ref.onDispose([v] { g_log.push_back(QStringLiteral("dispose %1").arg(v)); });
    // Listening, unlike watching, does not make a parity change rerun the recipe.
    ref.listen(parityProvider,
        [](const bool &even) { g_log.push_back(even ? QStringLiteral("even") : QStringLiteral("odd")); });
    return v;
});

const auto readerProvider = Provider<int>([](Ref &ref) { return ref.read(counterProvider) * 10; });

} // namespace

TEST_F(StateContainer, OnDisposeAndListenEndWithTheBuildThatMadeThem)
{
    g_log.clear();
    {
        // Going from 1 to 2 also flips the parity, so a listener that outlived its build would add
        // "even" to the log.
        ProviderContainer c;
        EXPECT_EQ(c.read(trackedProvider), 1);
        c.read(counterProvider.notifier()).set(2);
        // The old build's clean-up ran before the new build; its listener went with it, and the new
        // build's listener started after the change.
        EXPECT_EQ(g_log, (std::vector<QString> {"build 1", "dispose 1", "build 2"}));
        g_log.clear();
    }
    // Destroying the container ends the current build. Build 1 was cleaned up earlier and must not
    // appear again.
    EXPECT_EQ(g_log, (std::vector<QString> {"dispose 2"}));
}

TEST_F(StateContainer, ReadCreatesNoDependency)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(readerProvider), 10);
    c.read(counterProvider.notifier()).set(4);
    // A watched counter would give 40 here; read() took the value 1 once and the result stays.
    EXPECT_EQ(c.read(readerProvider), 10);
}

TEST_F(StateContainer, SubscriptionsOutlivingTheContainerAreHarmless)
{
    // Declared outside the block so that it outlives the container. The test has no value to
    // compare: it passes if cancelling afterwards does no harm.
    async::Subscription sub;
    {
        ProviderContainer c;
        sub = c.listen(counterProvider, [](const int &) {});
    }
    sub.cancel();
    SUCCEED();
}

namespace {
// Declared ahead so that loopB can name it. The recipes run on a read, when both objects have long
// been constructed.
extern const Provider<int> loopA;
const Provider<int> loopB([](Ref &ref) { return ref.watch(loopA) + 1; });
const Provider<int> loopA([](Ref &ref) { return ref.watch(loopB) + 1; });
} // namespace

TEST_F(StateContainer, ACircleOfDependenciesFailsInsteadOfHanging)
{
    ProviderContainer c;
    // loopA's build enters loopB, which asks for loopA while that is still being built.
    EXPECT_THROW((void)c.read(loopA), std::logic_error);
}

namespace {
// Watches nothing, so its state changes only when someone calls set().
class MirrorNotifier : public Notifier<int>
{
public:
    int build() { return 0; }
    void set(int v) { state = v; }
};
const auto mirrorProvider = NotifierProvider<MirrorNotifier>();
const auto mirrorTextProvider
    = Provider<QString>([](Ref &ref) -> QString { return QStringLiteral("镜像%1").arg(ref.watch(mirrorProvider)); });
} // namespace

TEST_F(StateContainer, AListenerMayChangeAnotherHolder)
{
    ProviderContainer c;
    // Writes to a second notifier while the counter's change is still being delivered.
    auto copy = c.listen(counterProvider, [&](const int &v) { c.read(mirrorProvider.notifier()).set(v); });
    std::vector<QString> seen;
    auto sub = c.listen(
        mirrorTextProvider, [&](const QString &v) { seen.push_back(v); }, true);
    c.read(counterProvider.notifier()).set(6);
    c.read(counterProvider.notifier()).set(7);
    // 0 is the call for the current value; 6 and 7 arrive once each, by way of the mirror.
    EXPECT_EQ(seen, (std::vector<QString> {QStringLiteral("镜像0"), QStringLiteral("镜像6"), QStringLiteral("镜像7")}));
}
