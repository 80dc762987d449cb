// The container used the way screens and holder files use it: root overrides at start-up, a
// stream family behind a stream transformer, a plain holder over a stream's value, and a page
// bound through a Consumer member.
#include "platform/state/consumer.h"
#include "platform/state/provider_scope.h"
#include "platform/state/state.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QList>

#include <map>

namespace {

struct Item
{
    qint64 id = 0;
    QString title;
    // Compares id and title. Dropping repeated rows, in distinct() and in the stream holders,
    // rests on this.
    bool operator==(const Item &) const = default;
};

// Keeps no rows. publish() hands the full list to whoever listens at that moment, so a later
// subscriber sees nothing until the next call.
class FakeDao
{
public:
    async::Stream<QList<Item>> watchAll() const { return _all.stream(); }
    async::Stream<std::optional<Item>> watchById(qint64 id) const
    {
        // Turns each published list into the one matching row. An empty optional is an event too
        // and says that the list has no such row.
        return _all.stream().map([id](const QList<Item> &items) -> std::optional<Item> {
            for (const auto &i : items) {
                if (i.id == id)
                    return i;
            }
            return std::nullopt;
        });
    }
    void publish(QList<Item> items) { _all.add(items); }

private:
    // Shared by the list stream and the streams for single rows, which may be listened to at the
    // same time.
    async::StreamController<QList<Item>> _all {true};
};

// Each publish yields an event for each watched row, changed or not; distinct() drops the repeats.
async::Stream<std::optional<Item>> passThrough(async::Stream<std::optional<Item>> s)
{
    return s.distinct();
}

inline const auto daoProvider
    = state::Provider<FakeDao *>::mustOverride(QStringLiteral("daoProvider 必须在启动时 override 注入"));
inline const auto itemsProvider
    = state::StreamProvider<QList<Item>>([](state::Ref &ref) { return ref.watch(daoProvider)->watchAll(); });
inline const auto itemByIdProvider = state::StreamProvider<std::optional<Item>>::family<qint64>(
    [](state::Ref &ref, qint64 id) { return passThrough(ref.watch(daoProvider)->watchById(id)); });
// Gives an empty list until the first event, so the page needs no loading case.
inline const auto titlesProvider = state::Provider<QStringList>([](state::Ref &ref) {
    QStringList titles;
    for (const auto &i : ref.watch(itemsProvider).valueOr({}))
        titles << i.title;
    return titles;
});

class ItemListPage : public QWidget
{
public:
    explicit ItemListPage(state::ProviderContainer &scope)
        : _consumer {this, scope}
    {
        // The label must exist before bind(), because watch() calls back at once and the callback
        // writes to it.
        _label = new QLabel(this);
        _label->setObjectName(QStringLiteral("item-titles"));
        bind();
    }
    // Counts callback runs, so a test can tell a skipped update from one that set the same text.
    int shows = 0;

private:
    void bind()
    {
        _consumer.watch(titlesProvider, [this](const auto &titles) {
            ++shows;
            _label->setText(titles.join(QStringLiteral("、")));
        });
    }

    QLabel *_label = nullptr;
    // The callback captures this, so the consumer is a member and its subscription ends with the
    // page.
    state::Consumer _consumer;
};

} // namespace

TEST(StateUsage, APageFollowsAWatchedQueryThroughPlainHolders)
{
    // Declared in order of use: the page goes first, then the container, then the source both
    // depend on.
    FakeDao dao;
    state::ProviderContainer scope({daoProvider.overrideWithValue(&dao)});
    ItemListPage page(scope);
    auto *label = page.findChild<QLabel *>(QStringLiteral("item-titles"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString());
    // The one call so far came from the constructor, with the empty list.
    EXPECT_EQ(page.shows, 1);

    dao.publish({{1, QStringLiteral("周报")}, {2, QStringLiteral("用章")}});
    EXPECT_EQ(label->text(), QStringLiteral("周报、用章"));
    EXPECT_EQ(page.shows, 2);

    EXPECT_EQ(scope.read(itemByIdProvider(2)).optionalValue(), std::nullopt); // listened after the event
    dao.publish({{1, QStringLiteral("周报")}, {2, QStringLiteral("用章审批")}});
    EXPECT_EQ(label->text(), QStringLiteral("周报、用章审批"));
    // The read above subscribed to row 2, so the second publish reaches it.
    EXPECT_EQ(scope.read(itemByIdProvider(2)).value(), (std::optional<Item> {Item {2, QStringLiteral("用章审批")}}));
    // Subscribed only now, after both publishes: this is the loading state, not an event saying
    // that row 3 is missing.
    EXPECT_EQ(scope.read(itemByIdProvider(3)).optionalValue(), std::nullopt);

    // The same rows again: the stream holder keeps an equal value, so nothing downstream runs.
    dao.publish({{1, QStringLiteral("周报")}, {2, QStringLiteral("用章审批")}});
    // One call at binding, one for the first list and one for the changed title.
    EXPECT_EQ(page.shows, 3);
}
