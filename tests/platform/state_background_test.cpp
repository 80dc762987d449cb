// Holders computed on a worker: the result comes from another thread and is swapped in on this
// one, the newest inputs win over a slow older job, nothing is computed that nobody wants, errors
// keep the last value, and an equal result reaches nobody.
#include "platform/state/state.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>

using namespace state;

namespace {

// Jobs that wait at a gate until the test opens it, and a record of what ran.
struct Worker
{
    std::mutex mutex;
    std::condition_variable opened;
    bool closed = false;
    int passes = 0; // jobs let through while the gate stays closed
    std::vector<int> started;
    std::vector<int> cancelledSeen;
    std::vector<Qt::HANDLE> threads;

    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            closed = false;
        }
        opened.notify_all();
    }
    void letOneThrough()
    {
        {
            std::lock_guard lock(mutex);
            ++passes;
        }
        opened.notify_all();
    }
    int run(int input, const Cancellation &cancel)
    {
        std::unique_lock lock(mutex);
        started.push_back(input);
        threads.push_back(QThread::currentThreadId());
        opened.wait(lock, [this] { return !closed || passes > 0; });
        if (closed)
            --passes;
        if (cancel.isCancelled())
            cancelledSeen.push_back(input);
        if (input < 0)
            throw std::runtime_error("负数");
        return input * 10;
    }
    std::vector<int> startedNow()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

class InputNotifier : public Notifier<int>
{
public:
    int build() { return 1; }
    void set(int v) { state = v; }
};

class ThrowNotifier : public Notifier<bool>
{
public:
    bool build() { return false; }
    void set(bool v) { state = v; }
};

const auto workerProvider = Provider<Worker *>::mustOverride(QStringLiteral("workerProvider 必须 override"));
const auto inputProvider = NotifierProvider<InputNotifier>();
const auto recipeThrowsProvider = NotifierProvider<ThrowNotifier>();
const auto tenfoldProvider = BackgroundProvider<int>([](Ref &ref) {
    Worker *worker = ref.watch(workerProvider);
    const int input = ref.watch(inputProvider);
    if (ref.watch(recipeThrowsProvider))
        throw std::runtime_error("读不到输入");
    return Job<int>([worker, input](const Cancellation &cancel) { return worker->run(input, cancel); });
});
// One holder per key: key times the input, each key with its own job.
const auto timesKeyProvider = BackgroundProvider<int>::family<int>([](Ref &ref, int key) {
    Worker *worker = ref.watch(workerProvider);
    const int input = ref.watch(inputProvider);
    return Job<int>([worker, input, key](const Cancellation &cancel) { return worker->run(input * key, cancel) / 10; });
});
// The same, but each key lets go of its value once nobody listens to it.
const auto timesKeyLetGoProvider = BackgroundProvider<int>::family<int>([](Ref &ref, int key) {
    ref.letGoWhenUnwanted();
    Worker *worker = ref.watch(workerProvider);
    const int input = ref.watch(inputProvider);
    return Job<int>([worker, input, key](const Cancellation &cancel) { return worker->run(input * key, cancel) / 10; });
});
// A plain holder over the worker's value: it sees each result once it has arrived.
const auto plusOneProvider = Provider<int>([](Ref &ref) { return ref.watch(tenfoldProvider).valueOr(-1) + 1; });

class StateBackground : public ::testing::Test
{
protected:
    Worker worker;
    ProviderContainer c {{workerProvider.overrideWithValue(&worker)}};

    bool settle() { return testsupport::waitUntil([&] { return c.isSettled(tenfoldProvider); }, 5000); }
};

} // namespace

TEST_F(StateBackground, TheResultIsComputedOnAWorkerAndArrivesOnThisThread)
{
    std::vector<AsyncValue<int>> seen;
    Qt::HANDLE deliveredOn = nullptr;
    auto sub = c.listen(
        tenfoldProvider,
        [&](const AsyncValue<int> &v) {
            seen.push_back(v);
            deliveredOn = QThread::currentThreadId();
        },
        true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isLoading());
    EXPECT_FALSE(seen[0].hasValue());
    ASSERT_TRUE(settle());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], AsyncValue<int>::data(10));
    EXPECT_EQ(c.read(plusOneProvider), 11);
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    ASSERT_EQ(worker.threads.size(), 1u);
    EXPECT_NE(worker.threads[0], QThread::currentThreadId());
}

