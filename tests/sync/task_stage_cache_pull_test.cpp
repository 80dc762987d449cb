// The stage cache of a running copy takes over the stage records a pull brings, and a load that was
// already reading when the pull landed does not undo them.
#include "core/local_time.h"
#include "core/network/server_config.h"
#include "providers/task_stage_providers.h"
#include "support/loopback_server.h"
#include "sync_device.h"

#include <gtest/gtest.h>

TEST(TaskStageCachePull, APulledStageTextReplacesTheCache)
{
    async::ManualClock clock {at(2025, 5, 9, 9, 5)};
    async::ScopedClock scoped {&clock};
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting base {server.baseUrl()};
    synctest::Device a {QStringLiteral("a")};
    server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
    server.setData(QStringLiteral("alice"), QStringLiteral("task_stages"),
        QStringLiteral(R"({"v":1,"tasks":{"5":{"list":[{"id":"st1","name":"调研"}],"sum":{"st1":"走访"}}}})"));

    auto &cache = a.scope->read(taskStagesCacheProvider.notifier());
    cache.setTask(
        QStringLiteral("9"), TaskStageRecord {{{QStringLiteral("stx"), QStringLiteral("旧")}}, {}, {}, {}, {}});
    a.signIn(QStringLiteral("alice"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return a.scope->read(taskStagesProvider(QStringLiteral("5"))).has_value(); }));
    EXPECT_EQ(a.scope->read(taskStagesProvider(QStringLiteral("5")))->sum.value(QStringLiteral("st1")),
        QStringLiteral("走访"));
    EXPECT_EQ(a.scope->read(taskStagesProvider(QStringLiteral("9"))), std::nullopt); // replaced whole
}
