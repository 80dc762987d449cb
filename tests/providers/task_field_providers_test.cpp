/*
 * Checks that the fields of one task, read by its id, follow one cache shared by all tasks. Writes
 * go through the cache's notifier, and a listener on one id is told only when the value for that
 * id changes.
 */
#include "providers/task_field_providers.h"

#include <gtest/gtest.h>

TEST(TaskFieldsCache, MembersFollowTheCache)
{
    state::ProviderContainer scope;
    auto &cache = scope.read(taskFieldsCacheProvider.notifier());
    QList<TaskFieldValues> seen;
    auto sub = scope.listen(
        taskCustomFieldsProvider(QStringLiteral("42")), [&](const TaskFieldValues &v) { seen.append(v); });
    EXPECT_TRUE(scope.read(taskCustomFieldsProvider(QStringLiteral("42"))).isEmpty());

    const TaskFieldValues values {{QStringLiteral("会议地点"), QStringLiteral("三楼会议室")}};
    cache.setTask(QStringLiteral("42"), values);
    cache.setTask(QStringLiteral("7"), {{QStringLiteral("文号"), QStringLiteral("1")}});
    EXPECT_EQ(scope.read(taskCustomFieldsProvider(QStringLiteral("42"))), values);
    EXPECT_EQ(seen, QList<TaskFieldValues> {values}); // another task's change reaches nobody here

    // Setting an empty map removes the key, so an emptied task looks the same as one that was
    // never cached, and its reader gets an empty map.
    cache.setTask(QStringLiteral("42"), {});
    EXPECT_FALSE(scope.read(taskFieldsCacheProvider).contains(QStringLiteral("42")));
    EXPECT_TRUE(scope.read(taskCustomFieldsProvider(QStringLiteral("42"))).isEmpty());

    // a screen fills the cache whole from the stored map
    cache.state = TaskFieldsMap {{QStringLiteral("9"), values}};
    EXPECT_EQ(scope.read(taskCustomFieldsProvider(QStringLiteral("9"))), values);
    EXPECT_TRUE(scope.read(taskCustomFieldsProvider(QStringLiteral("7"))).isEmpty());
}