TEST_F(StateBackground, ASlowOlderJobNeverReplacesTheNewestInputs)
{
    auto &input = c.read(inputProvider.notifier());
    std::vector<int> seen;
    auto sub = c.listen(tenfoldProvider, [&](const AsyncValue<int> &v) {
        if (v.hasValue())
            seen.push_back(v.value());
    });
    ASSERT_TRUE(settle());
    ASSERT_EQ(seen, std::vector<int>({10}));

    worker.close();
    input.set(2); // starts at once and waits at the gate
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.startedNow().size() == 2; }, 5000));
    input.set(3); // waits for the job in flight: only one runs at a time
    input.set(4); // replaces 3, which never runs
    EXPECT_EQ(worker.startedNow(), std::vector<int>({1, 2}));
    EXPECT_EQ(c.read(tenfoldProvider).value(), 10); // the UI thread never waited
    EXPECT_FALSE(c.isSettled(tenfoldProvider));
    worker.open();
    ASSERT_TRUE(settle());

    EXPECT_EQ(worker.startedNow(), std::vector<int>({1, 2, 4}));
    EXPECT_EQ(worker.cancelledSeen, std::vector<int>({2})); // the outdated job was told so
    EXPECT_EQ(seen, std::vector<int>({10, 40})); // 20 was dropped
    EXPECT_EQ(c.read(plusOneProvider), 41);
}

TEST_F(StateBackground, NothingIsComputedUntilSomeoneWantsTheValue)
{
    EXPECT_FALSE(c.read(tenfoldProvider).hasValue());
    c.read(inputProvider.notifier()).set(5);
    QTest::qWait(50);
    EXPECT_TRUE(worker.startedNow().empty());
    EXPECT_TRUE(c.read(tenfoldProvider).isLoading());

    // A holder that watches it wants it too.
    auto sub = c.listen(plusOneProvider, [](int) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.read(plusOneProvider) == 51; }, 5000));
    EXPECT_EQ(worker.startedNow(), std::vector<int>({5})); // only the newest inputs
}

TEST_F(StateBackground, ErrorsKeepTheLastValueAndAnEqualResultReachesNobody)
{
    int calls = 0;
    auto sub = c.listen(tenfoldProvider, [&](const AsyncValue<int> &) { ++calls; });
    ASSERT_TRUE(settle());
    ASSERT_EQ(calls, 1);

    c.read(recipeThrowsProvider.notifier()).set(true);
    AsyncValue<int> failed = c.read(tenfoldProvider);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("读不到输入"));
    EXPECT_EQ(failed.value(), 10);
    c.read(recipeThrowsProvider.notifier()).set(false);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(c.read(tenfoldProvider).hasError()); // the same value after an error is news
    EXPECT_EQ(c.read(tenfoldProvider).value(), 10);

    c.read(inputProvider.notifier()).set(-1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(c.read(tenfoldProvider).errorMessage(), QStringLiteral("负数"));
    EXPECT_EQ(c.read(tenfoldProvider).value(), 10);

    c.read(inputProvider.notifier()).set(1);
    ASSERT_TRUE(settle());
    const int before = calls;
    c.read(inputProvider.notifier()).set(2);
    c.read(inputProvider.notifier()).set(1); // back to the inputs of the value held
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls, before);
}

TEST_F(StateBackground, AContainerThatGoesDropsAResultStillUnderWay)
{
    auto scope = std::make_unique<ProviderContainer>(std::vector<Override> {workerProvider.overrideWithValue(&worker)});
    worker.close();
    auto sub = scope->listen(tenfoldProvider, [](const AsyncValue<int> &) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.startedNow().size() == 1; }, 5000));
    sub.cancel();
    scope.reset();
    worker.open();
    QTest::qWait(50); // the result lands nowhere
    EXPECT_EQ(worker.startedNow().size(), 1u);
}

namespace {

// A row that notes the thread it is freed on.
struct FreedOn
{
    std::mutex mutex;
    std::map<int, Qt::HANDLE> threads;

