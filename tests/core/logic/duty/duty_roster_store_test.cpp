/*
 * Exercises the roster store on in-memory preferences and a hand-driven clock. Each mutator works
 * on the roster in memory; if the result differs from before, the whole roster is encoded under
 * one preferences key and listeners receive the new state. Calls that change nothing must neither
 * write nor notify, so many tests compare write counts. Persistence is checked by building a
 * second store over the same preferences. Ids, the first anchor and check-in times derive from the
 * clock, which makes them predictable.
 */
#include "core/logic/duty/duty_roster_store.h"

#include "core/logic/duty/duty_rotation.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include "core/qt_print.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

const QDateTime kNow(QDate(2026, 5, 12), QTime(18, 30));
// The tests read and seed the raw value under this key, so it must equal the one the store uses.
const QString kKey = QStringLiteral("duty_roster_v1");

class DutyRosterStoreTest : public ::testing::Test
{
protected:
    // Declared before useClock, which keeps a pointer to it; members are destroyed in reverse
    // order, so the pointer never outlives the clock.
    async::ManualClock clock {kNow};
    async::ScopedClock useClock {&clock};
    plugins::MemoryPreferencesStore prefs;

    std::unique_ptr<DutyRosterStore> makeStore()
    {
        // The store gets a function and not a fixed time, so a later clock.advance is seen by the
        // same store. It also borrows prefs and this, and so must not outlive the fixture; the
        // tests hold it in a local variable.
        return std::make_unique<DutyRosterStore>(&prefs, [this] { return clock.now(); });
    }
    // Nothing stored reads as an empty string, which equals no encoded roster.
    QString stored() const { return prefs.getString(kKey).value_or(QString()); }

    // A store with members 甲, 乙, 丙 (ids in state().config.members).
    std::unique_ptr<DutyRosterStore> storeWithThree()
    {
        // Each add commits on its own, so three writes have been made when this returns.
        auto store = makeStore();
        store->addMember(QStringLiteral("甲"), false);
        store->addMember(QStringLiteral("乙"), false);
        store->addMember(QStringLiteral("丙"), false);
        return store;
    }
    static QStringList names(const DutyRosterStore &store)
    {
        QStringList out;
        for (const auto &m : store.state().config.members)
            out.append(m.name);
        return out;
    }
};

// Returns a copy, so the id stays usable after the member moves or is removed. The index must be
// in range.
QString idOf(const DutyRosterStore &store, int index)
{
    return store.state().config.members.at(index).id;
}

// A Qt message handler is a plain function and cannot capture a local, so the messages go into
// this shared list. Clear it before installing the handler.
QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured.append(message);
}

} // namespace

TEST_F(DutyRosterStoreTest, NothingOrBadTextStoredGivesTheEmptyRoster)
{
    EXPECT_EQ(makeStore()->state(), DutyRosterData::empty());
    // The last value is a number and not a string: a stored value of the wrong type must behave
    // like unreadable text.
    for (const QVariant &value : {QVariant(QStringLiteral("not json")), QVariant(QStringLiteral("  ")),
             QVariant(QStringLiteral("[1,2]")), QVariant(qint64(7))}) {
        plugins::MemoryPreferencesStore bad({{kKey, value}});
        DutyRosterStore store(&bad);
        EXPECT_EQ(store.state(), DutyRosterData::empty());
        EXPECT_EQ(store.state().config.anchor, QDate(2026, 1, 1));
        EXPECT_TRUE(store.state().config.selfId.isEmpty());
    }
    // A store without preferences is allowed and starts out empty.
    DutyRosterStore noPrefs(nullptr);
    EXPECT_EQ(noPrefs.state(), DutyRosterData::empty());
}

TEST_F(DutyRosterStoreTest, EveryChangeIsWrittenWholeAndReadBack)
{
    auto store = storeWithThree();
    store->setSelf(idOf(*store, 1));
    store->addAbsence(idOf(*store, 0), QDate(2026, 5, 20), QDate(2026, 5, 22), QStringLiteral("年假"));
    store->addSwap(QDate(2026, 5, 13), idOf(*store, 0), idOf(*store, 2), DutySwapKind::cover);
    store->checkin(kNow.date(), idOf(*store, 1));
    EXPECT_EQ(stored(), store->state().encode());
    // Three adds plus setSelf, addAbsence, addSwap and checkin make seven changes, with exactly
    // one write for each.
    EXPECT_EQ(prefs.writeCount, 7);
    EXPECT_EQ(makeStore()->state(), store->state());
}

