#include "core/utils/ordered_map.h"

#include <gtest/gtest.h>

namespace {

QString keyOf(int i)
{
    return QStringLiteral("k%1").arg(i);
}

// What the map must hold: the keys in order, each with its value.
void expectHolds(const OrderedMap<int> &map, const QList<std::pair<int, int>> &keysAndValues, const char *what)
{
    ASSERT_EQ(map.size(), keysAndValues.size()) << what;
    for (qsizetype i = 0; i < keysAndValues.size(); ++i) {
        const auto [k, v] = keysAndValues[i];
        EXPECT_EQ(map.entries()[i].first, keyOf(k)) << what << " at " << i;
        ASSERT_NE(map.find(keyOf(k)), nullptr) << what << " " << k;
        EXPECT_EQ(*map.find(keyOf(k)), v) << what << " " << k;
    }
}

} // namespace

// Small maps and large ones (which keep an index of places beside their entries) behave alike:
// a new key goes last, a key met again keeps its place and takes the new value, a removed key
// leaves the others in order and still found.
TEST(OrderedMap, KeepsInsertionOrderAtEverySize)
{
    for (const int n : {1, 5, 16, 17, 40}) {
        OrderedMap<int> map;
        QList<std::pair<int, int>> expected;
        for (int i = 0; i < n; ++i) {
            map.insert(keyOf(i), i);
            expected.append({i, i});
        }
        map.insert(keyOf(0), 100);
        expected[0].second = 100;
        expectHolds(map, expected, "after a repeated key");

        EXPECT_TRUE(map.remove(keyOf(n / 2)));
        expected.removeAt(n / 2);
        EXPECT_FALSE(map.remove(keyOf(n / 2)));
        EXPECT_FALSE(map.contains(keyOf(n / 2)));
        expectHolds(map, expected, "after a removal");

        map.insert(keyOf(n / 2), -1);
        expected.append({n / 2, -1});
        map.insert(keyOf(n), n);
        expected.append({n, n});
        expectHolds(map, expected, "after inserting again");
        EXPECT_EQ(map.value(QStringLiteral("none"), 7), 7);

        // A copy is its own map.
        OrderedMap<int> copy = map;
        copy.insert(keyOf(n + 1), 0);
        EXPECT_FALSE(map.contains(keyOf(n + 1)));
        EXPECT_FALSE(copy == map);
    }
}