    void note(int list)
    {
        std::lock_guard lock(mutex);
        threads[list] = QThread::currentThreadId();
    }
    std::optional<Qt::HANDLE> of(int list)
    {
        std::lock_guard lock(mutex);
        const auto it = threads.find(list);
        return it == threads.end() ? std::nullopt : std::optional<Qt::HANDLE>(it->second);
    }
};

struct Probe
{
    FreedOn *freed;
    int list;
    ~Probe() { freed->note(list); }
};

struct Row
{
    int list = 0;
    std::shared_ptr<Probe> probe;
    bool operator==(const Row &other) const { return list == other.list; }
};

const auto freedOnProvider = Provider<FreedOn *>::mustOverride(QStringLiteral("freedOnProvider 必须 override"));
const auto listNumberProvider = NotifierProvider<InputNotifier>();

QList<Row> rowsOf(FreedOn *freed, int list)
{
    std::shared_ptr<Probe> probe(new Probe {freed, list});
    QList<Row> rows;
    for (int i = 0; i < 1000; ++i)
        rows.append(Row {list, probe});
    return rows;
}

const auto computedRowsProvider = BackgroundProvider<QList<Row>>([](Ref &ref) {
    return Job<QList<Row>>([freed = ref.watch(freedOnProvider), list = ref.watch(listNumberProvider)](
                               const Cancellation &) { return rowsOf(freed, list); });
});

struct RowSource
{
    async::StreamController<QList<Row>> controller {true};
};
const auto rowSourceProvider = Provider<RowSource *>::mustOverride(QStringLiteral("rowSourceProvider 必须 override"));
const auto watchedRowsProvider
    = StreamProvider<QList<Row>>([](Ref &ref) { return ref.watch(rowSourceProvider)->controller.stream(); });

} // namespace

// A list replaced by a newer one is freed on a worker, whether it was computed on one or came from a
// watched query, while a screen that holds the rows swaps them: the UI thread never frees the rows.
TEST(StateRelease, AReplacedListIsFreedOnAWorkerOnceEveryoneHoldsTheNewOne)
{
    for (const bool computed : {true, false}) {
        SCOPED_TRACE(computed ? "computed on a worker" : "from a watched query");
        FreedOn freed;
        RowSource source;
        ProviderContainer c {{freedOnProvider.overrideWithValue(&freed), rowSourceProvider.overrideWithValue(&source)}};
        QList<Row> shown; // what a screen keeps of the rows it shows
        const auto arrived = [&](const AsyncValue<QList<Row>> &v) { shown = v.valueOr({}); };
        auto sub = computed ? c.listen(computedRowsProvider, arrived) : c.listen(watchedRowsProvider, arrived);
        const auto push = [&](int list) {
            if (computed)
                c.read(listNumberProvider.notifier()).set(list);
            else
                source.controller.add(rowsOf(&freed, list));
        };
        push(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.isEmpty() && shown.front().list == 1; }, 5000));
        push(2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.isEmpty() && shown.front().list == 2; }, 5000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return freed.of(1).has_value(); }, 5000));
        EXPECT_NE(*freed.of(1), QThread::currentThreadId());
        EXPECT_FALSE(freed.of(2).has_value()); // the list shown lives on
        EXPECT_EQ(shown.size(), 1000);
    }
}

TEST_F(StateBackground, EachKeyOfAFamilyHasItsOwnResultAndOnlyTheKeysListenedToAreComputed)
{
    std::map<int, int> seen;
    auto two = c.listen(timesKeyProvider(2), [&](const AsyncValue<int> &v) { seen[2] = v.valueOr(-1); });
    auto three = c.listen(timesKeyProvider(3), [&](const AsyncValue<int> &v) { seen[3] = v.valueOr(-1); });
    EXPECT_FALSE(c.read(timesKeyProvider(5)).hasValue()); // read, never listened to
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return c.isSettled(timesKeyProvider(2)) && c.isSettled(timesKeyProvider(3)) && seen.size() == 2; },
        5000));
    EXPECT_EQ(seen[2], 2);
    EXPECT_EQ(seen[3], 3);
    c.read(inputProvider.notifier()).set(4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen[2] == 8 && seen[3] == 12; }, 5000));
    EXPECT_FALSE(c.read(timesKeyProvider(5)).hasValue());
    const std::vector<int> started = worker.startedNow();
    EXPECT_EQ(std::count(started.begin(), started.end(), 5), 0);
    EXPECT_EQ(std::count(started.begin(), started.end(), 20), 0);
}