TEST_F(DutyRosterStoreTest, AChangeThatLeavesTheRosterEqualWritesNothing)
{
    auto store = storeWithThree();
    // The setup has already written, so the counts below are compared with this baseline.
    const int writes = prefs.writeCount;
    int notified = 0;
    auto sub = store->changes().listen([&](const DutyRosterData &) { ++notified; });

    // The name is blank once trimmed, and the ideographic space counts as a blank.
    store->addMember(QStringLiteral(" \u3000 "), false);
    store->updateMember(QStringLiteral("nobody"), QStringLiteral("新名"));
    store->setMembers(store->state().config.members);
    store->reorderMemberItem(1, 1);
    // A source index outside the list is ignored, unlike a target index, which is clamped.
    store->reorderMemberItem(5, 0);
    store->reorderMemberItem(-1, 0);
    store->setSelf(QString());
    store->setAnchor(store->state().config.anchor);
    store->addAbsence(QStringLiteral("nobody"), kNow.date(), kNow.date(), {});
    // Both sides are the same member, so there is nothing to exchange.
    store->addSwap(kNow.date(), idOf(*store, 0), idOf(*store, 0), DutySwapKind::swap);
    store->removeAbsence(QStringLiteral("a-none"));
    store->removeSwap(QStringLiteral("s-none"));
    store->undoCheckin(kNow.date(), idOf(*store, 0));
    store->removeMember(QStringLiteral("nobody"));
    // Days that do not exist are refused: their keys could not be read back.
    store->setAnchor(QDate());
    store->addAbsence(idOf(*store, 0), QDate(), kNow.date(), {});
    store->addSwap(QDate(), idOf(*store, 0), idOf(*store, 1), DutySwapKind::swap);
    store->checkin(QDate(), idOf(*store, 0));
    EXPECT_EQ(prefs.writeCount, writes);
    EXPECT_EQ(notified, 0);

    // A real change at the end shows that the listener and the counter do work, so the zeros above
    // mean something.
    store->setSelf(idOf(*store, 0));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(prefs.writeCount, writes + 1);
}

TEST_F(DutyRosterStoreTest, AddingMembersTrimsNamesAndAnchorsTheFirstOnToday)
{
    auto store = makeStore();
    // The first member sets the anchor to today even when it is a leader who takes no turns.
    store->addMember(QStringLiteral("  组长 \t"), true);
    EXPECT_EQ(store->state().config.anchor, kNow.date());
    ASSERT_EQ(store->state().config.members.size(), 1);
    EXPECT_EQ(store->state().config.members[0].name, QStringLiteral("组长"));
    EXPECT_TRUE(store->state().config.members[0].leaderOnly);

    store->setAnchor(QDate(2026, 4, 1));
    // Moves today to 15 May, so an anchor wrongly reset by the second add would differ from the
    // one set by hand.
    clock.advance(3 * 24 * 3600 * 1000LL);
    store->addMember(QStringLiteral("甲"), false);
    EXPECT_EQ(store->state().config.anchor, QDate(2026, 4, 1));
}

TEST_F(DutyRosterStoreTest, UpdatingAMemberKeepsWhatWasNotGiven)
{
    auto store = storeWithThree();
    const QString id = idOf(*store, 1);
    // With the third argument left out, leaderOnly keeps its value.
    store->updateMember(id, QStringLiteral("  小乙 "));
    EXPECT_EQ(store->state().config.members[1], (DutyMember {id, QStringLiteral("小乙"), false}));
    // A blank name is ignored, so a member cannot lose its name this way.
    store->updateMember(id, QStringLiteral("   "));
    EXPECT_EQ(store->state().config.members[1].name, QStringLiteral("小乙"));
    // The reverse case: no name is given, only the flag changes.
    store->updateMember(id, std::nullopt, true);
    EXPECT_EQ(store->state().config.members[1], (DutyMember {id, QStringLiteral("小乙"), true}));
    EXPECT_EQ(names(*store), (QStringList {QStringLiteral("甲"), QStringLiteral("小乙"), QStringLiteral("丙")}));
}

