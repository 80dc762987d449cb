// Every value a stream gave, in order, for tests of watched queries.
#pragma once

#include "support/test_env.h"

#include "platform/async/stream.h"

#include <functional>
#include <vector>

template<class T> struct Collected
{
    std::vector<T> values;
    async::Subscription sub;

    explicit Collected(const async::Stream<T> &stream)
    {
        sub = stream.listen([this](const T &v) { values.push_back(v); });
    }
    // Runs the event loop until the latest value satisfies pred.
    bool waitFor(const std::function<bool(const T &)> &pred)
    {
        return testsupport::waitUntil([&] { return !values.empty() && pred(values.back()); });
    }
};