TEST_F(StateBackground, AKeyThatLetsGoWhenUnwantedForgetsItsValueAndMakesItAnewOnItsNextListener)
{
    std::map<int, int> seen;
    auto listen = [&](const auto &holder, int key) {
        return c.listen(holder(key), [&seen, key](const AsyncValue<int> &v) { seen[key] = v.valueOr(-1); }, true);
    };
    auto kept = listen(timesKeyProvider, 3);
    auto letGo = listen(timesKeyLetGoProvider, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen[2] == 2 && seen[3] == 3; }, 5000));
    EXPECT_TRUE(c.holdsValue(timesKeyLetGoProvider(2)));

    kept.cancel();
    letGo.cancel();
    EXPECT_TRUE(c.holdsValue(timesKeyProvider(3))); // the family without the rule keeps it
    EXPECT_FALSE(c.holdsValue(timesKeyLetGoProvider(2)));
    // Nobody wants it: a change of its input computes nothing for it.
    const auto before = worker.startedNow().size();
    c.read(inputProvider.notifier()).set(4);
    QTest::qWait(50);
    EXPECT_EQ(worker.startedNow().size(), before);

    // Listened to again: it starts from loading, never from the value it let go, and computes anew.
    seen.erase(2);
    letGo = listen(timesKeyLetGoProvider, 2);
    EXPECT_EQ(seen[2], -1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen[2] == 8; }, 5000));
    EXPECT_TRUE(c.holdsValue(timesKeyLetGoProvider(2)));
}

TEST_F(StateBackground, AJobUnderWayWhenTheLastListenerGoesIsDroppedAndItsKeyHoldsNothing)
{
    int seen = 0;
    worker.close();
    auto sub = c.listen(timesKeyLetGoProvider(7), [&](const AsyncValue<int> &v) { seen = v.valueOr(-1); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.startedNow().size() == 1; }, 5000));
    sub.cancel();
    worker.open();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(worker.mutex);
            return worker.cancelledSeen.size() == 1;
        },
        5000));
    QTest::qWait(50);
    EXPECT_FALSE(c.holdsValue(timesKeyLetGoProvider(7)));
    EXPECT_EQ(seen, 0); // the dropped result reached nobody
}

namespace {

// What a screen learns of the tenfold holder, in order: each value it is told and each time the
// holder settles.
class StateSettling : public StateBackground
{
protected:
    std::vector<QString> events;
    async::Subscription values;
    async::Subscription settles;

    void SetUp() override
    {
        values = c.listen(tenfoldProvider, [this](const AsyncValue<int> &v) {
            events.push_back(v.hasError() ? QStringLiteral("error ") + v.errorMessage()
                                          : QStringLiteral("value ") + QString::number(v.valueOr(-1)));
        });
        ASSERT_TRUE(settle());
        settles = c.onSettled(tenfoldProvider, [this] {
            // Told only once everything is consistent: nothing is pending any more.
            events.push_back(c.isSettled(tenfoldProvider) ? QStringLiteral("settled") : QStringLiteral("too early"));
        });
        events.clear();
    }
    bool settledNotice()
    {
        return testsupport::waitUntil(
            [&] { return std::count(events.begin(), events.end(), QStringLiteral("settled")) > 0; }, 5000);
    }
};

} // namespace