TEST_F(DutyRosterStoreTest, ReorderPutsTheMemberAtItsFinalPlace)
{
    struct Case
    {
        int from;
        int to;
        const char *expected;
    };
    // The target is the index the member ends up at after it has been taken out. For 0 to 2,
    // removing 甲 leaves 乙丙, and inserting at 2 gives 乙丙甲. Targets beyond either end are clamped,
    // so 9 acts as 2 and -3 as 0, while a source of 5 does nothing.
    const Case cases[]
        = {{0, 2, "乙丙甲"}, {2, 0, "丙甲乙"}, {0, 9, "乙丙甲"}, {1, -3, "乙甲丙"}, {5, 0, "甲乙丙"}, {1, 1, "甲乙丙"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // Fresh preferences for each case, so every store starts without members.
        plugins::MemoryPreferencesStore own;
        DutyRosterStore store(&own);
        for (const char *name : {"甲", "乙", "丙"})
            store.addMember(QString::fromUtf8(name), false);
        const int writes = own.writeCount;
        store.reorderMemberItem(c.from, c.to);
        const QString order = names(store).join(QString());
        EXPECT_EQ(order, QString::fromUtf8(c.expected));
        // A move that leaves the order as it was must not write.
        EXPECT_EQ(own.writeCount, writes + (order == QStringLiteral("甲乙丙") ? 0 : 1));
    }
}

TEST_F(DutyRosterStoreTest, RemovingAMemberCascades)
{
    auto store = storeWithThree();
    // Ids are taken up front, because the indexes shift once a member is removed.
    const QString a = idOf(*store, 0), b = idOf(*store, 1), c = idOf(*store, 2);
    const QDate day(2026, 5, 14);
    store->setSelf(b);
    // Gives b a record of each type next to records without b, so the test can tell a cascade from
    // clearing everything.
    store->addAbsence(b, day, day, {});
    store->addAbsence(a, day, day, {});
    store->addSwap(day, b, c, DutySwapKind::swap); // b as a
    store->addSwap(day, a, b, DutySwapKind::cover); // b as b
    store->addSwap(day, a, c, DutySwapKind::swap);
    store->checkin(day, b);
    store->checkin(day, c);

    store->removeMember(b);
    const auto &s = store->state();
    EXPECT_EQ(names(*store), (QStringList {QStringLiteral("甲"), QStringLiteral("丙")}));
    EXPECT_TRUE(s.config.selfId.isEmpty());
    // Only the absence of a, the swap between a and c, and the check-in of c mention nobody who
    // was removed.
    ASSERT_EQ(s.absences.size(), 1);
    EXPECT_EQ(s.absences[0].memberId, a);
    ASSERT_EQ(s.swaps.size(), 1);
    EXPECT_EQ(s.swaps[0].aId, a);
    EXPECT_EQ(s.swaps[0].bId, c);
    ASSERT_EQ(s.checkins.size(), 1);
    EXPECT_EQ(s.checkins[0].memberId, c);
    // The stored copy must be cleaned as well, or the orphaned records would return on the next
    // load.
    EXPECT_EQ(makeStore()->state(), s);

    // Removing someone else leaves the binding alone.
    store->setSelf(a);
    store->removeMember(c);
    EXPECT_EQ(store->state().config.selfId, a);
}

TEST_F(DutyRosterStoreTest, AbsencesAreStoredInOrderAndTrimmed)
{
    auto store = storeWithThree();
    // The days are given in reverse and the store puts them in order. Decoding does not do this,
    // so a reversed range can still arrive from stored text.
    store->addAbsence(idOf(*store, 0), QDate(2026, 3, 10), QDate(2026, 3, 5), QStringLiteral("  出差 "));
    ASSERT_EQ(store->state().absences.size(), 1);
    const auto &a = store->state().absences[0];
    EXPECT_EQ(a.start, QDate(2026, 3, 5));
    EXPECT_EQ(a.end, QDate(2026, 3, 10));
    EXPECT_EQ(a.reason, QStringLiteral("出差"));
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("a-")));
    EXPECT_EQ(a.memberId, idOf(*store, 0));
}

TEST_F(DutyRosterStoreTest, SwapSeqFollowsTheOrderOfEntry)
{
    auto store = storeWithThree();
    const QString a = idOf(*store, 0), b = idOf(*store, 1);
    // The days are out of calendar order on purpose: seq must follow the order of the calls, not
    // the dates.
    for (int day : {20, 3, 11})
        store->addSwap(QDate(2026, 5, day), a, b, DutySwapKind::swap);
    auto seqs = [&] {
        QList<qint64> out;
        for (const auto &s : store->state().swaps)
            out.append(s.seq);
        return out;
    };
    EXPECT_EQ(seqs(), (QList<qint64> {1, 2, 3}));

    // The next seq is one more than the highest still present. With 3 removed the highest is 2, so
    // the new record gets 3 again.
    store->removeSwap(store->state().swaps[2].id);
    store->addSwap(QDate(2026, 5, 1), a, b, DutySwapKind::cover);
    EXPECT_EQ(seqs(), (QList<qint64> {1, 2, 3}));

    // Removing the first record leaves 2 and 3, and the next must be 4. Counting records would
    // give 3 and collide with an existing one.
    store->removeSwap(store->state().swaps[0].id);
    store->addSwap(QDate(2026, 5, 1), b, a, DutySwapKind::swap);
    EXPECT_EQ(seqs(), (QList<qint64> {2, 3, 4}));
    EXPECT_EQ(store->state().swaps.last().kind, DutySwapKind::swap);
    // The record added in the second round has moved up to index 1, so new records go to the end
    // and the others keep their order.
    EXPECT_EQ(store->state().swaps[1].kind, DutySwapKind::cover);
}

