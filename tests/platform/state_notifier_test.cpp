/*
 * Tests notifiers: objects whose build() gives the first state and whose methods change it by
 * assigning to state, which tells listeners and dependants. The fixture's container gets a pointer
 * to a plain Store through an override, so a test can preset what build() reads and count what
 * set() saves. The smaller notifiers each isolate one trait: assignment from outside, a rebuild
 * after a watched change, one object per family key, and replacement by a subclass.
 */
#include "platform/state/state.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

using namespace state;

namespace {

enum class Mode { todo, timeline };

// A stand-in for the preferences store, so a notifier can read its first state from it.
struct Store
{
    // Empty means nothing was ever stored, which build() treats like an unknown text.
    std::optional<QString> mode;
    // Raised by set() on each save, so a test can tell a skipped save from one that wrote the same
    // text.
    int writes = 0;
};

const auto storeProvider = Provider<Store *>::mustOverride(QStringLiteral("storeProvider 必须 override"));

class ModeNotifier : public Notifier<Mode>
{
public:
    Mode build() { return ref().read(storeProvider)->mode == QStringLiteral("todo") ? Mode::todo : Mode::timeline; }
    void set(Mode mode)
    {
        // Must come before the save: assigning an equal state would tell nobody anyway, but the
        // store would still be written and counted.
        if (state == mode)
            return;
        state = mode;
        auto *store = ref().read(storeProvider);
        store->mode = mode == Mode::todo ? QStringLiteral("todo") : QStringLiteral("timeline");
        ++store->writes;
    }
    // Goes through set(), so a toggle is saved as well. state is a wrapper, hence get() for the
    // plain value.
    void toggle() { set(state.get() == Mode::timeline ? Mode::todo : Mode::timeline); }
};

const auto modeProvider = NotifierProvider<ModeNotifier>();
const auto modeNameProvider = Provider<QString>(
    [](Ref &ref) { return ref.watch(modeProvider) == Mode::todo ? QStringLiteral("待办") : QStringLiteral("时间线"); });

// nullopt is an ordinary state here, and changing to or from it is reported like any other change.
class FilterNotifier : public Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build() { return std::nullopt; }
};
const auto filterProvider = NotifierProvider<FilterNotifier>();

// Rebuilt from what it watches; keeps the notifier object itself.
class ScaledNotifier : public Notifier<int>
{
public:
    int build()
    {
        // Counts on the object itself, so the number can reach 2 only if a rebuild keeps the same
        // notifier.
        ++builds;
        return ref().watch(modeProvider) == Mode::todo ? 10 : 20;
    }
    // Changes the state by hand without a build. The next rebuild overwrites the result.
    void bump() { state = state.get() + 1; }
    int builds = 0;
};
const auto scaledProvider = NotifierProvider<ScaledNotifier>();

// Puts its key in front of every state, so a value that landed in the wrong notifier would be
// visible.
class CellNotifier : public Notifier<QString>
{
public:
    explicit CellNotifier(QString key)
        : _key(std::move(key))
    {
    }
    QString build() { return _key + QStringLiteral(":空"); }
    void write(const QString &v) { state = _key + QStringLiteral(":") + v; }

private:
    QString _key;
};
// The family's key is handed to the notifier's constructor.
const auto cellProvider = NotifierProvider<CellNotifier>::family<QString>();

class FixedModeNotifier : public ModeNotifier
{
public:
    Mode build() { return Mode::todo; }
};

class StateNotifier : public ::testing::Test
{
protected:
    // Declared before the container, which keeps its address: members are destroyed in reverse
    // order, so the store goes last.
    Store store;
    ProviderContainer c {{storeProvider.overrideWithValue(&store)}};
};

} // namespace