// The holder says it has settled whatever the worker's result: equal to the value held (which
// reaches no value listener), new (after the value), or an error (after the error).
TEST_F(StateSettling, EveryResultOfTheNewestInputsEndsInOneSettleNoticeAfterItsValue)
{
    struct Case
    {
        const char *name;
        std::vector<int> inputs; // set one after the other, within one turn
        std::vector<QString> events;
    };
    const std::vector<Case> cases {
        {"an equal result", {2, 1}, {QStringLiteral("settled")}},
        {"a new result", {3}, {QStringLiteral("value 30"), QStringLiteral("settled")}},
        {"a job that throws", {-1}, {QStringLiteral("error 负数"), QStringLiteral("settled")}},
        {"a run of inputs", {4, 5, 6}, {QStringLiteral("value 60"), QStringLiteral("settled")}},
    };
    auto &input = c.read(inputProvider.notifier());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        input.set(1);
        ASSERT_TRUE(settle());
        QTest::qWait(10);
        events.clear();
        for (int v : k.inputs)
            input.set(v);
        EXPECT_FALSE(c.isSettled(tenfoldProvider));
        ASSERT_TRUE(settledNotice());
        QTest::qWait(30); // nothing more comes
        EXPECT_EQ(events, k.events);
    }
}

// The job made outdated by newer inputs ends without the holder settling: the newest still waits.
TEST_F(StateSettling, AnOutdatedJobThatEndsDoesNotSettleTheHolderWhileTheNewestRuns)
{
    auto &input = c.read(inputProvider.notifier());
    worker.close();
    input.set(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.startedNow().size() == 2; }, 5000));
    input.set(3); // waits behind the job for 2
    worker.letOneThrough(); // the job for 2 ends, outdated; the job for 3 starts and waits
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.startedNow().size() == 3; }, 5000));
    QTest::qWait(30);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(c.isSettled(tenfoldProvider));
    worker.open();
    ASSERT_TRUE(settledNotice());
    EXPECT_EQ(events, (std::vector<QString> {QStringLiteral("value 30"), QStringLiteral("settled")}));
    EXPECT_EQ(worker.startedNow(), (std::vector<int> {1, 2, 3}));
}

// A plain holder over one computed on a worker settles with it, also when that result was equal
// and so changed nothing the plain holder watches.
TEST_F(StateSettling, AHolderOverAComputedOneSettlesWhenTheComputedOneDoes)
{
    int told = 0;
    auto sub = c.onSettled(plusOneProvider, [&] { ++told; });
    auto &input = c.read(inputProvider.notifier());
    input.set(2);
    input.set(1);
    EXPECT_FALSE(c.isSettled(plusOneProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return told == 1; }, 5000));
    EXPECT_EQ(c.read(plusOneProvider), 11);
    input.set(7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return told == 2; }, 5000));
    EXPECT_EQ(c.read(plusOneProvider), 71);
}

// Waiting for a holder to settle does not want its value: nobody wanting it, its job waits and no
// notice comes; once it is listened to, its job runs and the notice follows.
TEST_F(StateSettling, AHolderNobodyWantsNeverSettlesUntilSomeoneListens)
{
    int told = 0;
    auto sub = c.onSettled(timesKeyProvider(5), [&] { ++told; });
    c.read(inputProvider.notifier()).set(2);
    QTest::qWait(50);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(c.isSettled(timesKeyProvider(5)));
    const std::vector<int> started = worker.startedNow();
    EXPECT_EQ(std::count(started.begin(), started.end(), 10), 0);

    auto listener = c.listen(timesKeyProvider(5), [](const AsyncValue<int> &) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return told == 1; }, 5000));
    EXPECT_EQ(c.read(timesKeyProvider(5)).value(), 10);
    ASSERT_TRUE(settle()); // no job of the test outlives it
}

// A notice ends with its subscription, and a subscription may outlive its container.
TEST_F(StateSettling, ASubscriptionThatGoesIsToldNothingMore)
{
    auto &input = c.read(inputProvider.notifier());
    input.set(2);
    ASSERT_TRUE(settledNotice());
    settles.cancel();
    events.clear();
    input.set(3);
    ASSERT_TRUE(settle());
    QTest::qWait(30);
    EXPECT_EQ(events, (std::vector<QString> {QStringLiteral("value 30")}));

    async::Subscription late;
    {
        ProviderContainer scope {{workerProvider.overrideWithValue(&worker)}};
        late = scope.onSettled(tenfoldProvider, [] {});
    }
    late.cancel(); // the container is gone: nothing to remove, nothing breaks
    EXPECT_FALSE(late.isActive());
}
