// A loopback server and a server client pointed at it, shared by the network tests.
#pragma once

#include "core/network/auth_event_bus.h"
#include "core/network/http_client.h"
#include "support/loopback_server.h"
#include "support/task_probe.h"

#include <gtest/gtest.h>

// The client holds the address of the bus and reads the token through a lambda, so both are
// declared before it.
struct NetworkFixture : ::testing::Test
{
    testsupport::LoopbackServer server;
    AuthEventBus bus;
    std::optional<QString> token;
    int expiredCount = 0;
    AuthEventBus::Listener listener = AuthEventBus::makeListener([this](AuthEvent) { ++expiredCount; });
    // The token is looked up when the lambda is called, so a test can set or reset it later
    // without building a new client.
    HttpClient client {[this] { return token; }, &bus};

    NetworkFixture()
    {
        client.setBaseUrlForTesting(server.baseUrl());
        bus.addListener(listener);
    }

    // Meant for calls that should succeed, since a throw fails the test. Expected errors need
    // their own TaskProbe.
    template<typename T> T run(QCoro::Task<T> task)
    {
        testsupport::TaskProbe<T> probe(std::move(task));
        EXPECT_TRUE(probe.waitDone());
        if (probe.failed())
            ADD_FAILURE() << "the task threw";
        return probe.value();
    }

    void signIn(const QString &username = QStringLiteral("alice"))
    {
        token = server.createAccount(username, QStringLiteral("secret1"));
    }
};