TEST_F(StateNotifier, BuildGivesTheFirstStateFromTheStore)
{
    struct Case
    {
        std::optional<QString> stored;
        Mode expected;
    };
    // The third case shows that the match is case-sensitive, the fourth that a stored but empty
    // text counts as unknown.
    const Case cases[] = {
        {std::nullopt, Mode::timeline},
        {QStringLiteral("todo"), Mode::todo},
        {QStringLiteral("Todo"), Mode::timeline},
        {QString(), Mode::timeline},
    };
    for (const auto &k : cases) {
        // Each case gets its own store and container, because a container keeps a state once it is
        // built.
        Store s;
        s.mode = k.stored;
        ProviderContainer local({storeProvider.overrideWithValue(&s)});
        EXPECT_EQ(local.read(modeProvider), k.expected) << k.stored.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(StateNotifier, AnOperationNotifiesListenersAndDependants)
{
    std::vector<Mode> modes;
    std::vector<QString> names;
    // Without the trailing true this list omits the starting mode, while the list of names below
    // begins with it.
    auto subMode = c.listen(modeProvider, [&](const Mode &m) { modes.push_back(m); });
    auto subName = c.listen(
        modeNameProvider, [&](const QString &n) { names.push_back(n); }, true);

    auto &n = c.read(modeProvider.notifier());
    n.toggle();
    EXPECT_EQ(modes, (std::vector<Mode> {Mode::todo}));
    EXPECT_EQ(names, (std::vector<QString> {QStringLiteral("时间线"), QStringLiteral("待办")}));
    EXPECT_EQ(store.mode, QStringLiteral("todo"));
    EXPECT_EQ(store.writes, 1);

    n.set(Mode::todo); // unchanged: no write, nobody told
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(modes.size(), 1u);

    n.toggle();
    EXPECT_EQ(modes, (std::vector<Mode> {Mode::todo, Mode::timeline}));
    EXPECT_EQ(c.read(modeProvider), Mode::timeline);
    // State changes go on inside one notifier, so a reference taken earlier stays usable.
    EXPECT_EQ(&c.read(modeProvider.notifier()), &n);
}

TEST_F(StateNotifier, CallersMayAssignTheStateDirectly)
{
    std::vector<std::optional<QString>> seen;
    auto sub = c.listen(filterProvider, [&](const std::optional<QString> &v) { seen.push_back(v); });
    c.read(filterProvider.notifier()).state = QStringLiteral("会议");
    c.read(filterProvider.notifier()).state = QStringLiteral("会议");
    c.read(filterProvider.notifier()).state = std::nullopt;
    // Three assignments give two entries: the repeated text is equal to the state and is dropped.
    EXPECT_EQ(seen, (std::vector<std::optional<QString>> {QStringLiteral("会议"), std::nullopt}));
}

TEST_F(StateNotifier, ANotifierThatWatchesIsRebuiltButKeptAsOneObject)
{
    auto &scaled = c.read(scaledProvider.notifier());
    EXPECT_EQ(c.read(scaledProvider), 20);
    // Moves 20 to 21 by hand. After the mode change the state is 10, not 11, since build() starts
    // afresh.
    scaled.bump();
    EXPECT_EQ(c.read(scaledProvider), 21);
    c.read(modeProvider.notifier()).set(Mode::todo);
    EXPECT_EQ(c.read(scaledProvider), 10);
    // One first build and one for the mode change; bump() adds none.
    EXPECT_EQ(scaled.builds, 2);
    EXPECT_EQ(&c.read(scaledProvider.notifier()), &scaled);
}

TEST_F(StateNotifier, FamilyGivesEachKeyItsOwnNotifier)
{
    auto &a = c.read(cellProvider(QStringLiteral("a")).notifier());
    auto &b = c.read(cellProvider(QStringLiteral("b")).notifier());
    EXPECT_NE(&a, &b);
    // Writes to one key only; the other must keep its first state.
    a.write(QStringLiteral("1"));
    EXPECT_EQ(c.read(cellProvider(QStringLiteral("a"))), QStringLiteral("a:1"));
    EXPECT_EQ(c.read(cellProvider(QStringLiteral("b"))), QStringLiteral("b:空"));
    EXPECT_EQ(&c.read(cellProvider(QStringLiteral("a")).notifier()), &a);
}

TEST_F(StateNotifier, OverrideWithAnotherNotifier)
{
    // The subclass's build() never reads the store, but the set() it inherits does, so the
    // override is still supplied.
    ProviderContainer local({storeProvider.overrideWithValue(&store),
        modeProvider.overrideWith([] { return std::make_unique<FixedModeNotifier>(); })});
    EXPECT_EQ(local.read(modeProvider), Mode::todo);
    // The dependant watches the same provider as before and needs no override of its own.
    EXPECT_EQ(local.read(modeNameProvider), QStringLiteral("待办"));
}

TEST_F(StateNotifier, ANotifierWithoutItsRootOverrideFailsWithTheRootsMessage)
{
    ProviderContainer bare;
    try {
        (void)bare.read(modeProvider);
        FAIL() << "no exception";
    } catch (const UnimplementedError &e) {
        // The error starts in the read inside build() and comes out of the container with its type
        // and text intact.
        EXPECT_EQ(e.message(), QStringLiteral("storeProvider 必须 override"));
    }
}