TEST_F(DutyRosterStoreTest, OneCheckinPerDayAndMember)
{
    auto store = storeWithThree();
    const QString a = idOf(*store, 0), b = idOf(*store, 1);
    store->checkin(kNow.date(), a);
    ASSERT_EQ(store->state().checkins.size(), 1);
    EXPECT_EQ(store->state().checkins[0], (DutyCheckin {QDate(2026, 5, 12), a, kNow.toMSecsSinceEpoch()}));

    // Time moves on so that the repeat is not the same instant; day and member alone decide that
    // it is a duplicate.
    clock.advance(60'000);
    store->checkin(kNow.date(), a);
    EXPECT_EQ(store->state().checkins.size(), 1);
    store->checkin(kNow.date(), b);
    store->checkin(kNow.date().addDays(1), a);
    // The three are a and b on 12 May, and a on 13 May.
    EXPECT_EQ(store->state().checkins.size(), 3);

    // Undo must match both day and member, so the other two records stay.
    store->undoCheckin(kNow.date(), a);
    EXPECT_FALSE(isCheckinDone(store->state().checkins, kNow.date(), a));
    EXPECT_TRUE(isCheckinDone(store->state().checkins, kNow.date(), b));
    EXPECT_TRUE(isCheckinDone(store->state().checkins, kNow.date().addDays(1), a));
}

TEST_F(DutyRosterStoreTest, IdsCarryPrefixTimeAndCounter)
{
    // The clock stands still, so every id is made in the same instant.
    auto store = makeStore();
    store->addMember(QStringLiteral("甲"), false);
    store->addMember(QStringLiteral("乙"), false);
    store->addAbsence(idOf(*store, 0), kNow.date(), kNow.date(), {});
    store->addSwap(kNow.date(), idOf(*store, 0), idOf(*store, 1), DutySwapKind::swap);

    // The prefix is m for members, a for absences and s for swaps, followed by a time and a
    // counter.
    const QRegularExpression shape(QStringLiteral("^([mas])-(\\d+)-(\\d+)$"));
    const QStringList ids
        = {idOf(*store, 0), idOf(*store, 1), store->state().absences[0].id, store->state().swaps[0].id};
    QList<qint64> counters;
    for (const auto &id : ids) {
        const auto m = shape.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        // The middle part is the clock's milliseconds times 1000.
        EXPECT_EQ(m.captured(2).toLongLong(), kNow.toMSecsSinceEpoch() * 1000);
        counters.append(m.captured(3).toLongLong());
    }
    EXPECT_EQ(QStringList({ids[0].left(1), ids[2].left(1), ids[3].left(1)}), (QStringList {"m", "a", "s"}));
    EXPECT_NE(ids[0], ids[1]);
    // One counter serves all three prefixes, so ids made in the same instant still differ. Only
    // the steps are compared, not the starting value.
    for (qsizetype i = 1; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], counters[i - 1] + 1);
}

TEST_F(DutyRosterStoreTest, AFailedWriteIsLoggedAndTheNextChangeWritesEverything)
{
    // Built while writes still succeed, so the stored roster lacks only the change made below.
    auto store = storeWithThree();
    prefs.failWrites = true;
    captured.clear();
    // Installed around a single call and put back before the checks, so that output from elsewhere
    // is not swallowed.
    const auto previous = qInstallMessageHandler(captureMessages);
    store->setSelf(idOf(*store, 2));
    qInstallMessageHandler(previous);

    EXPECT_EQ(store->state().config.selfId, idOf(*store, 2)); // memory keeps the change
    // Looks for the log prefix in any message, as others may be captured too.
    EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](const QString &m) {
        return m.startsWith(QStringLiteral("[duty]"));
    })) << captured.join(QStringLiteral(" | ")).toStdString();

    prefs.failWrites = false;
    // An unrelated change is enough: it writes the whole roster, which carries along the selfId
    // that failed to save.
    store->addMember(QStringLiteral("丁"), false);
    EXPECT_EQ(stored(), store->state().encode());
    EXPECT_EQ(makeStore()->state().config.selfId, idOf(*store, 2));
}

TEST_F(DutyRosterStoreTest, WatchersSeeEveryCommitInOrder)
{
    auto store = makeStore();
    QList<int> sizes;
    // The listener is handed the roster after the change, so the sizes read 1, 2 and then 1 for
    // the removal.
    auto sub = store->changes().listen([&](const DutyRosterData &d) { sizes.append(d.config.members.size()); });
    store->addMember(QStringLiteral("甲"), false);
    store->addMember(QStringLiteral("乙"), false);
    store->removeMember(idOf(*store, 0));
    EXPECT_EQ(sizes, (QList<int> {1, 2, 1}));
    EXPECT_EQ(stored(), store->state().encode());
}
