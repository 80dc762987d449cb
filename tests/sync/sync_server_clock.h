// The ground of the engine tests: a manual clock, the loopback server as the system's server, and
// a way to let the network work while the clock moves on in steps.
#pragma once

#include "core/network/server_config.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace synctest {

struct ServerClock : ::testing::Test
{
    async::ManualClock clock;
    async::ScopedClock scoped {&clock};
    testsupport::LoopbackServer server;
    ScopedServerBaseUrlForTesting base {server.baseUrl()};

    explicit ServerClock(QDateTime start)
        : clock(std::move(start))
    {
    }

    // Lets the network work and moves the clock in steps until pred holds or maxClockMs has passed.
    bool pump(const std::function<bool()> &pred, qint64 maxClockMs, qint64 stepMs = 50)
    {
        for (qint64 moved = 0;; moved += stepMs) {
            if (testsupport::waitUntil(pred, 40))
                return true;
            if (moved >= maxClockMs)
                return false;
            clock.advance(stepMs);
        }
    }
};

} // namespace synctest
